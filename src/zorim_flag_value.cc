#include "zorim_flag_value.h"
