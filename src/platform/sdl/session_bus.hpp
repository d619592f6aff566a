#pragma once

#include <chrono>
#include <string>

#include "platform/runtime_names.hpp"

namespace stuntline::platform::sdl {

/// SDL talks to the session message bus as it starts (input methods) and
/// later (the screen saver), and the bus library waits 25 s for each answer:
/// a bus that takes connections but never answers (a stopped or wedged
/// daemon) would hold the game's start for minutes. Call before SDL_Init:
/// the bus is asked once, for at most `patience`; when it does not answer,
/// this process goes on without it (DBUS_SESSION_BUS_ADDRESS=disabled:).
/// Returns a note saying so, or an empty string.
std::string leaveSilentSessionBus(
    std::chrono::milliseconds patience = std::chrono::milliseconds(500));

}  // namespace stuntline::platform::sdl
