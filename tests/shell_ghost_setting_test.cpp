// The ghost's switch on the settings screen: it shows, saves and reads back
// like the other switches, and a file of the settings as they were before it
// existed reads and prints exactly as before.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "ride_support.hpp"

namespace stuntline::testing {
namespace {

nlohmann::json fileOf(const TempDir& config) {
  return nlohmann::json::parse(readFile(config / "settings.json"));
}

TEST(GhostSetting, TheSwitchShowsSavesAndIsReadBackAcrossARestart) {
  TempDir config;
  runtime::headless::Options o;
  o.configDir = config.path();
  HeadlessGame g(o);
  g.run("wait 5500\ntap settingsb");
  EXPECT_EQ(textOf(g, "ghost_toggle"), "ON");
  g.run("tap ghost_toggle");
  EXPECT_EQ(textOf(g, "ghost_toggle"), "OFF");
  EXPECT_EQ(g.rt().stage().screen()->get("ghost_toggle").art(), "toggleoff");
  EXPECT_EQ(fileOf(config)["ghost"], false);
  EXPECT_FALSE(g.game().playerPreferences().ghost);
  g.run("restart\nwait 5500\ntap settingsb");
  EXPECT_EQ(textOf(g, "ghost_toggle"), "OFF");
  // Back on, the file says so again (a key of the old file would otherwise stay).
  g.run("tap ghost_toggle");
  EXPECT_EQ(fileOf(config)["ghost"], true);
  g.run("restart");
  EXPECT_TRUE(g.game().playerPreferences().ghost);
}

TEST(GhostSetting, IsLeftOutOfTheSettingsWhileItHasItsDefault) {
  TempDir config;
  const auto r = runDriver({"--config-dir", config.path().string()},
                           "wait 5500\ntap settingsb\ntap hints_toggle\nsettings\n");
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(fileOf(config).count("ghost"), 0u);
  EXPECT_NE(r.out.find("\"hints\":false}\n"), std::string::npos) << r.out;
  // Of the wrong kind it is said once and stays on.
  writeFile(config / "settings.json", R"({"ghost": "no"})");
  const auto bad = runDriver({"--config-dir", config.path().string()}, "settings\n");
  EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;
  EXPECT_NE(bad.err.find("ghost is not true or false"), std::string::npos) << bad.err;
  EXPECT_EQ(bad.out.find("\"ghost\""), std::string::npos) << bad.out;
}

}  // namespace
}  // namespace stuntline::testing
