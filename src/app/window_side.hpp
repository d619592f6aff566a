#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace stuntline::app {

/// Runs the game in a window (or takes its screenshot) with the flags `args`;
/// returns the exit code. `--help` and flag errors are answered without
/// loading the window side. Where the window side is a module of its own it
/// is loaded from beside the program, or from its installed place.
int runWindowSide(const std::vector<std::string>& args, const std::filesystem::path& exeDir,
                  const std::filesystem::path& assetDir);

}  // namespace stuntline::app
