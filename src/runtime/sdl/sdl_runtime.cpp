#include "runtime/sdl/sdl_runtime.hpp"

#include <iostream>

namespace stuntline::runtime::sdl {

int runWindowed(const std::vector<std::string>&, const std::filesystem::path&, AppFactory) {
  std::cerr << "stuntline: the windowed game is not built yet\n";
  return 1;
}

}  // namespace stuntline::runtime::sdl
