#include "zorim_formers.h"
