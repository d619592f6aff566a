#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/runtime_names.hpp"
#include "runtime/command_line.hpp"

namespace stuntline::platform::sdl {

/// A bad command-line flag; the message names it. Exit code 2.
using UsageError = runtime::UsageError;

/// The windowed game's command line.
struct WindowOptions {
  int fps = 30;
  std::optional<std::uint64_t> seed;               // empty: seeded from the clock
  std::string arch;                                // empty: the architecture of this build
  std::optional<std::filesystem::path> dataDir;    // empty: the user's data directory
  std::optional<std::filesystem::path> configDir;  // empty: the user's config directory
  std::optional<bool> keepProportions;  // --picture: the fit for this run, over the setting
  int windowWidth = 0;                  // 0: a size chosen to fit the display
  int windowHeight = 0;
  std::optional<std::filesystem::path> capture;  // screenshot file (PNG)
  std::int64_t captureAtMs = 0;
  bool demoAds = false;  // placeholder adverts in the window
  // --screenshot: draw one screen offscreen to a PNG and quit.
  std::optional<std::filesystem::path> screenshot;
  std::string screen;         // its label ("-": the opening screen)
  int level = 0;              // 0: not given
  bool truck = false;         // --vehicle truck
  std::optional<int> frames;  // frames run on the screen before the picture
  bool drive = false;         // the built-in driver plays the level during those frames
  bool timings = false;       // --timings: report start-up times on standard error
  bool paused = false;        // the level is paused after those frames, its panel shown
  bool ghost = false;         // the level is finished once first: its best run and ghost
  // A made-up course to ride at start: --course FILE or --course-link TEXT.
  std::optional<std::filesystem::path> course;
  std::optional<std::string> courseLink;
  bool help = false;
  bool version = false;  // --version: print the version line and exit
};

/// Parses the flags of the windowed game. Throws UsageError.
WindowOptions parseWindowOptions(const std::vector<std::string>& args);

/// The usage text printed by `--help`.
const char* windowUsage();

}  // namespace stuntline::platform::sdl
