/*
 * Acts out an advert service on a clock that only update() moves. A load request stamps the last
 * time seen, update() turns it into a shown interstitial once the wait is over, and pressAt() or
 * back() takes it down again. overlay() copies the current state out for drawing. initialise()
 * must come before a load, and a banner unit before a banner, or the call throws.
 */
#include "platform/sdl/demo_ads.hpp"

#include <stdexcept>

#include "platform/runtime_names.hpp"

namespace stuntline::platform::sdl {

namespace {

// A modest strip so the placeholder hides little of the screen under it.
constexpr float kBannerWidth = 234;
constexpr float kBannerHeight = 36;
constexpr Rect kCloseBox{kDesignWidth - 64, 8, 56, 56};

}  // namespace

void DemoAds::initialise(const std::string& interstitialUnit) {
  interstitialUnit_ = interstitialUnit;
  initialised_ = true;
}

void DemoAds::loadInterstitial(const std::string& interstitialUnit, bool showWhenLoaded) {
  if (!initialised_) throw std::runtime_error("the advert service was not initialised");
  interstitialUnit_ = interstitialUnit;
  loading_ = true;
  // With kLoadMs at 800, a load asked for after update(1000) is still waiting at 1799 and done at
  // 1800. A second request restarts the wait.
  loadStartedAt_ = nowMs_;
  showWhenLoaded_ = showWhenLoaded;
}

void DemoAds::setBannerUnit(const std::string& bannerUnit) { bannerUnit_ = bannerUnit; }

void DemoAds::showBanner(HAlign h, VAlign v) {
  if (bannerUnit_.empty()) throw std::runtime_error("no banner unit was set");
  const float x = h == HAlign::Left     ? 0
                  : h == HAlign::Center ? (kDesignWidth - kBannerWidth) / 2
                                        : kDesignWidth - kBannerWidth;
  const float y = v == VAlign::Top      ? 0
                  : v == VAlign::Middle ? (kDesignHeight - kBannerHeight) / 2
                                        : kDesignHeight - kBannerHeight;
  banner_ = Rect{x, y, kBannerWidth, kBannerHeight};
  // Kept apart from bannerUnit_, so setting another unit later doesn't relabel the banner on show.
  bannerShownUnit_ = bannerUnit_;
}

bool DemoAds::update(std::uint64_t nowMs) {
  nowMs_ = nowMs;
  if (!loading_ || nowMs_ - loadStartedAt_ < kLoadMs) return false;
  loading_ = false;
  if (!showWhenLoaded_) return false;
  interstitialShown_ = true;
  return true;
}

bool DemoAds::pressAt(float x, float y) {
  // An interstitial takes presses everywhere, even those that miss the close box or land on the
  // banner.
  if (interstitialShown_) {
    if (kCloseBox.contains(x, y)) interstitialShown_ = false;
    return true;
  }
  return banner_ && banner_->contains(x, y);
}

bool DemoAds::back() {
  if (!interstitialShown_) return false;
  interstitialShown_ = false;
  return true;
}

render::AdvertOverlay DemoAds::overlay() const {
  render::AdvertOverlay o;
  o.banner = banner_;
  o.bannerLabel = "banner advert: " + bannerShownUnit_;
  o.interstitial = interstitialShown_;
  o.interstitialLabel = "interstitial advert: " + interstitialUnit_;
  o.closeBox = kCloseBox;
  return o;
}

}  // namespace stuntline::platform::sdl
