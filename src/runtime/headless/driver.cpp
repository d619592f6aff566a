/*
 * Runs the game without a window on simulated time, driven either by a replay script or by the
 * game's own autoplay. runHeadless turns the flags into Options, then either parses the whole
 * script into Commands and passes them one by one to HeadlessRuntime::run, or loops over levels
 * and vehicles and prints one JSON result for each. HeadlessRuntime owns the services behind the
 * Platform; boot must come before any event method, and restart and rebuild replace the services
 * while the data and settings directories stay. Event methods that trace write their line first,
 * then deliver the event, then let the stage collect.
 */
#include "runtime/headless/driver.hpp"

#include "runtime/command_line.hpp"
#include "runtime/json_text.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

namespace stuntline::runtime::headless {

namespace {

// Five minutes, 300,000 ms. The script's autoplay command and the --autoplay runs pass the same
// limit.
constexpr int kAutoplayLimitMs = 5 * 60 * 1000;

/// An output stream that keeps nothing.
class DiscardingStream : public std::ostream {
 public:
  // The base is constructed before buffer_ is, which works because the ostream constructor only
  // stores the pointer and writes nothing through it.
  DiscardingStream() : std::ostream(&buffer_) {}

 private:
  // There is no put area, so each single character reaches overflow and each block reaches xsputn.
  // Both must report success, or the stream would set badbit.
  struct Buffer : std::streambuf {
    // not_eof maps the end-of-file value to something else, because returning eof here would mean
    // the write failed.
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
  } buffer_;
};

/// The items of a comma-separated list ("1,3", "all"); none may be empty.
std::vector<std::string> listOf(const std::string& text, const std::string& flag) {
  // For "1,3" the first turn takes "1" and moves start to 2; the second finds no comma, takes "3"
  // and returns. Order and duplicates are kept. An empty text fails on its first item, and "1,"
  // fails on its second.
  std::vector<std::string> items;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    // Without a comma, npos goes in as the length and substr takes the rest. After a trailing
    // comma start equals the size, which substr still accepts, giving the empty item rejected
    // below.
    items.push_back(text.substr(start, comma == std::string::npos ? comma : comma - start));
    if (items.back().empty()) throw UsageError(flag + ": empty item in '" + text + "'");
    if (comma == std::string::npos) return items;
    start = comma + 1;
  }
}

/// A decimal from `min` to 1000 thousandths ("-1", "0.25", "1.000"), in thousandths.
long long thousandths(const std::string& text, const std::string& what, long long min) {
  // Built up front because three separate checks throw it. Only the sign of `min` shows in the
  // text, so the wording fits a `min` of -1000 or 0 and no other.
  const std::string bad = what + ": expected a number from " + (min < 0 ? "-1" : "0") +
                          " to 1 with at most three decimals, got '" + text + "'";
  const bool negative = !text.empty() && text[0] == '-';
  const std::string digits = negative ? text.substr(1) : text;
  const std::size_t point = digits.find('.');
  const std::string whole = digits.substr(0, point);
  const std::string fraction = point == std::string::npos ? "" : digits.substr(point + 1);
  // Exactly one digit must stand before the point, so "10", ".5" and "1." are refused. This also
  // keeps the sum below 10,000, far from overflow, and makes whole[0] valid further down.
  if (whole.empty() || whole.size() > 1 || fraction.size() > 3 ||
      (point != std::string::npos && fraction.empty()))
    throw UsageError(bad);
  for (char ch : whole + fraction)
    if (ch < '0' || ch > '9') throw UsageError(bad);
  long long v = (whole[0] - '0') * 1000LL;
  // The first decimal is worth 100 thousandths, the next 10, the last 1: "0.25" gives 0 + 200 + 50
  // = 250, so no floating point is involved.
  long long scale = 100;
  for (char ch : fraction) {
    v += (ch - '0') * scale;
    scale /= 10;
  }
  if (negative) v = -v;
  // The range is checked after the sign is applied: "1.001" gives 1001 and fails, "-0.5" gives
  // -500 and fails when `min` is 0, while "-0" gives 0 and passes.
  if (v < min || v > 1000) throw UsageError(bad);
  return v;
}

/// Thousandths as the trace prints them: "-0.8", "1", "0.25".
std::string decimal(long long thousandths) {
  // The sign is written separately because integer division would lose it: -800 / 1000 is 0, yet
  // the result has to be "-0.8".
  std::string out = thousandths < 0 ? "-" : "";
  const long long v = thousandths < 0 ? -thousandths : thousandths;
  out += std::to_string(v / 1000);
  if (long long rest = v % 1000; rest != 0) {
    // Adding 1000 keeps the leading zeros: 50 becomes "1050", then "050", and ends as ".05" once
    // the trailing zero is dropped. That loop stops because `rest` is not 0 and so has another
    // digit.
    std::string fraction = std::to_string(rest + 1000).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    out += "." + fraction;
  }
  return out;
}

// What separates the words of a script line; the splitter and the scan for
// a record's value must agree on it.
constexpr const char* kSpace = " \t\r\v\f";

// Runs of separators count as one, and those at either end yield no empty words. A blank line
// gives an empty vector, which parseScript uses to skip it.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  for (std::size_t pos = line.find_first_not_of(kSpace); pos != std::string::npos;) {
    const std::size_t end = line.find_first_of(kSpace, pos);
    out.push_back(line.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    pos = end == std::string::npos ? end : line.find_first_not_of(kSpace, end);
  }
  return out;
}

}  // namespace

