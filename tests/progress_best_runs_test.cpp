// Best runs per level and vehicle: kept in their own records apart from the
// unlock marks, written only when a finished run beats them, shown on the
// win screen and the level select, kept across restarts, and a damaged
// record treated as none.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "progress/best_runs.hpp"
#include "ride_support.hpp"
#include "runtime/file_store.hpp"

namespace stuntline::testing {
namespace {

/// A file store that counts the flushes of each record.
class CountingStore : public runtime::Store {
 public:
  explicit CountingStore(runtime::FileStore& files) : files_(files) {}
  runtime::Record& open(const std::string& name) override {
    auto it = records_.find(name);
    if (it == records_.end())
      it = records_.emplace(name, std::make_unique<Counted>(files_.open(name), flushes_[name]))
               .first;
    return *it->second;
  }
  bool remove(const std::string& name) override { return files_.remove(name); }
  std::string location(const std::string& name) const override { return files_.location(name); }
  int flushes(const std::string& name) { return flushes_[name]; }

 private:
  struct Counted : runtime::Record {
    Counted(runtime::Record& inner, int& count) : inner(inner), count(count) {}
    std::optional<nlohmann::json> get(const std::string& key) const override {
      return inner.get(key);
    }
    void set(const std::string& key, const nlohmann::json& value) override {
      inner.set(key, value);
    }
    bool flush() override {
      ++count;
      return inner.flush();
    }
    runtime::Record& inner;
    int& count;
  };
  runtime::FileStore& files_;
  std::map<std::string, int> flushes_;
  std::map<std::string, std::unique_ptr<Counted>> records_;
};

TEST(BestRuns, EachPartIsKeptOnlyWhenAFinishedRunBeatsIt) {
  using progress::BestRun;
  struct Case {
    const char* what;
    BestRun run;
    bool time, score, stars;  // beaten
    BestRun kept;
  };
  const Case cases[] = {
      {"a first finish", {15000, 170, 2}, true, true, true, {15000, 170, 2}},
      {"the same again", {15000, 170, 2}, false, false, false, {15000, 170, 2}},
      {"slower with a higher score", {16000, 200, 2}, false, true, false, {15000, 200, 2}},
      {"faster with a lower score", {14000, 100, 1}, true, false, false, {14000, 200, 2}},
      {"more stars only", {20000, 150, 3}, false, false, true, {14000, 200, 3}},
      {"worse in every part", {30000, 10, 1}, false, false, false, {14000, 200, 3}},
  };
  TempDir dir;
  runtime::FileStore files(dir.path());
  CountingStore store(files);
  std::vector<std::string> said;
  progress::BestRuns bests(store, [&](const std::string& m) { said.push_back(m); });
  int flushes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const progress::Beaten beaten = bests.finish(3, false, c.run);
    EXPECT_EQ(beaten.time, c.time);
    EXPECT_EQ(beaten.score, c.score);
    EXPECT_EQ(beaten.stars, c.stars);
    flushes += beaten.any() ? 1 : 0;
    EXPECT_EQ(store.flushes("best3bike"), flushes) << "written only when beaten";
    EXPECT_EQ(bests.best(3, false), c.kept);
  }
  // The other vehicle and the other levels have none, and the unlock records are untouched.
  EXPECT_EQ(bests.best(3, true), std::nullopt);
  EXPECT_EQ(bests.best(4, false), std::nullopt);
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().rfind("userdata", 0), std::string::npos) << e.path();
  // A new store on the same files reads the same best.
  runtime::FileStore again(dir.path());
  progress::BestRuns reread(again, {});
  EXPECT_EQ(reread.best(3, false), (BestRun{14000, 200, 3}));
  EXPECT_TRUE(said.empty());
}

