// The synthesized sounds the build puts into the assets, checked by ear's
// stand-in: lengths, levels, clipping, the loop's seam, and that the tool
// makes the same bytes every time. The music is checked as a player hears
// it: decoded from its Ogg Vorbis file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace stuntline::testing {
namespace {

// Readers return problems in `error` instead of throwing, so a test must check it before touching
// the samples: a failed result has no channels and a rate of 0.
struct Wav {
  std::string error;  // empty when the file read as 16-bit PCM (or decoded from Vorbis)
  int channels = 0;
  int rate = 0;
  std::vector<std::vector<double>> samples;  // per channel, in [-1, 1)
  // Without samples the rate may be 0 as well, so the length is given as 0 before any division.
  double seconds() const { return samples.empty() ? 0 : double(samples[0].size()) / rate; }
};

// A file that can't be opened yields no bytes, the same as an empty one, so callers that compare
// two files must check for emptiness as well.
std::vector<char> bytesOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Wav failed(std::string why) {
  Wav w;
  w.error = std::move(why);
  return w;
}

Wav readWav(const std::filesystem::path& file) {
  Wav w;
  const std::vector<char> b = bytesOf(file);
  // Reads n bytes as a little-endian number, the highest byte first: 44 AC 00 00 gives 0xAC44,
  // which is 44100. The cast to unsigned char keeps a byte above 0x7F from spreading its sign over
  // the result.
  auto u = [&](std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
  };
  if (b.size() < 12 || std::string(b.data(), 4) != "RIFF" || std::string(b.data() + 8, 4) != "WAVE")
    return failed(file.string() + ": not a RIFF WAVE file");
  int bits = 0;
  // Walks the chunks in file order and skips the kinds it does not know. A chunk's 8-byte header
  // must fit before it is read, and its body must fit before it is used.
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::string id(b.data() + at, 4);
    const std::uint32_t size = u(at + 4, 4);
    const std::size_t body = at + 8;
    if (body + size > b.size())
      return failed(file.string() + ": chunk " + id + " runs past the end");
    if (id == "fmt ") {
      // Format 1 is plain PCM. The other fields are taken from their places in the chunk: channels
      // at 2, rate at 4, bits per sample at 14.
      if (u(body, 2) != 1) return failed(file.string() + ": not PCM");
      w.channels = static_cast<int>(u(body + 2, 2));
      w.rate = static_cast<int>(u(body + 4, 4));
      bits = static_cast<int>(u(body + 14, 2));
    } else if (id == "data") {
      // Until fmt is read, bits is 0, so this one test catches both another sample size and chunks
      // in the wrong order.
      if (bits != 16 || w.channels < 1)
        return failed(file.string() + ": not 16-bit, or data before fmt");
      w.samples.assign(static_cast<std::size_t>(w.channels), {});
      // The bound leaves out an odd last byte, which is no whole sample.
      for (std::size_t i = 0; i + 1 < size; i += 2) {
        // The cast restores the sign: 0x8000 becomes -32768 and thus -1.0, while the largest
        // value, 32767, stays just below 1.
        const auto s = static_cast<std::int16_t>(u(body + i, 2));
        // i / 2 counts samples across the channels, so in stereo they go to left, right, left,
        // right.
        w.samples[(i / 2) % static_cast<std::size_t>(w.channels)].push_back(s / 32768.0);
      }
    }
    // RIFF pads a chunk of odd length to an even one: a size of 5 moves on by 6 bytes.
    at = body + size + (size & 1);
  }
  if (w.samples.empty()) return failed(file.string() + ": no data");
  return w;
}

