#include "runtime/sdl/sdl_runtime.hpp"

#include <iostream>
#include <stdexcept>

#include "runtime/sdl/window_options.hpp"
#include "runtime/sdl/window_runtime.hpp"

namespace stuntline::runtime::sdl {

int runWindowed(const std::vector<std::string>& args, const std::filesystem::path& assetDir,
                AppFactory factory) {
  WindowOptions options;
  try {
    options = parseWindowOptions(args);
  } catch (const UsageError& e) {
    std::cerr << "stuntline: " << e.what() << " (see stuntline --help)\n";
    return 2;
  }
  if (options.help) {
    std::cout << windowUsage();
    return 0;
  }
  try {
    WindowRuntime runtime(std::move(options), assetDir, std::move(factory));
    while (runtime.iterate()) {
    }
    return runtime.exitCode();
  } catch (const std::exception& e) {
    std::cerr << "stuntline: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace stuntline::runtime::sdl
