#include "zorim_format.h"
