// The one command-line parser of the headless driver and the window:
// GNU-style values (--flag VALUE or --flag=VALUE), the errors that name the
// flag, --help and --version.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "game_harness.hpp"
#include "platform/sdl/window_options.hpp"
#include "runtime/command_line.hpp"
#include "runtime/headless/driver.hpp"

namespace stuntline::testing {
namespace {

using Args = std::vector<std::string>;

// Flattens a parsed line into one string, so that a single EXPECT_EQ compares the lot and a
// failure prints both sides. An unset directory shows as "-", which keeps it apart from one that
// was given. An option not written out here can differ between two parses without the test
// noticing, so a new field belongs in this list.
std::string describe(const runtime::headless::Options& o) {
  std::ostringstream s;
  s << o.script << '|' << (o.dataDir ? o.dataDir->string() : "-") << '|'
    << (o.configDir ? o.configDir->string() : "-") << '|' << o.extras << o.haptics << '|' << o.arch
    << '|' << static_cast<int>(o.ads) << '|' << o.seed << '|' << o.fps << '|' << o.autoplay << '|'
    << o.help << o.version << '|';
  // Each number is followed by a comma, so levels 1 and 2 give "1,2," and cannot be mistaken for
  // level 12.
  for (int l : o.levels) s << l << ',';
  s << '|';
  for (bool t : o.trucks) s << t << ',';
  return s.str();
}

// The same flattening for the window's options. The optional ones print "-" when unset, so a flag
// that was lost shows up as different from one that set a zero: a seed of 0 gives "0", no seed
// gives "-".
std::string describe(const platform::sdl::WindowOptions& o) {
  std::ostringstream s;
  s << o.fps << '|' << (o.seed ? std::to_string(*o.seed) : "-") << '|' << o.arch << '|'
    << (o.dataDir ? o.dataDir->string() : "-") << '|' << (o.configDir ? o.configDir->string() : "-")
    << '|' << (o.keepProportions ? std::to_string(*o.keepProportions) : "-") << '|' << o.windowWidth
    << 'x' << o.windowHeight << '|' << (o.capture ? o.capture->string() : "-") << '@'
    << o.captureAtMs << '|' << o.demoAds << o.timings << o.drive << o.paused << o.help << o.version
    << '|' << (o.screenshot ? o.screenshot->string() : "-") << '|' << o.screen << '|' << o.level
    << o.truck << '|' << (o.frames ? std::to_string(*o.frames) : "-");
  return s.str();
}

/// `args` with every "--flag value" pair written as "--flag=value".
Args joined(const Args& args, const std::vector<std::string>& valueFlags) {
  Args out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Only the listed flags take the next word. A switch such as --extras is copied as it stands,
    // and so is a word that is nobody's value.
    const bool takesValue =
        std::find(valueFlags.begin(), valueFlags.end(), args[i]) != valueFlags.end();
    // A value flag at the very end has no next word to join and is copied alone. The next word is
    // taken whatever it looks like: "--script", "-x=1" becomes "--script=-x=1", which the parser
    // must then split at the first equals sign only.
    if (takesValue && i + 1 < args.size()) {
      out.push_back(args[i] + "=" + args[i + 1]);
      // Steps over the value just joined; otherwise it would be copied again as a stray word.
      ++i;
    } else {
      out.push_back(args[i]);
    }
  }
  return out;
}

// The flags joined() may glue to their values. One left out here stays in its two-word form on
// both sides of the comparison, so its equals form would go untested without any failure.
const std::vector<std::string> kHeadlessValues{"--script", "--data-dir", "--config-dir",
                                               "--arch",   "--ads",      "--seed",
                                               "--fps",    "--level",    "--vehicle"};
const std::vector<std::string> kWindowValues{
    "--fps",     "--seed",   "--arch",    "--data-dir",   "--config-dir",
    "--picture", "--window", "--capture", "--capture-at", "--screenshot",
    "--screen",  "--level",  "--vehicle", "--frames"};

// Parses each line twice, as written and with its pairs joined, and compares the flattened
// results. Empty values have no place in these lines: "--arch" followed by "" reaches the check
// for an empty name, while "--arch=" counts as having no value, as the refusals below show.
TEST(CommandLine, AValueAfterAnEqualsSignIsTheSameAsTheNextWord) {
  const std::vector<Args> headless{
      {"--headless", "--script", "walk.txt", "--data-dir", "/tmp/d", "--config-dir", "/tmp/c",
       "--arch", "ARM", "--ads", "failing", "--seed", "42", "--fps", "60", "--extras", "--haptics"},
      {"--headless", "--autoplay", "--level", "3,all", "--vehicle", "truck,bike"},
      {"--script", "-", "--headless"},
      // A value may start with a dash, or hold an equals sign of its own.
      {"--script", "-x=1", "--arch", "a=b"},
  };
  for (const Args& args : headless) {
    const Args eq = joined(args, kHeadlessValues);
    // At least one pair must have been joined, or the comparison below would set a line against
    // itself and prove nothing.
    ASSERT_NE(eq, args);
    EXPECT_EQ(describe(runtime::headless::parseOptions(eq)),
              describe(runtime::headless::parseOptions(args)))
        << eq[1];
  }
  const std::vector<Args> window{
      {"--fps",      "50",       "--seed",       "7",      "--arch",       "ARM",
       "--data-dir", "/tmp/d",   "--config-dir", "/tmp/c", "--picture",    "keep",
       "--window",   "1024x600", "--capture",    "a.png",  "--capture-at", "7200",
       "--demo-ads", "--timings"},
      {"--screenshot", "s.png", "--screen", "level2", "--level", "4", "--vehicle", "truck",
       "--frames", "12", "--drive", "--paused"},
  };
  for (const Args& args : window) {
    const Args eq = joined(args, kWindowValues);
    ASSERT_NE(eq, args);
    EXPECT_EQ(describe(platform::sdl::parseWindowOptions(eq)),
              describe(platform::sdl::parseWindowOptions(args)))
        << eq[0];
  }
  // The values really arrive.
  const auto o = runtime::headless::parseOptions(
      {"--seed=42", "--fps=60", "--level=all", "--autoplay", "--vehicle=bike"});
  EXPECT_EQ(o.seed, 42u);
  EXPECT_EQ(o.fps, 60);
  // "all" is spread out into one entry for each of the ten levels.
  EXPECT_EQ(o.levels.size(), 10u);
  const auto w = platform::sdl::parseWindowOptions({"--window=1024x600", "--picture=keep"});
  EXPECT_EQ(w.windowWidth, 1024);
  EXPECT_EQ(w.windowHeight, 600);
  // This is an optional, which equals true only when it is set and holds true, so a dropped
  // --picture fails here too.
  EXPECT_EQ(w.keepProportions, true);
}

// Mixes the two spellings, since both must write to the same option. A later good value does not
// rescue an earlier bad one: --fps 0 is outside 1 to 1000 and is refused although 20 follows.
TEST(CommandLine, AFlagGivenTwiceEndsWithItsLastValueEachCheckedInTurn) {
  EXPECT_EQ(runtime::headless::parseOptions({"--fps", "10", "--fps=20"}).fps, 20);
  EXPECT_EQ(platform::sdl::parseWindowOptions({"--seed=1", "--seed", "9"}).seed, 9u);
  EXPECT_THROW(runtime::headless::parseOptions({"--fps", "0", "--fps", "20"}), runtime::UsageError);
  EXPECT_THROW(platform::sdl::parseWindowOptions({"--window=10x10", "--window=800x480"}),
               runtime::UsageError);
}

struct BadLine {
  Args args;
  std::string named;  // what the message must hold
};

// Every line here goes through both parsers, so it may use only flags that the two share, or flags
// that neither knows.
TEST(CommandLine, BadFlagsAreRefusedNamingTheFlag) {
  // Both sides, one parser: the same shapes of message.
  const std::vector<BadLine> cases{
      {{"--fast"}, "unknown flag '--fast'"},
      {{"--fast=3"}, "unknown flag '--fast'"},
      {{"stray"}, "unknown flag 'stray'"},
      {{"-x"}, "unknown flag '-x'"},
      {{"--"}, "unknown flag '--'"},
      {{"--FPS", "3"}, "unknown flag '--FPS'"},
      // No abbreviations: a prefix of a flag is not that flag.
      {{"--fp", "3"}, "unknown flag '--fp'"},
      {{"--seed"}, "flag --seed needs a value"},
      {{"--seed="}, "flag --seed needs a value"},
      {{"--fps", "30", "--data-dir"}, "flag --data-dir needs a value"},
      {{"--fps=0"}, "--fps: 0 is outside 1 to 1000"},
      {{"--fps", "fast"}, "--fps: expected a whole number, got 'fast'"},
      {{"--seed", "-5"}, "--seed: expected a whole number, got '-5'"},
      {{"--seed", "+5"}, "--seed: expected a whole number, got '+5'"},
      {{"--seed", "1234567890123456789"}, "--seed"},
      {{"--arch="}, "flag --arch needs a value"},
      {{"--arch", ""}, "--arch: empty name"},
      {{"--data-dir", ""}, "--data-dir: empty directory name"},
      {{"--help=yes"}, "flag --help takes no value"},
      {{"--version=2"}, "flag --version takes no value"},
  };
  for (const BadLine& c : cases) {
    for (const bool headless : {true, false}) {
      Args args = c.args;
      // Added to this copy only, so the failure text below can still name the case by its own
      // first word.
      if (headless) args.insert(args.begin(), "--headless");
      try {
        if (headless)
          runtime::headless::parseOptions(args);
        else
          platform::sdl::parseWindowOptions(args);
        // Reached only when the parser threw nothing. An exception of another type is not caught
        // here and fails the test as well.
        ADD_FAILURE() << c.args[0] << " was taken (" << (headless ? "headless" : "window") << ")";
      } catch (const runtime::UsageError& e) {
        // Looks for a part of the message, not the whole, so the wording around it may change.
        EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos)
            << (headless ? "headless: " : "window: ") << e.what();
      }
    }
  }
  // Each side's own flags are unknown to the other.
  EXPECT_THROW(platform::sdl::parseWindowOptions({"--extras"}), runtime::UsageError);
  EXPECT_THROW(runtime::headless::parseOptions({"--headless", "--demo-ads"}), runtime::UsageError);
  // --drive is a switch, given bare in the window lines above; here a value is glued to it.
  EXPECT_THROW(
      platform::sdl::parseWindowOptions({"--drive=1", "--screenshot=a.png", "--screen=play"}),
      runtime::UsageError);
}