// This text is written by hand, so a flag or default changed in parseOptions or Options has to be
// changed here as well.
const char* headlessUsage() {
  return "usage: stuntline --headless [--script FILE] [--data-dir DIR] [--config-dir DIR]\n"
         "                 [--arch NAME] [--ads supported|unsupported|failing] [--seed N]\n"
         "                 [--fps N] [--extras] [--ride-extras] [--haptics]\n"
         "       stuntline --headless --autoplay --level all|N[,N...]\n"
         "                 --vehicle all|bike|truck[,...]\n"
         "                 [--data-dir DIR] [--seed N]\n"
         "       stuntline --headless --autoplay --course FILE --vehicle all|bike|truck[,...]\n"
         "\n"
         "  --headless         no window and no sound, on simulated time: a replay script from\n"
         "                     FILE or standard input prints a trace (see the manual page)\n"
         "  --script FILE      the replay script (default, or -: standard input)\n"
         "  --data-dir DIR     where saved progress is kept (default: a temporary directory)\n"
         "  --config-dir DIR   where the settings are kept (default: a temporary directory)\n"
         "  --arch NAME        processor architecture the game is told it runs on\n"
         "  --ads MODE         the advert service: supported (default), unsupported, failing\n"
         "  --seed N           seed of the random numbers (default 1)\n"
         "  --fps N            frames per second of simulated time (default 30)\n"
         "  --extras           trace the controls the game adds to its screens too\n"
         "  --ride-extras      trace and dump the progress line, hints, best runs, ghost\n"
         "                     and the ride's own sounds too\n"
         "  --haptics          a device that vibrates is there; pulses are traced\n"
         "  --autoplay         the built-in driver plays each level given with each vehicle,\n"
         "                     one JSON line each, level by level\n"
         "  --level LIST       levels to autoplay: N, N,M,... or all\n"
         "  --vehicle LIST     vehicles to autoplay: bike, truck, bike,truck or all\n"
         "  --course FILE      autoplay a course file (a level file of any pieces) instead\n"
         "  --version          print the version and exit\n"
         "\n"
         "Flags take their value as the next word or after =, as in --seed=7.\n";
}

