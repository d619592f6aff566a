#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "play/autopilot.hpp"
#include "play/level_run.hpp"
#include "progress/best_runs.hpp"
#include "progress/course_bests.hpp"
#include "progress/progress_store.hpp"
#include "runtime/platform.hpp"
#include "shell/ghost_rider.hpp"
#include "shell/pause_controller.hpp"
#include "shell/preferences.hpp"
#include "shell/progress_line.hpp"
#include "shell/ride_feedback.hpp"
#include "shell/ride_hints.hpp"
#include "shell/ride_sounds.hpp"
#include "shell/settings.hpp"
#include "shell/course_list_screen.hpp"
#include "shell/editor_screen.hpp"
#include "shell/settings_screen.hpp"
#include "world/level_library.hpp"

namespace stuntline::shell {

/// The main clip: owns every screen, all game state and every handler for
/// the life of the application. Shows one screen at a time; every move is `goTo`.
class GameMain : public runtime::App {
 public:
  explicit GameMain(runtime::Platform& platform, Settings settings = {});
  /// Reads its levels through `levels`, which outlives it (one for the process).
  GameMain(runtime::Platform& platform, world::LevelLibrary& levels, Settings settings = {});
  ~GameMain() override;

  void start() override;
  nlohmann::ordered_json state() const override;
  bool autoplay(int limitMs, bool untilEndStep = false) override;
  bool startAutoplay(int limitMs) override;
  /// True while a `startAutoplay` driver holds the controls.
  bool autoplaying() const { return frameDriver_.has_value(); }
  void startLevel(int level, bool truck) override;
  std::optional<std::string> startCourse(const std::string& text, const std::string& source,
                                         bool truck) override;
  /// Checks a made-up course (a level file's text, read by the level loader
  /// with any number of pieces, then held to the editor's rules) and keeps it
  /// as the one to ride; `back` is the screen its ride returns to. The reason
  /// when it is refused; the course kept before stays then.
  std::optional<std::string> prepareCourse(const std::string& text, const std::string& source,
                                           std::string back = "play");
  /// Rides the course prepared when the start-up screen would move on to the
  /// menu, so a course given on the command line or in a link opens straight
  /// into its ride; its win screen offers EDIT A COPY (the editor holding an
  /// unsaved copy), its menu buttons lead to the main menu and a crash rides
  /// it again. The reason when it is refused.
  std::optional<std::string> queueCourse(const std::string& text, const std::string& source,
                                         bool truck = false);
  /// A course given at start (a link, a file) was refused: the menu shows
  /// `reason` in a notice the player dismisses, and the game goes on without it.
  void tellCourseRefused(const std::string& reason);
  /// The notice the menu shows until dismissed; empty: none.
  const std::string& courseNotice() const { return courseNotice_; }
  /// Asks the player for a name on the name screen; accepted or cancelled,
  /// the game goes back to `back`.
  void askName(NameEntry::Request request, std::string back);
  const NameEntry& nameEntry() const { return nameEntry_; }
  /// The course editor, made when it is first entered (nullptr before).
  EditorScreen* editorScreen() { return editor_.get(); }
  /// The shown course ride's run, or nullptr.
  play::LevelRun* courseRun() const { return courseShown_ ? &course_->run : nullptr; }
  /// The hash of the prepared course's content (its best runs' key); empty: none.
  const std::string& courseHash() const { return course_->hash; }
  nlohmann::ordered_json autoplayResult() const override;
  /// Enters `visit.label` as play would reach it, for a picture of it: a
  /// level screen after choosing the vehicle; a win screen after the
  /// built-in driver has finished its level; the level select with levels 1
  /// to `visit.level` open (the mark written as a win screen writes it);
  /// every other screen through its own set-up. Relay screens show nothing
  /// and are refused; so is a `level` that the screen does not take or that
  /// differs from the level in its label.
  std::optional<runtime::VisitError> visit(const runtime::ScreenVisit& visit) override;
  std::string driveControl(runtime::DriveKey key) const override;
  bool pause() override { return pause_.pause(); }
  bool resume() override { return pause_.resume(); }
  nlohmann::ordered_json preferences() const override { return preferences_.toJson(); }
  std::vector<std::string> extensionSounds() const override { return RideSounds::classes(); }
  /// A level's run gains `progress` (the markers' shares of the line, the
  /// ghost's null without one), `ghost` (its chassis, or null) and `hint`
  /// (the hint shown, or null).
  void addExtraState(nlohmann::ordered_json& state) const override;

