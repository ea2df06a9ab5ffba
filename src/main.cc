#include <string>
#include <vector>

#include "zorim_main.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  return zorim::zorim_main(args);
}