// Each flag is registered with a callback that writes into `o`; nothing is stored until
// flags.parse runs them. Checks on a single value sit in the callbacks, and checks between flags
// wait until the whole line has been read, since flags may come in any order.
Options parseOptions(const std::vector<std::string>& args) {
  Options o;
  CommandLine flags;
  // `into` refers to the member of `o` and stays valid while `o` lives, but `flag` is a parameter
  // that ends with this call, so the returned callback keeps its own copy.
  auto directory = [](const std::string& flag, std::optional<std::filesystem::path>& into) {
    return [&into, flag](const std::string& v) {
      if (v.empty()) throw UsageError(flag + ": empty directory name");
      into = v;
    };
  };
  // --headless has nothing to store here, but it must be registered because the arguments still
  // contain it.
  flags.flag("--headless", [] {})
      .flag("-h,--help", [&] { o.help = true; })
      .flag("--version", [&] { o.version = true; })
      .value("--script", [&](const std::string& v) { o.script = v; })
      .value("--data-dir", directory("--data-dir", o.dataDir))
      .value("--config-dir", directory("--config-dir", o.configDir))
      .flag("--extras", [&] { o.extras = true; })
      .flag("--ride-extras", [&] { o.rideExtras = true; })
      .flag("--haptics", [&] { o.haptics = true; })
      .value("--arch",
             [&](const std::string& v) {
               if (v.empty()) throw UsageError("--arch: empty name");
               o.arch = v;
             })
      .value("--ads",
             [&](const std::string& v) {
               if (v == "supported")
                 o.ads = AdsMode::Supported;
               else if (v == "unsupported")
                 o.ads = AdsMode::Unsupported;
               else if (v == "failing")
                 o.ads = AdsMode::Failing;
               else
                 throw UsageError("--ads: expected supported, unsupported or failing, got '" + v +
                                  "'");
             })
      .number("--seed", 0, 999999999999999999LL,
              [&](long long v) { o.seed = static_cast<std::uint64_t>(v); })
      .number("--fps", 1, 1000, [&](long long v) { o.fps = static_cast<int>(v); })
      .flag("--autoplay", [&] { o.autoplay = true; })
      .value("--level",
             [&](const std::string& v) {
               // A second --level replaces the first instead of adding to it; --vehicle does the
               // same.
               o.levels.clear();
               for (const std::string& item : listOf(v, "--level")) {
                 if (item == "all") {
                   // "all" appends to the list like any other item, so "all,3" holds eleven
                   // entries and plays level 3 twice.
                   for (int level = 1; level <= 10; ++level) o.levels.push_back(level);
                   continue;
                 }
                 o.levels.push_back(static_cast<int>(wholeNumber(item, "--level", 1, 10)));
               }
             })
      .value("--course",
             [&](const std::string& v) {
               if (v.empty()) throw UsageError("--course: empty file name");
               o.course = v;
             })
      .value("--vehicle", [&](const std::string& v) {
        o.trucks.clear();
        for (const std::string& item : listOf(v, "--vehicle")) {
          // "all" matches both tests and so adds the bike and then the truck. "truck,bike" keeps
          // the order given, because this list sets the order of the runs.
          if (item == "bike" || item == "all") o.trucks.push_back(false);
          if (item == "truck" || item == "all") o.trucks.push_back(true);
          if (item != "bike" && item != "truck" && item != "all")
            throw UsageError("--vehicle: expected bike, truck or all, got '" + item + "'");
        }
      });
  flags.parse(args);
  // Asked for the usage or the version, the rest of the line is not checked further.
  if (o.help || o.version) return o;
  // These rules leave later code with few cases: --autoplay has either a course or at least one
  // level, always at least one vehicle, and a script run has none of them.
  if (o.course && !o.autoplay) throw UsageError("--course goes with --autoplay");
  if (o.course && !o.levels.empty()) throw UsageError("--course and --level exclude each other");
  if (o.course && o.trucks.empty()) throw UsageError("--course needs --vehicle bike|truck");
  if (o.autoplay && !o.course && (o.levels.empty() || o.trucks.empty()))
    throw UsageError("--autoplay needs --level N and --vehicle bike|truck");
  if (!o.autoplay && (!o.levels.empty() || !o.trucks.empty()))
    throw UsageError("--level and --vehicle go with --autoplay");
  return o;
}

