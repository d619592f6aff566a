#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "play/landing_watch.hpp"
#include "play/level_params.hpp"
#include "runtime/platform.hpp"
#include "world/level_world.hpp"

namespace stuntline::play {

/// Why a run crashed.
enum class CrashCause { HeadStrike, Spikes, LeftTheWorld, PhysicsFault };

/// Something the player feels during a ride, told to the game around the run
/// (vibration, the crash banner); it changes nothing of the run.
struct RideNote {
  /// Flip: the chassis in play turned upside down, and the flip bonus it
  /// earns from this frame on is a new streak.
  enum class Kind { Crash, Crush, Landing, Flip };
  Kind kind;
  CrashCause cause = CrashCause::HeadStrike;  ///< a crash's
  float impact = 0;                           ///< a landing's: m/s of falling speed it stopped
};

/// What a run needs from the game around it.
struct RunHost {
  runtime::Platform& platform;
  /// Leaves the level screen for `label`.
  std::function<void(const std::string& label)> goTo;
  /// Whether the screen with `label` is the one shown.
  std::function<bool(std::string_view label)> isShown;
  std::function<void()> openMoreGames;
  /// Told of every RideNote of the shown run; may be empty.
  std::function<void(const RideNote&)> onRide = {};
};

enum class Outcome { None, Finish, ThirdFinish, Crash };

/// The four drive buttons, in the order of the level's controls.
enum class Drive { Up, Down, Left, Right };

/// One level's run record: kept by the game for the whole application, set
/// up afresh on every entry to the level screen. One logic for all levels;
/// what differs comes from its LevelParams.
class LevelRun {
 public:
  LevelRun(const LevelParams& params, RunHost& host);
  LevelRun(const LevelRun&) = delete;
  LevelRun& operator=(const LevelRun&) = delete;
  ~LevelRun();

  /// The level screen was entered and its world built: wire everything.
  void setUp(runtime::Screen& screen, world::LevelWorld& world, bool truck);
  /// Detaches the per-frame steps, every drive action and release handler,
  /// and the clock's tick handler. A pending end step of the run is void
  /// from here on: it never acts on a later run.
  void stop();

  const LevelParams& params() const { return params_; }
  /// The level's score field; it outlives the run (the win screen reads it).
  std::uint32_t score() const { return score_; }
  void setScore(std::uint32_t score) { score_ = score; }
  /// The last time text written during a run.
  const std::string& showtime() const { return showtime_; }
  bool crashed() const { return crashed_; }
  Outcome outcome() const { return outcome_; }
  /// Why the run crashed, once it has.
  CrashCause crashCause() const { return cause_; }
  std::int32_t timerCount() const { return timerCount_; }
  /// Targets still standing.
  int standing() const;
  /// Targets crushed since the run was set up; kept after the world is gone.
  int crushed() const { return crushed_; }
  /// Frames the flip bonus paid for since the run was set up (either
  /// chassis), kept like `crushed`: with it the score reads as targets x 10
  /// plus flip frames x 20.
  int flipFrames() const { return flipFrames_; }
  /// Whether the drive button `d` is held now (its action runs every frame).
  bool holding(Drive d) const { return actions_[static_cast<std::size_t>(d)].attached(); }
  int targetCount() const { return static_cast<int>(people_.size()); }
  /// Whether the run's steps are attached (between set-up and stop).
  bool running() const { return runStep_.attached(); }
  bool truck() const { return truck_; }
  world::LevelWorld* world() const { return world_; }
  /// The chassis of the vehicle in play.
  world::Piece& chassis() const { return *(truck_ ? truck_v_.chassis : bike_.chassis); }
  /// Instance name of a drive button on this level's screen.
  std::string_view button(Drive d) const;

  /// The run as the driver's `dump` shows it.
  nlohmann::ordered_json state() const;

 private:
  void wireDrive(runtime::Screen& screen);
  void press(Drive d);
  void action(Drive d);
  void runStep();
  /// Ends the run as a crash when its vehicle has left the world or the
  /// world's physics broke down; true when it did.
  bool outOfWorld();
  void updateView();
  void targetTest();
  void housekeeping();
  void timerTickHandler();
  void showScore();
  void finish(Outcome outcome);
  void crash(const world::VehicleAssembly& vehicle, bool isBike, CrashCause cause);
  void note(const RideNote& n) {
    if (host_.onRide) host_.onRide(n);
  }
  /// Starts the end step of this run: after `delayMs` it acts, unless the
  /// run was stopped meanwhile.
  void scheduleEndStep(int delayMs, Outcome outcome);
  void endStep(Outcome outcome);
  void exitTo(std::string_view relay);
  world::Piece* piece(std::string_view name) const;
  void addEffect(const std::string& cls, float x, float y);

  const LevelParams& params_;
  RunHost& host_;

  // Kept across runs.
  std::uint32_t score_ = 0;
  std::string showtime_;

  // Set up on every entry.
  runtime::Screen* screen_ = nullptr;
  world::LevelWorld* world_ = nullptr;
  bool truck_ = false;
  bool crashed_ = false;
  Outcome outcome_ = Outcome::None;
  CrashCause cause_ = CrashCause::HeadStrike;
  LandingWatch landing_;
  std::int32_t timerCount_ = 0;
  int crushed_ = 0;
  int flipFrames_ = 0;
  bool upsideDown_ = false;  // the chassis in play earned the flip bonus on the frame before
  std::uint64_t runId_ = 0;  // changes at every stop, so a stale end step can tell
  std::vector<world::Piece*> people_;
  std::vector<world::Piece*> crushPieces_;
  std::vector<runtime::Rect> crusherBounds_;  // this tick's, kept for its room
  world::VehicleAssembly bike_, truck_v_, third_;
  std::shared_ptr<runtime::RepeatingTimer> clockTimer_;
  runtime::Node* scoreText_ = nullptr;
  runtime::Node* timeText_ = nullptr;
  runtime::Node* turbo_ = nullptr;

  runtime::Listener<> runStep_;
  runtime::Listener<> updateView_;
  runtime::Listener<> timerTick_;
  std::array<runtime::Listener<>, 4> actions_;
  std::array<runtime::Listener<>, 4> releases_;
  std::vector<std::unique_ptr<runtime::Listener<world::Piece&>>> contacts_;
  runtime::Listener<const world::Effect&> effectLog_;
  std::string eventText_;  // the effect event's text, kept between effects
};

}  // namespace stuntline::play
