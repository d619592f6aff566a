#pragma once

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/command_line.hpp"
#include "runtime/file_store.hpp"
#include "runtime/headless/fakes.hpp"
#include "runtime/headless/trace.hpp"
#include "runtime/pad_driving.hpp"
#include "runtime/platform.hpp"

namespace stuntline::runtime::headless {

/// A bad flag, script line or missing file: the message names it; exit code 2.
using UsageError = runtime::UsageError;

struct Options {
  std::string script = "-";  // "-": standard input
  std::optional<std::filesystem::path> dataDir;
  std::optional<std::filesystem::path>
      configDir;            // the player's settings; default: a temporary one
  bool extras = false;      // trace the controls extensions place on the game's screens
  bool rideExtras = false;  // trace what the ride's extensions show and play
  bool haptics = false;     // a vibration device is there
  std::string arch;         // empty: the real one
  AdsMode ads = AdsMode::Supported;
  std::uint64_t seed = 1;
  int fps = 30;
  bool autoplay = false;
  /// Levels and vehicles to autoplay: every level with every vehicle, level
  /// by level, in the order given (one of each for the single-level form).
  std::vector<int> levels;
  std::vector<bool> trucks;  ///< true: the truck, false: the bike
  /// A course file to autoplay instead of levels (`--course FILE`).
  std::optional<std::filesystem::path> course;
  std::filesystem::path assetDir;
  bool help = false;     // --help: print headlessUsage() and run nothing
  bool version = false;  // --version: print the game's version and run nothing
};

/// Parses the flags of `stuntline --headless` (`--headless` among them, anywhere).
/// Throws UsageError.
Options parseOptions(const std::vector<std::string>& args);

/// What `stuntline --headless --help` prints.
const char* headlessUsage();

struct Command {
  enum class Kind {
    Wait,
    Frames,
    Press,
    Release,
    Tap,
    KeyBack,
    Activate,
    Deactivate,
    Autoplay,
    Record,
    Restart,
    Dump,
    KeyPause,
    Pause,
    Resume,
    Background,
    Foreground,
    Settings,
    PadButton,  // pad BUTTON down|up
    PadAxis,    // pad axis NAME VALUE
    PadUnplug,  // pad unplug
    Touch,
    Lift,
    Type,   // type TEXT: the rest of the line, typed while text entry is on
    Erase,  // the erase key (backspace) of text entry
    Enter   // the accept key (enter) of text entry
  };
  Kind kind;
  int line = 0;
  // wait, frames; the finger of touch and lift; pad: 1 down, 0 up; an axis's value in thousandths
  long long number = 0;
  std::string name;      // press, tap, touch, record; the pad's button or axis; type's text
  std::string key;       // record
  nlohmann::json value;  // record
};

/// The largest finger number a script may name.
inline constexpr int kMaxFinger = 99;

/// Parses a whole script; throws UsageError naming the source and the line.
std::vector<Command> parseScript(std::istream& in, const std::string& source);

/// The game on simulated time with recording services.
class HeadlessRuntime {
 public:
  /// Problems with the settings file are reported on `err`.
  HeadlessRuntime(Options options, AppFactory factory, std::ostream& out,
                  std::ostream& err = std::cerr);
  ~HeadlessRuntime();

  /// Starts the application (time 0). Without `start` the game is built but
  /// shows no screen yet (the autoplay goes straight to a level).
  void boot(bool start = true);
  /// Ends the application and starts it again on the same store.
  void restart();
  /// Ends the application and builds it afresh on the same store, time at 0,
  /// without starting it (for one more autoplay run in the same process).
  void rebuild();

  void wait(long long ms);
  void frames(long long n);
  void press(const std::string& name);
  void release();
  /// Finger `finger` goes down on the control `name` / comes up.
  void touch(int finger, const std::string& name);
  void lift(int finger);
  void keyBack();
  void activate();
  void deactivate();
  /// The game goes out of sight (deactivate, then background) / comes back.
  void background();
  void foreground();
  void keyPause();
  /// The gamepad's button goes down or up / an axis moves to `thousandths`
  /// (of full tilt) / the pad is pulled out, letting go of all it held.
  void padButton(PadButton button, bool down);
  void padAxis(PadAxis axis, long long thousandths);
  void padUnplug();
  /// Text typed on the keyboard, or its erase or accept key: delivered only
  /// while the game has text entry on (traced `ignored` otherwise).
  void type(const std::string& text);
  void textKey(TextKey key);
  void autoplay();
  void record(const std::string& record, const std::string& key, const nlohmann::json& value);
  void dump();
  void run(const Command& command);

  App& app() { return *app_; }
  Stage& stage() { return *stage_; }
  Scheduler& scheduler() { return *scheduler_; }
  RecordingAudio& audio() { return *audio_; }
  RecordingSystem& system() { return *system_; }
  FileStore& files() { return *files_; }
  FileStore& configFiles() { return *config_; }
  const std::filesystem::path& configDir() const { return configDir_; }
  Trace& trace() { return trace_; }
  const std::filesystem::path& dataDir() const { return dataDir_; }

 private:
  void afterEvent() { stage_->collect(); }
  void shutdown();

  Options options_;
  AppFactory factory_;
  Trace trace_;
  std::ostream& err_;
  std::filesystem::path dataDir_;
  bool removeDataDir_ = false;
  std::filesystem::path configDir_;
  bool removeConfigDir_ = false;
  Layouts layouts_;
  std::unique_ptr<Scheduler> scheduler_;
  std::unique_ptr<Stage> stage_;
  std::unique_ptr<TracingDisplay> display_;
  std::unique_ptr<RecordingAudio> audio_;
  std::unique_ptr<FileStore> files_;
  std::unique_ptr<TracingStore> store_;
  std::unique_ptr<TracingStore> gameRecords_;  // traced only with the extensions
  std::unique_ptr<FileStore> config_;
  std::unique_ptr<RecordingHaptics> haptics_;
  std::unique_ptr<RecordingAds> ads_;
  std::unique_ptr<RecordingSystem> system_;
  std::unique_ptr<Lifecycle> lifecycle_;
  std::unique_ptr<Random> random_;
  std::unique_ptr<TracingEvents> events_;
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<App> app_;
  std::unique_ptr<DriveKeys> drive_;  // the gamepad's fingers on the drive buttons
  std::unique_ptr<PadDriving> pad_;
  bool pointerDown_ = false;
  std::vector<int> fingersDown_;  // in the order they went down
};

/// `stuntline --headless ...`: runs a script or an autoplay; returns the exit code.
int runHeadless(const std::vector<std::string>& args, const std::filesystem::path& assetDir,
                AppFactory factory, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace stuntline::runtime::headless
