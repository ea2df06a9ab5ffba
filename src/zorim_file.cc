#include "zorim_file.h"
