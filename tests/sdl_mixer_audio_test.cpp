// The game's sound on SDL2_mixer, played through SDL's dummy audio driver:
// the mixer really mixes, and a post-mix hook measures what would be heard.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sdl/mixer_audio.hpp"

namespace stuntline::platform::sdl {
namespace {

// Drives a real MixerAudio on SDL's dummy driver and judges it from both ends: what it reports
// about its sounds, and what the mixer puts out. The fixture writes small WAV files into a
// directory of its own, a test opens MixerAudio on them or on the shipped sounds, and a Meter
// hooked in after mixing gathers the peak. The hook runs on the audio thread, so the tests wait by
// counting mixed buffers rather than by the clock. To measure after a change, a test lets a buffer
// or more go by, sets the peak to 0, and waits again.
constexpr int kRate = 44100;

/// Writes a 16-bit mono WAV: `silentMs` of silence, then a 440 Hz tone for `toneMs`.
void writeWav(const std::filesystem::path& file, int silentMs, int toneMs) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(kRate) * silentMs / 1000, 0);
  // The count is worked out in int: 60 ms gives 44100 * 60 / 1000 = 2646 samples. The product
  // stays in range up to about 48 s of tone.
  for (int i = 0, n = kRate * toneMs / 1000; i < n; ++i)
    samples.push_back(
        static_cast<std::int16_t>(12000 * std::sin(2 * std::numbers::pi * 440.0 * i / kRate)));
  std::ofstream out(file, std::ios::binary);
  // Shifting the bytes out lowest first gives WAV's little-endian order whatever the host's byte
  // order is.
  auto u32 = [&](std::uint32_t v) {
    for (int b = 0; b < 4; ++b) out.put(static_cast<char>((v >> (8 * b)) & 0xff));
  };
  auto u16 = [&](std::uint16_t v) {
    out.put(static_cast<char>(v & 0xff));
    out.put(static_cast<char>(v >> 8));
  };
  const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
  out << "RIFF";
  // The RIFF size leaves out its own eight-byte header: 4 bytes for "WAVE", 24 for the format
  // chunk and 8 for the data chunk's header make 36, then the samples.
  u32(36 + bytes);
  out << "WAVEfmt ";
  // The comma operator fixes the order of the writes. The fields are chunk size, PCM, one channel,
  // sample rate, bytes a second, bytes a frame and bits a sample; a change of sample format must
  // change the last three together.
  u32(16), u16(1), u16(1), u32(kRate), u32(kRate * 2), u16(2), u16(16);
  out << "data";
  u32(bytes);
  for (std::int16_t s : samples) u16(static_cast<std::uint16_t>(s));
}

/// The loudest sample the mixer put out, and how many buffers it mixed.
struct Meter {
  // Atomic because the audio thread writes both counters while the test thread reads and resets
  // them.
  std::atomic<int> peak{0};
  std::atomic<int> buffers{0};
  // SDL2_mixer takes a plain function and a pointer, so the hook is static and gets its Meter back
  // through `self`.
  static void hook(void* self, Uint8* stream, int len) {
    auto* m = static_cast<Meter*>(self);
    const auto* s = reinterpret_cast<const Sint16*>(stream);
    int peak = m->peak.load();
    // `len` is in bytes, two to a sample, and the samples of all output channels are taken alike.
    // Widening to int before abs lets -32768 become 32768, which a 16-bit value could not hold.
    for (int i = 0; i < len / 2; ++i) peak = std::max(peak, std::abs(static_cast<int>(s[i])));
    m->peak.store(peak);
    // Counted after the peak is stored, so once mixed() sees the new count, the peak already
    // includes that buffer.
    m->buffers.fetch_add(1);
  }
};