TEST(CommandLine, HelpAndVersionAnswerWithoutRunningAnything) {
  const std::string version = std::string("stuntline ") + STUNTLINE_VERSION + "\n";
  struct Case {
    Args args;
    std::string out;
  };
  // Asked for help, a line that would otherwise be refused for what is missing is not.
  const std::vector<Case> cases{
      {{"--help"}, runtime::headless::headlessUsage()},
      {{"-h"}, runtime::headless::headlessUsage()},
      {{"--autoplay", "--help"}, runtime::headless::headlessUsage()},
      {{"--version"}, version},
      {{"--seed=3", "--version"}, version},
  };
  for (const Case& c : cases) {
    // The script asks for a dump. Had it been run, its output would stand beside the usage or
    // version text and break the exact match below.
    const DriverRun r = runDriver(c.args, "wait 7000\ndump\n");
    EXPECT_EQ(r.code, 0) << c.args[0] << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[0];
    EXPECT_TRUE(r.err.empty()) << r.err;
  }
  EXPECT_NE(std::string(runtime::headless::headlessUsage()).find("--autoplay"), std::string::npos);
  // Keeps the help text in step with the parser: a flag added to the headless driver should be
  // added here as well.
  for (const char* flag : {"--script", "--data-dir", "--config-dir", "--arch", "--ads", "--seed",
                           "--fps", "--extras", "--haptics", "--level", "--vehicle", "--version"})
    EXPECT_NE(std::string(runtime::headless::headlessUsage()).find(flag), std::string::npos)
        << flag;
  // On the window's side parsing only records the request.
  EXPECT_TRUE(platform::sdl::parseWindowOptions({"--version"}).version);
  EXPECT_TRUE(platform::sdl::parseWindowOptions({"--screen", "play", "--help"}).help);
  // A bad value is still refused next to --help.
  EXPECT_THROW(runtime::headless::parseOptions({"--help", "--fps", "0"}), runtime::UsageError);
}

