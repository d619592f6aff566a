#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "runtime/services.hpp"

namespace stuntline::shell {

/// How the picture fills a screen of other proportions than the design area.
enum class PictureFit { Fill, KeepProportions };

/// The player's own settings (the settings screen). The defaults are the
/// game as it plays without them.
struct Preferences {
  static constexpr int kVolumeSteps = 10;  ///< volumes go in tenths
  int musicVolume = kVolumeSteps;          ///< 0 to kVolumeSteps
  int effectsVolume = kVolumeSteps;
  bool vibration = true;
  bool pauseInBackground = true;
  PictureFit picture = PictureFit::Fill;
  bool hints = true;  ///< first-ride hints
  bool ghost = true;  ///< the ghost of a level's best run

  /// The settings as the file keeps them (and the driver prints them). A
  /// setting added since the file's first version is written only where
  /// it differs from its default, so a file of the first settings reads and
  /// prints as it always did.
  nlohmann::ordered_json toJson() const;
  bool operator==(const Preferences&) const = default;
};

/// The settings kept in the record "settings" of their own store (one JSON
/// file, settings.json, on a desktop). A file the store can't read at all it
/// reports itself and reads as empty; a value of the wrong kind or out of
/// range is reported here, once for the whole file, and its default used.
/// Keys the game does not know are kept as they are.
class PreferencesStore {
 public:
  using Reporter = std::function<void(const std::string& message)>;
  static constexpr const char* kRecord = "settings";

  /// `store` null: the settings last for the run only. `where` names the
  /// settings in messages (the file they are kept in).
  PreferencesStore(runtime::Store* store, std::string where, Reporter report);

  /// The settings read from the store; the defaults for anything missing or bad.
  Preferences load();
  /// Writes every setting and flushes; false when it did not reach the device.
  bool save(const Preferences& preferences);

 private:
  runtime::Store* store_;
  std::string where_;
  Reporter report_;
};

}  // namespace stuntline::shell
