/*
 * Turns a count of milliseconds into race clock text by whole-number division, so a part of a
 * tenth is dropped, not rounded.
 */
#include "play/race_clock.hpp"

namespace stuntline::play {

namespace {
void twoDigits(std::string& out, std::int32_t v) {
  const std::string s = std::to_string(v);  // short: no allocation
  if (s.size() != 2) out += '0';
  out += s;
}
}  // namespace

void appendTimeCode(std::string& out, std::int32_t elapsedMs) {
  const std::int32_t wholeSeconds = elapsedMs / 1000;
  // For 3725400 ms, 3725 whole seconds make 62 minutes, which wrap to 2: the text is "02.05.4".
  const std::int32_t minutes = (wholeSeconds / 60) % 60;
  const std::int32_t seconds = wholeSeconds % 60;
  const std::int32_t tenths = (elapsedMs % 1000) / 100;
  twoDigits(out, minutes);
  out += '.';
  twoDigits(out, seconds);
  out += '.';
  out += std::to_string(tenths);
}

std::string toTimeCode(std::int32_t elapsedMs) {
  std::string out;
  appendTimeCode(out, elapsedMs);
  return out;
}

}  // namespace stuntline::play
