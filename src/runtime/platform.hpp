#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/display.hpp"
#include "runtime/drive_keys.hpp"
#include "runtime/layouts.hpp"
#include "runtime/scheduler.hpp"
#include "runtime/services.hpp"

namespace stuntline::runtime {

/// Everything the game reaches of its platform, passed by reference. The
/// runtime that builds it owns every member and outlives the game on it.
struct Platform {
  Scheduler& scheduler;
  Stage& stage;
  Audio& audio;
  Store& store;
  Ads& ads;
  System& system;
  Lifecycle& lifecycle;
  Random& random;
  EventLog& events;
  const Layouts& layouts;
  std::filesystem::path assetDir;
  /// Vibration; none when null.
  Haptics* haptics = nullptr;
  /// Where the player's settings are kept (apart from the progress); when
  /// null they last for the run only.
  Store* preferences = nullptr;
  /// Where a problem the player should hear of goes (one line, no newline);
  /// standard error when empty.
  std::function<void(const std::string& message)> report;
  /// Where the game keeps records of its own beyond the nine unlock records
  /// (best runs), beside them; `store` when null.
  Store* gameRecords = nullptr;
  /// Files of bytes beside the records (ghost recordings); none when null.
  BlobStore* blobs = nullptr;
  /// Where the player's made-up courses are saved (beside the progress);
  /// empty: they are kept for the run only.
  std::filesystem::path courseDir = {};
  /// Told of every file written or removed there (a browser page copies
  /// them to IndexedDB then); may be empty.
  std::function<void(const std::filesystem::path& file)> courseSaved = {};
};

/// A screen to be shown for a picture of it, reached the way play reaches it.
struct ScreenVisit {
  std::string label;  ///< "-" for the opening screen
  int level = 0;      ///< 0: none given
  bool truck = false;
  /// On a level or win screen: the built-in driver first finishes the level
  /// once with the vehicle, so it has a best run and a ghost to race.
  bool ghostFirst = false;
};

/// Why a screen visit can't be made. `field` names what is wrong ("screen"
/// or "level"); empty when the request was fine but the game could not get there.
struct VisitError {
  std::string field;
  std::string message;
};

/// The game as a runtime sees it.
class App {
 public:
  virtual ~App() = default;
  /// The main clip is attached to the display: show the opening screen.
  virtual void start() = 0;
  /// The game's state for the driver's `dump`, as an ordered JSON object.
  virtual nlohmann::ordered_json state() const = 0;
  /// Lets the built-in driver take the controls of the shown level until the
  /// run latches an outcome or `limitMs` of game time pass, then lets go of
  /// every button. With `untilEndStep` the game then runs on until the run's
  /// end step has acted, so the score and time are final. False when no
  /// level is shown.
  virtual bool autoplay(int limitMs, bool untilEndStep = false) = 0;
  /// `autoplay` spread over the frames to come, for a host that owns the
  /// loop (a browser page): returns at once, and from then on the built-in
  /// driver picks the buttons before every tick until the run latches an
  /// outcome, its level is left or `limitMs` of game time pass; then it lets
  /// go of every button. A call while it drives changes nothing. False when
  /// no level is being played.
  virtual bool startAutoplay(int limitMs) = 0;
  /// Goes straight to a level with the given vehicle (truck when `truck`).
  virtual void startLevel(int level, bool truck) = 0;
  /// Goes straight to a ride of a made-up course: `text` is its level file,
  /// `source` names it in messages. The reason when the course is refused
  /// (the game then stays where it was); nothing when the ride started.
  virtual std::optional<std::string> startCourse(const std::string& text,
                                                 const std::string& source, bool truck) {
    (void)text, (void)truck;
    return source + ": this game rides no made-up courses";
  }
  /// The one-line result of an autoplay run (`--autoplay`).
  virtual nlohmann::ordered_json autoplayResult() const = 0;
  /// Enters a screen as play would have reached it (see GameMain). Call on a
  /// started game; nothing when it worked.
  virtual std::optional<VisitError> visit(const ScreenVisit& visit) = 0;
  /// The instance name of the shown screen's drive button for `key`; empty
  /// when no level is being played on the shown screen.
  virtual std::string driveControl(DriveKey key) const = 0;
  /// The player pauses the level being played / resumes it, as with the
  /// pause button and the pause panel's resume button. False when there is
  /// nothing to pause (no level played) or to resume (not paused).
  virtual bool pause() = 0;
  virtual bool resume() = 0;
  /// The player's settings as one ordered JSON object.
  virtual nlohmann::ordered_json preferences() const = 0;
  /// The classes of the sounds the game's extensions play (beyond the
  /// music and the crash), which a driver may leave out of its trace.
  virtual std::vector<std::string> extensionSounds() const { return {}; }
  /// Adds what the game's extensions show to a `state()` (a driver asked for them).
  virtual void addExtraState(nlohmann::ordered_json& /*state*/) const {}
};

using AppFactory = std::function<std::unique_ptr<App>(Platform&)>;

}  // namespace stuntline::runtime