/// The samples of an Ogg Vorbis file, decoded as a player decodes them.
Wav readOgg(const std::filesystem::path& file) {
  OggVorbis_File vf;
  if (ov_fopen(file.string().c_str(), &vf) != 0) return failed(file.string() + ": not Ogg Vorbis");
  Wav w;
  // The info belongs to the decoder and goes with ov_clear, so channels and rate are copied out at
  // once.
  const vorbis_info* info = ov_info(&vf, -1);
  w.channels = info->channels;
  w.rate = static_cast<int>(info->rate);
  w.samples.assign(static_cast<std::size_t>(w.channels), {});
  for (;;) {
    float** pcm = nullptr;
    int section = 0;
    // A call gives at most 4096 frames per channel and often fewer, so the loop goes on until 0.
    // The buffers are the library's and hold good until the next call, hence the copying below.
    const long n = ov_read_float(&vf, &pcm, 4096, &section);
    // A gap in the stream counts as damage here, though a player could carry on past it.
    if (n < 0) {
      ov_clear(&vf);
      return failed(file.string() + ": damaged Vorbis data");
    }
    if (n == 0) break;
    for (int c = 0; c < w.channels; ++c)
      w.samples[static_cast<std::size_t>(c)].insert(w.samples[static_cast<std::size_t>(c)].end(),
                                                    pcm[c], pcm[c] + n);
  }
  ov_clear(&vf);
  if (w.samples.empty() || w.samples[0].empty()) return failed(file.string() + ": no data");
  return w;
}

