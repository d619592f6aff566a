// Text from outside read three ways: as a replay script, and line by line as
// the command line of the headless driver and of the windowed game. Each
// reader either accepts it, with every value inside its stated range, or
// refuses it with its own usage error (exit code 2) naming what is wrong.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "runtime/headless/driver.hpp"
#include "runtime/json_text.hpp"
#include "platform/sdl/window_options.hpp"

namespace {

using stuntline::fuzz::check;
namespace headless = stuntline::runtime::headless;
namespace sdl = stuntline::platform::sdl;

bool hasSpace(const std::string& s) {
  for (unsigned char c : s)
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') return true;
  return false;
}

void readScript(const std::string& text) {
  std::istringstream in(text);
  std::vector<headless::Command> script;
  try {
    script = headless::parseScript(in, "fuzzed.script");
  } catch (const headless::UsageError& e) {
    const std::string what = e.what();
    check(what.rfind("fuzzed.script:", 0) == 0, "a script error does not name the script: " + what);
    return;
  }
  // A NUL would cut its line short unseen.
  check(text.find('\0') == std::string::npos, "a script holding a NUL byte was read");
  int line = 0;
  for (const headless::Command& c : script) {
    check(c.line > line, "script lines out of order");
    line = c.line;
    using Kind = headless::Command::Kind;
    switch (c.kind) {
      case Kind::Wait:
        check(c.number >= 0 && c.number <= 24LL * 3600 * 1000, "wait out of range");
        break;
      case Kind::Frames:
        check(c.number >= 0 && c.number <= 10'000'000, "frames out of range");
        break;
      case Kind::Press:
      case Kind::Tap:
        check(!c.name.empty() && !hasSpace(c.name), "a control name with white space");
        break;
      case Kind::Record:
        check(!c.name.empty() && !hasSpace(c.name) && !c.key.empty() && !hasSpace(c.key),
              "a record name or key with white space");
        check(!c.value.is_discarded(), "a record value that is no value");
        check(stuntline::fuzz::depthOf(c.value) <= stuntline::runtime::kMaxJsonDepth,
              "a record value nested deeper than the game reads");
        break;
      default:
        break;
    }
  }
}

void readHeadlessFlags(const std::vector<std::string>& args) {
  headless::Options o;
  try {
    o = headless::parseOptions(args);
  } catch (const headless::UsageError&) {
    return;
  }
  check(o.fps >= 1 && o.fps <= 1000, "--fps out of range");
  for (int level : o.levels) check(level >= 1 && level <= 10, "--level out of range");
  check(!o.dataDir || !o.dataDir->empty(), "an empty --data-dir");
  // Asked for the usage or the version, the game runs nothing, so flags
  // that only go together are not checked together.
  if (o.help || o.version) return;
  check(!o.autoplay || (!o.levels.empty() && !o.trucks.empty()),
        "--autoplay without a level and a vehicle");
  check(o.autoplay || (o.levels.empty() && o.trucks.empty()),
        "--level or --vehicle without --autoplay");
}

void readWindowFlags(const std::vector<std::string>& args) {
  sdl::WindowOptions o;
  try {
    o = sdl::parseWindowOptions(args);
  } catch (const sdl::UsageError&) {
    return;
  }
  check(o.fps >= 1 && o.fps <= 1000, "--fps out of range");
  check(o.windowWidth == 0 || (o.windowWidth >= 80 && o.windowHeight >= 48), "a window too small");
  check(o.level >= 0 && o.level <= 10, "--level out of range");
  check(!o.frames || (*o.frames >= 0 && *o.frames <= 100000), "--frames out of range");
  if (o.help || o.version) return;  // as above: nothing runs
  check(!(o.screenshot && o.capture), "--screenshot with --capture");
  check(!o.screenshot || !o.screen.empty(), "--screenshot without a screen");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  readScript(text);
  std::vector<std::string> args;
  std::istringstream lines(text);
  for (std::string arg; args.size() < 64 && std::getline(lines, arg);) args.push_back(arg);
  readHeadlessFlags(args);
  readWindowFlags(args);
  return 0;
}
