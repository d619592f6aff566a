#pragma once

#include <string>

namespace stuntline::shell {

/// The three values fixed when the game is built.
struct Settings {
  std::string moreGamesUrl = STUNTLINE_MORE_GAMES_URL;
  std::string interstitialUnit = STUNTLINE_INTERSTITIAL_AD_UNIT;
  std::string bannerUnit = STUNTLINE_BANNER_AD_UNIT;
};

}  // namespace stuntline::shell
