#pragma once

#include <filesystem>

namespace stuntline::app {

/// The directory the running program was started from, found through the
/// kernel rather than argv[0], or empty when it cannot be told.
std::filesystem::path executableDir();

/// Whether the program in `exeDir` is the one a build tree made (CMake's
/// cache sits beside it); such a program reads what the build made beside
/// it, and an installed one never does.
bool inBuildTree(const std::filesystem::path& exeDir);

/// The game's data: `assets` beside the program in a build tree; once
/// installed, the configured data directory reached from the program's own
/// directory (so a moved install still finds its own), else the configured
/// absolute one. The first place looked in when none holds the data.
std::filesystem::path findAssets(const std::filesystem::path& exeDir);

/// The configured absolute data directory, kept whole in the program (a
/// packager can find it with `strings`; the optimiser would otherwise build
/// it from pieces of immediate data).
extern const char kInstalledDataDir[];

}  // namespace stuntline::app
