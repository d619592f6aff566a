#include "runtime/headless/driver.hpp"

#include "runtime/json_text.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

namespace stuntline::runtime::headless {

namespace {

constexpr int kAutoplayLimitMs = 5 * 60 * 1000;

/// An output stream that keeps nothing.
class DiscardingStream : public std::ostream {
 public:
  DiscardingStream() : std::ostream(&buffer_) {}

 private:
  struct Buffer : std::streambuf {
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
  } buffer_;
};

long long parseCount(const std::string& text, const std::string& what, long long max) {
  if (text.empty() || text.size() > 18) throw UsageError(what + ": expected a whole number, got '" + text + "'");
  for (char c : text)
    if (c < '0' || c > '9') throw UsageError(what + ": expected a whole number, got '" + text + "'");
  long long v = std::stoll(text);
  if (v > max) throw UsageError(what + ": " + text + " is larger than " + std::to_string(max));
  return v;
}

/// The items of a comma-separated list ("1,3", "all"); none may be empty.
std::vector<std::string> listOf(const std::string& text, const std::string& flag) {
  std::vector<std::string> items;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    items.push_back(text.substr(start, comma == std::string::npos ? comma : comma - start));
    if (items.back().empty()) throw UsageError(flag + ": empty item in '" + text + "'");
    if (comma == std::string::npos) return items;
    start = comma + 1;
  }
}

// What separates the words of a script line; the splitter and the scan for
// a record's value must agree on it.
constexpr const char* kSpace = " \t\r\v\f";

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

Options parseOptions(const std::vector<std::string>& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError("flag " + a + " needs a value");
      return args[++i];
    };
    if (a == "--headless") {
    } else if (a == "--script") {
      o.script = value();
    } else if (a == "--data-dir") {
      const std::string& v = value();
      if (v.empty()) throw UsageError("--data-dir: empty directory name");
      o.dataDir = v;
    } else if (a == "--config-dir") {
      const std::string& v = value();
      if (v.empty()) throw UsageError("--config-dir: empty directory name");
      o.configDir = v;
    } else if (a == "--extras") {
      o.extras = true;
    } else if (a == "--haptics") {
      o.haptics = true;
    } else if (a == "--arch") {
      o.arch = value();
      if (o.arch.empty()) throw UsageError("--arch: empty name");
    } else if (a == "--ads") {
      const std::string& v = value();
      if (v == "supported") o.ads = AdsMode::Supported;
      else if (v == "unsupported") o.ads = AdsMode::Unsupported;
      else if (v == "failing") o.ads = AdsMode::Failing;
      else throw UsageError("--ads: expected supported, unsupported or failing, got '" + v + "'");
    } else if (a == "--seed") {
      o.seed = static_cast<std::uint64_t>(parseCount(value(), "--seed", 999999999999999999LL));
    } else if (a == "--fps") {
      o.fps = static_cast<int>(parseCount(value(), "--fps", 1000));
      if (o.fps < 1) throw UsageError("--fps: must be at least 1");
    } else if (a == "--autoplay") {
      o.autoplay = true;
    } else if (a == "--level") {
      o.levels.clear();
      for (const std::string& item : listOf(value(), "--level")) {
        if (item == "all") {
          for (int level = 1; level <= 10; ++level) o.levels.push_back(level);
          continue;
        }
        const int level = static_cast<int>(parseCount(item, "--level", 10));
        if (level < 1) throw UsageError("--level: expected 1 to 10");
        o.levels.push_back(level);
      }
    } else if (a == "--vehicle") {
      o.trucks.clear();
      for (const std::string& item : listOf(value(), "--vehicle")) {
        if (item == "bike" || item == "all") o.trucks.push_back(false);
        if (item == "truck" || item == "all") o.trucks.push_back(true);
        if (item != "bike" && item != "truck" && item != "all")
          throw UsageError("--vehicle: expected bike, truck or all, got '" + item + "'");
      }
    } else {
      throw UsageError("unknown flag '" + a + "'");
    }
  }
  if (o.autoplay && (o.levels.empty() || o.trucks.empty()))
    throw UsageError("--autoplay needs --level N and --vehicle bike|truck");
  if (!o.autoplay && (!o.levels.empty() || !o.trucks.empty()))
    throw UsageError("--level and --vehicle go with --autoplay");
  return o;
}