TEST(BestRuns, AFinishedLevelIsRecordedOnceShownBesideTheNextFinishAndKeptAcrossARestart) {
  TempDir data;
  HeadlessGame g(rideOptions(data));
  g.run("wait 7000");
  ASSERT_TRUE(finishLevel(g, 1, false));
  Lines t = g.take();
  EXPECT_EQ(countOf(t, " store flush best1bike"), 1);
  EXPECT_EQ(countOf(t, " store write best1bike time 20400"), 1);
  EXPECT_EQ(textOf(g, "bestrun"), "FIRST FINISH");
  EXPECT_TRUE(g.visible("newbest"));
  // The same ride again beats nothing: nothing is written and the best stands beside it.
  ASSERT_TRUE(finishLevel(g, 1, false));
  t = g.take();
  EXPECT_EQ(countOf(t, " store "), 0);
  EXPECT_EQ(textOf(g, "bestrun"), "BEST 00.20.4  \xc2\xb7  200");
  EXPECT_TRUE(g.visible("beststars"));
  EXPECT_EQ(g.rt().stage().screen()->get("beststars").art(), "stars2");
  EXPECT_FALSE(g.visible("newbest"));

  // After a restart the level select shows it under level 1, for the bike only.
  g.run("restart\nwait 7000\ntap play_btng\ntap levelsbike\nframes 1");
  EXPECT_TRUE(g.visible("lbest1"));
  EXPECT_EQ(textOf(g, "lbest1"), "00.20.4");
  EXPECT_TRUE(g.visible("lbeststars1"));
  EXPECT_EQ(g.rt().stage().screen()->get("lbeststars1").art(), "stars2");
  for (int k = 2; k <= 10; ++k) EXPECT_FALSE(g.visible("lbest" + std::to_string(k))) << k;
  g.game().goTo("test");
  g.run("tap levelstruck\nframes 1");
  EXPECT_FALSE(g.visible("lbest1")) << "the truck has not finished level 1";
}

TEST(BestRuns, ABestIsShownOnlyUnderLevelsThatAreOpen) {
  TempDir data;
  {
    HeadlessGame g(rideOptions(data));
    g.run("record best4bike time 13100\nrecord best4bike score 180\nrecord best4bike stars 2");
  }
  HeadlessGame g(rideOptions(data));
  g.run("wait 7000\ntap play_btng\ntap levelsbike\nframes 1");
  EXPECT_FALSE(g.visible("lbest4")) << "level 4 is locked";
  g.run("record userdata4 lscoreT4 4");
  g.game().goTo("selectl");
  g.run("frames 1");
  EXPECT_TRUE(g.visible("lbest4"));
  EXPECT_EQ(textOf(g, "lbest4"), "00.13.1");
}

TEST(BestRuns, ADamagedRecordCountsAsNoneIsSaidOnceAndTheNextFinishReplacesIt) {
  struct Case {
    const char* what;
    std::string bytes;  // empty: a directory in the record's place
    const char* says;   // in the game's one message; empty: the store says it
  };
  const Case cases[] = {
      {"garbage", "{\"time\": 20400, oops", ""},
      {"a list", "[20400, 200, 2]", ""},
      {"a time of words", R"({"time": "fast", "score": 200, "stars": 2})", "time"},
      {"a time off the clock's ticks", R"({"time": 20450, "score": 200, "stars": 2})", "time"},
      {"a negative score", R"({"time": 20400, "score": -5, "stars": 2})", "score"},
      {"four stars", R"({"time": 20400, "score": 200, "stars": 4})", "stars"},
      {"parts missing", R"({"time": 20400})", "score"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir data;
    writeFile(data / "best1bike.json", c.bytes);
    const auto r = runDriver({"--data-dir", data.path().string(), "--ride-extras"},
                             "wait 7000\ntap play_btng\ntap levelsbike\nframes 1\ndump\n"
                             "tap lopen1\nautoplay\nwait 300\n");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.find("\"lbest1\""), std::string::npos) << "shown as a best";
    if (*c.says != 0) {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_NE(r.err.find((data / "best1bike.json").string()), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // The finish counts as a first one and its record replaces the damaged one.
    EXPECT_NE(r.out.find("text bestrun \"FIRST FINISH\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("show newbest"), std::string::npos);
    runtime::FileStore files(data.path());
    progress::BestRuns bests(files, {});
    EXPECT_EQ(bests.best(1, false), (progress::BestRun{20400, 200, 2}));
  }
}

TEST(BestRuns, AWinScreenReachedWithoutAFinishedRunRecordsNothing) {
  TempDir data;
  HeadlessGame g(rideOptions(data));
  g.run("wait 7000");
  g.game().run(3).setScore(250);
  g.take();
  g.game().goTo("test3");
  g.run("frames 2");
  EXPECT_EQ(countOf(g.take(), " store "), 0);
  EXPECT_FALSE(g.visible("newbest"));
  EXPECT_EQ(textOf(g, "scorebreakdown"), "");
}

}  // namespace
}  // namespace stuntline::testing
