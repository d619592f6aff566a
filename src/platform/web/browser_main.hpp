#pragma once

#include <filesystem>

#include "platform/runtime_names.hpp"
#include "runtime/platform.hpp"

namespace stuntline::platform::web {

/// Starts the game in the page's canvas and hands its frame loop to the
/// browser, which then calls it once per display frame. Returns 0 at once
/// when the game started (it lives on after main returns), 1 after a message
/// on standard error (the browser's console) when it could not.
int runInBrowser(const std::filesystem::path& assetDir, AppFactory factory);

}  // namespace stuntline::platform::web
