// A sound's pitch on SDL2_mixer (the engine follows the wheel with it):
// played through SDL's dummy driver, what the mixer puts out is measured by
// its rising zero crossings.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <vector>

#include "platform/sdl/mixer_audio.hpp"

namespace stuntline::platform::sdl {
namespace {

constexpr int kRate = 44100;
constexpr double kTone = 441;  // 100 samples a cycle, so a 10000-sample loop has no seam

void writeLoop(const std::filesystem::path& file) {
  std::ofstream out(file, std::ios::binary);
  auto u32 = [&](std::uint32_t v) {
    for (int b = 0; b < 4; ++b) out.put(static_cast<char>((v >> (8 * b)) & 0xff));
  };
  auto u16 = [&](std::uint16_t v) {
    out.put(static_cast<char>(v & 0xff));
    out.put(static_cast<char>(v >> 8));
  };
  const int n = 10000;
  out << "RIFF";
  u32(36 + n * 2);
  out << "WAVEfmt ";
  u32(16), u16(1), u16(1), u32(kRate), u32(kRate * 2), u16(2), u16(16);
  out << "data";
  u32(n * 2);
  for (int i = 0; i < n; ++i)
    u16(static_cast<std::uint16_t>(
        static_cast<std::int16_t>(10000 * std::sin(2 * std::numbers::pi * kTone * i / kRate))));
}

/// Counts the left channel's rising zero crossings and the sample frames mixed.
struct Crossings {
  std::atomic<long> rises{0}, frames{0};
  std::atomic<int> last{0};
  static void hook(void* self, Uint8* stream, int len) {
    auto* c = static_cast<Crossings*>(self);
    const auto* s = reinterpret_cast<const Sint16*>(stream);
    int last = c->last.load();
    long rises = 0;
    const int frames = len / 4;  // 16-bit stereo
    for (int i = 0; i < frames; ++i) {
      const int v = s[2 * i];
      rises += last < 0 && v >= 0;
      last = v;
    }
    c->last.store(last);
    c->rises.fetch_add(rises);
    c->frames.fetch_add(frames);
  }
  /// The frequency heard over the next `seconds` of mixing.
  double measure(double seconds) {
    const long r0 = rises.load(), f0 = frames.load();
    const long want = f0 + static_cast<long>(seconds * kRate);
    for (int waited = 0; waited < 10000 && frames.load() < want; waited += 2) SDL_Delay(2);
    return static_cast<double>(rises.load() - r0) * kRate / static_cast<double>(frames.load() - f0);
  }
};

TEST(MixerPitch, ASoundPlaysAtThePitchAskedAndAFreedChannelPlaysAsMadeAgain) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  const auto dir =
      std::filesystem::temp_directory_path() / ("stuntline-pitch-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  writeLoop(dir / "loop.wav");
  {
    std::ostringstream log;
    MixerAudio audio(dir, log);
    ASSERT_TRUE(audio.deviceOpen()) << log.str();
    Crossings c;
    Mix_SetPostMix(&Crossings::hook, &c);
    const int channel = audio.play("loop", 0, 9999);
    c.measure(0.1);
    EXPECT_NEAR(c.measure(0.5), kTone, kTone * 0.03) << "as made";
    for (double ratio : {2.0, 0.5, 1.6}) {
      audio.setPitch(channel, ratio);
      c.measure(0.15);  // the glide
      EXPECT_NEAR(c.measure(0.5), kTone * ratio, kTone * ratio * 0.03) << ratio;
    }
    audio.stop(channel);
    audio.setPitch(channel, 3.0);  // a stopped channel is left alone
    const int again = audio.play("loop", 0, 9999);
    c.measure(0.1);
    EXPECT_NEAR(c.measure(0.5), kTone, kTone * 0.03) << "the next sound on the channel";
    audio.stop(again);
    Mix_SetPostMix(nullptr, nullptr);
    EXPECT_EQ(log.str(), "");
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace stuntline::platform::sdl
