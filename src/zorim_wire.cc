#include "zorim_wire.h"
