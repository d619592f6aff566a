/*
 * Turns the command line into one of three runs: printing help or the version, taking a
 * screenshot, or iterating the window until it reports that it is done. Usage errors give exit
 * code 2, and exceptions from a run are printed and give 1.
 */
#include "platform/sdl/sdl_runtime.hpp"

#include <SDL.h>
#include <stdlib.h>

#include <iostream>
#include <stdexcept>

#include "platform/runtime_names.hpp"
#include "platform/sdl/window_options.hpp"
#include "platform/sdl/window_runtime.hpp"

namespace stuntline::platform::sdl {

namespace {

/// A fresh temporary directory, or an empty path after a message.
std::filesystem::path scratchDir(const char* what) {
  // mkdtemp replaces the six X's in place, so the string must be writable and afterwards holds the
  // name of the new directory.
  std::string tmpl = (std::filesystem::temp_directory_path() / "stuntline-shot-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) {
    std::cerr << "stuntline: cannot create a temporary " << what << " directory in "
              << std::filesystem::temp_directory_path().string() << '\n';
    return {};
  }
  return tmpl;
}

// A picture is drawn offscreen, silent, on a store and settings of its own
// (unless they are named) so that taking it never touches the player's
// progress or settings.
int runScreenshot(WindowOptions options, const std::filesystem::path& assetDir,
                  AppFactory factory) {
  // Hints are read when SDL's subsystems start, so both must be set before WindowRuntime is built.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  std::filesystem::path scratch, scratchConfig;
  std::error_code ec;
  // The scratch paths stay empty for directories the user named, and this is what keeps the
  // removal below away from them.
  if (!options.dataDir) {
    if ((scratch = scratchDir("data")).empty()) return 1;
    options.dataDir = scratch;
  }
  if (!options.configDir) {
    if ((scratchConfig = scratchDir("settings")).empty()) {
      if (!scratch.empty()) std::filesystem::remove_all(scratch, ec);
      return 1;
    }
    options.configDir = scratchConfig;
  }
  // Stays 1 if building the runtime or taking the picture throws.
  int code = 1;
  try {
    // The runtime lives inside the try block so that it is destroyed, with whatever it holds in
    // the scratch directories, before they are removed.
    WindowRuntime runtime(std::move(options), assetDir, std::move(factory));
    code = runtime.screenshot();
  } catch (const std::exception& e) {
    std::cerr << "stuntline: " << e.what() << '\n';
  }
  if (!scratch.empty()) std::filesystem::remove_all(scratch, ec);
  if (!scratchConfig.empty()) std::filesystem::remove_all(scratchConfig, ec);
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
  // Help wins over the version when both are given, and either one wins over a screenshot.
  if (options.help || options.version) {
    std::cout << (options.help ? std::string(windowUsage()) : runtime::versionLine() + "\n");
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

}  // namespace stuntline::platform::sdl
