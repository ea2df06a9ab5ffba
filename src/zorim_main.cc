#include "zorim_main.h"
