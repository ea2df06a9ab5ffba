#include "zorim_fuzzy.h"