  /// Whether a finished run is the best yet of its level and vehicle (it
  /// then says "NEW BEST" on the win screen); unset, the kept best runs judge.
  using NewBestJudge =
      std::function<bool(int level, bool truck, std::uint32_t score, std::int32_t timeMs)>;
  void setNewBestJudge(NewBestJudge judge) { newBest_ = std::move(judge); }

  /// Leaves the current screen and enters `label`, running its set-up once.
  void goTo(const std::string& label);
  const std::string& screenLabel() const { return label_; }

  bool truckChosen() const { return chk1_; }
  std::uint32_t score(int level) const { return runs_[index(level)]->score(); }
  play::LevelRun& run(int level) { return *runs_[index(level)]; }
  /// The level world of the shown level screen, or nullptr.
  world::LevelWorld* shownWorld() const { return world_; }
  std::uint32_t shownScore(int level) const { return shownScore_[index(level)]; }
  bool muted() const { return mute_; }
  bool paused() const { return pause_.paused(); }
  const Preferences& playerPreferences() const { return preferences_; }
  progress::BestRuns& bestRuns() { return bests_; }
  const GhostRider& ghosts() const { return ghost_; }
  const ProgressLine& progressLine() const { return progressLine_; }
  const RideHints& hints() const { return hints_; }
  const RideSounds& rideSounds() const { return sounds_; }

 private:
  GameMain(runtime::Platform& platform, world::LevelLibrary* levels, Settings settings);
  static std::size_t index(int level) { return static_cast<std::size_t>(level - 1); }
  runtime::Screen& screen() { return *platform_.stage.screen(); }
  runtime::Node& control(std::string_view name);
  /// Attaches `fn` as the press handler of a control of the shown screen.
  void onPress(std::string_view name, std::function<void()> fn);
  /// Starts a one-shot timer that acts only if its screen is still shown.
  void afterOnThisScreen(int ms, std::function<void()> fn);
  void openMoreGames();
  void advert(const std::function<void()>& call);
  void requestInterstitial();
  void resetScores(int fromLevel);
  /// Holds the drive buttons `want` of `run`; `held` is what is held now.
  void holdButtons(const play::LevelRun& run, const play::Autopilot::Buttons& want,
                   play::Autopilot::Buttons& held);
  /// One frame of the `startAutoplay` driver: the buttons for the coming tick.
  void driveFrame();

  void enterOpening();
  void enterStartup();
  void enterMenu();
  void enterVehicle();
  /// `retry`: the level a crash has just ended, marked for a retry (0: none).
  void enterLevelSelect(int retry);
  void enterLevel(int level);
  void enterWin(int level);
  void enterGwwin();
  void enterInterlude(int level);
  void enterSettings();
  void enterCourse();
  void enterEditor();
  void enterCourseList();
  void enterCourseName();
  /// RENAME on the saved courses: the new name typed in, then back to the list.
  void renameCourse(const std::string& name);
  /// Makes the editor when it is first needed; false (reported) when it can't be.
  bool makeEditor();
  void enterCourseWin();
  /// The run of the shown level or course screen, or nullptr.
  play::LevelRun* shownRun() const;

