#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/signal.hpp"

namespace stuntline::runtime {

/// What a sound is to the player's volume settings: the music loop, or an
/// effect (every other sound).
enum class SoundGroup { Music, Effects };

/// Sound: library sounds by class name, one master volume over all of them.
/// Each sound is heard at the master volume times its group's volume.
class Audio {
 public:
  virtual ~Audio() = default;
  /// Plays the library sound `soundClass` from `startMs`, repeating it `loops`
  /// more times (0: once), in `group`. Returns its channel. While the sound
  /// is paused a sound started is paused too, until `resumeAll`.
  virtual int play(const std::string& soundClass, int startMs, int loops,
                   SoundGroup group = SoundGroup::Effects) = 0;
  /// Stops a channel; an unknown or finished channel is ignored.
  virtual void stop(int channel) = 0;
  /// Master volume, 0 (silent) to 1 (full).
  virtual void setVolume(double volume) = 0;
  virtual double volume() const = 0;
  /// A group's volume, 0 to 1 (1 until set); playing sounds follow at once.
  virtual void setGroupVolume(SoundGroup group, double volume) = 0;
  virtual double groupVolume(SoundGroup group) const = 0;
  /// Holds every channel where it is / lets them all go on from there.
  virtual void pauseAll() = 0;
  virtual void resumeAll() = 0;
  /// Plays a channel's sound `ratio` times as fast, and as much higher (1:
  /// as made); the change glides in over a few milliseconds. An unknown or
  /// finished channel is ignored; so is the call where sound can't be pitched.
  virtual void setPitch(int /*channel*/, double /*ratio*/) {}
};

/// Vibration of the device or a gamepad in the player's hands.
class Haptics {
 public:
  virtual ~Haptics() = default;
  /// Whether anything can vibrate now.
  virtual bool available() const = 0;
  /// One pulse of `strength` (0 to 1) for `durationMs`; nothing without a device.
  virtual void pulse(double strength, int durationMs) = 0;
};

/// One named record of the local key-value store.
class Record {
 public:
  virtual ~Record() = default;
  /// The value under `key`, or nothing when it was never written.
  virtual std::optional<nlohmann::json> get(const std::string& key) const = 0;
  virtual void set(const std::string& key, const nlohmann::json& value) = 0;
  /// Writes the record to the device now. False when it could not be written.
  virtual bool flush() = 0;
};

/// The local store: named records that survive restarts. Opening the same
/// name twice in one run gives the same record with its current content.
class Store {
 public:
  virtual ~Store() = default;
  virtual Record& open(const std::string& name) = 0;
  /// Removes the record from the device and empties it in memory. False when
  /// it could not be removed (the store reports why).
  virtual bool remove(const std::string& name) = 0;
  /// Where the record lives, for messages (a file's path); its name by default.
  virtual std::string location(const std::string& name) const { return name; }
};

/// Files of bytes kept beside the records, for what is far larger than a
/// record holds (a ghost recording). Each is replaced whole or not at all.
class BlobStore {
 public:
  virtual ~BlobStore() = default;
  struct Read {
    std::vector<std::uint8_t> bytes;
    bool found = false;   ///< false: never written, or it can't be read (then `problem`)
    std::string problem;  ///< why it can't be read, naming the file; empty when fine
  };
  /// The bytes kept under `name`. Larger than `maxBytes`, not a regular
  /// file or unreadable: not found, with the problem.
  virtual Read readBlob(const std::string& name, std::size_t maxBytes) = 0;
  /// Replaces the bytes under `name`; false when they did not reach the
  /// device (the store reports why, once).
  virtual bool writeBlob(const std::string& name, std::span<const std::uint8_t> bytes) = 0;
  /// Removes the file; false when it could not be removed. A directory in
  /// its place is left alone.
  virtual bool removeBlob(const std::string& name) = 0;
  /// Where the bytes live, for messages (a file's path).
  virtual std::string blobLocation(const std::string& name) const = 0;
};

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

/// The advertising service. Any call but `isSupported` may throw; callers
/// catch each on its own.
class Ads {
 public:
  virtual ~Ads() = default;
  virtual bool isSupported() = 0;
  virtual void initialise(const std::string& interstitialUnit) = 0;
  virtual void loadInterstitial(const std::string& interstitialUnit, bool showWhenLoaded) = 0;
  virtual void setBannerUnit(const std::string& bannerUnit) = 0;
  virtual void showBanner(HAlign h, VAlign v) = 0;
};

/// How the design area fills the screen: stretched on each axis to fill it
/// exactly, or scaled evenly with the extra width or height around it.
enum class ScaleMode { ExactFit, KeepProportions };
/// Keys the game hears: the device's back key, the pause key (P, a gamepad's
/// start), any other.
enum class Key { Back, Other, Pause };
/// Keys that act on typed text while text entry is on: erase the last
/// character (backspace), accept what was typed (enter).
enum class TextKey { Erase, Accept };

/// Platform services that are neither sound, store nor adverts.
class System {
 public:
  virtual ~System() = default;
  /// The processor architecture's name as the platform reports it ("ARM", "x86_64", ...).
  virtual std::string architecture() const = 0;
  /// Opens a web address in the system browser; the game never waits for it.
  virtual void openUrl(const std::string& address, const std::string& windowName) = 0;
  /// Keeps the device from dimming or sleeping.
  virtual void keepAwake() = 0;
  virtual void setScaleMode(ScaleMode mode) = 0;
  /// Turns text entry on or off. While it is on the platform delivers typed
  /// text (Lifecycle::textTyped and the rest) instead of keys, and raises
  /// its on-screen keyboard where it has one.
  virtual void setTextInput(bool on) { (void)on; }
};

/// Application lifecycle events, delivered between ticks.
struct Lifecycle {
  Signal<> activate;
  Signal<> deactivate;
  Signal<Key> keyDown;
  /// The game went out of the player's sight (window lost focus, page or
  /// app in the background, a full-screen advert over it) / came back. Each
  /// follows the deactivate / activate it goes with.
  Signal<> background;
  Signal<> foreground;
  /// While text entry is on (System::setTextInput): characters typed (UTF-8),
  /// the characters an input method is still composing (empty once done),
  /// and the erase and accept keys. The back key (Escape) stays `keyDown`.
  Signal<const std::string&> textTyped;
  Signal<const std::string&> textComposing;
  Signal<TextKey> textKey;
};

/// Game events worth recording (effects placed, run outcomes). The headless
/// runtime prints them in its trace; a windowed game drops them.
class EventLog {
 public:
  virtual ~EventLog() = default;
  virtual void event(const std::string& text) = 0;
};

/// The one seeded random source of the game.
class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}
  /// Uniform in [0, 1), the same sequence for the same seed on every platform.
  double uniform() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

 private:
  std::mt19937_64 engine_;
};

}  // namespace stuntline::runtime