std::vector<Command> parseScript(std::istream& in, const std::string& source) {
  std::vector<Command> out;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::string where = source + ":" + std::to_string(number);
    // A NUL would silently cut the line short for the JSON reader.
    if (line.find('\0') != std::string::npos) throw UsageError(where + ": holds a NUL byte");
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    auto w = words(line);
    if (w.empty()) continue;
    Command c{};
    c.line = number;
    const std::string& cmd = w[0];
    auto arity = [&](std::size_t n) {
      if (w.size() != n + 1)
        throw UsageError(where + ": '" + cmd + "' takes " + std::to_string(n) + " argument" +
                         (n == 1 ? "" : "s"));
    };
    try {
      if (cmd == "wait") {
        arity(1);
        c.kind = Command::Kind::Wait;
        c.number = parseCount(w[1], "wait", 24LL * 3600 * 1000);
      } else if (cmd == "frames") {
        arity(1);
        c.kind = Command::Kind::Frames;
        c.number = parseCount(w[1], "frames", 10'000'000);
      } else if (cmd == "press" || cmd == "tap") {
        arity(1);
        c.kind = cmd == "press" ? Command::Kind::Press : Command::Kind::Tap;
        c.name = w[1];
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
        if (w.size() < 4) throw UsageError("record takes NAME KEY VALUE");
        c.kind = Command::Kind::Record;
        c.name = w[1];
        c.key = w[2];
        // The value is the rest of the line after the third word, so a JSON value may hold spaces.
        std::size_t pos = 0;
        for (int k = 0; k < 3; ++k) {
          pos = line.find_first_not_of(kSpace, pos);
          pos = line.find_first_of(kSpace, pos);
        }
        const std::size_t first = line.find_first_not_of(kSpace, pos);
        const std::size_t last = line.find_last_not_of(kSpace);
        JsonText value = parseJsonText(std::string_view(line).substr(first, last + 1 - first));
        if (!value) throw UsageError("record: VALUE " + value.problem);
        c.value = std::move(value.value);
      } else {
        throw UsageError("unknown command '" + cmd + "'");
      }
    } catch (const UsageError& e) {
      const std::string msg = e.what();
      if (msg.rfind(where, 0) == 0) throw;
      throw UsageError(where + ": " + msg);
    }
    out.push_back(std::move(c));
  }
  if (in.bad()) throw UsageError(source + ": reading failed after line " + std::to_string(number));
  return out;
}