class MixerAudioTest : public ::testing::Test {
 protected:
  // The driver has to be named before a test constructs MixerAudio, since SDL reads the variable
  // when its audio starts.
  void SetUp() override {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Process id and test name together keep tests that run at the same time out of each other's
    // files.
    dir_ = std::filesystem::temp_directory_path() /
           ("stuntline-mixer-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    writeWav(dir_ / "tone.wav", 0, 60);
    writeWav(dir_ / "late.wav", 1000, 1000);  // silent for its first second
    std::ofstream(dir_ / "broken.wav") << "RIFF not really a sound";
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload reports a failed removal instead of throwing, so leftovers do not
    // fail a test.
    std::filesystem::remove_all(dir_, ec);
  }
  /// Starts measuring from now on.
  void listen(Meter& m) {
    m.peak = 0;
    m.buffers = 0;
    // The mixer keeps the bare pointer, so `m` must stay alive until quiet() takes the hook off.
    Mix_SetPostMix(&Meter::hook, &m);
  }
  /// Waits until the mixer has mixed `n` more buffers (23 ms of sound each).
  static bool mixed(Meter& m, int n) {
    const int until = m.buffers.load() + n;
    // Gives up after about 5 s of 2 ms sleeps, so a mixer that has stalled makes the test fail
    // rather than hang.
    for (int waited = 0; waited < 5000 && m.buffers.load() < until; waited += 2) SDL_Delay(2);
    return m.buffers.load() >= until;
  }
  static void quiet() { Mix_SetPostMix(nullptr, nullptr); }

  std::filesystem::path dir_;
  // Belongs to the fixture so that it outlives the MixerAudio a test makes locally and that writes
  // to it.
  std::ostringstream log_;
};

TEST_F(MixerAudioTest, OpensTheDummyDeviceAndPlaysLoopsAndStops) {
  MixerAudio audio(dir_, log_);
  ASSERT_TRUE(audio.deviceOpen()) << log_.str();
  Meter m;
  listen(m);
  const int once = audio.play("tone", 0, 0);
  const int looped = audio.play("tone", 0, 9999);
  EXPECT_NE(once, looped);
  EXPECT_TRUE(audio.playing(once));
  EXPECT_TRUE(audio.playing(looped));
  // play() hands out a number of its own, and mixerChannel() translates it to SDL2_mixer's
  // channel.
  EXPECT_NE(audio.mixerChannel(once), audio.mixerChannel(looped));
  ASSERT_TRUE(mixed(m, 8));  // 185 ms: three times the tone's length
  EXPECT_GT(m.peak.load(), 10000) << "the tone is heard";
  EXPECT_FALSE(audio.playing(once)) << "no repeat was asked for";
  EXPECT_TRUE(audio.playing(looped)) << "9999 repeats keep it going";

  audio.stop(looped);
  EXPECT_FALSE(audio.playing(looped));
  ASSERT_TRUE(mixed(m, 2));
  // Buffers mixed around the stop may still hold the tone; two have gone by, so the peak can now
  // start afresh.
  m.peak = 0;
  ASSERT_TRUE(mixed(m, 4));
  EXPECT_EQ(m.peak.load(), 0) << "a stopped loop is silent";
  quiet();
  EXPECT_EQ(log_.str(), "");
}

TEST_F(MixerAudioTest, StoppingAnEndedSoundLeavesALaterOneOnItsChannel) {
  MixerAudio audio(dir_, log_);
  ASSERT_TRUE(audio.deviceOpen());
  Meter m;
  listen(m);
  const int first = audio.play("tone", 0, 0);
  const int mixer = audio.mixerChannel(first);
  ASSERT_TRUE(mixed(m, 8));
  quiet();
  ASSERT_FALSE(audio.playing(first)) << "the tone has ended by itself";
  const int second = audio.play("tone", 0, 9999);
  EXPECT_EQ(audio.mixerChannel(second), mixer) << "the freed mixer channel is taken again";
  // The ended sound's number, two that stand for no sound and one not handed out here. `first`
  // once had the mixer channel that `second` now uses, so stop() has to tell sounds apart by their
  // own number.
  for (int stale : {first, -1, 0, 12345}) audio.stop(stale);
  EXPECT_TRUE(audio.playing(second));
}

TEST_F(MixerAudioTest, MasterVolumeZeroSilencesChannelsPlayingAndStartedLater) {
  MixerAudio audio(dir_, log_);
  ASSERT_TRUE(audio.deviceOpen());
  const int before = audio.play("tone", 0, 9999);
  Meter m;
  // Muted before the meter is attached, so the full-volume start of `before` cannot reach the
  // peak.
  audio.setVolume(0);
  listen(m);
  const int after = audio.play("tone", 0, 9999);
  ASSERT_TRUE(mixed(m, 6));
  EXPECT_TRUE(audio.playing(before) && audio.playing(after));
  // A volume of -1 makes Mix_Volume report the present value without changing it.
  EXPECT_EQ(Mix_Volume(audio.mixerChannel(after), -1), 0);
  EXPECT_EQ(m.peak.load(), 0) << "nothing is heard at volume 0";

  // With the earlier loop gone, whatever is heard after unmuting comes from the one started at
  // volume 0.
  audio.stop(before);
  audio.setVolume(1);
  EXPECT_EQ(audio.volume(), 1);
  ASSERT_TRUE(mixed(m, 1));
  m.peak = 0;
  ASSERT_TRUE(mixed(m, 4));
  EXPECT_GT(m.peak.load(), 10000) << "the loop started while muted is heard once unmuted";
  quiet();
}

TEST_F(MixerAudioTest, StartOffsetSkipsTheBeginning) {
  MixerAudio audio(dir_, log_);
  ASSERT_TRUE(audio.deviceOpen());
  struct Case {
    int startMs;
    bool heard;  // within the first 200 ms of mixing
  };
  // Eight buffers are about 186 ms. From 0 they stay within the silent first second; from 1000 and
  // 1500 they lie wholly in the tone, which ends at 2000.
  for (const Case& c : {Case{0, false}, Case{1000, true}, Case{1500, true}}) {
    Meter m;
    listen(m);
    const int ch = audio.play("late", c.startMs, 0);
    ASSERT_TRUE(mixed(m, 8));
    audio.stop(ch);
    EXPECT_EQ(m.peak.load() > 10000, c.heard) << c.startMs;
    quiet();
  }
  const int pastTheEnd = audio.play("late", 5000, 0);
  EXPECT_FALSE(audio.playing(pastTheEnd));
}

TEST_F(MixerAudioTest, MissingAndBrokenFilesAreReportedOnceAndLeaveTheRestPlaying) {
  MixerAudio audio(dir_, log_);
  ASSERT_TRUE(audio.deviceOpen());
  // The second round asks for the same bad names again, which is what shows that a failure is
  // logged once.
  for (int i = 0; i < 2; ++i) {
    for (const char* cls : {"CrashCar", "broken", "../tone"}) {
      const int ch = audio.play(cls, 0, 0);
      // Even a failed play returns a positive number, so a caller can pass it to playing() and
      // stop() without a special case.
      EXPECT_GT(ch, 0);
      EXPECT_FALSE(audio.playing(ch));
      audio.stop(ch);
    }
  }
  const int tone = audio.play("tone", 0, 9999);
  EXPECT_TRUE(audio.playing(tone));
  const std::string log = log_.str();
  const std::string missing = (dir_ / "CrashCar.wav").string();
  const std::string broken = (dir_ / "broken.wav").string();
  EXPECT_NE(log.find("no file " + missing), std::string::npos) << log;
  // The first and last places found are the same only when the text occurs once.
  EXPECT_EQ(log.find(missing), log.rfind(missing)) << "reported once";
  EXPECT_NE(log.find("cannot load " + broken), std::string::npos) << log;
  EXPECT_EQ(log.find(broken), log.rfind(broken)) << "reported once";
  EXPECT_NE(log.find("\"../tone\""), std::string::npos) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
}

TEST_F(MixerAudioTest, TheBuildsMusicAndCrashSoundLoadAndAreHeard) {
  MixerAudio audio(std::filesystem::path(STUNTLINE_TEST_ASSET_DIR) / "sounds", log_);
  ASSERT_TRUE(audio.deviceOpen()) << log_.str();
  struct Case {
    const char* soundClass;
    int startMs, loops;
  };
  // The music from its start and from a point inside it (the Vorbis file is
  // decoded whole, so an offset lands on the right frame), and the crash.
  for (const Case& c :
       {Case{"mymusic1", 0, 9999}, Case{"mymusic1", 20000, 0}, Case{"CrashCar", 0, 0}}) {
    Meter m;
    listen(m);
    const int ch = audio.play(c.soundClass, c.startMs, c.loops);
    EXPECT_TRUE(audio.playing(ch)) << c.soundClass << " " << c.startMs;
    ASSERT_TRUE(mixed(m, 8));
    EXPECT_GT(m.peak.load(), 8000) << c.soundClass << " " << c.startMs << " is heard";
    audio.stop(ch);
    quiet();
  }
  EXPECT_EQ(log_.str(), "");
}

TEST_F(MixerAudioTest, WithoutADeviceTheGameGoesOnSilent) {
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  // Constructed after the driver name is replaced; the next test's SetUp puts the dummy driver
  // back.
  MixerAudio audio(dir_, log_);
  EXPECT_FALSE(audio.deviceOpen());
  const int a = audio.play("tone", 0, 9999);
  const int b = audio.play("tone", 0, 0);
  EXPECT_NE(a, b);
  EXPECT_FALSE(audio.playing(a));
  audio.stop(a);
  audio.setVolume(0);
  EXPECT_EQ(audio.volume(), 0);
  const std::string log = log_.str();
  EXPECT_NE(log.find("playing without sound"), std::string::npos) << log;
  // One line in all: the two plays without a device add nothing to the log.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

TEST_F(MixerAudioTest, EachSoundIsHeardAtTheMasterVolumeTimesItsGroupsVolume) {
  MixerAudio audio(dir_, log_);
  ASSERT_TRUE(audio.deviceOpen());
  const int music = audio.play("tone", 0, 9999, SoundGroup::Music);
  const int effect = audio.play("tone", 0, 9999);
  auto volumeOf = [&](int channel) { return Mix_Volume(audio.mixerChannel(channel), -1); };
  EXPECT_EQ(volumeOf(music), MIX_MAX_VOLUME);
  audio.setGroupVolume(SoundGroup::Music, 0.5);
  EXPECT_EQ(volumeOf(music), MIX_MAX_VOLUME / 2) << "a playing sound follows its group";
  EXPECT_EQ(volumeOf(effect), MIX_MAX_VOLUME) << "the other group is left alone";
  audio.setGroupVolume(SoundGroup::Effects, 0.25);
  audio.setVolume(0.5);
  // Master 0.5 times music 0.5 is a quarter, 32 of 128; the effect gets 0.5 * 0.25, which is 16.
  EXPECT_EQ(volumeOf(music), MIX_MAX_VOLUME / 4);
  EXPECT_EQ(volumeOf(effect), MIX_MAX_VOLUME / 8);
  const int later = audio.play("tone", 0, 9999, SoundGroup::Music);
  EXPECT_EQ(volumeOf(later), MIX_MAX_VOLUME / 4) << "a sound started later gets its group's volume";
  // The master volume still silences every group, and gives them back as they were.
  audio.setVolume(0);
  // Volumes read back are not negative, so a sum of 0 means all three are 0.
  EXPECT_EQ(volumeOf(music) + volumeOf(effect) + volumeOf(later), 0);
  audio.setVolume(1);
  EXPECT_EQ(volumeOf(music), MIX_MAX_VOLUME / 2);
  EXPECT_DOUBLE_EQ(audio.groupVolume(SoundGroup::Effects), 0.25);
}

TEST_F(MixerAudioTest, PausedNothingIsHeardAndEverySoundGoesOnFromWhereItWas) {
  MixerAudio audio(dir_, log_);
  ASSERT_TRUE(audio.deviceOpen());
  const int loop = audio.play("tone", 0, 9999, SoundGroup::Music);
  Meter m;
  listen(m);
  ASSERT_TRUE(mixed(m, 2));
  audio.pauseAll();
  const int started = audio.play("tone", 0, 0);  // started while paused: it waits too
  ASSERT_TRUE(mixed(m, 2));
  m.peak = 0;
  // Six buffers are about 139 ms, longer than the 60 ms one-shot, so it would have ended by now
  // had the pause not held it.
  ASSERT_TRUE(mixed(m, 6));
  EXPECT_EQ(m.peak.load(), 0) << "a sound is heard during the pause";
  EXPECT_TRUE(audio.playing(loop) && audio.playing(started)) << "a paused sound is not stopped";
  audio.resumeAll();
  ASSERT_TRUE(mixed(m, 1));
  m.peak = 0;
  ASSERT_TRUE(mixed(m, 1));
  EXPECT_GT(m.peak.load(), 10000) << "nothing heard after the resume";
  ASSERT_TRUE(mixed(m, 6));
  EXPECT_FALSE(audio.playing(started)) << "the one-shot played on to its end";
  quiet();
}

TEST_F(MixerAudioTest, MusicInOggIsStreamedAtItsGroupsVolumeOnePieceAtATime) {
  MixerAudio audio(std::filesystem::path(STUNTLINE_TEST_ASSET_DIR) / "sounds", log_);
  ASSERT_TRUE(audio.deviceOpen()) << log_.str();
  Meter m;
  listen(m);
  // From its start and from a point inside it, heard, and on no mixer channel.
  for (const int startMs : {0, 20000}) {
    const int music = audio.play("mymusic1", startMs, 9999, SoundGroup::Music);
    EXPECT_TRUE(audio.playing(music)) << startMs;
    EXPECT_EQ(audio.streamChannel(), music);
    // -1 means the sound has no mixer channel: an Ogg in the music group goes through SDL2_mixer's
    // single music stream instead.
    EXPECT_EQ(audio.mixerChannel(music), -1) << "streamed, not decoded whole";
    ASSERT_TRUE(mixed(m, 2));
    m.peak = 0;
    ASSERT_TRUE(mixed(m, 8));
    EXPECT_GT(m.peak.load(), 8000) << "from " << startMs << " ms is heard";
    audio.stop(music);
    EXPECT_FALSE(audio.playing(music));
  }
  const int first = audio.play("mymusic1", 0, 9999, SoundGroup::Music);
  audio.setGroupVolume(SoundGroup::Music, 0.5);
  EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME / 2) << "the music follows its group";
  audio.setVolume(0.5);
  EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME / 4);
  // A second piece ends the first; stopping the first then leaves it alone.
  const int second = audio.play("mymusic1", 0, 0, SoundGroup::Music);
  EXPECT_FALSE(audio.playing(first));
  EXPECT_TRUE(audio.playing(second));
  audio.stop(first);
  EXPECT_TRUE(audio.playing(second)) << "a stale channel stopped the music playing";
  // Paused it is not heard, and goes on afterwards; music started during a
  // pause waits too.
  audio.setVolume(1);
  // Back to full volume first, since the quarter left from above would scale down the peak
  // compared with 8000 later.
  audio.setGroupVolume(SoundGroup::Music, 1);
  audio.pauseAll();
  const int during = audio.play("mymusic1", 0, 0, SoundGroup::Music);
  ASSERT_TRUE(mixed(m, 2));
  m.peak = 0;
  ASSERT_TRUE(mixed(m, 6));
  EXPECT_EQ(m.peak.load(), 0) << "music is heard during the pause";
  EXPECT_TRUE(audio.playing(during));
  audio.resumeAll();
  ASSERT_TRUE(mixed(m, 2));
  m.peak = 0;
  ASSERT_TRUE(mixed(m, 8));
  EXPECT_GT(m.peak.load(), 8000) << "nothing heard after the resume";
  audio.stop(during);
  quiet();
  // A WAV in the music group is a sound like any other.
  MixerAudio tones(dir_, log_);
  const int tone = tones.play("tone", 0, 9999, SoundGroup::Music);
  EXPECT_GE(tones.mixerChannel(tone), 0);
  // 0 stands for no music being streamed.
  EXPECT_EQ(tones.streamChannel(), 0);
  EXPECT_EQ(log_.str(), "");
}

