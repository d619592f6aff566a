/*
 * Runs the game as a chain of labelled screens. A change of screen goes through goTo, which stops
 * and detaches what the old screen used, shows the new layout and calls the enter method that
 * wires its controls. The level runs outlive the screens, while a drawn world belongs to its
 * screen, so world_ holds only until the next change. A made-up course rides on the layouts of a
 * built-in level with altered parameters. Other entry points read the state, let a built-in driver
 * play, or jump to a chosen screen.
 */
#include "shell/game_main.hpp"

#include <cassert>
#include <cmath>
#include <iostream>
#include <optional>
#include <utility>

#include "play/autopilot.hpp"
#include "play/level_params.hpp"
#include "play/race_clock.hpp"
#include "play/stars.hpp"
#include "editor/course.hpp"
#include "editor/course_link.hpp"
#include "shell/best_display.hpp"
#include "world/level_world.hpp"

namespace stuntline::shell {

namespace {

constexpr int kOpeningMs = 500;
constexpr int kStartupMs = 5000;
constexpr int kMenuButtonsMs = 1500;
constexpr int kInterludeMs = 5000;
constexpr int kMusicLoops = 9999;
const char* const kMusic = "mymusic1";
// A made-up course's screens: its ride (on its level's screen layout), its
// finish (on its level's win layout), and two relays: ride again, and back
// to where the ride was started from.
const std::string kCourseRide = "courseride";
const std::string kCourseWin = "coursewin";
const std::string kCourseReplay = "coursereplay";
const std::string kCourseBack = "courseback";
// Opens the editor on a copy of the course just ridden.
const std::string kCourseCopy = "coursecopy";
// The win screen's offer to edit a copy of a course opened from a link or a file.
const char* const kEditCopyButton = "cw_editcopy";

/// The level number in labels such as "level3" or "adlevel9", if `label` has that form.
std::optional<int> numbered(const std::string& label, std::string_view prefix, int max) {
  // At least one character must follow the prefix, so the plain label "test" is no win screen.
  if (label.size() <= prefix.size() || label.compare(0, prefix.size(), prefix) != 0) return {};
  int n = 0;
  for (std::size_t i = prefix.size(); i < label.size(); ++i) {
    // A leading zero is refused, so each number has one spelling: "level3" passes, "level03" and
    // "level0" don't.
    if (label[i] < '0' || label[i] > '9' || (i == prefix.size() && label[i] == '0')) return {};
    n = n * 10 + (label[i] - '0');
    // Tested after each digit, so a long row of digits can't overflow: with max 10, "level100"
    // goes 1, 10, 100 and stops there.
    if (n > max) return {};
  }
  return n;
}

}  // namespace

GameMain::GameMain(runtime::Platform& platform, Settings settings)
    : GameMain(platform, nullptr, std::move(settings)) {}

GameMain::GameMain(runtime::Platform& platform, world::LevelLibrary& levels, Settings settings)
    : GameMain(platform, &levels, std::move(settings)) {}

// A null library makes the game build and own one. Members are initialised in the order they are
// declared, so ownLevels_ must come before levels_, and preferencesStore_ before preferences_, as
// each second one reads the first.
GameMain::GameMain(runtime::Platform& platform, world::LevelLibrary* levels, Settings settings)
    : platform_(platform),
      ownLevels_(levels == nullptr ? std::make_unique<world::LevelLibrary>(platform.assetDir)
                                   : nullptr),
      levels_(levels == nullptr ? *ownLevels_ : *levels),
      settings_(std::move(settings)),
      progress_(platform.store),
      host_{platform, [this](const std::string& label) { goTo(label); },
            [this](std::string_view label) { return label_ == label; }, [this] { openMoreGames(); },
            [this](const play::RideNote& note) { onRide(note); }},
      course_(std::make_unique<CourseRide>(host_)),
      courseBests_(platform.gameRecords != nullptr ? *platform.gameRecords : platform.store),
      nameEntry_(platform.system, platform.lifecycle),
      preferencesStore_(platform.preferences,
                        platform.preferences != nullptr
                            ? platform.preferences->location(PreferencesStore::kRecord)
                            : std::string(PreferencesStore::kRecord),
                        [this](const std::string& message) { report(message); }),
      preferences_(preferencesStore_.load()),
      pause_(platform, [this] { return preferences_.pauseInBackground; }),
      feedback_(platform, [this] { return preferences_.vibration; }),
      settingsScreen_(preferences_,
                      SettingsScreen::Actions{[this] {
                                                applyPreferences();
                                                preferencesStore_.save(preferences_);
                                              },
                                              [this] { return progress_.removeAll(); },
                                              [this] { goTo("play"); }}),
      bests_(platform.gameRecords != nullptr ? *platform.gameRecords : platform.store,
             [this](const std::string& message) { report(message); }),
      ghost_(platform.blobs, [this](const std::string& message) { report(message); }),
      sounds_(platform) {
  // One run for each built-in level, made once and kept across screens. That is why a win screen
  // can still read the score and the clock after the level's own screen has gone.
  for (const auto& lp : play::kLevels)
    runs_[index(lp.number)] = std::make_unique<play::LevelRun>(lp, host_);
  // world_ is null on screens without a ride, and the step then does nothing.
  worldStep_.setCallback([this] {
    if (world_ != nullptr) world_->step();
  });
  activate_.setCallback([this] { handleActivate1(); });
  deactivate_.setCallback([this] { handleDeactivate1(); });
  keys_.setCallback([this](runtime::Key key) { handleKeys1(key); });
  check1_.setCallback([this] { check1(); });
  followRide_.setCallback([this] { followRide(); });
  pressed_.setCallback([this](const runtime::Node& node) { onPressed(node); });
  // Attached for good: goTo doesn't detach this listener, so presses are heard on later screens
  // too.
  pressed_.attachTo(platform_.stage.pressSignal());
  applyPreferences();
}

GameMain::~GameMain() = default;

void GameMain::start() {
  // Box2D needs no global set-up and the pointer state lives in the stage;
  // both are ready once per application run from here on.
  physicsReady_ = true;
  // The empty label is the opening screen. Timers lead from it to "play1", and from there to the
  // menu or to a queued course.
  goTo("");
}

// For controls the layout must have. Those a layout may lack are looked up with find and tested
// for null instead.
runtime::Node& GameMain::control(std::string_view name) { return screen().get(std::string(name)); }

void GameMain::onPress(std::string_view name, std::function<void()> fn) {
  control(name).setPressHandler(std::move(fn));
}

// Runs fn after the delay unless the screen has changed. The call remembers the current entry_,
// and goTo raises that count, so a timer set at entry 4 does nothing once entry 5 has begun, even
// if the same label is shown again.
void GameMain::afterOnThisScreen(int ms, std::function<void()> fn) {
  platform_.scheduler.after(ms, [this, entry = entry_, fn = std::move(fn)] {
    if (entry_ == entry) fn();
  });
}

void GameMain::openMoreGames() { platform_.system.openUrl(settings_.moreGamesUrl, "_blank"); }

void GameMain::advert(const std::function<void()>& call) {
  // Each advert call stands alone: an error from one changes nothing else.
  try {
    call();
  } catch (...) {
  }
}

// Initialising and loading are wrapped one by one, so an error from the first doesn't skip the
// second.
void GameMain::requestInterstitial() {
  if (!platform_.ads.isSupported()) return;
  advert([&] { platform_.ads.initialise(settings_.interstitialUnit); });
  advert([&] { platform_.ads.loadInterstitial(settings_.interstitialUnit, true); });
}

// Clears the run scores from this level upwards and leaves the lower ones: starting at level 4
// keeps the scores of levels 1 to 3.
void GameMain::resetScores(int fromLevel) {
  for (int level = fromLevel; level <= play::kLevelCount; ++level) runs_[index(level)]->setScore(0);
}

// Changes the screen in a fixed order. Relay labels for courses are resolved before anything is
// torn down. Then pending timers are made void, and the helpers and listeners leave while the old
// screen and its world still exist; after that the new layout replaces them. The enter methods
// come last and may call goTo themselves, so work added after one of them could run against a
// different screen.
void GameMain::goTo(const std::string& label) {
  if (label == kCourseReplay) return goTo(kCourseRide);
  if (label == kCourseBack) return goTo(course_->back);
  if (label == kCourseCopy) {
    if (!makeEditor()) return goTo("play");
    // The copy is loaded before the editor's screen is entered, and that entry then draws it. If
    // the text can't be read, the editor keeps its course and has the reason as its message.
    editor_->openCopy(course_->text, "the course ridden");
    return goTo("editor");
  }
  ++entry_;
  check1_.detach();
  check1w_.detach();
  pause_.leaveScreen();
  feedback_.leaveScreen();
  followRide_.detach();
  ghost_.leaveScreen();
  progressLine_.leaveScreen();
  hints_.leaveScreen();
  sounds_.leaveScreen();
  // Taken and cleared at each change of screen, so the retry mark reaches the level select only
  // when that is the next screen after the crash.
  const int crashed = std::exchange(crashedLevel_, 0);
  // Every exit of a level stops its run first; this only guards other ways out.
  if (shownLevel_ != 0) runs_[index(shownLevel_)]->stop();
  if (courseShown_) course_->run.stop();
  courseShown_ = false;
  if (editor_) editor_->leave();
  nameEntry_.leave();
  worldStep_.detach();
  // The old screen owns the world, so the pointer is dropped before the new screen takes its
  // place.
  world_ = nullptr;
  shownLevel_ = 0;
  label_ = label;
  // The opening screen has no label; its layout is kept under "-".
  std::string layout = label.empty() ? "-" : label;
  // A course borrows the layouts of the level it stands on: with number 4 it rides on "level4" and
  // wins on "test4".
  if (label == kCourseRide) layout = "level" + std::to_string(course_->params.number);
  if (label == kCourseWin) layout = "test" + std::to_string(course_->params.number);
  // Pass-through labels such as "failed3" or "playbt2" reach this point too, so they need an entry
  // among the layouts even though they move straight on.
  assert(platform_.layouts.has(layout));
  platform_.stage.show(platform_.layouts.build(layout));

  if (label.empty()) return enterOpening();
  if (label == "play1") return enterStartup();
  if (label == "play") return enterMenu();
  if (label == "test") return enterVehicle();
  if (label == "selectl") return enterLevelSelect(crashed);
  if (label == "settings") return enterSettings();
  if (label == kCourseRide) return enterCourse();
  if (label == "editor") return enterEditor();
  if (label == "courses") return enterCourseList();
  if (label == "coursename") return enterCourseName();
  if (label == kCourseWin) return enterCourseWin();
  if (label == "gwwin") return enterGwwin();
  // Has its own line because numbered stops at 10 for this prefix below.
  if (label == "playbt12") return goTo("play");
  if (auto n = numbered(label, "level", 10)) return enterLevel(*n);
  if (auto n = numbered(label, "test", 10)) return enterWin(*n);
  if (auto n = numbered(label, "failed", 10)) return goTo(std::string(play::levelParams(*n).levelScreen));
  if (auto n = numbered(label, "playbt", 10)) return goTo("play");
  // Ends at 9 because the interlude goes on to the level after its number, and level 10 is the
  // last.
  if (auto n = numbered(label, "adlevel", 9)) return enterInterlude(*n);
  assert(false && "no such screen");
}

void GameMain::enterOpening() {
  requestInterstitial();
  afterOnThisScreen(kOpeningMs, [this] { goTo("play1"); });
}

void GameMain::enterStartup() {
  prefixarc3_ = settings_.moreGamesUrl;
  onPress("arcade3", [this] { platform_.system.openUrl(prefixarc3_, "_blank"); });
  platform_.system.setScaleMode(runtime::ScaleMode::ExactFit);
  // The player's choice of fit stands over the game's own.
  applyPicture();
  startMusic();
  afterOnThisScreen(kStartupMs, [this] {
    // The pending flag is cleared whatever happens, so a queued course starts by itself once. A
    // later pass through this screen leads to the menu.
    if (std::exchange(coursePending_, false) && courseReady_) return goTo(kCourseRide);
    goTo("play");
  });
  // Elsewhere the music is neither stopped nor restarted by these events. Once attached, the three
  // listeners stay on through later screens, as goTo leaves them alone.
  if (platform_.system.architecture() == "ARM") {
    activate_.attachTo(platform_.lifecycle.activate);
    deactivate_.attachTo(platform_.lifecycle.deactivate);
    keys_.attachTo(platform_.lifecycle.keyDown);
  }
}

void GameMain::enterMenu() {
  onPress("logob", [this] { openMoreGames(); });
  control("red_bar").hide();
  // Entering the menu ends a mute: the flag, the volume and the hidden red_bar have to agree, or
  // the next tap on the button would switch the wrong way.
  mute_ = false;
  setVolume(1);
  onPress("mute_btn", [this] { toggleMuteBtn(); });
  // Both buttons stay hidden for the first 1.5 seconds. Their handlers are set further down,
  // before the timer can show them.
  control("more1").hide();
  control("play_btng").hide();
  afterOnThisScreen(kMenuButtonsMs, [this] {
    control("more1").show();
    control("play_btng").show();
  });
  if (platform_.ads.isSupported()) {
    advert([&] { platform_.ads.setBannerUnit(settings_.bannerUnit); });
    advert([&] { platform_.ads.showBanner(runtime::HAlign::Right, runtime::VAlign::Top); });
  }
  onPress("more1", [this] { openMoreGames(); });
  onPress("play_btng", [this] {
    control("play_btng").clearPressHandler();
    goTo("test");
  });
  onPress("settingsb", [this] { goTo("settings"); });
  if (screen().find("editorb") != nullptr) onPress("editorb", [this] { goTo("editor"); });
  // A refusal that arrived before the menu was up waits in courseNotice_. It comes back on each
  // entry to the menu until OK clears it.
  if (runtime::Node* notice = screen().find("course_notice");
      notice != nullptr && !courseNotice_.empty()) {
    control("course_notice_text").setText(courseNotice_);
    notice->show();
    onPress("course_notice_ok", [this] {
      courseNotice_.clear();
      control("course_notice").hide();
    });
  }
}

// Keeps the latest reason only; a second refusal replaces the first. On any other screen nothing
// shows until enterMenu finds the text.
void GameMain::tellCourseRefused(const std::string& reason) {
  courseNotice_ = "CAN'T RIDE: " + reason;
  // Already on the menu: it shows now.
  if (label_ == "play") {
    control("course_notice_text").setText(courseNotice_);
    control("course_notice").show();
    onPress("course_notice_ok", [this] {
      courseNotice_.clear();
      control("course_notice").hide();
    });
  }
}

// Shows the name screen for a request and returns to back afterwards. The wrapped accept runs the
// caller's own first: a reason keeps the name screen up, no reason leaves it. Any cancel the
// caller set is replaced by a plain return to back.
void GameMain::askName(NameEntry::Request request, std::string back) {
  // Moved out first, because request.accept is about to be overwritten by the wrapper that calls
  // it.
  auto accept = std::move(request.accept);
  request.accept = [this, accept, back](const std::string& name) -> std::optional<std::string> {
    auto why = accept(name);
    if (!why) goTo(back);
    return why;
  };
  request.cancel = [this, back] { goTo(back); };
  // Stored before the change of screen, since enterCourseName reads it from there.
  nameRequest_ = std::move(request);
  goTo("coursename");
}

void GameMain::enterCourseName() { nameEntry_.enter(screen(), nameRequest_); }

void GameMain::enterVehicle() {
  auto choose = [this](bool truck) {
    // Choosing a vehicle directly starts a new game from level 1 with all run scores at zero. The
    // vehicle is set before goTo because entering the level reads it.
    resetScores(1);
    chk1_ = truck;
    goTo("level1");
  };
  onPress("benb", [choose] { choose(false); });
  onPress("gwenb", [choose] { choose(true); });
  // The level select resets the scores when it starts a level, as it always does.
  auto levels = [this](bool truck) {
    chk1_ = truck;
    goTo("selectl");
  };
  onPress("levelsbike", [levels] { levels(false); });
  onPress("levelstruck", [levels] { levels(true); });
}

// Prepares the list in two steps. On entry the marks are read and levels 2 and up are hidden;
// check1 then opens the unlocked ones on the next frame. The level passed in as retry, 0 for none,
// is kept until then.
void GameMain::enterLevelSelect(int retry) {
  retryMark_ = retry;  // shown with the unlock display
  tS_ = progress_.readMarks();
  for (int level = 2; level <= play::kLevelCount; ++level)
    control("lopen" + std::to_string(level)).hide();
  for (int level = 1; level <= play::kLevelCount; ++level) {
    const std::string name = "lopen" + std::to_string(level);
    onPress(name, [this, level, name] {
      resetScores(level);
      control(name).clearPressHandler();
      goTo(std::string(play::levelParams(level).levelScreen));
    });
  }
  check1_.attachTo(platform_.scheduler.frame());
}

// Runs once, on the first frame after the level select is entered, and detaches itself.
void GameMain::check1() {
  const int open = progress::ProgressStore::highestOpen(tS_);
  // Level 1 is always open and has no lock to hide. With a highest open level of 4, levels 2, 3
  // and 4 are opened here.
  for (int level = 2; level <= open; ++level) {
    control("lclose" + std::to_string(level)).hide();
    control("lopen" + std::to_string(level)).show();
  }
  check1_.detach();
  showLevelBests(screen(), bests_, chk1_, open);
  // The level a crash has just ended is marked, so the next tap retries it.
  runtime::Node* mark = screen().find("lretry");
  // Zero means that no crash led here.
  if (retryMark_ == 0 || mark == nullptr) return;
  const runtime::Node& start = control("lopen" + std::to_string(retryMark_));
  // A level can be started without being unlocked, through startLevel for one. Its button is then
  // hidden and there is nothing to mark.
  if (!start.visible()) return;
  // Centres the mark on the button: a button at x 100, 60 wide, and a mark 20 wide give 100 + (60
  // - 20) / 2 = 120.
  mark->setPosition(start.x() + (start.width() - mark->width()) / 2,
                    start.y() + (start.height() - mark->height()) / 2);
  mark->show();
}

// Builds the level's world, gives it to the screen, sets up the run and then brings in the
// helpers, which are handed a run and a world that are ready. A level that can't be built still
// gets a screen the player can leave.
void GameMain::enterLevel(int level) {
  const play::LevelParams& lp = play::levelParams(level);
  // Set before the build, so it stands even when that fails. shownRun then returns a run while
  // world_ is null, which is why callers such as state and autoplay test both.
  shownLevel_ = level;
  std::unique_ptr<world::LevelWorld> built;
  try {
    built = levels_.build(level);
  } catch (const runtime::DataError& e) {
    // A broken level file leaves the level unplayable, never the game.
    std::cerr << "stuntline: level " << level << " can't be played: " << e.what() << '\n';
  }
  // Without a world only the more-games, replay and menu buttons are wired, and no run, physics
  // step or helper is started.
  if (!built) {
    onPress(lp.moreGames, [this] { openMoreGames(); });
    control(lp.scoreText).setText("0");
    for (std::string_view exit : {lp.replay, lp.menu})
      onPress(exit, [this, level, relay = std::string(exit == lp.replay ? lp.replayRelay : lp.menuRelay)] {
        runs_[index(level)]->setScore(0);
        goTo(relay);
      });
    return;
  }
  // The plain pointer is taken before adopt moves the ownership to the screen; afterwards built is
  // null.
  world_ = built.get();
  control(lp.worldName).setWorldView(world_);
  screen().adopt(std::move(built));
  worldStep_.attachTo(platform_.scheduler.physics());
  play::LevelRun& run = *runs_[index(level)];
  run.setUp(screen(), *world_, chk1_);
  feedback_.enterLevel(screen());
  pause_.enterLevel(screen(), lp);
  ghost_.enterLevel(*world_, run, preferences_.ghost);
  progressLine_.enterLevel(screen(), *world_, run);
  hints_.enterLevel(screen(), run, hintsFor(level), platform_.scheduler.fps());
  sounds_.enterLevel(run);
  // After the run's own steps, so it sees the frame as they left it.
  followRide_.attachTo(platform_.scheduler.frame());
}

bool GameMain::hintsFor(int level) {
  // Until level 1 has been finished once, with either vehicle.
  return level == 1 && preferences_.hints && !bests_.best(1, false) && !bests_.best(1, true);
}

void GameMain::followRide() {
  // The ghost takes its turn before its shown frame is read for the progress line. Without a ghost
  // the line is handed an empty value.
  ghost_.frame();
  std::optional<float> ghostFront;
  if (const play::GhostRecording* g = ghost_.shown())
    ghostFront = g->pose(ghost_.shownFrame(), 1).x;
  progressLine_.frame(ghostFront);
  hints_.frame();
  sounds_.frame();
}

void GameMain::onPressed(const runtime::Node& node) {
  if (shownLevel_ != 0) {
    const play::LevelParams& lp = play::levelParams(shownLevel_);
    for (std::string_view drive : {lp.up, lp.down, lp.left, lp.right})
      if (node.name() == drive) return;  // held to drive, not clicked
  }
  sounds_.click();
}

// Shows the result of the level's run, which still holds its score and clock. The random bonus
// goes into the shown score alone; stars and bests are worked out from the run's score without it.
void GameMain::enterWin(int level) {
  const play::LevelParams& lp = play::levelParams(level);
  // Gives 1 to 500 for a uniform value from 0 up to but not including 1: 0.25 gives floor(125) + 1
  // = 126.
  const std::uint32_t r =
      static_cast<std::uint32_t>(std::floor(500.0 * platform_.random.uniform())) + 1;
  shownScore_[index(level)] = r + runs_[index(level)]->score();
  control(lp.shownScoreText).setText(std::to_string(shownScore_[index(level)]));
  // A run that ended before its clock first ticked shows the clock's start text.
  const std::string& showtime = runs_[index(level)]->showtime();
  control(lp.winTimeText).setText(showtime.empty() ? std::string(play::kClockStartText) : showtime);
  control(lp.star1).hide();
  control(lp.star2).hide();
  control(lp.star3).hide();
  // The stars stay hidden until the first frame, when check1w shows one of them. The callback is
  // set anew at each win because it carries the level.
  check1w_.setCallback([this, level] { check1w(level); });
  check1w_.attachTo(platform_.scheduler.frame());
  onPress(lp.winMoreGames, [this] { openMoreGames(); });
  if (lp.grandTotal) {
    std::uint32_t total = 0;  // wraps modulo 2^32 like every score
    // Adds the last shown score of each level, bonuses included.
    for (std::uint32_t s : shownScore_) total += s;
    score1z9_ = total;
    control(play::kGrandTotalText).setText(std::to_string(total));
  }
  const play::LevelRun& run = *runs_[index(level)];
  // Other outcomes skip this part, so they record no best and keep no ghost.
  if (run.outcome() == play::Outcome::Finish) {
    // A finished run: its score's parts, the best it is measured against, and what it beat.
    WinReport report{run.crushed(), run.flipFrames(), r, bests_.best(level, chk1_), {}};
    // The standing best must already be in the report here, since finish may replace it and the
    // screen would then compare the run with itself.
    report.beaten = bests_.finish(level, chk1_,
                                  {run.timerCount(), run.score(), play::starsFor(lp, run.score())});
    const play::GhostRecording& recorded = ghost_.recording();
    // A faster time decides this, not a higher score. The level and the vehicle are compared too,
    // so a recording of another ride is never kept for this one.
    if (report.beaten.time && recorded.level() == level && recorded.truck() == chk1_)
      ghost_.keep(run.timerCount(), run.score());
    showWinReport(screen(), report);
    sounds_.win();
  }
  // Comes after showWinReport, so where this callback is set its answer decides the badge.
  if (newBest_)
    if (runtime::Node* badge = screen().find("newbest"))
      badge->setVisible(newBest_(level, chk1_, run.score(), run.timerCount()));
  // Zero means the level unlocks nothing. Otherwise the mark is opened on entry, and written when
  // the player leaves by the next or the level-select button.
  if (lp.unlockMark != 0) progress_.open(lp.unlockMark);
  const int mark = lp.unlockMark;
  onPress(lp.next, [this, mark, next = std::string(lp.nextDestination)] {
    if (mark != 0) progress_.writeMark(mark);
    goTo(next);
  });
  onPress(lp.selectLevel, [this, mark, name = std::string(lp.selectLevel)] {
    if (mark != 0) progress_.writeMark(mark);
    control(name).clearPressHandler();
    goTo("selectl");
  });
}

// Runs once, on the first frame of the win screen. Every result below two stars shows star1, so a
// finish with none still gets one star on the screen.
void GameMain::check1w(int level) {
  const play::LevelParams& lp = play::levelParams(level);
  const int stars = play::starsFor(lp, runs_[index(level)]->score());
  std::string_view shown = stars == 3 ? lp.star3 : stars == 2 ? lp.star2 : lp.star1;
  for (std::string_view star : {lp.star1, lp.star2, lp.star3}) control(star).setVisible(star == shown);
  check1w_.detach();
}

void GameMain::enterGwwin() {
  onPress("select_levelW", [this] {
    control("select_levelW").clearPressHandler();
    goTo("selectl");
  });
  onPress("more4W", [this] { openMoreGames(); });
  sounds_.win();
}

void GameMain::enterInterlude(int level) {
  requestInterstitial();
  // The label carries the level before the one to come: "adlevel3" waits five seconds and goes on
  // to level 4.
  afterOnThisScreen(kInterludeMs, [this, level] {
    goTo(std::string(play::levelParams(level + 1).levelScreen));
  });
}

void GameMain::enterSettings() { settingsScreen_.enter(screen()); }

void GameMain::onRide(const play::RideNote& note) {
  // Picked up by the next goTo. In a made-up course shownLevel_ is 0, so a crash there marks no
  // level.
  if (note.kind == play::RideNote::Kind::Crash) crashedLevel_ = shownLevel_;
  feedback_.onRide(note);
  hints_.onRide(note);
  sounds_.onRide(note);
}

void GameMain::applyPreferences() {
  // The cast keeps the fraction; dividing whole numbers would turn each setting below the full one
  // into 0.
  auto volume = [](int steps) { return static_cast<double>(steps) / Preferences::kVolumeSteps; };
  platform_.audio.setGroupVolume(runtime::SoundGroup::Music, volume(preferences_.musicVolume));
  platform_.audio.setGroupVolume(runtime::SoundGroup::Effects, volume(preferences_.effectsVolume));
  applyPicture();
}

void GameMain::applyPicture() {
  platform_.system.setScaleMode(preferences_.picture == PictureFit::KeepProportions
                                    ? runtime::ScaleMode::KeepProportions
                                    : runtime::ScaleMode::ExactFit);
}

void GameMain::report(const std::string& message) const {
  if (platform_.report)
    platform_.report(message);
  else
    std::cerr << "stuntline: " << message << '\n';
}

void GameMain::setVolume(double volume) { platform_.audio.setVolume(volume); }

// Mute changes the volume set without a sound group and leaves the group volumes from the
// preferences untouched, so they hold again afterwards.
void GameMain::toggleMuteBtn() {
  if (mute_) {
    mute_ = false;
    setVolume(1);
    control("red_bar").hide();
  } else {
    mute_ = true;
    setVolume(0);
    control("red_bar").show();
  }
}

void GameMain::startMusic() {
  // The channel is kept because stopping the loop later needs it.
  musicChannel_ = platform_.audio.play(kMusic, 0, kMusicLoops, runtime::SoundGroup::Music);
}

void GameMain::handleActivate1() {
  // Two loops must never play at once: stop the kept one before starting afresh.
  platform_.audio.stop(musicChannel_);
  startMusic();
  platform_.system.keepAwake();
}

void GameMain::handleDeactivate1() { platform_.audio.stop(musicChannel_); }

void GameMain::handleKeys1(runtime::Key key) {
  // Back stops the music and changes no screen here; other keys are ignored.
  if (key == runtime::Key::Back) platform_.audio.stop(musicChannel_);
}

// Adds the progress line, the ghost and the hint to the "run" object of a state made before. When
// "run" is missing or null, nothing is added.
void GameMain::addExtraState(nlohmann::ordered_json& state) const {
  const auto run = state.find("run");
  if (run == state.end() || !run->is_object()) return;
  // Rounds to three decimals: 0.12345 becomes 0.123.
  auto r = [](double v) { return std::round(v * 1000) / 1000; };
  nlohmann::ordered_json progress{{"vehicle", r(progressLine_.vehicleShare())}, {"ghost", nullptr}};
  if (const auto g = progressLine_.ghostShare()) progress["ghost"] = r(*g);
  (*run)["progress"] = progress;
  (*run)["ghost"] = nullptr;
  if (const play::GhostRecording* g = ghost_.shown()) {
    const world::Transform t = g->pose(ghost_.shownFrame(), 0);
    (*run)["ghost"] = {{"chassis", {{"x", r(t.x)}, {"y", r(t.y)}, {"rotation", r(t.rotation)}}}};
  }
  const std::string_view hint = hints_.showing();
  (*run)["hint"] =
      hint.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(std::string(hint));
}

// Takes a snapshot without changing the game. The opening screen's empty label is written as "-",
// the name its layout goes by.
nlohmann::ordered_json GameMain::state() const {
  nlohmann::ordered_json j;
  j["screen"] = label_.empty() ? "-" : label_;
  j["vehicle"] = chk1_ ? "truck" : "bike";
  nlohmann::ordered_json scores = nlohmann::ordered_json::array();
  for (const auto& run : runs_) scores.push_back(run->score());
  j["scores"] = scores;
  j["shown"] = shownScore_;
  j["mute"] = mute_;
  const double v = platform_.audio.volume();
  // A whole volume is written as an integer, so full volume reads 1 and not 1.0.
  if (v == std::floor(v)) j["volume"] = static_cast<long long>(v);
  else j["volume"] = v;
  nlohmann::ordered_json visible = nlohmann::ordered_json::array();
  // The controls extensions add to the game's screens are not part of its state.
  if (const runtime::Screen* s = platform_.stage.screen())
    for (const std::string& name : runtime::visibleControls(*s, false)) visible.push_back(name);
  j["visible"] = visible;
  // Both tests are needed: a level whose world couldn't be built has a run but nothing to report
  // on.
  if (const play::LevelRun* run = shownRun(); run != nullptr && world_ != nullptr)
    j["run"] = run->state();
  else
    j["run"] = nullptr;
  return j;
}

// Plays the shown run to its end by ticking the scheduler itself, so the call returns when the
// ride is over, stopped or out of time. False means there was no running ride to drive; true says
// nothing about how the ride went, which is left in autoplayResult_.
bool GameMain::autoplay(int limitMs, bool untilEndStep) {
  if (shownRun() == nullptr || world_ == nullptr) return false;
  play::LevelRun& run = *shownRun();
  if (!run.running()) return false;
  const int level = run.params().number;
  const int crushedAtStart = run.crushed();
  play::Autopilot pilot;
  play::Autopilot::Buttons held{};
  // The limit counts scheduler time, not the time the call takes.
  const std::int64_t until = platform_.scheduler.nowMs() + limitMs;
  long long frames = 0;
  // The run is only read while its level is shown: leaving the screen frees its world.
  // A paused run would never move on.
  auto playing = [&] {
    return shownRun() == &run && run.running() && !platform_.scheduler.paused();
  };
  // Asked afresh before each tick, because a tick can end the run or change the screen.
  while (playing() && run.outcome() == play::Outcome::None && platform_.scheduler.nowMs() < until) {
    holdButtons(run, pilot.decide(run), held);
    platform_.scheduler.tick();
    ++frames;
  }
  // Lets go of the buttons still held, so none stays pressed once the driver stops.
  holdButtons(run, {}, held);
  const play::Outcome outcome = run.outcome();
  const int crushed = run.crushed() - crushedAtStart;
  // Let the end step land so the score and time are final. Without an
  // outcome (time ran out) there is none to wait for: the clock stops here.
  const std::uint32_t scoreAtLatch = run.score();
  // Waits 60 ticks at the most, and fewer when the run stops or its screen is left.
  for (int i = 0; untilEndStep && outcome != play::Outcome::None && i < 60 && playing(); ++i)
    platform_.scheduler.tick();
  // After a crash, or without the extra wait, the score is the one read before these ticks; after
  // a finish it is the one they left.
  const std::uint32_t score =
      outcome == play::Outcome::Crash || !untilEndStep ? scoreAtLatch : run.score();
  // A ride that was paused or left without an outcome is named "timeout" as well, not just one
  // that ran out of time.
  const char* name = outcome == play::Outcome::Finish       ? "finish"
                     : outcome == play::Outcome::Crash      ? "crash"
                     : outcome == play::Outcome::ThirdFinish ? "gwwin"
                                                            : "timeout";
  autoplayResult_ = nlohmann::ordered_json{
      {"level", level},
      {"vehicle", chk1_ ? "truck" : "bike"},
      {"outcome", name},
      {"score", score},
      {"time", run.showtime().empty() ? std::string(play::kClockStartText) : run.showtime()},
      {"stars", outcome == play::Outcome::Finish ? play::starsFor(run.params(), score) : 0},
      {"crushed", crushed},
      {"frames", frames}};
  return true;
}

// Brings the pressed buttons from held to want and records the result in held. Going from Up alone
// to Up with Right releases everything and then presses both. Passing an empty want just lets go.
void GameMain::holdButtons(const play::LevelRun& run, const play::Autopilot::Buttons& want,
                           play::Autopilot::Buttons& held) {
  // An unchanged choice is left alone, so a button held over many frames is pressed once.
  if (want == held) return;
  // A release lets go of every held button, so the new set is pressed afresh.
  if (held != play::Autopilot::Buttons{}) platform_.stage.release();
  // Each position in Buttons stands for the play::Drive value of the same number.
  for (int i = 0; i < 4; ++i)
    if (want[i]) platform_.stage.pressNamed(std::string(run.button(static_cast<play::Drive>(i))));
  held = want;
}

// Starts the driver and returns at once, unlike autoplay: the game's own frames carry it on
// through driveFrame. The first decision is made inside this call.
bool GameMain::startAutoplay(int limitMs) {
  if (shownRun() == nullptr || world_ == nullptr) return false;
  if (!shownRun()->running()) return false;
  // Already driving: the present driver and its time limit stay as they are.
  if (frameDriver_) return true;
  frameDriver_.emplace();
  frameDriver_->run = shownRun();
  frameDriver_->untilMs = platform_.scheduler.nowMs() + limitMs;
  frameDriverTick_.setCallback([this] { driveFrame(); });
  driveFrame();
  return true;
}

// Makes one decision, then waits for the next frame, until the run ends, its screen is left or the
// time is up. The run object outlives its screen, so the pointer can still be compared and its
// buttons released after a change of screen.
void GameMain::driveFrame() {
  FrameDriver& d = *frameDriver_;
  play::LevelRun& run = *d.run;
  const bool playing = shownRun() == d.run && run.running();
  if (playing && run.outcome() == play::Outcome::None && platform_.scheduler.nowMs() < d.untilMs) {
    holdButtons(run, d.pilot.decide(run), d.held);
    // Kept last in the frame, behind the drive actions its presses attach,
    // it decides on the state the whole tick left, as `autoplay` does
    // between its ticks.
    frameDriverTick_.detach();
    frameDriverTick_.attachTo(platform_.scheduler.frame());
    return;
  }
  // d refers into frameDriver_, so the buttons are released before the reset destroys it.
  holdButtons(run, {}, d.held);
  frameDriverTick_.detach();
  frameDriver_.reset();
}

// The vehicle and the scores are settled before goTo, because entering the level sets up its run
// from them. No check is made here that the level is unlocked.
void GameMain::startLevel(int level, bool truck) {
  chk1_ = truck;
  resetScores(level);
  goTo(std::string(play::levelParams(level).levelScreen));
}

nlohmann::ordered_json GameMain::autoplayResult() const { return autoplayResult_; }

// Gives the run of the screen now shown, or null on a screen without one. goTo clears both marks,
// so a course and a level are never shown together.
play::LevelRun* GameMain::shownRun() const {
  if (courseShown_) return &course_->run;
  return shownLevel_ != 0 ? runs_[index(shownLevel_)].get() : nullptr;
}

// Reads a course and makes it ready to ride without starting it. The text is read in full before
// the stored course is touched, so a refused one returns its reason and leaves the earlier course
// as it was. The argument back names the screen to return to after the ride.
std::optional<std::string> GameMain::prepareCourse(const std::string& text,
                                                   const std::string& source, std::string back) {
  try {
    const world::VehicleTemplates& templates = levels_.templates();
    world::LevelData data = editor::readCourse(text, source, templates);
    int targets = 0;
    // A true comparison adds 1, so this counts the pieces of that class.
    for (const world::PieceData& p : data.pieces) targets += p.cls == "pointnm";
    if (courseShown_) goTo(course_->back);  // never swap the course under its own ride
    CourseRide& c = *course_;
    // A copy of the parameters of the level the course stands on. The changes below redirect its
    // exits to the course's own labels, and the built-in level keeps its own.
    c.params = play::levelParams(data.level);
    c.params.levelScreen = kCourseRide;
    c.params.winScreen = kCourseWin;
    c.params.replayRelay = kCourseReplay;
    c.params.menuRelay = kCourseBack;
    c.params.crashScreen = kCourseBack;
    c.params.targetCount = targets;
    // No mark, so riding a course unlocks no level.
    c.params.unlockMark = 0;
    c.params.grandTotal = false;
    // Moved only after the level number and the pieces have been read from it.
    c.data = std::move(data);
    // Bests are kept under this hash of the text, not under the course's name.
    c.hash = editor::courseHash(text);
    c.text = text;
    c.back = std::move(back);
    c.offersCopy = false;
    courseReady_ = true;
    return std::nullopt;
  } catch (const runtime::DataError& e) {
    return std::string(e.what());
  }
}

// Makes a course ready to start when the startup screen's wait is over, instead of at once. A
// refusal also calls off a start queued earlier.
std::optional<std::string> GameMain::queueCourse(const std::string& text,
                                                 const std::string& source, bool truck) {
  auto why = prepareCourse(text, source, "play");
  coursePending_ = !why;
  if (why) return why;
  chk1_ = truck;
  // A crash rides again: going back to the menu would lose the offer of a copy to edit.
  course_->params.crashScreen = kCourseReplay;
  // Has to follow prepareCourse, which switches the offer off.
  course_->offersCopy = true;
  return why;
}

std::optional<std::string> GameMain::startCourse(const std::string& text,
                                                 const std::string& source, bool truck) {
  if (auto why = prepareCourse(text, source)) return why;
  // Set once the course is accepted, so a refusal leaves the chosen vehicle alone.
  chk1_ = truck;
  goTo(kCourseRide);
  return std::nullopt;
}

// Works like enterLevel but builds the world from the kept course data, and leaves out the ghost,
// the progress line, the hints and the ride sounds. shownLevel_ stays 0; courseShown_ is what
// makes shownRun find this ride.
void GameMain::enterCourse() {
  CourseRide& c = *course_;
  const play::LevelParams& lp = c.params;
  auto built = std::make_unique<world::LevelWorld>(c.data);
  world_ = built.get();
  control(lp.worldName).setWorldView(world_);
  screen().adopt(std::move(built));
  worldStep_.attachTo(platform_.scheduler.physics());
  courseShown_ = true;
  c.run.setScore(0);  // every ride of a course starts from nothing
  c.run.setUp(screen(), *world_, chk1_);
  feedback_.enterLevel(screen());
  pause_.enterLevel(screen(), lp);
}

// Makes the editor on first use and keeps it, so the course, the view and the pick last from one
// visit to the next. False means the vehicle templates couldn't be read; the next call tries
// again.
bool GameMain::makeEditor() {
  if (editor_) return true;
  try {
    editor_ = std::make_unique<EditorScreen>(
        platform_.stage, levels_.templates(),
        editor::CourseShelf(platform_.courseDir, platform_.courseSaved),
        EditorScreen::Actions{[this](const std::string& text) -> std::optional<std::string> {
                                // With "editor" as the way back, the ride returns to the editor. A
                                // reason goes back to the editor, which shows it and stays.
                                if (auto why = prepareCourse(text, "course", "editor")) return why;
                                goTo(kCourseRide);
                                return std::nullopt;
                              },
                              [this] { goTo("play"); },
                              [this](NameEntry::Request r) { askName(std::move(r), "editor"); }});
    return true;
  } catch (const runtime::DataError& e) {
    // Without the vehicles there is nothing to edit a course for.
    report(std::string("the editor can't open: ") + e.what());
    return false;
  }
}

void GameMain::enterEditor() {
  // The menu is reached through the scheduler, after the goTo that led here has returned, not from
  // inside it.
  if (!makeEditor()) return afterOnThisScreen(0, [this] { goTo("play"); });
  editor_->enter(screen());
  onPress("ed_courses", [this] { goTo("courses"); });
}

void GameMain::enterCourseList() {
  if (!makeEditor()) return afterOnThisScreen(0, [this] { goTo("play"); });
  // The list keeps a reference to the editor's shelf, so the editor has to be made first and must
  // not be replaced while the list exists.
  if (!courseList_)
    courseList_ = std::make_unique<CourseListScreen>(
        editor_->shelf(), CourseListScreen::Actions{[this](const std::string& name) {
                                                      // The result isn't needed: when the course can't be
                                                      // read, the editor keeps the one it has and shows
                                                      // the reason.
                                                      editor_->open(name);
                                                      goTo("editor");
                                                    },
                                                    [this] { goTo("editor"); },
                                                    [this](const std::string& name) {
                                                      renameCourse(name);
                                                    }});
  courseList_->enter(screen());
}

void GameMain::renameCourse(const std::string& name) {
  NameEntry::Request request;
  request.title = "RENAME COURSE";
  request.initial = name;
  request.accept = [this, name](const std::string& to) -> std::optional<std::string> {
    try {
      editor_->shelf().rename(name, to);  // refuses a name that is taken
    } catch (const editor::CourseError& e) {
      return std::string(e.what());
    }
    // When the renamed course is the one open in the editor, its next save goes to the new name
    // instead of bringing the old one back.
    editor_->renamed(name, to);
    // Left for the list's next entry, which follows as soon as this accept returns no reason.
    if (to != name) courseList_->tell("RENAMED " + name + " TO " + to);
    return std::nullopt;
  };
  askName(std::move(request), "courses");
}

// The course's counterpart of enterWin, without unlock marks, a ghost or a grand total. Here the
// one matching star is shown at once.
void GameMain::enterCourseWin() {
  CourseRide& c = *course_;
  const play::LevelParams& lp = c.params;
  const std::uint32_t score = c.run.score();
  const std::uint32_t bonus =
      static_cast<std::uint32_t>(std::floor(500.0 * platform_.random.uniform())) + 1;
  // A score of 400 with a bonus of 126 shows 526; the stars and the best below still use 400.
  control(lp.shownScoreText).setText(std::to_string(score + bonus));
  const std::string& showtime = c.run.showtime();
  control(lp.winTimeText).setText(showtime.empty() ? std::string(play::kClockStartText) : showtime);
  const int stars = play::starsFor(lp, score);
  const std::string_view shown = stars == 3 ? lp.star3 : stars == 2 ? lp.star2 : lp.star1;
  for (std::string_view star : {lp.star1, lp.star2, lp.star3}) control(star).setVisible(star == shown);
  // The level-10 layout's ten-level total means nothing for a course.
  if (runtime::Node* total = screen().find(std::string(play::kGrandTotalText))) total->hide();
  // Measured separately for each course text and vehicle.
  const bool beat = courseBests_.finish(c.hash, chk1_, {c.run.timerCount(), score, stars});
  if (runtime::Node* badge = screen().find("newbest")) badge->setVisible(beat);
  onPress(lp.winMoreGames, [this] { openMoreGames(); });
  // On the borrowed win layout the next button rides the course again, and the level-select button
  // returns to where the ride was started from.
  onPress(lp.next, [this] { goTo(kCourseReplay); });
  onPress(lp.selectLevel, [this] { goTo(kCourseBack); });
  if (c.offersCopy) {
    // Beside the panel, clear of its buttons; drawn like the editor's text buttons.
    auto button = std::make_unique<runtime::Node>(runtime::NodeKind::Button, kEditCopyButton);
    button->setArt("toolbutton");
    button->setPosition(612, 386);
    button->setSize(168, 44);
    button->setText("EDIT A COPY");
    button->setExtra(true);
    // The button must be in the tree before its handler is set, as onPress finds it by name.
    screen().root().addChild(std::move(button));
    onPress(kEditCopyButton, [this] { goTo(kCourseCopy); });
  }
}

// Brings up a chosen screen in a chosen state, going through real play where a result is wanted.
// The arguments are checked before anything in the game changes, and an error names the argument
// at fault. An empty name means that the driver failed to finish.
std::optional<runtime::VisitError> GameMain::visit(const runtime::ScreenVisit& v) {
  const std::string& label = v.label;
  const std::string layout = label.empty() ? "-" : label;
  if (!platform_.layouts.has(layout))
    return runtime::VisitError{"screen", "no screen '" + label + "'"};
  if (platform_.layouts.controls(layout).empty())
    return runtime::VisitError{
        "screen", "'" + label + "' shows nothing: it moves straight on to another screen"};
  // Zero stands for no level given.
  if (v.level != 0 && (v.level < 1 || v.level > play::kLevelCount))
    return runtime::VisitError{"level", std::to_string(v.level) + " is not a level (1 to 10)"};

  // Finds the level the label itself names: "level3", "adlevel3" and "test3" all give 3, and only
  // the last asks for a win screen.
  std::optional<int> own = numbered(label, "level", play::kLevelCount);
  bool win = false;
  if (!own) own = numbered(label, "adlevel", play::kLevelCount - 1);
  if (!own && (own = numbered(label, "test", play::kLevelCount))) win = true;
  // "test3" goes with level 3 or with none, but not with level 5.
  if (own && v.level != 0 && v.level != *own)
    return runtime::VisitError{
        "level", std::to_string(v.level) + " does not match the screen '" + label + "'"};
  if (!own && v.level != 0 && label != "selectl")
    return runtime::VisitError{"level", "the screen '" + label + "' takes no level"};

  // An interlude has a level number but no ride, so it can't have a ghost either.
  if (v.ghostFirst && (!own || label.compare(0, 7, "adlevel") == 0))
    return runtime::VisitError{"ghost", "the screen '" + label + "' has no run to race"};
  chk1_ = v.truck;
  if (layout == "-") {
    // The opening screen is where a started game stands; enter it afresh only when it has moved on.
    if (label_ != "") goTo("");
    return std::nullopt;
  }
  if (label == "coursename") {
    // The name screen as SAVE AS in the editor brings it up.
    goTo("editor");
    if (label_ == "editor") editor_->saveAs();
    return std::nullopt;
  }
  if (label == "selectl") {
    // Level 1 needs no mark. For the others it is written before goTo, because entering the level
    // select reads the marks.
    if (v.level >= 2) progress_.writeMark(v.level);
    goTo("selectl");
    return std::nullopt;
  }
  if (!own || label.compare(0, 7, "adlevel") == 0) {
    goTo(label);
    return std::nullopt;
  }
  constexpr int kDriveLimitMs = 5 * 60 * 1000;
  const std::string winLabel(play::levelParams(*own).winScreen);
  if (v.ghostFirst) {
    // A run finished before: the best to beat, and its ghost.
    startLevel(*own, v.truck);
    // This first ride leaves its best and its ghost behind on the win screen; the start further
    // down then races them.
    autoplay(kDriveLimitMs, true);
    // The screen reached is the test, because autoplay returns true after a crash as well.
    if (label_ != winLabel)
      return runtime::VisitError{"", "the built-in driver did not finish level " +
                                         std::to_string(*own) + " with the " +
                                         (v.truck ? "truck" : "bike")};
  }
  startLevel(*own, v.truck);
  if (!win) return std::nullopt;
  // A win screen shows a real finish: its score, time and stars come from a run.
  autoplay(kDriveLimitMs, true);
  if (label_ != label)
    return runtime::VisitError{"", "the built-in driver did not finish level " +
                                       std::to_string(*own) + " with the " +
                                       (v.truck ? "truck" : "bike")};
  return std::nullopt;
}

// Gives the control a drive key stands for, by the names in the shown run's parameters, so it
// serves courses as well as levels. The name is empty when there is nothing to drive.
std::string GameMain::driveControl(runtime::DriveKey key) const {
  if (shownRun() == nullptr || world_ == nullptr) return {};
  const play::LevelParams& lp = shownRun()->params();
  switch (key) {
    case runtime::DriveKey::Up:
      return std::string(lp.up);
    case runtime::DriveKey::Down:
      return std::string(lp.down);
    case runtime::DriveKey::Left:
      return std::string(lp.left);
    case runtime::DriveKey::Right:
      return std::string(lp.right);
  }
  return {};
}

}  // namespace stuntline::shell
