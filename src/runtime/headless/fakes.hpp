#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runtime/file_store.hpp"
#include "runtime/headless/trace.hpp"
#include "runtime/services.hpp"

namespace stuntline::runtime::headless {

/// Sound that only records what would be heard. A group volume is traced
/// only when it changes, a pause or resume only when it changes something,
/// a pitch (`sound pitch CLASS RATIO`) only when it changes.
///
/// The sounds of the game's extensions are kept like the others but traced
/// only when asked for; their one-shots end by themselves and are not kept
/// as channels. Playing allocates nothing once a few channels have been in use.
class RecordingAudio : public Audio {
 public:
  explicit RecordingAudio(Trace& trace);
  int play(const std::string& soundClass, int startMs, int loops,
           SoundGroup group = SoundGroup::Effects) override;
  void stop(int channel) override;
  void setVolume(double volume) override;
  double volume() const override { return volume_; }
  void setGroupVolume(SoundGroup group, double volume) override;
  double groupVolume(SoundGroup group) const override;
  void pauseAll() override;
  void resumeAll() override;
  void setPitch(int channel, double ratio) override;
  bool paused() const { return paused_; }
  /// Channels still playing (loops are endless here), by class.
  int playing(const std::string& soundClass) const;
  /// The pitch last set on the channel playing `soundClass` (1 when none was).
  double pitch(const std::string& soundClass) const;
  /// The volume group the sound `soundClass` was last played in.
  std::optional<SoundGroup> groupOf(const std::string& soundClass) const;
  /// The sound classes of the game's extensions; traced only when `traced`.
  void setExtensionSounds(std::vector<std::string> classes, bool traced);

 private:
  struct Channel {
    int id = 0;
    std::string cls;
    double pitch = 1;
  };
  bool extension(const std::string& soundClass) const;
  Trace& trace_;
  double volume_ = 1.0;
  double music_ = 1.0, effects_ = 1.0;
  bool paused_ = false;
  int next_ = 1;
  std::vector<Channel> channels_;  // in the order started
  std::vector<std::string> extensions_;
  bool extensionsTraced_ = true;
  std::vector<std::pair<std::string, SoundGroup>> groups_;  // by class, as last played
};

/// Vibration that is only recorded: `haptic STRENGTH MS` for each pulse,
/// when a device is said to be there.
class RecordingHaptics : public Haptics {
 public:
  RecordingHaptics(Trace& trace, bool device) : trace_(trace), device_(device) {}
  bool available() const override { return device_; }
  void pulse(double strength, int durationMs) override;

 private:
  Trace& trace_;
  bool device_;
};

/// The store of a headless run: a FileStore whose writes and flushes are
/// traced (unless `traced` is false: the game's own records are traced only
/// when the driver asks for its extensions).
class TracingStore : public Store {
 public:
  TracingStore(Trace& trace, FileStore& files, bool traced = true);
  ~TracingStore() override;
  Record& open(const std::string& name) override;
  bool remove(const std::string& name) override;
  std::string location(const std::string& name) const override { return files_.location(name); }

 private:
  class TracingRecord;
  Trace& trace_;
  FileStore& files_;
  bool traced_;
  std::map<std::string, std::unique_ptr<TracingRecord>> records_;
};

enum class AdsMode { Supported, Unsupported, Failing };

/// Adverts that are recorded; in failing mode every call throws.
class RecordingAds : public Ads {
 public:
  RecordingAds(Trace& trace, AdsMode mode) : trace_(trace), mode_(mode) {}
  bool isSupported() override { return mode_ != AdsMode::Unsupported; }
  void initialise(const std::string& unit) override { call("init", unit); }
  void loadInterstitial(const std::string& unit, bool showWhenLoaded) override {
    call("load_interstitial", unit + (showWhenLoaded ? " show" : ""));
  }
  void setBannerUnit(const std::string& unit) override { call("set_banner", unit); }
  void showBanner(HAlign h, VAlign v) override;

 private:
  void call(const std::string& name, const std::string& args);
  Trace& trace_;
  AdsMode mode_;
};

class RecordingSystem : public System {
 public:
  RecordingSystem(Trace& trace, std::string arch) : trace_(trace), arch_(std::move(arch)) {}
  std::string architecture() const override { return arch_; }
  void openUrl(const std::string& address, const std::string&) override {
    trace_.event("url " + address);
  }
  void keepAwake() override { trace_.event("keepawake"); }
  /// Kept, not traced: the picture's fit is no event a player hears or sees happen.
  void setScaleMode(ScaleMode mode) override { mode_ = mode; }
  ScaleMode scaleMode() const { return mode_; }
  /// Traced when it changes: a player sees the keyboard come up and go.
  void setTextInput(bool on) override {
    if (on == textInput_) return;
    textInput_ = on;
    trace_.event(on ? "textinput on" : "textinput off");
  }
  bool textInput() const { return textInput_; }

 private:
  Trace& trace_;
  std::string arch_;
  ScaleMode mode_ = ScaleMode::ExactFit;
  bool textInput_ = false;
};

/// The architecture this binary was built for, as the platform names it.
std::string hostArchitecture();

}  // namespace stuntline::runtime::headless