// Takes the half-open range from `from` up to `to`, which must not be empty, since its length is
// the divisor.
double rms(const std::vector<double>& x, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += x[i] * x[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

double peak(const std::vector<double>& x) {
  double p = 0;
  for (double v : x) p = std::max(p, std::fabs(v));
  return p;
}

/// The `q` quantile of |x[i+1] - x[i]| over the whole signal.
double stepQuantile(const std::vector<double>& x, double q) {
  // Sorts the steps and picks by position: of 101 steps a q of 0.99 takes index 99, leaving one
  // larger. The signal needs two samples or more to have a step at all, which the length check in
  // seamFault ensures.
  std::vector<double> steps;
  for (std::size_t i = 0; i + 1 < x.size(); ++i) steps.push_back(std::fabs(x[i + 1] - x[i]));
  std::sort(steps.begin(), steps.end());
  return steps[static_cast<std::size_t>(q * static_cast<double>(steps.size() - 1))];
}

std::filesystem::path soundDir() {
  return std::filesystem::path(STUNTLINE_TEST_ASSET_DIR) / "sounds";
}

constexpr double kClip = 32000 / 32768.0;  // anything louder counts as clipping

TEST(SoundAssets, MusicIsALoudEnoughUnclippedLoopOfAtLeastThirtySeconds) {
  const Wav w = readOgg(soundDir() / "mymusic1.ogg");
  ASSERT_EQ(w.error, "");
  EXPECT_TRUE(w.rate == 44100 || w.rate == 22050) << w.rate;
  EXPECT_EQ(w.channels, 2);
  // The exact length checked next is 16 * 16 * 5250 = 1344000 frames at 44100, about 30.5 s, and
  // half as many frames at 22050.
  EXPECT_GE(w.seconds(), 30.0);
  // Sixteen bars at 126 beats a minute, to the frame: an encoder that pads
  // or trims the end would put the loop out of time with itself.
  EXPECT_EQ(w.samples[0].size(), std::size_t{16 * 16 * 5250} * w.rate / 44100);
  for (const auto& x : w.samples) {
    EXPECT_LT(peak(x), kClip);
    EXPECT_GT(peak(x), 0.5) << "uses the range it has";
    // No half second anywhere near silent: the music never drops out.
    const auto half = static_cast<std::size_t>(w.rate / 2);
    // The windows do not overlap, and a rest shorter than half a second at the end is not
    // measured.
    for (std::size_t at = 0; at + half <= x.size(); at += half)
      EXPECT_GT(rms(x, at, at + half), 0.03) << "at " << double(at) / w.rate << " s";
  }
}

/// What is wrong with `x` played as a loop at `rate`, at the point where its
/// end runs into its start; empty when the seam can't be heard.
std::string seamFault(const std::vector<double>& x, int rate) {
  const std::size_t n = x.size();
  if (n < 4) return "too short to loop";
  // The step across the seam, and its change of slope, are like the sound's own steps.
  const double step = std::fabs(x[0] - x[n - 1]);
  // Compares the slope across the seam with the slope just before it: the ends may meet in value
  // and still form a corner that clicks.
  const double bend = std::fabs((x[0] - x[n - 1]) - (x[n - 1] - x[n - 2]));
  // The 99 percent mark stands for the sound's own large steps; the maximum would let a single
  // spike in the music excuse a click at the seam.
  const double usual = stepQuantile(x, 0.99);
  if (step > usual)
    return "a step of " + std::to_string(step) + " (usually at most " + std::to_string(usual) + ")";
  if (bend > 2 * usual) return "a bend of " + std::to_string(bend);
  // Nor does the level jump: the last and first 50 ms sound alike.
  const auto span = std::min(n / 2, static_cast<std::size_t>(rate / 20));
  // A sound shorter than 100 ms is compared half against half, so the two spans don't overlap.
  const double end = rms(x, n - span, n), start = rms(x, 0, span);
  // A factor of 4 is about 12 dB. Two silent ends pass, since 0 is not above 0, but silence
  // against sound fails.
  if (std::max(end, start) > 4 * std::min(end, start))
    return "the level jumps from " + std::to_string(end) + " to " + std::to_string(start);
  return "";
}

TEST(SoundAssets, SeamCheckHearsAClick) {
  constexpr int kRate = 1000;
  // Makes one second of sine whose fade-in covers the given part of it. The tiny addend keeps the
  // division defined when there is no fade: the gain is then 1 from the second sample on.
  auto sine = [](double periods, double fadeIn) {
    std::vector<double> x(kRate);
    for (int i = 0; i < kRate; ++i)
      x[i] = 0.5 * std::min(1.0, i / (fadeIn * kRate + 1e-9)) *
             std::sin(2 * 3.141592653589793 * periods * i / kRate);
    return x;
  };
  // Twenty periods take 50 samples each, so the step over the seam, about 0.063, is the same as
  // those at the other zero crossings.
  EXPECT_EQ(seamFault(sine(20, 0), kRate), "") << "whole periods join smoothly";
  // A quarter period more ends near 0.5 while the start is 0, a step about eight times the usual
  // one.
  EXPECT_NE(seamFault(sine(20.25, 0), kRate), "") << "cut at a crest";
  // Step and bend are ordinary here. What gives it away is the level: the first 50 ms stay below a
  // sixth of full gain, roughly ten times quieter than the last.
  EXPECT_NE(seamFault(sine(20, 0.3), kRate), "") << "a fade-in after a full end";
}

TEST(SoundAssets, MusicLoopJoinsItsEndToItsStartWithoutAClick) {
  const Wav w = readOgg(soundDir() / "mymusic1.ogg");
  ASSERT_EQ(w.error, "");
  for (const auto& x : w.samples) EXPECT_EQ(seamFault(x, w.rate), "");
}

TEST(SoundAssets, CrashIsABurstThatDiesAway) {
  const Wav w = readWav(soundDir() / "CrashCar.wav");
  ASSERT_EQ(w.error, "");
  EXPECT_GE(w.seconds(), 0.5);
  EXPECT_LE(w.seconds(), 3.0);
  const auto at = [&](double s) { return static_cast<std::size_t>(s * w.rate); };
  for (const auto& x : w.samples) {
    EXPECT_LT(peak(x), kClip);
    EXPECT_LT(std::fabs(x.front()), 0.01) << "starts without a click";
    EXPECT_LT(rms(x, x.size() - at(0.01), x.size()), 0.001) << "ends in silence";
    EXPECT_GT(rms(x, 0, at(0.15)), 0.15) << "loud at once";
    // Compares two stretches of 0.3 s each; a factor of 8 is about 18 dB.
    EXPECT_GT(rms(x, 0, at(0.3)), 8 * rms(x, at(0.9), at(1.2))) << "and dies away";
  }
}

// Wraps a word in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct ToolRun {
  // Stays -1 when the tool could not be started or was ended by a signal, so it can't be mistaken
  // for an exit code.
  int code = -1;
  std::string out;
};

ToolRun synth(const std::vector<std::string>& args) {
  std::string cmd = quote(STUNTLINE_SYNTH_BINARY);
  for (const auto& a : args) {
    cmd += ' ';
    cmd += quote(a);
  }
  // Error messages join the normal output, so `out` holds both for the checks and the failure
  // texts.
  cmd += " 2>&1";
  ToolRun r;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  char buf[512];
  // Reads until the tool closes its output, and only then does pclose wait for it to exit and give
  // its status.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  const int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(SoundSynth, RegeneratingGivesTheSameBytesAndBadOutputIsNamed) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("stuntline-synth-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  // Nothing exists at this path yet, not even its parent, so the tool has to create both
  // directories.
  const ToolRun ok = synth({(dir / "out").string()});
  ASSERT_EQ(ok.code, 0) << ok.out;
  for (const char* file : {"mymusic1.ogg", "CrashCar.wav"}) {
    const auto made = bytesOf(dir / "out" / file);
    // Two missing files would compare as equal, so emptiness is ruled out first.
    EXPECT_FALSE(made.empty()) << file;
    // Compared inside EXPECT_TRUE, so a mismatch prints the file's name and not the bytes of both.
    EXPECT_TRUE(made == bytesOf(soundDir() / file)) << file << " differs from the build's";
  }
  // No partly written file may be left once the music stands under its final name.
  EXPECT_FALSE(std::filesystem::exists(dir / "out" / "mymusic1.ogg.part"));

  // The stream is a temporary, closed at the end of the statement, so the file is there before the
  // tool runs.
  std::ofstream(dir / "plain") << "a file, not a directory";
  const ToolRun blocked = synth({(dir / "plain").string()});
  EXPECT_EQ(blocked.code, 1);
  EXPECT_NE(blocked.out.find((dir / "plain").string()), std::string::npos) << blocked.out;
  // The two failures have their own codes: 1 for an output that can't be written, 2 for a call
  // without arguments.
  EXPECT_EQ(synth({}).code, 2);
  std::filesystem::remove_all(dir);
}

TEST(SoundAssets, TheRidesSoundsAreCleanAndTheEngineLoopsWithoutASeam) {
  struct Case {
    const char* file;
    double minSeconds, maxSeconds;
    bool loops;  // played round and round: no fade at either end, no seam
  };
  const Case cases[] = {
      {"engine.ogg", 0.3, 2.0, true},     {"crushpop.ogg", 0.05, 0.5, false},
      {"flipchime.ogg", 0.3, 1.5, false}, {"landsoft.ogg", 0.1, 1.0, false},
      {"landfirm.ogg", 0.1, 1.0, false},  {"landhard.ogg", 0.1, 1.0, false},
      {"winjingle.ogg", 0.5, 3.0, false}, {"click.wav", 0.01, 0.3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::filesystem::path file = soundDir() / c.file;
    // Both readers fill the same struct, so the checks below don't depend on the format.
    const Wav w = file.extension() == ".ogg" ? readOgg(file) : readWav(file);
    ASSERT_EQ(w.error, "");
    EXPECT_GE(w.seconds(), c.minSeconds);
    EXPECT_LE(w.seconds(), c.maxSeconds);
    for (const auto& x : w.samples) {
      EXPECT_LT(peak(x), kClip);
      EXPECT_GT(peak(x), 0.05) << "can be heard";
      if (c.loops) {
        // The loop is judged by how its end meets its start, at whatever value that happens; a
        // sound played once must begin and end close to 0.
        EXPECT_EQ(seamFault(x, w.rate), "");
      } else {
        EXPECT_LT(std::fabs(x.front()), 0.01) << "starts without a click";
        EXPECT_LT(std::fabs(x.back()), 0.01) << "ends without a click";
      }
    }
  }
}

TEST(SoundSynth, TheRidesSoundsRegenerateToTheSameBytes) {
  // Named apart from the directory of the other regeneration test, which has the same process id
  // when both run in one process.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("stuntline-ride-synth-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  const ToolRun ok = synth({(dir / "out").string()});
  ASSERT_EQ(ok.code, 0) << ok.out;
  // These eight come from the same kind of call as the music and the crash: one argument, the
  // output directory.
  for (const char* file : {"engine.ogg", "crushpop.ogg", "flipchime.ogg", "landsoft.ogg",
                           "landfirm.ogg", "landhard.ogg", "winjingle.ogg", "click.wav"}) {
    const auto made = bytesOf(dir / "out" / file);
    EXPECT_FALSE(made.empty()) << file;
    EXPECT_TRUE(made == bytesOf(soundDir() / file)) << file << " differs from the build's";
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace stuntline::testing
