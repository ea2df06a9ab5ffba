#include "zorim_flags.h"
