/*
 * Runs the game in a window from its command line and turns the outcome into an exit code. It
 * parses the options, then prints the help, takes a screenshot or loops until the runtime stops.
 * Bad usage gives 2, an exception while running 1.
 */
#include "runtime/sdl/sdl_runtime.hpp"

#include <SDL.h>
#include <stdlib.h>

#include <iostream>
#include <stdexcept>

#include "runtime/sdl/window_options.hpp"
#include "runtime/sdl/window_runtime.hpp"

namespace stuntline::runtime::sdl {

namespace {

// A picture is drawn offscreen, silent, on a store of its own (unless one is
// named) so that taking it never touches the player's progress.
int runScreenshot(WindowOptions options, const std::filesystem::path& assetDir,
                  AppFactory factory) {
  // Set before the runtime exists, as SDL picks its drivers when it starts.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  std::filesystem::path scratch;
  if (!options.dataDir) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "stuntline-shot-XXXXXX").string();
    // mkdtemp replaces the X's in place, so tmpl then names the new directory.
    if (::mkdtemp(tmpl.data()) == nullptr) {
      std::cerr << "stuntline: cannot create a temporary data directory in "
                << std::filesystem::temp_directory_path().string() << '\n';
      return 1;
    }
    scratch = tmpl;
    options.dataDir = scratch;
  }
  int code = 1;
  try {
    WindowRuntime runtime(std::move(options), assetDir, std::move(factory));
    code = runtime.screenshot();
  } catch (const std::exception& e) {
    std::cerr << "stuntline: " << e.what() << '\n';
  }
  // The runtime is already destroyed here, so nothing of it still uses the directory. The error
  // code overload keeps a failed cleanup from changing the result, and scratch is empty when the
  // caller named a directory, which is therefore kept.
  std::error_code ec;
  if (!scratch.empty()) std::filesystem::remove_all(scratch, ec);
  return code;
}

}  // namespace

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
  if (options.screenshot) return runScreenshot(std::move(options), assetDir, std::move(factory));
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