// Reads to the end before returning, and the first bad line throws, so a caller never gets part of
// a script. Blank lines and comment lines yield no Command but still count in the line numbers.
std::vector<Command> parseScript(std::istream& in, const std::string& source) {
  std::vector<Command> out;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::string where = source + ":" + std::to_string(number);
    // A NUL would silently cut the line short for the JSON reader.
    if (line.find('\0') != std::string::npos) throw UsageError(where + ": holds a NUL byte");
    // A '#' starts a comment wherever it stands, even inside the text of `type` or a JSON value:
    // "type a#b" types just "a".
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    auto w = words(line);
    if (w.empty()) continue;
    Command c{};
    c.line = number;
    const std::string& cmd = w[0];
    // `n` counts the words after the command itself. Branches that read w[1] or w[2] must call
    // this or test w.size() first.
    auto arity = [&](std::size_t n) {
      if (w.size() != n + 1)
        throw UsageError(where + ": '" + cmd + "' takes " + std::to_string(n) + " argument" +
                         (n == 1 ? "" : "s"));
    };
    // Code in this block may throw messages without a location, as wholeNumber and thousandths are
    // not told the line; the handler puts it in front.
    try {
      if (cmd == "wait") {
        arity(1);
        c.kind = Command::Kind::Wait;
        c.number = wholeNumber(w[1], "wait", 0, 24LL * 3600 * 1000);
      } else if (cmd == "frames") {
        arity(1);
        c.kind = Command::Kind::Frames;
        c.number = wholeNumber(w[1], "frames", 0, 10'000'000);
      } else if (cmd == "press" || cmd == "tap") {
        arity(1);
        c.kind = cmd == "press" ? Command::Kind::Press : Command::Kind::Tap;
        c.name = w[1];
      } else if (cmd == "touch") {
        arity(2);
        c.kind = Command::Kind::Touch;
        // Limited to kMaxFinger, so run can narrow the number to int without loss.
        c.number = wholeNumber(w[1], "touch: finger", 0, kMaxFinger);
        c.name = w[2];
      } else if (cmd == "lift") {
        arity(1);
        c.kind = Command::Kind::Lift;
        c.number = wholeNumber(w[1], "lift: finger", 0, kMaxFinger);
      } else if (cmd == "type") {
        // The text is the rest of the line after one space, kept as it is.
        if (w.size() < 2) throw UsageError("'type' takes the TEXT to type");
        // Finds the separator that ends the command word; it exists because there are at least two
        // words. Only that one character is skipped, so with two spaces after `type` the text
        // begins with a space.
        const std::size_t at = line.find_first_of(kSpace, line.find_first_not_of(kSpace));
        c.kind = Command::Kind::Type;
        c.name = line.substr(at + 1);
        // getline removes only the newline, so a script with CRLF line ends would otherwise type a
        // carriage return.
        if (!c.name.empty() && c.name.back() == '\r') c.name.pop_back();
      } else if (cmd == "erase" || cmd == "enter") {
        arity(0);
        c.kind = cmd == "erase" ? Command::Kind::Erase : Command::Kind::Enter;
      } else if (cmd == "release") {
        arity(0);
        c.kind = Command::Kind::Release;
      } else if (cmd == "key") {
        arity(1);
        if (w[1] == "back")
          c.kind = Command::Kind::KeyBack;
        else if (w[1] == "pause")
          c.kind = Command::Kind::KeyPause;
        else
          throw UsageError("key: only 'back' and 'pause' are known, got '" + w[1] + "'");
      } else if (cmd == "activate") {
        arity(0);
        c.kind = Command::Kind::Activate;
      } else if (cmd == "deactivate") {
        arity(0);
        c.kind = Command::Kind::Deactivate;
      } else if (cmd == "pause" || cmd == "resume" || cmd == "background" || cmd == "foreground" ||
                 cmd == "settings") {
        arity(0);
        c.kind = cmd == "pause"        ? Command::Kind::Pause
                 : cmd == "resume"     ? Command::Kind::Resume
                 : cmd == "background" ? Command::Kind::Background
                 : cmd == "foreground" ? Command::Kind::Foreground
                                       : Command::Kind::Settings;
      } else if (cmd == "pad") {
        // "unplug" and "axis" are tested before the button form, so neither word can serve as a
        // button name.
        if (w.size() >= 2 && w[1] == "unplug") {
          arity(1);
          c.kind = Command::Kind::PadUnplug;
        } else if (w.size() >= 2 && w[1] == "axis") {
          if (w.size() != 4) throw UsageError("'pad axis' takes NAME VALUE");
          // The name is looked up here to report a bad one with its line and to learn the range.
          // The Command stores just the name, and run looks it up again.
          const auto axis = padAxisNamed(w[2]);
          if (!axis)
            throw UsageError("pad axis: no axis '" + w[2] +
                             "' (leftx, lefty, rightx, righty, lefttrigger, righttrigger)");
          c.kind = Command::Kind::PadAxis;
          c.name = w[2];
          // A trigger goes from 0 to 1, the other axes from -1 to 1. "pad axis leftx -0.8" stores
          // -800.
          c.number = thousandths(w[3], "pad axis " + w[2], isTrigger(*axis) ? 0 : -1000);
        } else {
          if (w.size() != 3 || (w[2] != "down" && w[2] != "up"))
            throw UsageError("'pad' takes BUTTON down|up, axis NAME VALUE or unplug");
          // run dereferences the same lookup without a test, so an unknown button has to be
          // stopped here.
          if (!padButtonNamed(w[1]))
            throw UsageError("pad: no button '" + w[1] +
                             "' (a, b, x, y, back, guide, start, leftstick, rightstick, "
                             "leftshoulder, rightshoulder, dpup, dpdown, dpleft, dpright)");
          c.kind = Command::Kind::PadButton;
          c.name = w[1];
          c.number = w[2] == "down" ? 1 : 0;
        }
      } else if (cmd == "autoplay") {
        arity(0);
        c.kind = Command::Kind::Autoplay;
      } else if (cmd == "restart") {
        arity(0);
        c.kind = Command::Kind::Restart;
      } else if (cmd == "dump") {
        arity(0);
        c.kind = Command::Kind::Dump;
      } else if (cmd == "record") {
        // At least four words means that none of the searches below can run off the end of the
        // line.
        if (w.size() < 4) throw UsageError("record takes NAME KEY VALUE");
        c.kind = Command::Kind::Record;
        c.name = w[1];
        c.key = w[2];
        // The value is the rest of the line after the third word, so a JSON value may hold spaces.
        std::size_t pos = 0;
        // Each turn skips separators and then one word, so after three turns `pos` is on the
        // separator that follows KEY.
        for (int k = 0; k < 3; ++k) {
          pos = line.find_first_not_of(kSpace, pos);
          pos = line.find_first_of(kSpace, pos);
        }
        const std::size_t first = line.find_first_not_of(kSpace, pos);
        const std::size_t last = line.find_last_not_of(kSpace);
        // The view runs from the first to the last character that is not a separator, so trailing
        // spaces and a carriage return are left out while spaces inside the value stay.
        JsonText value = parseJsonText(std::string_view(line).substr(first, last + 1 - first));
        if (!value) throw UsageError("record: VALUE " + value.problem);
        c.value = std::move(value.value);
      } else {
        throw UsageError("unknown command '" + cmd + "'");
      }
    } catch (const UsageError& e) {
      const std::string msg = e.what();
      // Messages from `arity` already begin with the location, as in "run.txt:3: 'dump' takes 0
      // arguments", and must not get it twice.
      if (msg.rfind(where, 0) == 0) throw;
      throw UsageError(where + ": " + msg);
    }
    out.push_back(std::move(c));
  }
  // getline also ends the loop when reading fails; without this test a script cut short by an
  // input error would pass as complete.
  if (in.bad()) throw UsageError(source + ": reading failed after line " + std::to_string(number));
  return out;
}

