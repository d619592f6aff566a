#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/runtime_names.hpp"
#include "runtime/user_dirs.hpp"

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

/// Whether the bus library could find a session bus at all as SDL starts:
/// one is named (DBUS_SESSION_BUS_ADDRESS), or listens at
/// $XDG_RUNTIME_DIR/bus, or a dbus-launch program (in /usr/bin or on PATH)
/// could be asked for the display's. `isSocket` and `isProgram` tell what a
/// path is.
bool sessionBusFindable(const EnvLookup& env,
                        const std::function<bool(const std::string&)>& isSocket,
                        const std::function<bool(const std::string&)>& isProgram);

/// While it lives, where no session bus can be found (sessionBusFindable on
/// this process), the bus is off (DBUS_SESSION_BUS_ADDRESS=disabled:): the
/// bus library would otherwise fork a child as SDL starts only to learn that
/// there is no dbus-launch to run. The environment is as before afterwards,
/// for the programs the game starts.
class NoHopelessBusSearch {
 public:
  NoHopelessBusSearch();
  ~NoHopelessBusSearch();
  NoHopelessBusSearch(const NoHopelessBusSearch&) = delete;
  NoHopelessBusSearch& operator=(const NoHopelessBusSearch&) = delete;

 private:
  [[maybe_unused]] bool set_ = false;  // unused where there is no bus to search
};

}  // namespace stuntline::platform::sdl
