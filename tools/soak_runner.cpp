// Soaks the headless game: runs it over many random input scripts at once
// and checks every run. A run fails when the game exits with anything but 0,
// prints a sanitizer report, runs past its time limit, stops before the end
// of its script, or shows a dump that is not one JSON object or holds a
// value that is not finite.
//
//   stuntline_soak --game BIN --assets DIR --out DIR [--runs N] [--first SEED]
//                  [--jobs J] [--timeout SECONDS]
//
// Run K uses seed K for its script and for the game, so a failing run is
// replayed with the command it prints. Its script, trace and standard error
// are kept in the output directory; passing runs leave nothing behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "play/level_params.hpp"
#include "progress/progress_store.hpp"
#include "runtime/layouts.hpp"

namespace {

namespace fs = std::filesystem;
using stuntline::play::kLevels;
using stuntline::play::LevelParams;
using stuntline::progress::ProgressStore;

// main reads the flags and collects button names from the layouts, then keeps up to `jobs` child
// processes in a map keyed by pid. For each seed, start has ScriptMaker write a script, works out
// the flags from the same seed and forks the game with its output sent to files. main polls for
// children that have ended and passes each one to judge, which reads those files back through
// checkTrace and badValue. The parent runs on one thread, so the map and the totals need no
// locking. An empty string means "no problem" throughout the checks.
struct Settings {
  fs::path game, assets, out;
  long long runs = 100;
  long long first = 1;
  int jobs = 1;
  int timeoutSeconds = 600;
};

/// Writes one random script from a seed. Every run plays one level with one
/// vehicle (seed by seed they take turns), reaching it the way a player
/// does, then does random things a careless player could do.
class ScriptMaker {
 public:
  // The last digit of the seed picks the level and the tens digit the vehicle: seed 37 gives level
  // 8 and, as 3 is odd, the truck. Twenty seeds in a row cover each pair once. `buttons` is kept
  // by reference and must outlive the maker.
  ScriptMaker(std::uint64_t seed, const std::vector<std::string>& buttons)
      : rng_(seed),
        buttons_(buttons),
        level_(static_cast<int>(seed % 10) + 1),
        truck_((seed / 10) % 2 == 1) {}

  // Call it once per maker, because `out_` is never cleared. All choices come from one engine in
  // sequence, so adding or removing a draw changes the rest of the script for a given seed.
  std::string make() {
    if (chance(85)) unlockUpTo(level_);
    // Zero to two odd records, written after the unlocks so that they can replace a good value.
    for (int i = pick(3); i > 0; --i) oddRecord();
    reachLevel(true);
    const int actions = 40 + pick(120);
    for (int i = 0; i < actions; ++i) randomAction();
    // The closing dump means that a game which stops early comes out at least one dump short in
    // judge.
    line("dump");
    return out_.str();
  }
  int level() const { return level_; }
  bool truck() const { return truck_; }

 private:
  // Gives 0 to n - 1. n must be above zero, since it is the divisor.
  int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }
  // chance(85) holds for the draws 0 to 84.
  bool chance(int percent) { return pick(100) < percent; }
  void line(const std::string& text) { out_ << text << '\n'; }
  const LevelParams& lp() const { return kLevels[static_cast<std::size_t>(level_ - 1)]; }

  // kMarks begins at level 2, so index 0 is level 2 and index 8 is level 10. Level 1 has no mark
  // and must not be passed here or to keyOf.
  static std::string recordOf(int level) {
    return std::string(ProgressStore::kMarks[static_cast<std::size_t>(level - 2)].record);
  }
  static std::string keyOf(int level) {
    return std::string(ProgressStore::kMarks[static_cast<std::size_t>(level - 2)].key);
  }

  // Writes one record for each level from 2 up, with the level's number as its value: 3 gives the
  // records for 2 and 3, and 1 gives none.
  void unlockUpTo(int level) {
    for (int n = 2; n <= level; ++n)
      line("record " + recordOf(n) + " " + keyOf(n) + " " + std::to_string(n));
  }

