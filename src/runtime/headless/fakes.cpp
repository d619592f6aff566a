/*
 * Stands in for sound, vibration, storage and adverts in a headless run by turning calls on them
 * into lines of a shared Trace. Sound keeps enough state (live channels, volumes, the group of
 * each class) to answer queries and to leave out lines for calls that change nothing. The store
 * wraps a real FileStore, so writes are both traced and carried out. Lines are built between
 * trace_.start() and trace_.finish() in one shared buffer, so no other event may be traced between
 * the two.
 */
#include "runtime/headless/fakes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace stuntline::runtime::headless {

// Whole values below 1e15 in magnitude go through long long, so 3.0 gives "3"; the rest get six
// significant digits, so 0.1234567 gives "0.123457" and 1e15 gives "1e+15". The isfinite test
// comes first because casting NaN or an infinity to an integer is undefined.
std::string formatNumber(double v) {
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
    return std::to_string(static_cast<long long>(v));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

RecordingAudio::RecordingAudio(Trace& trace) : trace_(trace) {
  // Room for sixteen entries up front keeps early plays from regrowing the vectors; further
  // entries still fit after a reallocation.
  channels_.reserve(16);
  groups_.reserve(16);
}

bool RecordingAudio::extension(const std::string& soundClass) const {
  for (const std::string& e : extensions_)
    if (e == soundClass) return true;
  return false;
}

void RecordingAudio::setExtensionSounds(std::vector<std::string> classes, bool traced) {
  extensions_ = std::move(classes);
  extensionsTraced_ = traced;
}

// Returns a fresh id on each call, even when no channel is kept for it. The group is recorded
// whether or not the sound is traced, so groupOf() also answers for silent extension sounds.
int RecordingAudio::play(const std::string& soundClass, int startMs, int loops, SoundGroup group) {
  const bool ours = extension(soundClass);
  auto known = std::find_if(groups_.begin(), groups_.end(),
                            [&](const auto& g) { return g.first == soundClass; });
  // Updating in place keeps one entry per class, holding the latest group.
  if (known != groups_.end())
    known->second = group;
  else
    groups_.emplace_back(soundClass, group);
  if (!ours || extensionsTraced_) {
    std::string& line = trace_.start().append("sound play ").append(soundClass).append(" ");
    appendInt(line, startMs);
    line.append(" ");
    appendInt(line, loops);
    trace_.finish();
  }
  const int id = next_++;
  // A one-shot of an extension leaves no channel, so a later stop() or setPitch() with this id
  // finds nothing and returns. Other one-shots stay in channels_ until stopped.
  if (ours && loops == 0) return id;
  channels_.push_back({id, soundClass, 1});
  return id;
}

void RecordingAudio::stop(int channel) {
  auto it = std::find_if(channels_.begin(), channels_.end(),
                         [channel](const Channel& c) { return c.id == channel; });
  if (it == channels_.end()) return;
  if (!extension(it->cls) || extensionsTraced_) {
    // The line is written before the erase because it reads the class name from the channel being
    // removed.
    trace_.start().append("sound stop ").append(it->cls);
    trace_.finish();
  }
  channels_.erase(it);
}

void RecordingAudio::setPitch(int channel, double ratio) {
  auto it = std::find_if(channels_.begin(), channels_.end(),
                         [channel](const Channel& c) { return c.id == channel; });
  // New channels start at pitch 1, so setting 1 on a fresh one changes and traces nothing.
  if (it == channels_.end() || it->pitch == ratio) return;
  // Stored before the extension check, so pitch() is right for untraced sounds too.
  it->pitch = ratio;
  if (extension(it->cls) && !extensionsTraced_) return;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", ratio);
  trace_.start().append("sound pitch ").append(it->cls).append(" ").append(buf);
  trace_.finish();
}

std::optional<SoundGroup> RecordingAudio::groupOf(const std::string& soundClass) const {
  for (const auto& [cls, group] : groups_)
    if (cls == soundClass) return group;
  return std::nullopt;
}

double RecordingAudio::pitch(const std::string& soundClass) const {
  // Channels lie in the order started, so with several of one class the oldest answers.
  for (const Channel& c : channels_)
    if (c.cls == soundClass) return c.pitch;
  return 1;
}

void RecordingAudio::setVolume(double volume) {
  // Unlike a group volume, this is traced on each call, even when the value stays the same.
  volume_ = volume;
  trace_.event("volume " + formatNumber(volume));
}

void RecordingAudio::setGroupVolume(SoundGroup group, double volume) {
  // A reference, so that the comparison and the assignment below act on the chosen member.
  double& v = group == SoundGroup::Music ? music_ : effects_;
  if (v == volume) return;
  v = volume;
  trace_.event(std::string("mix ") + (group == SoundGroup::Music ? "music " : "effects ") +
               formatNumber(volume));
}

double RecordingAudio::groupVolume(SoundGroup group) const {
  return group == SoundGroup::Music ? music_ : effects_;
}

void RecordingAudio::pauseAll() {
  if (paused_) return;
  paused_ = true;
  trace_.event("sound pause");
}

void RecordingAudio::resumeAll() {
  if (!paused_) return;
  paused_ = false;
  trace_.event("sound resume");
}

void RecordingHaptics::pulse(double strength, int durationMs) {
  if (!device_) return;
  // Strength is rounded to hundredths to keep lines short and stable: 0.756 becomes 75.6, then 76,
  // and prints as 0.76.
  trace_.event("haptic " + formatNumber(std::round(strength * 100) / 100) + " " +
               std::to_string(durationMs));
}

int RecordingAudio::playing(const std::string& soundClass) const {
  int n = 0;
  for (const Channel& c : channels_) n += c.cls == soundClass;
  return n;
}

class TracingStore::TracingRecord : public Record {
 public:
  TracingRecord(Trace& trace, std::string name, Record& inner, bool traced)
      : trace_(trace), name_(std::move(name)), inner_(inner), traced_(traced) {}
  std::optional<nlohmann::json> get(const std::string& key) const override { return inner_.get(key); }
  void set(const std::string& key, const nlohmann::json& value) override {
    // Traced before the inner record is touched, so the line stands even if the write throws.
    if (traced_) trace_.event("store write " + name_ + " " + key + " " + value.dump());
    inner_.set(key, value);
  }
  bool flush() override {
    if (traced_) trace_.event("store flush " + name_);
    return inner_.flush();
  }

 private:
  Trace& trace_;
  std::string name_;
  Record& inner_;
  bool traced_;
};

TracingStore::TracingStore(Trace& trace, FileStore& files, bool traced)
    : trace_(trace), files_(files), traced_(traced) {}
// Defined here because the map's unique_ptr needs the complete TracingRecord, which the header
// only declares.
TracingStore::~TracingStore() = default;

// Makes one wrapper per name and hands out the same one on later calls. The store owns it through
// a unique_ptr, so the returned reference stays valid as the map grows, for as long as the store
// lives.
Record& TracingStore::open(const std::string& name) {
  auto it = records_.find(name);
  if (it != records_.end()) return *it->second;
  auto rec = std::make_unique<TracingRecord>(trace_, name, files_.open(name), traced_);
  return *records_.emplace(name, std::move(rec)).first->second;
}

bool TracingStore::remove(const std::string& name) {
  if (traced_) trace_.event("store remove " + name);
  return files_.remove(name);
}

void RecordingAds::call(const std::string& name, const std::string& args) {
  if (mode_ == AdsMode::Failing) {
    // The failed attempt is traced, without its arguments, before the throw; a caller that
    // swallows the exception still leaves a line.
    trace_.event("ad " + name + " failed");
    throw std::runtime_error("advert call " + name + " failed");
  }
  trace_.event("ad " + name + (args.empty() ? "" : " " + args));
}

void RecordingAds::showBanner(HAlign h, VAlign v) {
  const char* hs = h == HAlign::Left ? "left" : h == HAlign::Center ? "center" : "right";
  const char* vs = v == VAlign::Top ? "top" : v == VAlign::Middle ? "middle" : "bottom";
  call("show_banner", std::string(hs) + " " + vs);
}

// Settled by the preprocessor for the build target, not by asking the running machine. 32-bit and
// 64-bit ARM share one name, while the two x86 widths are told apart.
std::string hostArchitecture() {
#if defined(__aarch64__) || defined(__arm__) || defined(_M_ARM) || defined(_M_ARM64)
  return "ARM";
#elif defined(__x86_64__) || defined(_M_X64)
  return "x86_64";
#elif defined(__i386__) || defined(_M_IX86)
  return "x86";
#else
  return "unknown";
#endif
}

}  // namespace stuntline::runtime::headless