// Opened after the window's first frame: what was asked for before is
// treated as a player would expect once the sound comes up.
TEST_F(MixerAudioTest, OpenedLaterItStartsTheMusicAskedForBeforeAndNothingElse) {
  struct Case {
    const char* what;
    bool stopFirst;    // the music was stopped again before the device opened
    bool pausedFirst;  // the game was paused before the device opened
    bool heard;
  };
  const Case cases[] = {
      {"music asked for before opening plays", false, false, true},
      {"music stopped before opening stays silent", true, false, false},
      {"music asked for during a pause waits for the resume", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MixerAudio audio(std::filesystem::path(STUNTLINE_TEST_ASSET_DIR) / "sounds", log_,
                     MixerAudio::Start::Later);
    EXPECT_FALSE(audio.deviceOpen());
    // An effect before opening is not heard later; the last music asked for is.
    audio.play("CrashCar", 0, 0);
    const int first = audio.play("mymusic1", 0, 9999, SoundGroup::Music);
    // Replaces the earlier request, so opening must start this one and leave `first` without a
    // channel.
    const int music = audio.play("mymusic1", 20000, 9999, SoundGroup::Music);
    EXPECT_NE(first, music);
    if (c.stopFirst) audio.stop(music);
    // Paused before there is a device, so the pause has to be remembered and applied to the music
    // that open() starts.
    if (c.pausedFirst) audio.pauseAll();
    EXPECT_FALSE(audio.playing(music)) << "heard before the device is open";
    audio.open();
    ASSERT_TRUE(audio.deviceOpen()) << log_.str();
    EXPECT_EQ(audio.streamChannel(), c.stopFirst ? 0 : music);
    EXPECT_EQ(audio.mixerChannel(first), -1);
    Meter m;
    listen(m);
    ASSERT_TRUE(mixed(m, 2));
    m.peak = 0;
    ASSERT_TRUE(mixed(m, 8));
    if (c.heard)
      EXPECT_GT(m.peak.load(), 8000);
    else
      EXPECT_EQ(m.peak.load(), 0);
    if (c.pausedFirst) {
      audio.resumeAll();
      ASSERT_TRUE(mixed(m, 2));
      m.peak = 0;
      ASSERT_TRUE(mixed(m, 8));
      EXPECT_GT(m.peak.load(), 8000) << "the waiting music is heard after the resume";
    }
    quiet();
    // Opening again changes nothing.
    audio.open();
    // The same number as before shows that a second open() neither restarts the music nor brings
    // back a stopped one.
    EXPECT_EQ(audio.streamChannel(), c.stopFirst ? 0 : music);
  }
  EXPECT_EQ(log_.str(), "");
}

}  // namespace
}  // namespace stuntline::platform::sdl