  /// A value an earlier version, another program or a broken disk could have left.
  void oddRecord() {
    static const char* const values[] = {"0",
                                         "-1",
                                         "11",
                                         "2.5",
                                         "1e308",
                                         "-0",
                                         "\"5\"",
                                         "null",
                                         "true",
                                         "[]",
                                         "[2]",
                                         "{}",
                                         "{\"a\": {\"b\": [1, 2, {\"c\": null}]}}",
                                         "18446744073709551615",
                                         "-9223372036854775808",
                                         "\"\\u0000\"",
                                         "4.9e-324"};
    // Levels 2 to 10, the range recordOf and keyOf accept.
    const int n = 2 + pick(9);
    line("record " + recordOf(n) + " " + (chance(70) ? keyOf(n) : "other") + " " +
         values[pick(static_cast<int>(std::size(values)))]);
  }

  /// From the opening screen (`fromStart`) or the menu to the run's level.
  void reachLevel(bool fromStart) {
    // Four starts in five wait a fixed 7000; the others wait 5500 to 8499, so the first tap comes
    // earlier or later than usual.
    if (fromStart)
      line("wait " + std::to_string(chance(80) ? 7000 : 5500 + pick(3000)));
    else
      line("wait 1500");
    line("tap play_btng");
    line(truck_ ? "tap gwenb" : "tap benb");
    if (level_ == 1) return;
    // Level select is reached from a finished level, or after a crash.
    line("autoplay");
    line("wait 1500");
    line("tap " + std::string(kLevels[0].selectLevel));
    line("wait " + std::to_string(50 + pick(200)));
    line("tap lopen" + std::to_string(level_));
  }

  /// Back to the run's level from where a crash, a finish or the third
  /// vehicle's finish leads, or to the first level from the menu; taps that
  /// find no such control on the shown screen reach nothing.
  void backToLevel() {
    // The script is written before the game runs, so it cannot know which screen is showing. It
    // therefore lists the taps for all the routes one after another.
    line("wait 1100");
    line("tap " + std::string(lp().selectLevel));
    line("tap select_levelW");
    line("wait " + std::to_string(50 + pick(200)));
    line("tap lopen" + std::to_string(level_));
    line("tap play_btng");
    line(truck_ ? "tap gwenb" : "tap benb");
  }

  // One time in ten the names come from a randomly drawn level, which may not be the one being
  // played. Up has two of the five cases, so it is drawn twice as often as each other direction.
  std::string driveButton() {
    const LevelParams& p = chance(90) ? lp() : kLevels[static_cast<std::size_t>(pick(10))];
    switch (pick(5)) {
      case 0:
      case 1:
        return std::string(p.up);
      case 2:
        return std::string(p.down);
      case 3:
        return std::string(p.left);
      default:
        return std::string(p.right);
    }
  }

  /// What a player with a gamepad does: buttons held and let go, sticks and
  /// triggers moved anywhere in their range, the pad pulled out.
  void padAction() {
    static const char* const kButtons[] = {
        "a", "b", "x", "y", "back", "start", "dpup", "dpdown", "dpleft", "dpright", "leftshoulder"};
    static const char* const kAxes[] = {"leftx", "lefty", "rightx", "lefttrigger", "righttrigger"};
    const int r = pick(10);
    // Six draws in ten work a button, three move an axis and one unplugs the pad.
    if (r < 6) {
      line(std::string("pad ") + kButtons[pick(static_cast<int>(std::size(kButtons)))] +
           (chance(60) ? " down" : " up"));
    } else if (r < 9) {
      const int axis = pick(static_cast<int>(std::size(kAxes)));
      // The triggers must stay last in kAxes, from index 3 on: they get 0 to 1000 thousandths,
      // while the sticks get -1000 to 1000.
      const bool trigger = axis >= 3;
      const int thousandths = trigger ? pick(1001) : pick(2001) - 1000;
      const int size = std::abs(thousandths);
      // The sign is written separately because -45 / 1000 is 0 and would lose it. Adding 1000 and
      // dropping the first digit keeps the leading zeros: -45 gives 1045, then "045", and so
      // "-0.045".
      line(std::string("pad axis ") + kAxes[axis] + (thousandths < 0 ? " -" : " ") +
           std::to_string(size / 1000) + "." + std::to_string(1000 + size % 1000).substr(1));
    } else {
      line("pad unplug");
    }
  }

