// A replay script from outside, run on the whole game on the headless
// runtime. Whatever the script does, the game must not crash, throw, or show
// a non-finite number in its state or its trace. Scripts the reader refuses
// are left to the script target; scripts that would run for more than a few
// minutes of game time are cut short so every input stays quick.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "runtime/headless/driver.hpp"
#include "shell/game_main.hpp"

namespace {

using stuntline::fuzz::check;
namespace headless = stuntline::runtime::headless;

constexpr long long kGameTimeBudgetMs = 5 * 60 * 1000;
constexpr long long kAutoplayCostMs =
    60 * 1000;  // it stops at the run's outcome, usually well before 5 minutes

/// The game time `c` runs for, about.
long long costOf(const headless::Command& c, int fps) {
  using Kind = headless::Command::Kind;
  switch (c.kind) {
    case Kind::Wait:
      return c.number;
    case Kind::Frames:
      return c.number * 1000 / fps + 1;
    case Kind::Autoplay:
      return kAutoplayCostMs;
    default:
      return 0;
  }
}

/// Every trace line is "MS EVENT", and effects sit at finite places.
void checkTrace(const std::string& trace) {
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    const auto space = line.find(' ');
    check(space != std::string::npos && space > 0, "a trace line without its time: " + line);
    for (std::size_t i = 0; i < space; ++i)
      check(line[i] >= '0' && line[i] <= '9', "a trace line without its time: " + line);
    const std::string event = line.substr(space + 1);
    if (event.rfind("{", 0) == 0 || event.rfind("settings {", 0) == 0) {
      const auto j = nlohmann::json::parse(event.substr(event.find('{')), nullptr, false);
      check(!j.is_discarded() && j.is_object(),
            "a trace line that is not one JSON object: " + line);
    }
    if (event.rfind("effect ", 0) == 0) {
      std::istringstream words(event);
      std::string effect, cls, x, y;
      words >> effect >> cls >> x >> y;
      for (const std::string& v : {x, y}) {
        char* end = nullptr;
        const double d = std::strtod(v.c_str(), &end);
        check(!v.empty() && *end == '\0' && std::isfinite(d),
              "an effect at a non-finite place: " + line);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace stuntline;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<headless::Command> script;
  try {
    std::istringstream in(text);
    script = headless::parseScript(in, "fuzzed.script");
  } catch (const headless::UsageError&) {
    return 0;
  }
  const std::uint64_t h = fuzz::hashOf(text);
  headless::Options options;
  options.assetDir = fuzz::assetDir();
  const std::filesystem::path& scratch = fuzz::Scratch::get().fresh();
  options.dataDir = scratch / "data";
  options.configDir = scratch / "config";
  options.extras = (h >> 13) % 2 == 0;
  options.haptics = (h >> 14) % 2 == 0;
  options.seed = h % 1000;
  options.arch = (h >> 10) % 2 == 0 ? "ARM" : "x86_64";  // ARM turns the lifecycle handlers on
  options.ads = static_cast<headless::AdsMode>((h >> 11) % 3);
  long long budget = kGameTimeBudgetMs;
  for (const auto& c : script) {
    budget -= costOf(c, options.fps);
    if (budget < 0) return 0;
  }

  std::ostringstream trace, errors;
  {
    headless::HeadlessRuntime rt(
        options, [](runtime::Platform& p) { return std::make_unique<shell::GameMain>(p); }, trace,
        errors);
    rt.boot();
    for (const auto& c : script) {
      rt.run(c);
      fuzz::checkFinite(rt.app().state(), "state after line " + std::to_string(c.line));
    }
  }
  checkTrace(trace.str());
  return 0;
}
