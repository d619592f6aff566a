#pragma once

#include <cstdint>
#include <string>

namespace stuntline::play {

/// The race clock's text for an elapsed time: minutes (mod 60) and seconds
/// with two digits, then tenths: 5300 ms reads "00.05.3".
std::string toTimeCode(std::int32_t elapsedMs);
/// The same text, appended to `out` (no allocation once `out` has room).
void appendTimeCode(std::string& out, std::int32_t elapsedMs);

/// The time text shown before the clock's first tick.
inline constexpr const char* kClockStartText = "00.00.0";

}  // namespace stuntline::play