  // One draw from 0 to 99 picks the action, and each branch's share is the gap between its bound
  // and the one before: release takes 25 to 32, or 8 percent. Moving one bound also changes the
  // share of the branch after it.
  void randomAction() {
    const int r = pick(100);
    if (r < 25) {
      if (chance(20))
        padAction();
      else
        line("press " + driveButton());
    } else if (r < 33) {
      line("release");
    } else if (r < 53) {
      line("wait " + std::to_string(chance(90) ? pick(3000) : pick(20000)));
    } else if (r < 61) {
      line("frames " + std::to_string(1 + pick(90)));
    } else if (r < 64) {
      // The name may belong to a button on any screen, not just the one showing. `buttons_` must
      // not be empty, or pick would divide by zero.
      line("tap " + buttons_[static_cast<std::size_t>(pick(static_cast<int>(buttons_.size())))]);
    } else if (r < 69) {
      backToLevel();
    } else if (r < 71) {
      line("tap " + std::string(lp().replay));
    } else if (r < 72) {
      line("tap " + std::string(lp().menu));
      // In the other 30 percent the script stays where the menu tap led, and the actions that
      // follow are played there.
      if (chance(70)) reachLevel(false);
    } else if (r < 74) {
      line("key back");
    } else if (r < 75) {
      line("key pause");
    } else if (r < 76) {
      line("deactivate");
    } else if (r < 77) {
      line("activate");
    } else if (r < 78) {
      line("background");
    } else if (r < 79) {
      line("foreground");
    } else if (r < 82) {
      line("autoplay");
    } else if (r < 83) {
      line("restart");
      if (chance(70)) reachLevel(true);
    } else if (r < 91) {
      line("dump");
    } else if (r < 94) {
      line(chance(50) ? "pause" : "resume");
    } else if (r < 95) {
      line("settings");
    } else if (r < 97) {
      oddRecord();
    } else {
      unlockUpTo(2 + pick(9));
    }
  }

  std::mt19937_64 rng_;
  const std::vector<std::string>& buttons_;
  int level_;
  bool truck_;
  std::ostringstream out_;
};

// A name is added once for each place it occurs, so a button found on several screens is tapped
// more often.
std::vector<std::string> buttonNames(const fs::path& assets) {
  const auto layouts = stuntline::runtime::Layouts::load(assets / "layouts" / "screens.json");
  std::vector<std::string> names;
  // A std::function rather than `auto`, because the lambda has to call itself for nested controls.
  std::function<void(const std::vector<stuntline::runtime::ControlSpec>&)> walk =
      [&](const std::vector<stuntline::runtime::ControlSpec>& controls) {
        for (const auto& c : controls) {
          if (c.kind == stuntline::runtime::NodeKind::Button && !c.name.empty())
            names.push_back(c.name);
          // Children are walked whatever the parent's kind, so buttons inside other controls are
          // found too.
          walk(c.children);
        }
      };
  for (const auto& label : layouts.labels()) walk(layouts.controls(label));
  return names;
}

// A file that cannot be opened reads as empty; for a trace, judge then sees no dumps.
std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Where in a dump a value is null or not finite, or "".
std::string badValue(const nlohmann::json& j, const std::string& where) {
  // Only the top-level `run` may be null. checkTrace starts with an empty path, so that key is
  // exactly ".run", while a nested one such as ".a.run" is still reported. Nulls matter because
  // this JSON library writes NaN and infinity as null.
  if (j.is_null()) return where == ".run" ? "" : where + " is null";
  if (j.is_number_float() && !std::isfinite(j.get<double>())) return where + " is not finite";
  // Goes depth first and stops at the first bad value, building a path such as ".a[2].b" for the
  // message.
  if (j.is_object())
    for (auto it = j.begin(); it != j.end(); ++it)
      if (auto bad = badValue(*it, where + "." + it.key()); !bad.empty()) return bad;
  if (j.is_array())
    for (std::size_t i = 0; i < j.size(); ++i)
      if (auto bad = badValue(j[i], where + "[" + std::to_string(i) + "]"); !bad.empty())
        return bad;
  return "";
}