namespace {

/// `given`, or a fresh temporary directory (then `made` is set).
std::filesystem::path directoryOr(const std::optional<std::filesystem::path>& given,
                                  const char* what, bool& made) {
  // `made` stays untouched here, so a directory the user named is never marked for deletion.
  if (given) return *given;
  std::string tmpl = (std::filesystem::temp_directory_path() / "stuntline-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so it needs the writable buffer of `tmpl`, which
  // afterwards holds the real name.
  if (::mkdtemp(tmpl.data()) == nullptr)
    throw UsageError(std::string("cannot create a temporary ") + what + " directory");
  made = true;
  return tmpl;
}

}  // namespace

// The trace asks for the time through scheduler_ at each call, so it follows the new clock after a
// restart and reads 0 while there is no scheduler. Nothing is running yet after construction; boot
// does that.
HeadlessRuntime::HeadlessRuntime(Options options, AppFactory factory, std::ostream& out,
                                 std::ostream& err)
    : options_(std::move(options)),
      factory_(std::move(factory)),
      trace_(out,
             [this] { return scheduler_ ? static_cast<long long>(scheduler_->nowMs()) : 0LL; }),
      err_(err) {
  // Loaded once here and reused by each boot, as are the two directories.
  layouts_ = Layouts::load(options_.assetDir / "layouts" / "screens.json");
  dataDir_ = directoryOr(options_.dataDir, "data", removeDataDir_);
  configDir_ = directoryOr(options_.configDir, "settings", removeConfigDir_);
}

// The application and its file stores go first, so nothing still works in the directories when
// they are deleted. A failed deletion lands in `ec` and is ignored rather than thrown out of the
// destructor.
HeadlessRuntime::~HeadlessRuntime() {
  shutdown();
  std::error_code ec;
  if (removeDataDir_) std::filesystem::remove_all(dataDir_, ec);
  if (removeConfigDir_) std::filesystem::remove_all(configDir_, ec);
}

// Takes things down from user to used: the pad drives through drive_, drive_ asks the app, and the
// app uses the platform and its services. Calling it with nothing booted is harmless, as the
// destructor may do.
void HeadlessRuntime::shutdown() {
  pad_.reset();
  drive_.reset();
  app_.reset();
  platform_.reset();
  // Collects once more after the app is gone, while display_, the stage's observer, still exists.
  // The stage is then destroyed before that observer.
  if (stage_) stage_->collect();
  stage_.reset();
  scheduler_.reset();
  display_.reset();
  gameRecords_.reset();
  store_.reset();
  files_.reset();
  config_.reset();
  haptics_.reset();
  ads_.reset();
  system_.reset();
  audio_.reset();
  lifecycle_.reset();
  random_.reset();
  events_.reset();
}

// Builds the services, then the Platform that refers to them, then the app on top. It expects the
// old set to be gone, so a second start goes through restart or rebuild.
void HeadlessRuntime::boot(bool start) {
  scheduler_ = std::make_unique<Scheduler>(options_.fps);
  // The callback reads stage_ when a tick happens, not now, so it may be set before the stage
  // exists. No tick may run until the next line has.
  scheduler_->setAfterTick([this] { stage_->collect(); });
  stage_ = std::make_unique<Stage>();
  display_ = std::make_unique<TracingDisplay>(trace_, options_.extras, options_.rideExtras);
  // Attached before the factory runs, so the display already observes whatever the app puts on the
  // stage while it is built.
  stage_->setObserver(display_.get());
  audio_ = std::make_unique<RecordingAudio>(trace_);
  files_ = std::make_unique<FileStore>(dataDir_);
  // Directories made here are deleted when the run ends: saves into them
  // need not reach the device (each sync is a disk flush, a millisecond or so).
  files_->setScratch(removeDataDir_);
  store_ = std::make_unique<TracingStore>(trace_, *files_);
  // A second tracing view of the same files_ as store_, with rideExtras passed to it, so the
  // game's own records can be traced or left out without changing what is saved.
  gameRecords_ = std::make_unique<TracingStore>(trace_, *files_, options_.rideExtras);
  config_ = std::make_unique<FileStore>(
      configDir_, [this](const std::string& problem) { err_ << "stuntline: " << problem << '\n'; });
  config_->setScratch(removeConfigDir_);
  haptics_ = std::make_unique<RecordingHaptics>(trace_, options_.haptics);
  ads_ = std::make_unique<RecordingAds>(trace_, options_.ads);
  system_ = std::make_unique<RecordingSystem>(
      trace_, options_.arch.empty() ? hostArchitecture() : options_.arch);
  lifecycle_ = std::make_unique<Lifecycle>();
  random_ = std::make_unique<Random>(options_.seed);
  events_ = std::make_unique<TracingEvents>(trace_);
  // The arguments are positional, so their order has to match Platform. It gets references and
  // pointers to objects owned here, which is why shutdown drops it before them.
  platform_.reset(new Platform{*scheduler_, *stage_, *audio_, *store_, *ads_, *system_, *lifecycle_,
                               *random_, *events_, layouts_, options_.assetDir, haptics_.get(),
                               config_.get(),
                               [this](const std::string& m) { err_ << "stuntline: " << m << '\n'; },
                               gameRecords_.get(), files_.get()});
  // Set before the factory call so that the app can rely on it from its construction on.
  platform_->courseDir = dataDir_ / "courses";
  app_ = factory_(*platform_);
  audio_->setExtensionSounds(app_->extensionSounds(), options_.rideExtras);
  // Looks app_ up on each call and answers with an empty name when there is none, the same answer
  // that padButton reads as "no such control now".
  drive_ = std::make_unique<DriveKeys>(
      *stage_, [this](DriveKey key) { return app_ ? app_->driveControl(key) : std::string(); });
  pad_ = std::make_unique<PadDriving>(*drive_);
  if (start) app_->start();
  afterEvent();
}

// Saved data survives because the directories stay, while boot makes a new Random from the same
// seed, so the random sequence begins again.
void HeadlessRuntime::restart() {
  shutdown();
  boot();
}

// Uses the same seed and a new clock each time, so an autoplay run starts like the one before it,
// apart from what was saved in the data directory.
void HeadlessRuntime::rebuild() {
  shutdown();
  boot(false);
}

void HeadlessRuntime::wait(long long ms) { scheduler_->advanceBy(ms); }

void HeadlessRuntime::frames(long long n) {
  for (long long i = 0; i < n; ++i) scheduler_->tick();
}

// The control is looked up first because the trace line must say whether the press lands, and that
// line must be finished before the press causes further ones.
void HeadlessRuntime::press(const std::string& name) {
  const bool reached = stage_->pressable(name) != nullptr;
  std::string& line = trace_.start().append("press ").append(name);
  if (!reached) line.append(" ignored");
  trace_.finish();
  // Set even for an ignored press: the pointer is down wherever it landed, and deactivate has to
  // release it.
  pointerDown_ = true;
  if (reached) stage_->pressNamed(name);
  afterEvent();
}

void HeadlessRuntime::touch(int finger, const std::string& name) {
  const bool reached = stage_->pressable(name) != nullptr;
  std::string& line =
      trace_.start().append("touch ").append(std::to_string(finger)).append(" ").append(name);
  if (!reached) line.append(" ignored");
  trace_.finish();
  // A finger touching again while down keeps its first place in the list and is not entered twice.
  if (std::find(fingersDown_.begin(), fingersDown_.end(), finger) == fingersDown_.end())
    fingersDown_.push_back(finger);
  if (reached) stage_->pressNamed(name, finger);
  afterEvent();
}

void HeadlessRuntime::lift(int finger) {
  trace_.event("lift " + std::to_string(finger));
  // The loop in deactivate ends only because this removes the finger it asked to lift.
  std::erase(fingersDown_, finger);
  stage_->lift(finger);
  afterEvent();
}

void HeadlessRuntime::release() {
  trace_.event("release");
  pointerDown_ = false;
  stage_->release();
  // The release stopped the gamepad's actions too; what it still holds drives on.
  drive_->pressHeldAgain();
  afterEvent();
}

void HeadlessRuntime::keyBack() {
  lifecycle_->keyDown.dispatch(Key::Back);
  afterEvent();
}

void HeadlessRuntime::activate() {
  lifecycle_->activate.dispatch();
  afterEvent();
}

void HeadlessRuntime::deactivate() {
  // A pointer held while the game goes to the background is never released
  // by the player; it counts as released now so no held action runs on.
  // So does every finger still down.
  while (!fingersDown_.empty()) lift(fingersDown_.front());
  // This comes before the gamepad's releaseAll because release presses the pad's held controls
  // again; the other way round they would stay pressed in the background.
  if (pointerDown_) release();
  // So does whatever the gamepad holds.
  drive_->releaseAll();
  lifecycle_->deactivate.dispatch();
  afterEvent();
}

// The game hears deactivate before background; foreground mirrors this with activate first.
void HeadlessRuntime::background() {
  deactivate();
  lifecycle_->background.dispatch();
  afterEvent();
}

void HeadlessRuntime::foreground() {
  activate();
  lifecycle_->foreground.dispatch();
  afterEvent();
}

void HeadlessRuntime::keyPause() {
  lifecycle_->keyDown.dispatch(Key::Pause);
  afterEvent();
}

void HeadlessRuntime::padButton(PadButton button, bool down) {
  trace_.event("pad " + std::string(nameOf(button)) + (down ? " down" : " up"));
  // The script has a single pad, number 0, and padAxis and padUnplug use the same number so that
  // they act on the same held state.
  pad_->button(0, button, down);
  // Only a press sends keys; letting go sends none. The second argument to padKeys tells whether
  // the game offers an Up drive control at this moment, so the same button can mean different keys
  // while riding and in a menu.
  if (down)
    for (Key key : padKeys(button, !app_->driveControl(DriveKey::Up).empty()))
      lifecycle_->keyDown.dispatch(key);
  afterEvent();
}

void HeadlessRuntime::padAxis(PadAxis axis, long long thousandths) {
  trace_.event("pad axis " + std::string(nameOf(axis)) + " " + decimal(thousandths));
  // -800 is traced as "-0.8" and reaches the pad as -0.8.
  pad_->axis(0, axis, static_cast<double>(thousandths) / 1000.0);
  afterEvent();
}

void HeadlessRuntime::padUnplug() {
  trace_.event("pad unplug");
  pad_->removed(0);
  afterEvent();
}

void HeadlessRuntime::type(const std::string& text) {
  // The text is traced as a JSON string, so quotes and control characters are escaped and the
  // event stays on one line.
  std::string& line = trace_.start().append("type ").append(nlohmann::json(text).dump());
  if (!system_->textInput()) line.append(" ignored");
  trace_.finish();
  if (system_->textInput()) lifecycle_->textTyped.dispatch(text);
  afterEvent();
}

void HeadlessRuntime::textKey(TextKey key) {
  std::string& line = trace_.start().append(key == TextKey::Erase ? "erase" : "enter");
  if (!system_->textInput()) line.append(" ignored");
  trace_.finish();
  if (system_->textInput()) lifecycle_->textKey.dispatch(key);
  afterEvent();
}

void HeadlessRuntime::autoplay() {
  // The two resets after this write no trace lines; without them a later deactivate would trace a
  // release or a lift for buttons that are already up.
  app_->autoplay(kAutoplayLimitMs);
  // It let go of every button, whatever held it.
  pointerDown_ = false;
  fingersDown_.clear();
  afterEvent();
}

void HeadlessRuntime::record(const std::string& name, const std::string& key,
                             const nlohmann::json& value) {
  // Goes straight to files_, beneath the two tracing stores, and flushes at once, so the value is
  // in the file before the next command runs.
  Record& r = files_->open(name);
  r.set(key, value);
  r.flush();
}

void HeadlessRuntime::dump() {
  // An ordered_json keeps the keys in the order they were added, so the traced line keeps that
  // order too.
  nlohmann::ordered_json state = app_->state();
  // The game lists the controls of its own screens; extensions' ones are added on request.
  if ((options_.extras || options_.rideExtras) && state.contains("visible") &&
      stage_->screen() != nullptr)
    state["visible"] = visibleControls(*stage_->screen(), options_.extras, options_.rideExtras);
  if (options_.rideExtras) app_->addExtraState(state);
  trace_.event(state.dump());
}

// Expects a Command as parseScript makes it: numbers within range and pad names known. A Command
// built by hand has to keep to the same rules.
void HeadlessRuntime::run(const Command& c) {
  switch (c.kind) {
    case Command::Kind::Wait: wait(c.number); break;
    case Command::Kind::Frames: frames(c.number); break;
    case Command::Kind::Press: press(c.name); break;
    case Command::Kind::Tap:
      press(c.name);
      release();
      break;
    case Command::Kind::Release: release(); break;
    case Command::Kind::Touch: touch(static_cast<int>(c.number), c.name); break;
    case Command::Kind::Lift: lift(static_cast<int>(c.number)); break;
    case Command::Kind::KeyBack: keyBack(); break;
    case Command::Kind::Activate: activate(); break;
    case Command::Kind::Deactivate: deactivate(); break;
    case Command::Kind::Autoplay: autoplay(); break;
    case Command::Kind::Record: record(c.name, c.key, c.value); break;
    case Command::Kind::Restart: restart(); break;
    case Command::Kind::Dump: dump(); break;
    case Command::Kind::KeyPause:
      keyPause();
      break;
    // Calls the app directly, whereas `key pause` sends a key event through the lifecycle and
    // leaves the reaction to the game.
    case Command::Kind::Pause:
      app_->pause();
      afterEvent();
      break;
    case Command::Kind::Resume:
      app_->resume();
      afterEvent();
      break;
    case Command::Kind::Background:
      background();
      break;
    case Command::Kind::Foreground:
      foreground();
      break;
    case Command::Kind::Settings:
      trace_.event("settings " + app_->preferences().dump());
      break;
    case Command::Kind::PadButton:
      // The dereference relies on parseScript having refused unknown names; the same holds for the
      // axis below.
      padButton(*padButtonNamed(c.name), c.number != 0);
      break;
    case Command::Kind::PadAxis:
      padAxis(*padAxisNamed(c.name), c.number);
      break;
    case Command::Kind::PadUnplug:
      padUnplug();
      break;
    case Command::Kind::Type: type(c.name); break;
    case Command::Kind::Erase: textKey(TextKey::Erase); break;
    case Command::Kind::Enter: textKey(TextKey::Accept); break;
  }
}

// Returns 0 on success and 2 for a UsageError or DataError; other exceptions pass through to the
// caller.
int runHeadless(const std::vector<std::string>& args, const std::filesystem::path& assetDir,
                AppFactory factory, std::istream& in, std::ostream& out, std::ostream& err) {
  try {
    Options options = parseOptions(args);
    if (options.help || options.version) {
      // With both flags given, the usage text wins.
      out << (options.help ? std::string(headlessUsage()) : versionLine() + "\n");
      out.flush();
      return 0;
    }
    options.assetDir = assetDir;
    if (options.autoplay) {
      // The trace of an autoplay is not shown; every run starts afresh, as a
      // process of its own would, on the one store.
      DiscardingStream discard;
      std::string courseText;
      if (options.course) {
        std::error_code ec;
        // On POSIX systems a directory can often be opened for reading and fails only later, so it
        // is refused by name first. A missing path gives false here and is reported by the open
        // below.
        if (std::filesystem::is_directory(*options.course, ec))
          throw UsageError(options.course->string() + ": is a directory, not a course file");
        std::ifstream file(*options.course, std::ios::binary);
        if (!file)
          throw UsageError(options.course->string() + ": cannot open the course: " +
                           std::strerror(errno));
        std::ostringstream text;
        text << file.rdbuf();
        courseText = text.str();
        // A course stands for one level: the driver plays it once per vehicle.
        options.levels = {0};
      }
      // `options` is copied, not moved, because the loops below still read its lists. One runtime
      // serves all the runs, so they share one data directory.
      HeadlessRuntime rt(options, std::move(factory), discard, err);
      bool first = true;
      for (int level : options.levels)
        for (bool truck : options.trucks) {
          // The first run has nothing to take down. With "--level 1,2 --vehicle all" the order is
          // level 1 bike, level 1 truck, level 2 bike, level 2 truck.
          if (first)
            rt.boot(false);
          else
            rt.rebuild();
          first = false;
          if (options.course) {
            // A returned value is the reason the course could not be started; it ends the whole
            // command.
            if (const auto why = rt.app().startCourse(courseText, options.course->string(), truck))
              throw UsageError(*why);
          } else {
            rt.app().startLevel(level, truck);
          }
          if (!rt.app().autoplay(kAutoplayLimitMs, true))
            throw UsageError("--autoplay: level " + std::to_string(level) + " has no playable run");
          // Written to the real output, not to `discard`. Lines of finished runs stay printed if a
          // later run throws.
          out << rt.app().autoplayResult().dump() << '\n';
        }
      out.flush();
      return 0;
    }
    // The script is parsed completely before the runtime exists, so an error in its last line is
    // reported before any trace is printed or temporary directory made.
    std::vector<Command> script;
    if (options.script == "-") {
      script = parseScript(in, "<stdin>");
    } else {
      std::error_code ec;
      if (std::filesystem::is_directory(options.script, ec))
        throw UsageError(options.script + ": is a directory, not a script");
      std::ifstream file(options.script);
      if (!file) throw UsageError(options.script + ": cannot open the script: " + std::strerror(errno));
      script = parseScript(file, options.script);
    }
    HeadlessRuntime rt(options, std::move(factory), out, err);
    rt.boot();
    for (const Command& c : script) rt.run(c);
    out.flush();
    return 0;
  } catch (const UsageError& e) {
    // The runtime has been destroyed by the time this runs, so its temporary directories are
    // already dealt with. The message goes to `err`, apart from the trace lines in `out`.
    err << "stuntline: " << e.what() << '\n';
    return 2;
  } catch (const DataError& e) {
    err << "stuntline: " << e.what() << '\n';
    return 2;
  }
}

}  // namespace stuntline::runtime::headless
