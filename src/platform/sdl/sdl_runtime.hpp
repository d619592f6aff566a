#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/runtime_names.hpp"
#include "runtime/platform.hpp"

namespace stuntline::platform::sdl {

/// Runs the game in a window until it is closed; returns the exit code.
int runWindowed(const std::vector<std::string>& args, const std::filesystem::path& assetDir,
                AppFactory factory);

}  // namespace stuntline::platform::sdl
