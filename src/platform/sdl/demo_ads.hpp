#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/runtime_names.hpp"
#include "render/advert_overlay.hpp"
#include "runtime/services.hpp"

namespace stuntline::platform::sdl {

/// Placeholder adverts shown in the window (`--demo-ads`), so the advert
/// flow can be seen without an advertising SDK. An interstitial "loads" for
/// a moment of real time, then covers the window until its close box (or
/// the back key) dismisses it. A banner, once shown, stays for the rest of
/// the run. Calls in the wrong order fail as a real service's would.
class DemoAds : public Ads {
 public:
  bool isSupported() override { return true; }
  void initialise(const std::string& interstitialUnit) override;
  /// Throws when the service was never initialised.
  void loadInterstitial(const std::string& interstitialUnit, bool showWhenLoaded) override;
  void setBannerUnit(const std::string& bannerUnit) override;
  /// Throws when no banner unit was set.
  void showBanner(HAlign h, VAlign v) override;

  /// Moves loading on to real time `nowMs`. True when an interstitial has
  /// just appeared (the pointer is then taken from the game).
  bool update(std::uint64_t nowMs);
  /// A press at a design-area point: true when an advert took it.
  bool pressAt(float x, float y);
  /// The back key: true when it closed an interstitial.
  bool back();
  render::AdvertOverlay overlay() const;
  /// An interstitial is loading: it may appear at any moment of real time.
  bool loading() const { return loading_; }

 private:
  static constexpr std::uint64_t kLoadMs = 800;

  std::uint64_t nowMs_ = 0;
  bool initialised_ = false;
  bool loading_ = false;
  std::uint64_t loadStartedAt_ = 0;
  bool showWhenLoaded_ = false;
  std::string interstitialUnit_;
  bool interstitialShown_ = false;
  std::string bannerUnit_;
  std::optional<Rect> banner_;
  std::string bannerShownUnit_;
};

}  // namespace stuntline::platform::sdl