namespace {

/// `given`, or a fresh temporary directory (then `made` is set).
std::filesystem::path directoryOr(const std::optional<std::filesystem::path>& given,
                                  const char* what, bool& made) {
  if (given) return *given;
  std::string tmpl = (std::filesystem::temp_directory_path() / "stuntline-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr)
    throw UsageError(std::string("cannot create a temporary ") + what + " directory");
  made = true;
  return tmpl;
}

}  // namespace

HeadlessRuntime::HeadlessRuntime(Options options, AppFactory factory, std::ostream& out,
                                 std::ostream& err)
    : options_(std::move(options)),
      factory_(std::move(factory)),
      trace_(out,
             [this] { return scheduler_ ? static_cast<long long>(scheduler_->nowMs()) : 0LL; }),
      err_(err) {
  layouts_ = Layouts::load(options_.assetDir / "layouts" / "screens.json");
  dataDir_ = directoryOr(options_.dataDir, "data", removeDataDir_);
  configDir_ = directoryOr(options_.configDir, "settings", removeConfigDir_);
}

HeadlessRuntime::~HeadlessRuntime() {
  shutdown();
  std::error_code ec;
  if (removeDataDir_) std::filesystem::remove_all(dataDir_, ec);
  if (removeConfigDir_) std::filesystem::remove_all(configDir_, ec);
}

void HeadlessRuntime::shutdown() {
  app_.reset();
  platform_.reset();
  if (stage_) stage_->collect();
  stage_.reset();
  scheduler_.reset();
  display_.reset();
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

void HeadlessRuntime::boot(bool start) {
  scheduler_ = std::make_unique<Scheduler>(options_.fps);
  scheduler_->setAfterTick([this] { stage_->collect(); });
  stage_ = std::make_unique<Stage>();
  display_ = std::make_unique<TracingDisplay>(trace_, options_.extras);
  stage_->setObserver(display_.get());
  audio_ = std::make_unique<RecordingAudio>(trace_);
  files_ = std::make_unique<FileStore>(dataDir_);
  store_ = std::make_unique<TracingStore>(trace_, *files_);
  config_ = std::make_unique<FileStore>(
      configDir_, [this](const std::string& problem) { err_ << "stuntline: " << problem << '\n'; });
  haptics_ = std::make_unique<RecordingHaptics>(trace_, options_.haptics);
  ads_ = std::make_unique<RecordingAds>(trace_, options_.ads);
  system_ = std::make_unique<RecordingSystem>(
      trace_, options_.arch.empty() ? hostArchitecture() : options_.arch);
  lifecycle_ = std::make_unique<Lifecycle>();
  random_ = std::make_unique<Random>(options_.seed);
  events_ = std::make_unique<TracingEvents>(trace_);
  platform_.reset(
      new Platform{*scheduler_, *stage_, *audio_, *store_, *ads_, *system_, *lifecycle_, *random_,
                   *events_, layouts_, options_.assetDir, haptics_.get(), config_.get(),
                   [this](const std::string& m) { err_ << "stuntline: " << m << '\n'; }});
  app_ = factory_(*platform_);
  if (start) app_->start();
  afterEvent();
}

void HeadlessRuntime::restart() {
  shutdown();
  boot();
}

void HeadlessRuntime::rebuild() {
  shutdown();
  boot(false);
}

void HeadlessRuntime::wait(long long ms) { scheduler_->advanceBy(ms); }

void HeadlessRuntime::frames(long long n) {
  for (long long i = 0; i < n; ++i) scheduler_->tick();
}

void HeadlessRuntime::press(const std::string& name) {
  Node* target = stage_->pressable(name);
  std::string& line = trace_.start().append("press ").append(name);
  if (target == nullptr) line.append(" ignored");
  trace_.finish();
  pointerDown_ = true;
  if (target != nullptr) target->press();
  afterEvent();
}

void HeadlessRuntime::release() {
  trace_.event("release");
  pointerDown_ = false;
  stage_->release();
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
  if (pointerDown_) release();
  lifecycle_->deactivate.dispatch();
  afterEvent();
}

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

void HeadlessRuntime::autoplay() {
  app_->autoplay(kAutoplayLimitMs);
  pointerDown_ = false;
  afterEvent();
}

void HeadlessRuntime::record(const std::string& name, const std::string& key,
                             const nlohmann::json& value) {
  Record& r = files_->open(name);
  r.set(key, value);
  r.flush();
}

void HeadlessRuntime::dump() {
  nlohmann::ordered_json state = app_->state();
  // The game lists the controls of its own screens; extensions' ones are added on request.
  if (options_.extras && state.contains("visible") && stage_->screen() != nullptr)
    state["visible"] = visibleControls(*stage_->screen(), true);
  trace_.event(state.dump());
}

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
  }
}

int runHeadless(const std::vector<std::string>& args, const std::filesystem::path& assetDir,
                AppFactory factory, std::istream& in, std::ostream& out, std::ostream& err) {
  try {
    Options options = parseOptions(args);
    options.assetDir = assetDir;
    if (options.autoplay) {
      // The trace of an autoplay is not shown; every run starts afresh, as a
      // process of its own would, on the one store.
      DiscardingStream discard;
      HeadlessRuntime rt(options, std::move(factory), discard, err);
      bool first = true;
      for (int level : options.levels)
        for (bool truck : options.trucks) {
          if (first)
            rt.boot(false);
          else
            rt.rebuild();
          first = false;
          rt.app().startLevel(level, truck);
          if (!rt.app().autoplay(kAutoplayLimitMs, true))
            throw UsageError("--autoplay: level " + std::to_string(level) + " has no playable run");
          out << rt.app().autoplayResult().dump() << '\n';
        }
      out.flush();
      return 0;
    }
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
    err << "stuntline: " << e.what() << '\n';
    return 2;
  } catch (const DataError& e) {
    err << "stuntline: " << e.what() << '\n';
    return 2;
  }
}

}  // namespace stuntline::runtime::headless
