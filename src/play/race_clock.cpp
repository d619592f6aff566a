#include "play/race_clock.hpp"

namespace stuntline::play {

namespace {
std::string twoDigits(std::int32_t v) {
  std::string s = std::to_string(v);
  return s.size() == 2 ? s : "0" + s;
}
}  // namespace

std::string toTimeCode(std::int32_t elapsedMs) {
  const std::int32_t wholeSeconds = elapsedMs / 1000;
  const std::int32_t minutes = (wholeSeconds / 60) % 60;
  const std::int32_t seconds = wholeSeconds % 60;
  const std::int32_t tenths = (elapsedMs % 1000) / 100;
  return twoDigits(minutes) + "." + twoDigits(seconds) + "." + std::to_string(tenths);
}

}  // namespace stuntline::play
