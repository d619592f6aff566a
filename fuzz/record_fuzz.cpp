// A progress record from outside, among the other eight records in states
// the input picks: read the marks, write one mark, read everything again in
// a new store. No unlock that was readable may be lost, the written mark
// must hold, records not written must stay byte for byte as they were, a
// damaged record that is replaced must be kept beside it, and a record that
// was readable keeps every other value it held. The same bytes as the
// settings file: every setting reads in its range, and what is saved reads
// back the same, with the keys the game does not know kept.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "progress/progress_store.hpp"
#include "runtime/file_store.hpp"
#include "runtime/json_text.hpp"
#include "shell/preferences.hpp"

namespace {

using stuntline::fuzz::check;
using stuntline::progress::ProgressStore;
namespace fs = std::filesystem;

std::map<std::string, std::string> filesIn(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    out[e.path().filename().string()] = stuntline::fuzz::readFile(e.path());
  return out;
}

void writeBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  check(static_cast<bool>(out), "cannot write " + file.string());
}

bool sameMark(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

/// Reports about `file`: they start with its name (a report about another
/// file can quote that file's content, which can hold any name).
std::size_t mentions(const std::vector<std::string>& problems, const std::string& file) {
  std::size_t n = 0;
  for (const auto& p : problems) n += p.rfind(file + " ", 0) == 0;
  return n;
}

void settingsRoundTrip(const std::string& bytes, const fs::path& dir) {
  using stuntline::shell::Preferences;
  using stuntline::shell::PreferencesStore;
  fs::create_directories(dir);
  const fs::path file = dir / (std::string(PreferencesStore::kRecord) + ".json");
  writeBytes(file, bytes);
  const nlohmann::json plain = nlohmann::json::parse(bytes, nullptr, false);
  std::vector<std::string> said;
  auto report = [&](const std::string& m) { said.push_back(m); };
  Preferences loaded;
  bool damaged = false;
  {
    stuntline::runtime::FileStore store(dir, report);
    PreferencesStore settings(&store, file.string(), report);
    loaded = settings.load();
    damaged = mentions(said, file.string()) != 0;
    check(said.size() <= 1, "the settings file was reported more than once");
    check(loaded.musicVolume >= 0 && loaded.musicVolume <= Preferences::kVolumeSteps &&
              loaded.effectsVolume >= 0 && loaded.effectsVolume <= Preferences::kVolumeSteps,
          "a volume out of range was read");
    check(settings.save(loaded), "the settings were not saved");
  }
  said.clear();
  stuntline::runtime::FileStore store(dir, report);
  PreferencesStore settings(&store, file.string(), report);
  check(settings.load() == loaded, "the saved settings read back otherwise");
  check(said.empty(), "the saved settings read as damaged: " + (said.empty() ? "" : said[0]));
  if (!damaged && plain.is_object()) {
    const auto known = loaded.toJson();
    for (auto it = plain.begin(); it != plain.end(); ++it) {
      if (known.contains(it.key())) continue;
      const auto got = store.open(PreferencesStore::kRecord).get(it.key());
      check(got.has_value() && *got == *it, "saving the settings lost the key " + it.key());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace stuntline;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::uint64_t h = fuzz::hashOf(bytes);
  const fs::path& dir = fuzz::Scratch::get().fresh();
  const auto& marks = ProgressStore::kMarks;

  // The fuzzed bytes go into one record; the others are absent, hold their
  // mark, hold a wrong number, or hold their mark beside another key.
  const std::size_t fuzzed = h % marks.size();
  const int written = static_cast<int>((h >> 40) % marks.size()) + 2;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const fs::path file = dir / (std::string(marks[i].record) + ".json");
    if (i == fuzzed) {
      writeBytes(file, bytes);
      continue;
    }
    const std::string key(marks[i].key);
    switch ((h >> (4 + 3 * i)) & 3) {
      case 0:
        break;
      case 1:
        writeBytes(file, nlohmann::json{{key, marks[i].level}}.dump());
        break;
      case 2:
        writeBytes(file, nlohmann::json{{key, marks[i].level + 1}}.dump());
        break;
      case 3:
        writeBytes(file, nlohmann::json{{"other", "x"}, {key, marks[i].level}}.dump());
        break;
    }
  }
  const auto filesBefore = filesIn(dir);
  const std::string fuzzedName = std::string(marks[fuzzed].record) + ".json";
  const std::string fuzzedPath = (dir / fuzzedName).string();
  const bool fuzzedWritten = marks[fuzzed].level == written;

  std::array<double, 9> before{};
  bool damaged = false;
  nlohmann::json plain = nlohmann::json::parse(bytes, nullptr, false);
  {
    std::vector<std::string> said;
    runtime::FileStore store(dir, [&](const std::string& m) { said.push_back(m); });
    check(store.usable(), "the scratch directory is not usable: " + store.unusableReason());
    ProgressStore progress(store);
    before = progress.readMarks();
    damaged = mentions(said, fuzzedPath) != 0;
    check(mentions(said, fuzzedPath) <= 1, "a damaged record was reported more than once");
    // A record the store reads holds what any JSON reader finds in it.
    if (!damaged) {
      check(plain.is_object(), "the store read a record that is no JSON object: " + bytes);
      // Text after a NUL would be lost at the next save; nesting beyond the
      // bound would recurse that deep at every copy.
      check(bytes.find('\0') == std::string::npos, "the store read a record holding a NUL byte");
      check(fuzz::depthOf(plain) <= runtime::kMaxJsonDepth,
            "the store read a record nested too deep");
      for (auto it = plain.begin(); it != plain.end(); ++it) {
        const auto got = store.open(std::string(marks[fuzzed].record)).get(it.key());
        check(got.has_value() && *got == *it, "the store read " + it.key() + " differently");
      }
    }
    check(progress.writeMark(written),
          "the mark of level " + std::to_string(written) + " was not saved");
    const auto now = progress.readMarks();
    for (std::size_t i = 0; i < marks.size(); ++i) {
      if (marks[i].level == written)
        check(now[i] == written, "the written mark does not read back in the same run");
      else
        check(sameMark(now[i], before[i]), "writing one mark changed another in memory");
    }
  }

  const auto filesAfter = filesIn(dir);
  const std::string writtenName =
      std::string(marks[static_cast<std::size_t>(written - 2)].record) + ".json";
  for (const auto& [name, content] : filesBefore)
    if (name != writtenName) {
      const auto it = filesAfter.find(name);
      check(it != filesAfter.end() && it->second == content,
            name + " was touched without a write to it");
    }
  for (const auto& [name, content] : filesAfter) {
    check(name.find(".tmp") == std::string::npos, "a temporary file was left: " + name);
    if (name == fuzzedName + ".damaged")
      check(fuzzedWritten && damaged && content == bytes,
            "the damaged copy is not the damaged record");
  }
  if (fuzzedWritten && damaged)
    check(filesAfter.count(fuzzedName + ".damaged") == 1,
          "a damaged record was replaced without a copy");

  std::vector<std::string> said;
  runtime::FileStore again(dir, [&](const std::string& m) { said.push_back(m); });
  ProgressStore progress(again);
  const auto after = progress.readMarks();
  for (std::size_t i = 0; i < marks.size(); ++i) {
    if (marks[i].level == written) {
      check(after[i] == written, "the written mark is not there after a restart");
    } else if (before[i] == marks[i].level) {
      check(after[i] == marks[i].level,
            "the unlock of level " + std::to_string(marks[i].level) + " was lost");
    }
  }
  check(ProgressStore::highestOpen(after) >= ProgressStore::highestOpen(before),
        "fewer levels are open");
  check(mentions(said, (dir / writtenName).string()) == 0,
        "the record just saved reads as damaged");
  if (fuzzedWritten && !damaged)
    for (auto it = plain.begin(); it != plain.end(); ++it) {
      if (it.key() == marks[fuzzed].key) continue;
      const auto got = again.open(std::string(marks[fuzzed].record)).get(it.key());
      check(got.has_value() && *got == *it, "saving the mark lost the value under " + it.key());
    }
  settingsRoundTrip(bytes, dir / "config");
  return 0;
}
