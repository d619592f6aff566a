/*
 * Turns the player's settings into JSON and moves them to and from one record of a store. Loading
 * begins with a default Preferences and overwrites a field only when its stored value passes a
 * check, so one bad value leaves the others alone. Saving goes through toJson and sets the record
 * key by key before flushing it. Without a store, load gives the defaults and save returns false.
 */
#include "shell/preferences.hpp"

#include <cmath>
#include <vector>

namespace stuntline::shell {

namespace {

constexpr int kVersion = 1;

// 7 steps give 0.7. Without the cast the integer division would give 0 for every step below 10.
double volumeValue(int steps) { return static_cast<double>(steps) / Preferences::kVolumeSteps; }

}  // namespace

nlohmann::ordered_json Preferences::toJson() const {
  nlohmann::ordered_json j{
      {"version", kVersion},
      {"musicVolume", volumeValue(musicVolume)},
      {"effectsVolume", volumeValue(effectsVolume)},
      {"vibration", vibration},
      {"pauseInBackground", pauseInBackground},
      {"picture", picture == PictureFit::Fill ? "fill" : "keep"},
      {"hints", hints},
  };
  if (!ghost) j["ghost"] = false;
  return j;
}

PreferencesStore::PreferencesStore(runtime::Store* store, std::string where, Reporter report)
    : store_(store), where_(std::move(where)), report_(std::move(report)) {}

Preferences PreferencesStore::load() {
  Preferences p;
  if (store_ == nullptr) return p;
  runtime::Record& record = store_->open(kRecord);
  std::vector<std::string> bad;
  auto volume = [&](const char* key, int& out) {
    const auto v = record.get(key);
    if (!v) return;
    // The type is tested first because get<double> throws on a string. The range test is negated
    // so that a NaN, which fails both comparisons, is refused as well.
    if (!v->is_number() || !(v->get<double>() >= 0 && v->get<double>() <= 1)) {
      bad.push_back(std::string(key) + " is not a number from 0 to 1");
      return;
    }
    // Rounds to the nearest step: 0.27 becomes 3, and the next save writes it as 0.3.
    out = static_cast<int>(std::lround(v->get<double>() * Preferences::kVolumeSteps));
  };
  auto flag = [&](const char* key, bool& out) {
    const auto v = record.get(key);
    if (!v) return;
    if (!v->is_boolean()) {
      bad.push_back(std::string(key) + " is not true or false");
      return;
    }
    out = v->get<bool>();
  };
  volume("musicVolume", p.musicVolume);
  volume("effectsVolume", p.effectsVolume);
  flag("vibration", p.vibration);
  flag("pauseInBackground", p.pauseInBackground);
  flag("hints", p.hints);
  flag("ghost", p.ghost);
  if (const auto v = record.get("picture")) {
    if (v->is_string() && v->get<std::string>() == "fill")
      p.picture = PictureFit::Fill;
    else if (v->is_string() && v->get<std::string>() == "keep")
      p.picture = PictureFit::KeepProportions;
    else
      bad.push_back("picture is not \"fill\" or \"keep\"");
  }
  if (!bad.empty() && report_) {
    std::string message = where_ + ": ";
    for (std::size_t i = 0; i < bad.size(); ++i) message += (i ? "; " : "") + bad[i];
    report_(message +
            (bad.size() == 1 ? "; that setting has its default"
                             : "; those settings have their defaults") +
            " until changed on the settings screen");
  }
  return p;
}

bool PreferencesStore::save(const Preferences& preferences) {
  if (store_ == nullptr) return false;
  runtime::Record& record = store_->open(kRecord);
  const nlohmann::ordered_json all = preferences.toJson();
  // toJson leaves ghost out when it is on, so this loop alone would keep an earlier false in the
  // record.
  for (auto it = all.begin(); it != all.end(); ++it) record.set(it.key(), nlohmann::json(*it));
  // A later setting turned back to its default overwrites what the file said.
  if (preferences.ghost && record.get("ghost")) record.set("ghost", true);
  return record.flush();
}

}  // namespace stuntline::shell
