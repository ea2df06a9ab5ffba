#include "zorim_calcs.h"
