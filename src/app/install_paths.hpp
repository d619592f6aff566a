#pragma once

#include <filesystem>

namespace stuntline::app {

/// The directory the running program was started from, found through the
/// kernel rather than argv[0], or empty when it cannot be told.
std::filesystem::path executableDir();

/// Assets sit beside the binary in a build tree, or under share/ once installed.
std::filesystem::path findAssets(const std::filesystem::path& exeDir);

}  // namespace stuntline::app