TEST(CommandLine, WholeNumbersAreDigitsWithinTheirRange) {
  // The -1 can mark a refusal because no range below reaches under zero.
  struct Case {
    std::string text;
    long long min, max;
    long long value;  // -1: refused
  };
  // Leading zeros are plain decimal, so "007" is 7. The last text, nineteen nines, is more than a
  // long long can hold, so it must be refused and not wrap round to a number that seems in range.
  const std::vector<Case> cases{
      {"0", 0, 10, 0},
      {"10", 0, 10, 10},
      {"007", 0, 10, 7},
      {"11", 0, 10, -1},
      {"0", 1, 10, -1},
      {"", 0, 10, -1},
      {" 1", 0, 10, -1},
      {"1 ", 0, 10, -1},
      {"1.5", 0, 10, -1},
      {"0x1", 0, 10, -1},
      {"1e3", 0, 9999, -1},
      {"999999999999999999", 0, 999999999999999999LL, 999999999999999999LL},
      {"9999999999999999999", 0, 999999999999999999LL, -1},
  };
  for (const Case& c : cases) {
    if (c.value < 0)
      EXPECT_THROW(runtime::wholeNumber(c.text, "n", c.min, c.max), runtime::UsageError)
          << "'" << c.text << "'";
    else
      EXPECT_EQ(runtime::wholeNumber(c.text, "n", c.min, c.max), c.value) << c.text;
  }
}

}  // namespace
}  // namespace stuntline::testing