// When `problem` is set, the other two fields cover only the lines read before the check stopped,
// and the time since the last restart is not included.
struct TraceCheck {
  std::string problem;
  int dumps = 0;
  long long simulatedMs = 0;
};

TraceCheck checkTrace(const std::string& trace) {
  TraceCheck result;
  std::istringstream in(trace);
  long long last = 0;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    const std::string at = "trace line " + std::to_string(number) + ": ";
    const auto space = line.find(' ');
    // The first character that is not a digit must be the first space: "12 dump" passes, while
    // "12a dump", a leading space and an empty line do not. This also ensures that stoll below is
    // given digits only.
    if (space == std::string::npos || space == 0 || line.find_first_not_of("0123456789") != space) {
      result.problem = at + "no time: " + line;
      return result;
    }
    const long long t = std::stoll(line.substr(0, space));
    // Times running to 5000, then from 0 to 3000, add 5000 here and 3000 after the loop, 8000 in
    // all.
    if (t < last) result.simulatedMs += last;  // a restart starts time again at 0
    last = t;
    const std::string event = line.substr(space + 1);
    if (event.rfind("effect ", 0) == 0) {
      std::istringstream words(event);
      std::string word, cls, x, y;
      words >> word >> cls >> x >> y;
      for (const std::string& v : {x, y}) {
        char* end = nullptr;
        const double d = std::strtod(v.c_str(), &end);
        // A missing word leaves `v` empty, and `*end` catches trailing text such as "12px". The
        // isfinite test is still needed because strtod accepts "nan" and "inf" as complete
        // numbers.
        if (v.empty() || *end != '\0' || !std::isfinite(d)) {
          result.problem = at + "effect at a place that is not a finite number: " + line;
          return result;
        }
      }
    }
    // With exceptions turned off, broken JSON parses to a discarded value, which is not an object.
    // "settings " is nine characters, so the text parsed begins at the brace.
    if (event.rfind("settings {", 0) == 0 &&
        !nlohmann::json::parse(event.substr(9), nullptr, false).is_object()) {
      result.problem = at + "the settings are not one JSON object: " + event;
      return result;
    }
    if (!event.empty() && event[0] == '{') {
      ++result.dumps;
      nlohmann::json dump = nlohmann::json::parse(event, nullptr, false);
      if (dump.is_discarded() || !dump.is_object()) {
        result.problem = at + "the dump is not one JSON object: " + event;
        return result;
      }
      if (auto bad = badValue(dump, ""); !bad.empty()) {
        result.problem = at + "dump value " + bad + ": " + event;
        return result;
      }
      // `run` may be null, as badValue allows, but the key itself must be there.
      if (!dump.contains("screen") || !dump.contains("run")) {
        result.problem = at + "the dump lacks the screen or the run: " + event;
        return result;
      }
    }
  }
  result.simulatedMs += last;
  return result;
}

// One child process and its files. main sets `killed` when it ends the child for running too long,
// so that judge can tell this from other signals.
struct Run {
  long long seed = 0;
  pid_t pid = -1;
  std::chrono::steady_clock::time_point started;
  fs::path script, trace, errors, data;
  std::vector<std::string> args;
  int expectedDumps = 0;
  bool killed = false;
};

std::string shellWords(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += (s.empty() ? "" : " ") + a;
  return s;
}

