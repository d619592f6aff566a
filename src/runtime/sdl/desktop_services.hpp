#pragma once

#include <string>

#include "runtime/services.hpp"

namespace stuntline::runtime::sdl {

/// Sound with no output yet: it keeps the master volume and hands out a fresh
/// channel for every sound started, so the game's bookkeeping works unchanged.
class SilentAudio : public Audio {
 public:
  int play(const std::string& soundClass, int startMs, int loops) override;
  void stop(int channel) override;
  void setVolume(double volume) override;
  double volume() const override { return volume_; }

 private:
  double volume_ = 1.0;
  int next_ = 1;
};

/// Desktop builds carry no advertising SDK: the service reports that it is
/// not supported, and any call made regardless fails.
class DesktopAds : public Ads {
 public:
  bool isSupported() override { return false; }
  void initialise(const std::string&) override { unsupported(); }
  void loadInterstitial(const std::string&, bool) override { unsupported(); }
  void setBannerUnit(const std::string&) override { unsupported(); }
  void showBanner(HAlign, VAlign) override { unsupported(); }

 private:
  [[noreturn]] static void unsupported();
};

/// Links, keep-awake and the architecture name on a desktop.
class DesktopSystem : public System {
 public:
  explicit DesktopSystem(std::string architecture) : arch_(std::move(architecture)) {}
  std::string architecture() const override { return arch_; }
  /// Hands the address to the desktop's browser; never runs a shell.
  void openUrl(const std::string& address, const std::string& windowName) override;
  void keepAwake() override;
  /// The window always shows the design area stretched to fit exactly.
  void setScaleMode(ScaleMode) override {}

 private:
  std::string arch_;
};

/// Game events are for traces; a windowed game has no one to tell.
class UnrecordedEvents : public EventLog {
 public:
  void event(const std::string&) override {}
};

}  // namespace stuntline::runtime::sdl
