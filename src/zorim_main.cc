#include "zorim_main.h"
namespace zorim { int zorim_main(std::span<const std::string>) { return 0; } }
