#pragma once

#include <cstdint>

#include "play/level_params.hpp"

namespace stuntline::play {

/// Stars for a finished run's score: three from the level's three-star
/// minimum, two for exactly its two-star score, one otherwise.
constexpr int starsFor(const LevelParams& lp, std::uint32_t score) {
  if (score >= lp.threeStarMin) return 3;
  if (score >= lp.twoStarScore && score <= lp.twoStarScore) return 2;
  return 1;
}

}  // namespace stuntline::play
