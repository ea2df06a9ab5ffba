#include "zorim_cmd.h"
