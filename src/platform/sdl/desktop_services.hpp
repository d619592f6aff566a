#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/runtime_names.hpp"
#include "runtime/services.hpp"

namespace stuntline::platform::sdl {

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
  /// Hands the address to the desktop's browser (or the opener set); never runs a shell.
  void openUrl(const std::string& address, const std::string& windowName) override;
  /// Who opens web addresses instead of SDL (a browser page).
  void setOpener(std::function<void(const std::string& address)> opener) {
    opener_ = std::move(opener);
  }
  void keepAwake() override;
  /// How the window shows the design area; `force` stands over what the game asks.
  void setScaleMode(ScaleMode mode) override { mode_ = mode; }
  ScaleMode scaleMode() const { return forced_ ? *forced_ : mode_; }
  void force(std::optional<ScaleMode> mode) { forced_ = mode; }
  /// SDL's text input (and the on-screen keyboard where SDL has one), and
  /// the host's own when it has one (a browser page's field).
  void setTextInput(bool on) override;
  void setTextInputHook(std::function<void(bool on)> hook) { textHook_ = std::move(hook); }

 private:
  std::string arch_;
  std::function<void(const std::string& address)> opener_;
  std::function<void(bool on)> textHook_;
  ScaleMode mode_ = ScaleMode::ExactFit;
  std::optional<ScaleMode> forced_;
};

/// Game events are for traces; a windowed game has no one to tell.
class UnrecordedEvents : public EventLog {
 public:
  void event(const std::string&) override {}
};

}  // namespace stuntline::platform::sdl