// Level, vehicle, --arch and --ads all follow from the seed, and 120 seeds in a row cover each
// combination of them once. Seed 130, for example, is level 1 with the truck, without the ARM flag
// and with "supported" adverts.
Run start(const Settings& settings, const std::vector<std::string>& buttons, long long seed) {
  Run run;
  run.seed = seed;
  const std::string stem = "run-" + std::to_string(seed);
  run.script = settings.out / (stem + ".script");
  run.trace = settings.out / (stem + ".out");
  run.errors = settings.out / (stem + ".err");
  run.data = settings.out / (stem + ".data");
  ScriptMaker maker(static_cast<std::uint64_t>(seed), buttons);
  const std::string script = maker.make();
  // The temporary stream closes at the end of this statement, so the script is flushed to disk
  // before the child opens it.
  std::ofstream(run.script) << script;
  std::istringstream lines(script);
  // Only lines that are exactly "dump" count; the comparison adds 0 or 1.
  for (std::string l; std::getline(lines, l);) run.expectedDumps += l == "dump";
  std::error_code ec;
  // Clears what an earlier run of the same seed left, so the game starts without old records.
  fs::remove_all(run.data, ec);
  fs::create_directories(run.data);
  run.args = {settings.game.string(),
              "--headless",
              "--script",
              run.script.string(),
              "--seed",
              std::to_string(seed),
              "--data-dir",
              (run.data / "records").string(),
              "--config-dir",
              (run.data / "settings").string()};
  // What the game adds to its screens is traced in half the runs; a vibrating device in a third.
  if (seed % 2 == 0) run.args.push_back("--extras");
  if (seed % 3 == 0) run.args.push_back("--haptics");
  // The lifecycle handlers only listen on ARM; the advert service's modes take turns too.
  if ((seed / 20) % 2 == 1) run.args.insert(run.args.end(), {"--arch", "ARM"});
  static const char* const ads[] = {"supported", "unsupported", "failing"};
  // Seeds 0 to 39 get "supported", 40 to 79 "unsupported", 80 to 119 "failing", and then it starts
  // over.
  run.args.insert(run.args.end(), {"--ads", ads[(seed / 40) % 3]});
  run.started = std::chrono::steady_clock::now();
  run.pid = ::fork();
  // The child leaves only through execv or _exit. A plain exit would flush output buffers copied
  // from the parent, and their text could appear twice.
  if (run.pid == 0) {
    const int out = ::open(run.trace.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(run.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = ::open("/dev/null", O_RDONLY);
    // 126 here and 127 after a failed execv reach judge as ordinary exit statuses, so a game that
    // could not be started counts as a failed run.
    if (out < 0 || err < 0 || in < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // execv needs a list ended by a null pointer. The pointers refer to the strings in `run.args`,
    // which must not change before the call.
    std::vector<char*> argv;
    for (auto& a : run.args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (run.pid < 0) {
    std::perror("soak: fork");
    std::exit(2);
  }
  return run;
}

/// What went wrong with a finished run, or "".
std::string judge(const Run& run, int status, long long& simulatedMs) {
  // Tested first, or a timeout would be reported as killed by signal 9.
  if (run.killed) return "still running after its time limit";
  const std::string errors = readAll(run.errors);
  // Searched before the exit status, since a program can print "runtime error:" and still exit
  // with 0, and the report says more than a status does.
  for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                             "runtime error:", "ERROR: UndefinedBehaviorSanitizer"})
    if (errors.find(report) != std::string::npos)
      return std::string("sanitizer report (") + report + ")";
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "exit status " + std::to_string(WEXITSTATUS(status));
  const TraceCheck trace = checkTrace(readAll(run.trace));
  // Set before the trace is judged, so a run with a bad trace still adds its simulated time. The
  // earlier returns leave the caller's value alone.
  simulatedMs = trace.simulatedMs;
  if (!trace.problem.empty()) return trace.problem;
  if (trace.dumps != run.expectedDumps)
    return "the trace holds " + std::to_string(trace.dumps) + " dumps, the script asks for " +
           std::to_string(run.expectedDumps);
  return "";
}

// Returns 2 so that main can return it directly; 1 is the status for failed runs.
int usage(const std::string& why) {
  std::cerr << "stuntline_soak: " << why << "\n"
            << "usage: stuntline_soak --game BIN --assets DIR --out DIR [--runs N] [--first SEED] "
               "[--jobs J] "
               "[--timeout SECONDS]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  // hardware_concurrency may return 0 when the count is unknown, and with no jobs the main loop
  // would never start a run.
  s.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Each flag takes exactly one value, so a flag in last place is an error.
    if (i + 1 >= argc) return usage("flag " + a + " needs a value");
    const std::string v = argv[++i];
    // Accepts a value only if all of it parses and it is at least `min`: "10x" and, for --runs,
    // "0" throw, and the catch below turns that into the usage message.
    auto number = [&](long long min) {
      char* end = nullptr;
      const long long n = std::strtoll(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || n < min) throw std::invalid_argument(a);
      return n;
    };
    try {
      if (a == "--game")
        s.game = v;
      else if (a == "--assets")
        s.assets = v;
      else if (a == "--out")
        s.out = v;
      else if (a == "--runs")
        s.runs = number(1);
      else if (a == "--first")
        s.first = number(0);
      else if (a == "--jobs")
        s.jobs = static_cast<int>(number(1));
      else if (a == "--timeout")
        s.timeoutSeconds = static_cast<int>(number(1));
      else
        return usage("unknown flag " + a);
    } catch (const std::invalid_argument&) {
      return usage(a + ": expected a whole number, got '" + v + "'");
    }
  }
  if (s.game.empty() || s.assets.empty() || s.out.empty())
    return usage("--game, --assets and --out are needed");
  fs::create_directories(s.out);
  const std::vector<std::string> buttons = buttonNames(s.assets);

  const auto began = std::chrono::steady_clock::now();
  // A child is erased once it has been waited for, so the system can reuse its pid without meeting
  // an old entry.
  std::map<pid_t, Run> running;
  long long next = s.first, done = 0, failed = 0, simulatedMs = 0;
  // One past the last seed: 100 runs from seed 1 give 101, and the summary prints 100.
  const long long end = s.first + s.runs;
  while (next < end || !running.empty()) {
    while (next < end && static_cast<int>(running.size()) < s.jobs) {
      Run run = start(s, buttons, next++);
      running.emplace(run.pid, std::move(run));
    }
    int status = 0;
    // WNOHANG returns at once with 0 while the children are still running, which leaves room for
    // the time limit check and a short sleep instead of blocking.
    const pid_t pid = ::waitpid(-1, &status, WNOHANG);
    if (pid <= 0) {
      const auto now = std::chrono::steady_clock::now();
      for (auto& [p, run] : running)
        if (!run.killed && now - run.started > std::chrono::seconds(s.timeoutSeconds)) {
          ::kill(p, SIGKILL);
          // The killed child stays in the map until a later waitpid collects it; the flag keeps it
          // from being signalled again.
          run.killed = true;
        }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    auto it = running.find(pid);
    if (it == running.end()) continue;
    const Run run = std::move(it->second);
    running.erase(it);
    ++done;
    long long ms = 0;
    const std::string problem = judge(run, status, ms);
    simulatedMs += ms;
    std::error_code ec;
    // The data goes even when the run failed, so a replay also starts from empty records. The
    // error code keeps a failed removal from throwing and ending the soak.
    fs::remove_all(run.data, ec);
    if (problem.empty()) {
      fs::remove(run.script, ec);
      fs::remove(run.trace, ec);
      fs::remove(run.errors, ec);
    } else {
      ++failed;
      std::cout << "soak: run " << run.seed << " FAILED: " << problem << "\n"
                << "  script: " << run.script.string() << "  trace: " << run.trace.string()
                << "  errors: " << run.errors.string() << "\n"
                << "  replay: " << shellWords(run.args) << std::endl;
    }
    if (done % 100 == 0)
      std::cout << "soak: " << done << " of " << s.runs << " runs done" << std::endl;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  // Simulated time is in milliseconds and an hour has 3.6e6 of them, so 7200000 prints as 2.0
  // hours.
  std::printf("soak: %lld runs (seeds %lld to %lld), %lld failed, %.1f simulated hours, %.0f s\n",
              done, s.first, end - 1, failed, static_cast<double>(simulatedMs) / 3.6e6, seconds);
  return failed == 0 ? 0 : 1;
}