  void onRide(const play::RideNote& note);
  /// One displayed frame of a level, after the run's own steps: the ghost,
  /// the progress line, the hints and the engine follow the ride.
  void followRide();
  /// A button press reached a control: a click, unless it is a drive button.
  void onPressed(const runtime::Node& node);
  /// Whether the first-ride hints show on entering `level`.
  bool hintsFor(int level);
  /// The player's settings take effect: the volumes and the picture's fit.
  void applyPreferences();
  void applyPicture();
  void report(const std::string& message) const;
  void toggleMuteBtn();
  void setVolume(double volume);
  void startMusic();
  void handleActivate1();
  void handleDeactivate1();
  void handleKeys1(runtime::Key key);
  void check1();
  void check1w(int level);

  runtime::Platform& platform_;
  std::unique_ptr<world::LevelLibrary> ownLevels_;  // when none is lent
  world::LevelLibrary& levels_;
  Settings settings_;
  progress::ProgressStore progress_;
  std::string label_;
  std::uint64_t entry_ = 0;  // counts screen entries, so a stale timer can tell

  bool chk1_ = false;  // the vehicle choice: false bike, true truck
  play::RunHost host_;
  std::array<std::unique_ptr<play::LevelRun>, 10> runs_;
  int shownLevel_ = 0;  // the level whose screen is shown, 0 elsewhere
  world::LevelWorld* world_ = nullptr;
  runtime::Listener<> worldStep_;
  std::array<std::uint32_t, 10> shownScore_{};
  nlohmann::ordered_json autoplayResult_;
  // The built-in driver of `startAutoplay`, while it holds the controls.
  struct FrameDriver {
    // Declared, not defaulted: Clang cannot tell that a nested class with
    // member initializers is default-constructible until GameMain is complete.
    FrameDriver() {}
    play::Autopilot pilot;
    play::Autopilot::Buttons held{};
    play::LevelRun* run = nullptr;
    std::int64_t untilMs = 0;
  };
  std::optional<FrameDriver> frameDriver_;
  runtime::Listener<> frameDriverTick_;
  std::uint32_t score1z9_ = 0;  // the ten-level total of the last win screen
  std::array<double, 9> tS_{};  // marks read at the last level-select entry
  bool mute_ = false;
  int musicChannel_ = -1;
  std::string prefixarc3_;
  bool physicsReady_ = false;
  int crashedLevel_ = 0;  // the level a crash just ended, until the next screen
  int retryMark_ = 0;     // the level the shown level select marks for a retry
  NewBestJudge newBest_;

  // The made-up course being ridden: its own copy of its level's record
  // (its screens and target count its own), kept for the whole application
  // like the level runs.
  struct CourseRide {
    explicit CourseRide(play::RunHost& host) : run(params, host) {}
    play::LevelParams params = play::levelParams(1);
    world::LevelData data;
    std::string hash;
    std::string text;  // the course file as given, for a copy to edit
    std::string back = "play";
    bool offersCopy = false;  // its win screen offers a copy to edit (a course given at start)
    play::LevelRun run;
  };
  std::unique_ptr<CourseRide> course_;
  bool courseReady_ = false;    // a course was prepared
  bool courseShown_ = false;    // its ride's screen is shown
  bool coursePending_ = false;  // ride it when start-up moves on
  progress::CourseBests courseBests_;
  std::unique_ptr<EditorScreen> editor_;
  std::unique_ptr<CourseListScreen> courseList_;
  NameEntry nameEntry_;
  NameEntry::Request nameRequest_;
  std::string courseNotice_;

  PreferencesStore preferencesStore_;
  Preferences preferences_;
  PauseController pause_;
  RideFeedback feedback_;
  SettingsScreen settingsScreen_;
  progress::BestRuns bests_;
  GhostRider ghost_;
  ProgressLine progressLine_;
  RideHints hints_;
  RideSounds sounds_;
  runtime::Listener<> followRide_;
  runtime::Listener<const runtime::Node&> pressed_;

  runtime::Listener<> check1_;
  runtime::Listener<> check1w_;
  runtime::Listener<> activate_;
  runtime::Listener<> deactivate_;
  runtime::Listener<runtime::Key> keys_;
};

}  // namespace stuntline::shell
