// Synthesizes the game's sounds: the driving music loop `mymusic1`, encoded
// as Ogg Vorbis (a tenth of its size as PCM), the short crash sound
// `CrashCar`, written as a 16-bit PCM WAV file, and the ride's sounds (the
// engine, crush, flip, landings and win as Ogg Vorbis, the click a WAV).
//
//   stuntline_synth OUTDIR
//
// The output depends on nothing but this code and the Vorbis encoder: noise
// comes from a fixed-seed generator, sine and decay are computed here with
// plain arithmetic rather than the C library's, whose last bits differ
// between systems, and the Ogg stream has a fixed serial number and fixed
// encoder settings, so every build makes the same bytes.
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// sin(2 pi turns), by folding into [-pi/2, pi/2] and a Taylor series to x^13
// (error below 1e-8, far under one step of 16-bit sound).
double sineTurns(double turns) {
  double t = turns - static_cast<double>(static_cast<std::int64_t>(turns));
  if (t < 0) t += 1;
  double x = 2 * kPi * t;  // [0, 2 pi)
  if (x > kPi) x -= 2 * kPi;
  if (x > kPi / 2) x = kPi - x;
  if (x < -kPi / 2) x = -kPi - x;
  const double x2 = x * x;
  double term = x, sum = x;
  for (int k = 1; k <= 6; ++k) {
    term *= -x2 / ((2.0 * k) * (2.0 * k + 1));
    sum += term;
  }
  return sum;
}

// e^x for x <= 0 and moderate size: halve until small, series, square back.
double expNeg(double x) {
  int halvings = 0;
  while (x < -0.5) {
    x /= 2;
    ++halvings;
  }
  double term = 1, sum = 1;
  for (int k = 1; k <= 12; ++k) {
    term *= x / k;
    sum += term;
  }
  while (halvings-- > 0) sum *= sum;
  return sum;
}

/// The per-sample factor of a decay that falls to 1/e in `seconds`.
double decayPerSample(double seconds) { return expNeg(-1.0 / (seconds * kRate)); }

/// Equal-tempered pitch of a MIDI note, by exact steps from A4.
double noteHz(int note) {
  constexpr double kSemitone = 1.0594630943592952646;  // 2^(1/12)
  double f = 440.0;
  for (int n = 69; n < note; ++n) f *= kSemitone;
  for (int n = 69; n > note; --n) f /= kSemitone;
  return f;
}

/// xorshift32: white noise in [-1, 1), the same on every machine.
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed != 0 ? seed : 0x9e3779b9u) {}
  double next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  std::uint32_t state_;
};

/// A stereo loop. Every sound added wraps around the end, so the tail of a
/// note struck near the end rings on at the start and the loop has no seam.
class Loop {
 public:
  explicit Loop(std::size_t frames) : left_(frames, 0.0), right_(frames, 0.0) {}
  std::size_t frames() const { return left_.size(); }

  /// Adds `length` samples of `voice(i)` from frame `start` on, at `pan`
  /// (-1 left, 0 centre, 1 right).
  void add(std::size_t start, std::size_t length, double pan,
           const std::function<double(std::size_t)>& voice) {
    // Near-equal power: about 0.7 on both sides at the centre.
    const double l = 0.5 * (1 - pan) + 0.2 * (1 - pan * pan);
    const double r = 0.5 * (1 + pan) + 0.2 * (1 - pan * pan);
    for (std::size_t i = 0; i < length; ++i) {
      const double v = voice(i);
      const std::size_t at = (start + i) % frames();
      left_[at] += l * v;
      right_[at] += r * v;
    }
  }
  std::vector<double>& left() { return left_; }
  std::vector<double>& right() { return right_; }

 private:
  std::vector<double> left_, right_;
};

/// Attack ramp, exponential decay while held, then a linear release to zero.
class Envelope {
 public:
  Envelope(double attackS, double decayS, std::size_t held, double releaseS)
      : attack_(static_cast<std::size_t>(attackS * kRate) + 1),
        decay_(decayPerSample(decayS)),
        held_(held),
        release_(static_cast<std::size_t>(releaseS * kRate) + 1) {}
  std::size_t length() const { return held_ + release_; }
  /// The level at sample `i`; call with i = 0, 1, 2 ... in order.
  double next(std::size_t i) {
    double v = level_;
    level_ *= decay_;
    if (i < attack_) v *= static_cast<double>(i) / static_cast<double>(attack_);
    if (i >= held_) v *= 1.0 - static_cast<double>(i - held_) / static_cast<double>(release_);
    return v;
  }

 private:
  std::size_t attack_;
  double decay_;
  std::size_t held_, release_;
  double level_ = 1.0;
};

/// A tone made of harmonics `1..count` with amplitudes `weight(k)`, summed by phase turns.
double harmonics(double phase, int count, const std::function<double(int)>& weight) {
  double sum = 0;
  for (int k = 1; k <= count; ++k) sum += weight(k) * sineTurns(phase * k);
  return sum;
}

// ---- the music ----
// 126 beats a minute makes a sixteenth exactly 5250 frames; 16 bars last 30.48 s.
constexpr std::size_t kSixteenth = 5250;
constexpr std::size_t kBar = 16 * kSixteenth;
constexpr int kBars = 16;

struct Chord {
  int bass;        // MIDI note of the bass root
  int voicing[3];  // the pad's three notes
};
// Am - F - C - G, voiced so that each pad note moves as little as it can.
constexpr Chord kChords[4] = {
    {33, {57, 60, 64}}, {29, {57, 60, 65}}, {36, {55, 60, 64}}, {31, {55, 59, 62}}};

struct MelodyNote {
  int at, length, note;  // in sixteenths from bar 9, and a MIDI note
};
// Eight bars of A minor pentatonic over the second half.
constexpr MelodyNote kMelody[] = {
    {0, 4, 76},   {4, 2, 74},   {6, 2, 72},   {8, 4, 74},   {12, 4, 76},  {16, 6, 72}, {22, 2, 69},
    {24, 4, 72},  {28, 4, 74},  {32, 4, 76},  {36, 4, 79},  {40, 2, 76},  {42, 2, 74}, {44, 4, 72},
    {48, 8, 74},  {56, 4, 67},  {60, 4, 74},  {64, 4, 76},  {68, 4, 81},  {72, 2, 79}, {74, 2, 76},
    {76, 4, 74},  {80, 4, 72},  {84, 2, 74},  {86, 2, 76},  {88, 8, 72},  {96, 4, 79}, {100, 4, 76},
    {104, 2, 74}, {106, 2, 72}, {108, 4, 74}, {112, 6, 74}, {118, 2, 76}, {120, 4, 74}};

void kick(Loop& loop, std::size_t at, double gain) {
  Envelope env(0.001, 0.16, static_cast<std::size_t>(0.30 * kRate), 0.05);
  double phase = 0, sweep = 1;
  const double sweepDecay = decayPerSample(0.035);
  loop.add(at, env.length(), 0, [&](std::size_t i) {
    const double hz = 45 + 80 * sweep;
    sweep *= sweepDecay;
    phase += hz / kRate;
    return gain * env.next(i) * sineTurns(phase);
  });
}

void snare(Loop& loop, std::size_t at, double gain, std::uint32_t seed) {
  Envelope body(0.001, 0.05, static_cast<std::size_t>(0.12 * kRate), 0.03);
  Envelope rattle(0.001, 0.11, static_cast<std::size_t>(0.20 * kRate), 0.05);
  Noise noise(seed);
  double phase = 0, low = 0;
  loop.add(at, rattle.length(), 0.05, [&](std::size_t i) {
    phase += 185.0 / kRate;
    const double tone = i < body.length() ? body.next(i) * sineTurns(phase) : 0;
    const double n = noise.next();
    low += 0.45 * (n - low);  // tames the top end a little
    return gain * (0.5 * tone + 0.6 * rattle.next(i) * low);
  });
}

void hat(Loop& loop, std::size_t at, double gain, double pan, double decayS, std::uint32_t seed) {
  Envelope env(0.0005, decayS, static_cast<std::size_t>(4 * decayS * kRate), 0.01);
  Noise noise(seed);
  double previous = 0;
  loop.add(at, env.length(), pan, [&](std::size_t i) {
    const double n = noise.next();
    const double bright = n - previous;  // a first difference keeps only the hiss
    previous = n;
    return gain * env.next(i) * bright;
  });
}

void bass(Loop& loop, std::size_t at, std::size_t held, int note, double gain) {
  Envelope env(0.004, 0.35, held, 0.03);
  const double hz = noteHz(note);
  double phase = 0, brightness = 0.85;
  const double darken = decayPerSample(0.12);
  loop.add(at, env.length(), -0.1, [&](std::size_t i) {
    phase += hz / kRate;
    const double b = 0.25 + brightness;
    brightness *= darken;
    double weight = 1;
    const double v = harmonics(phase, 6, [&](int k) {
      const double w = weight / k;
      weight *= b;
      return w;
    });
    return gain * env.next(i) * v;
  });
}

void pad(Loop& loop, std::size_t at, std::size_t held, int note, double gain, double pan) {
  Envelope env(0.12, 6.0, held, 0.25);
  const double hz = noteHz(note);
  double a = 0, b = 0;
  loop.add(at, env.length(), pan, [&](std::size_t i) {
    // Two voices a few cents apart beat slowly, which makes the pad breathe.
    a += hz * 0.9985 / kRate;
    b += hz * 1.0015 / kRate;
    auto soft = [](int k) { return 1.0 / (k * k); };
    const double v = harmonics(a, 3, soft) + harmonics(b, 3, soft);
    return gain * env.next(i) * v;
  });
}

void pluck(Loop& loop, std::size_t at, int note, double gain, double pan) {
  Envelope env(0.002, 0.09, kSixteenth, 0.08);
  const double hz = noteHz(note);
  double phase = 0;
  loop.add(at, env.length(), pan, [&](std::size_t i) {
    phase += hz / kRate;
    const double v = harmonics(phase, 7, [](int k) { return k % 2 == 1 ? 1.0 / k : 0.25 / k; });
    return gain * env.next(i) * v;
  });
}

void lead(Loop& loop, std::size_t at, std::size_t held, int note, double gain) {
  Envelope env(0.012, 1.2, held, 0.07);
  const double hz = noteHz(note);
  double phase = 0, wobble = 0;
  const std::size_t vibratoFrom = static_cast<std::size_t>(0.15 * kRate);
  loop.add(at, env.length(), 0.15, [&](std::size_t i) {
    wobble += 5.5 / kRate;
    const double vibrato = i > vibratoFrom ? 1 + 0.003 * sineTurns(wobble) : 1;
    phase += hz * vibrato / kRate;
    const double v = sineTurns(phase) + 0.3 * sineTurns(2 * phase) + 0.12 * sineTurns(3 * phase);
    return gain * env.next(i) * v;
  });
}

Loop music() {
  Loop loop(kBars * kBar);
  std::uint32_t seed = 1;
  for (int bar = 0; bar < kBars; ++bar) {
    const Chord& chord = kChords[bar % 4];
    const std::size_t b = static_cast<std::size_t>(bar) * kBar;
    for (int beat = 0; beat < 4; ++beat) kick(loop, b + beat * 4 * kSixteenth, 0.75);
    const bool fill = bar == kBars - 1;
    for (int beat : {1, 3})
      if (!(fill && beat == 3)) snare(loop, b + beat * 4 * kSixteenth, 0.75, seed++);
    if (fill)  // four rising sixteenths lead back to the top
      for (int s = 0; s < 4; ++s) snare(loop, b + (12 + s) * kSixteenth, 0.35 + 0.13 * s, seed++);
    for (int s = 0; s < 16; ++s) {
      const bool offbeat = s % 4 == 2;
      if (offbeat)
        hat(loop, b + s * kSixteenth, 0.16, 0.3, 0.045, seed++);
      else if (bar >= 8 && s % 2 == 1)
        hat(loop, b + s * kSixteenth, 0.07, -0.3, 0.02, seed++);
    }
    if (bar % 8 == 0) hat(loop, b, 0.16, -0.2, 0.5, seed++);  // a cymbal marks each half

    // The bass drives in eighths, jumping an octave on the offbeats of 2 and 4.
    constexpr int kBassOctave[8] = {0, 0, 0, 12, 0, 0, 12, 0};
    for (int e = 0; e < 8; ++e)
      bass(loop, b + e * 2 * kSixteenth, 2 * kSixteenth - 400, chord.bass + kBassOctave[e], 0.3);

    for (int v = 0; v < 3; ++v) pad(loop, b, kBar - 2000, chord.voicing[v], 0.06, -0.4 + 0.4 * v);

    if (bar >= 4) {
      const int tones[4] = {chord.voicing[0] + 12, chord.voicing[1] + 12, chord.voicing[2] + 12,
                            chord.voicing[0] + 24};
      constexpr int kPattern[16] = {0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2, 1, 0, 1, 2, 1};
      for (int s = 0; s < 16; ++s)
        pluck(loop, b + s * kSixteenth, tones[kPattern[s]], s % 4 == 0 ? 0.22 : 0.16,
              s % 2 == 0 ? 0.45 : -0.45);
    }
  }
  for (const MelodyNote& m : kMelody)
    lead(loop, 8 * kBar + m.at * kSixteenth, m.length * kSixteenth - 600, m.note, 0.24);
  return loop;
}

// ---- the crash ----
std::vector<double> crash() {
  const std::size_t length = static_cast<std::size_t>(1.4 * kRate);
  std::vector<double> out(length, 0.0);
  Noise noise(20240611);
  const double fade = 0.15 * kRate;
  // A falling thump under a burst of noise that darkens as it dies, a few
  // metal partials and three late rattles of debris.
  double phase = 0, sweep = 1, low = 0, burst = 1, thump = 1;
  const double sweepDecay = decayPerSample(0.09), burstDecay = decayPerSample(0.28),
               thumpDecay = decayPerSample(0.22), darken = decayPerSample(0.15);
  double dark = 1;
  struct Partial {
    double hz, decayS, gain;
  };
  constexpr Partial kMetal[] = {{410, 0.35, 0.22},
                                {1033, 0.25, 0.16},
                                {1517, 0.2, 0.12},
                                {2311, 0.15, 0.09},
                                {3120, 0.1, 0.06}};
  double metalLevel[5] = {1, 1, 1, 1, 1}, metalDecay[5], metalPhase[5] = {};
  for (int p = 0; p < 5; ++p) metalDecay[p] = decayPerSample(kMetal[p].decayS);
  struct Rattle {
    double atS, gain;
  };
  constexpr Rattle kRattles[] = {{0.22, 0.35}, {0.37, 0.25}, {0.55, 0.15}};
  const double rattleDecay = decayPerSample(0.04);
  double rattleLevel[3] = {1, 1, 1};

  for (std::size_t i = 0; i < length; ++i) {
    const double attack = i < 88 ? static_cast<double>(i) / 88 : 1.0;  // 2 ms
    phase += (35 + 130 * sweep) / kRate;
    sweep *= sweepDecay;
    double v = 0.9 * thump * (sineTurns(phase) + 0.3 * sineTurns(2 * phase));
    thump *= thumpDecay;

    const double n = noise.next();
    low += (0.12 + 0.8 * dark) * (n - low);
    dark *= darken;
    v += 0.7 * burst * low;
    burst *= burstDecay;

    for (int p = 0; p < 5; ++p) {
      metalPhase[p] += kMetal[p].hz / kRate;
      v += kMetal[p].gain * metalLevel[p] * sineTurns(metalPhase[p]);
      metalLevel[p] *= metalDecay[p];
    }
    for (int r = 0; r < 3; ++r) {
      const auto from = static_cast<std::size_t>(kRattles[r].atS * kRate);
      if (i < from) continue;
      v += kRattles[r].gain * rattleLevel[r] * n;
      rattleLevel[r] *= rattleDecay;
    }
    v *= attack;
    const double left = static_cast<double>(length - i);
    if (left < fade) v *= left / fade;
    out[i] = v;
  }
  return out;
}

// ---- output ----
/// The factor that scales the channels together so the loudest sample sits
/// `headroom` under full scale (1 dB: 0.891).
double fullScale(const std::vector<const std::vector<double>*>& channels, double headroom) {
  double peak = 0;
  for (const auto* c : channels)
    for (double v : *c) peak = std::max(peak, v < 0 ? -v : v);
  return peak > 0 ? headroom / peak : 0;
}

/// The channels scaled 1 dB under full scale and converted, interleaved, to 16-bit samples.
std::vector<std::int16_t> toPcm(const std::vector<const std::vector<double>*>& channels) {
  const double scale = fullScale(channels, 0.891) * 32767;
  std::vector<std::int16_t> pcm;
  const std::size_t frames = channels.front()->size();
  pcm.reserve(frames * channels.size());
  for (std::size_t i = 0; i < frames; ++i)
    for (const auto* c : channels) {
      const double v = (*c)[i] * scale;
      pcm.push_back(static_cast<std::int16_t>(v < 0 ? -static_cast<int>(-v + 0.5)
                                                    : static_cast<int>(v + 0.5)));
    }
  return pcm;
}

/// Writes `bytes` to `file` in full, or leaves no file: a reader never sees half a file.
bool writeWhole(const std::filesystem::path& file, const std::vector<char>& bytes) {
  std::filesystem::path part = file;
  part += ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      std::cerr << "stuntline_synth: cannot write " << part.string() << '\n';
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(part, file, ec);
  if (ec) {
    std::cerr << "stuntline_synth: cannot write " << file.string() << ": " << ec.message() << '\n';
    std::filesystem::remove(part, ec);
    return false;
  }
  return true;
}

/// A 16-bit PCM WAV file of interleaved samples.
std::vector<char> wavBytes(const std::vector<std::int16_t>& pcm, int channels) {
  std::vector<char> bytes;
  auto u32 = [&](std::uint32_t v) {
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<char>((v >> (8 * b)) & 0xff));
  };
  auto u16 = [&](std::uint16_t v) {
    bytes.push_back(static_cast<char>(v & 0xff));
    bytes.push_back(static_cast<char>(v >> 8));
  };
  auto tag = [&](const char* t) { bytes.insert(bytes.end(), t, t + 4); };
  const auto dataBytes = static_cast<std::uint32_t>(pcm.size() * 2);
  tag("RIFF");
  u32(36 + dataBytes);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);  // PCM
  u16(static_cast<std::uint16_t>(channels));
  u32(kRate);
  u32(static_cast<std::uint32_t>(kRate * channels * 2));
  u16(static_cast<std::uint16_t>(channels * 2));
  u16(16);
  tag("data");
  u32(dataBytes);
  for (std::int16_t s : pcm) u16(static_cast<std::uint16_t>(s));
  return bytes;
}

// Any fixed number will do: a random serial, as encoders usually pick, would
// make every build's file different.
constexpr int kOggSerial = 0x5354554e;
// Vorbis quality 0.3 (about 90 kbit/s for this music): the drums and pads
// keep their edge, and the file stays small.
constexpr float kVorbisQuality = 0.3f;

/// An Ogg Vorbis stream of `channels` (each in [-1, 1]) at `rate` (the
/// game's unless given). Empty when the encoder refuses the settings.
std::vector<char> oggVorbisBytes(const std::vector<const std::vector<double>*>& channels,
                                 double scale, const char* title = "mymusic1", long rate = kRate,
                                 float quality = kVorbisQuality) {
  std::vector<char> bytes;
  const int count = static_cast<int>(channels.size());
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, count, rate, quality) != 0) {
    vorbis_info_clear(&info);
    return bytes;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_comment_add_tag(&comment, "TITLE", title);
  vorbis_comment_add_tag(&comment, "COPYRIGHT", "The Stuntline developers");
  vorbis_comment_add_tag(&comment, "LICENSE", "MIT");
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, kOggSerial);

  ogg_page page;
  auto append = [&](const ogg_page& p) {
    bytes.insert(bytes.end(), p.header, p.header + p.header_len);
    bytes.insert(bytes.end(), p.body, p.body + p.body_len);
  };
  ogg_packet id, comments, codebooks;
  vorbis_analysis_headerout(&dsp, &comment, &id, &comments, &codebooks);
  ogg_stream_packetin(&stream, &id);
  ogg_stream_packetin(&stream, &comments);
  ogg_stream_packetin(&stream, &codebooks);
  // The audio starts on a page of its own, as players expect.
  while (ogg_stream_flush(&stream, &page) != 0) append(page);

  const std::size_t frames = channels.front()->size();
  constexpr std::size_t kChunk = 4096;
  for (std::size_t at = 0;;) {
    const std::size_t n = std::min(kChunk, frames - at);
    if (n == 0) {
      vorbis_analysis_wrote(&dsp, 0);  // the end of the stream
    } else {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
      for (int c = 0; c < count; ++c)
        for (std::size_t i = 0; i < n; ++i)
          buffer[c][i] =
              static_cast<float>((*channels[static_cast<std::size_t>(c)])[at + i] * scale);
      vorbis_analysis_wrote(&dsp, static_cast<int>(n));
      at += n;
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) append(page);
      }
    }
    if (n == 0) break;
  }
  while (ogg_stream_flush(&stream, &page) != 0) append(page);
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return bytes;
}

// ---- the ride's sounds ----
// Mono, each written at its own level (a share of full scale) so they sit
// together under the music: the engine low, a hard landing loud.

/// The engine at its lowest pitch, a loop without a seam: 40 firing cycles
/// of exactly 735 frames (60 Hz), so every partial ends where it began. The
/// game plays it faster for a faster wheel.
std::vector<double> engine() {
  constexpr std::size_t kCycle = 735, kCycles = 40;
  std::vector<double> out(kCycle * kCycles, 0.0);
  Noise noise(7310);
  double low = 0;
  for (std::size_t c = 0; c < kCycles; ++c) {
    // No two firings are quite alike.
    const double punch = 0.8 + 0.2 * noise.next();
    for (std::size_t i = 0; i < kCycle; ++i) {
      const std::size_t at = c * kCycle + i;
      const double turns = static_cast<double>(at) / kCycle;  // cycles since the start
      const double firing = expNeg(-4.0 * static_cast<double>(i) / kCycle) * punch;
      double v = harmonics(turns, 9, [](int k) { return (k % 2 ? 1.0 : 0.6) / k; });
      v = v * (0.35 + 0.65 * firing) + 0.45 * sineTurns(turns / 2);
      low += 0.06 * (noise.next() - low);
      out[at] = v + 1.4 * firing * low;
    }
  }
  return out;
}

/// A target crushed: a pop that drops in pitch over a dry snap.
std::vector<double> crushPop() {
  const std::size_t length = static_cast<std::size_t>(0.16 * kRate);
  std::vector<double> out(length, 0.0);
  Noise noise(4411);
  double phase = 0, sweep = 1, level = 1, snap = 1;
  const double sweepDecay = decayPerSample(0.025), levelDecay = decayPerSample(0.045),
               snapDecay = decayPerSample(0.006);
  for (std::size_t i = 0; i < length; ++i) {
    phase += (180 + 900 * sweep) / kRate;
    sweep *= sweepDecay;
    double v = level * (sineTurns(phase) + 0.25 * sineTurns(3 * phase)) + 0.5 * snap * noise.next();
    level *= levelDecay;
    snap *= snapDecay;
    if (i < 44) v *= static_cast<double>(i) / 44;  // 1 ms
    const double left = static_cast<double>(length - i), fade = 0.02 * kRate;
    if (left < fade) v *= left / fade;
    out[i] = v;
  }
  return out;
}

/// A flip bonus streak: a bright chime of two bell-like strikes a fifth apart.
std::vector<double> flipChime() {
  const std::size_t length = static_cast<std::size_t>(0.9 * kRate);
  std::vector<double> out(length, 0.0);
  struct Strike {
    double atS;
    int note;
  };
  constexpr Strike kStrikes[] = {{0.0, 88}, {0.07, 95}};
  // Partials of a small bell, as multiples of its note, with their gains and decays.
  constexpr double kPartials[][3] = {{1.0, 1.0, 0.45}, {2.76, 0.45, 0.22}, {5.4, 0.25, 0.1}};
  for (const Strike& s : kStrikes) {
    const auto from = static_cast<std::size_t>(s.atS * kRate);
    const double hz = noteHz(s.note);
    for (const auto& partial : kPartials) {
      double level = partial[1];
      const double decay = decayPerSample(partial[2]);
      for (std::size_t i = from; i < length; ++i) {
        const double t = static_cast<double>(i - from) / kRate;
        double v = level * sineTurns(hz * partial[0] * t);
        if (i - from < 88) v *= static_cast<double>(i - from) / 88;  // 2 ms
        out[i] += v;
        level *= decay;
      }
    }
  }
  const double fade = 0.1 * kRate;
  for (std::size_t i = 0; i < length; ++i)
    if (const double left = static_cast<double>(length - i); left < fade) out[i] *= left / fade;
  return out;
}

/// A landing: a low thump over the scrape of the ground; `hardness` 0 to 1
/// makes it deeper, longer and rougher.
std::vector<double> landing(double hardness, std::uint32_t seed) {
  const std::size_t length = static_cast<std::size_t>((0.22 + 0.2 * hardness) * kRate);
  std::vector<double> out(length, 0.0);
  Noise noise(seed);
  double phase = 0, sweep = 1, thump = 1, grit = 1, low = 0;
  const double sweepDecay = decayPerSample(0.05),
               thumpDecay = decayPerSample(0.06 + 0.07 * hardness),
               gritDecay = decayPerSample(0.025 + 0.04 * hardness);
  const double cutoff = 0.05 + 0.2 * hardness;
  for (std::size_t i = 0; i < length; ++i) {
    phase += (38 + (60 + 40 * hardness) * sweep) / kRate;
    sweep *= sweepDecay;
    low += cutoff * (noise.next() - low);
    double v = thump * (sineTurns(phase) + 0.2 * sineTurns(2 * phase)) +
               (0.5 + 0.6 * hardness) * grit * low;
    thump *= thumpDecay;
    grit *= gritDecay;
    if (i < 66) v *= static_cast<double>(i) / 66;  // 1.5 ms
    const double left = static_cast<double>(length - i), fade = 0.04 * kRate;
    if (left < fade) v *= left / fade;
    out[i] = v;
  }
  return out;
}

/// The level is won: four plucked notes rising to the octave, the last one held.
std::vector<double> winJingle() {
  const std::size_t length = static_cast<std::size_t>(1.5 * kRate);
  std::vector<double> out(length, 0.0);
  constexpr int kNotes[] = {72, 76, 79, 84};
  for (int n = 0; n < 4; ++n) {
    const auto from = static_cast<std::size_t>(0.11 * n * kRate);
    const double hz = noteHz(kNotes[n]);
    double level = n == 3 ? 1.0 : 0.8;
    const double decay = decayPerSample(n == 3 ? 0.5 : 0.18);
    for (std::size_t i = from; i < length; ++i) {
      const double t = static_cast<double>(i - from) / kRate;
      double v = level * harmonics(hz * t, 5, [](int k) { return 1.0 / (k * k); });
      v += 0.3 * level * sineTurns(2 * hz * t * 1.002);  // a shimmer just off the octave
      if (i - from < 132) v *= static_cast<double>(i - from) / 132;  // 3 ms
      out[i] += v;
      level *= decay;
    }
  }
  const double fade = 0.2 * kRate;
  for (std::size_t i = 0; i < length; ++i)
    if (const double left = static_cast<double>(length - i); left < fade) out[i] *= left / fade;
  return out;
}

/// A button: a short, soft tick.
std::vector<double> click() {
  const std::size_t length = static_cast<std::size_t>(0.03 * kRate);
  std::vector<double> out(length, 0.0);
  Noise noise(1212);
  double level = 1;
  const double decay = decayPerSample(0.004);
  for (std::size_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / kRate;
    out[i] = level * (sineTurns(2400 * t) + 0.3 * noise.next());
    if (i < 22) out[i] *= static_cast<double>(i) / 22;  // 0.5 ms
    level *= decay;
  }
  return out;
}

/// One sound in 16-bit samples with its loudest sample at `level` of full scale.
std::vector<std::int16_t> monoPcmAt(const std::vector<double>& samples, double level) {
  const double scale = fullScale({&samples}, level) * 32767;
  std::vector<std::int16_t> pcm;
  pcm.reserve(samples.size());
  for (double s : samples) {
    const double v = s * scale;
    pcm.push_back(
        static_cast<std::int16_t>(v < 0 ? -static_cast<int>(-v + 0.5) : static_cast<int>(v + 0.5)));
  }
  return pcm;
}

/// `x` at half its rate: low-passed under the new Nyquist frequency by a
/// windowed-sinc filter, then every other sample. A loop is filtered round
/// its end, so it stays a loop without a seam; a sound that is no loop is
/// taken as silent beyond its ends.
std::vector<double> halfRate(const std::vector<double>& x, bool loop) {
  constexpr int kTaps = 31, kHalf = kTaps / 2;
  double taps[kTaps], sum = 0;
  for (int k = 0; k < kTaps; ++k) {
    const int m = k - kHalf;
    // Cut at a quarter of the rate; a Hamming window, its cosine as a shifted sine.
    const double sinc = m == 0 ? 0.5 : sineTurns(m / 4.0) / (kPi * m);
    const double window = 0.54 - 0.46 * sineTurns(static_cast<double>(k) / (kTaps - 1) + 0.25);
    taps[k] = sinc * window;
    sum += taps[k];
  }
  const auto n = static_cast<long>(x.size());
  std::vector<double> out;
  out.reserve(x.size() / 2);
  for (long i = 0; i + 1 < n + (loop ? 1 : 0); i += 2) {
    double v = 0;
    for (int k = 0; k < kTaps; ++k) {
      long at = i + k - kHalf;
      if (loop) at = ((at % n) + n) % n;
      if (at >= 0 && at < n) v += taps[k] * x[static_cast<std::size_t>(at)];
    }
    out.push_back(v / sum);
  }
  return out;
}

// The ride's sounds go out as Ogg Vorbis at half the game's rate (each
// lies well under 11 kHz), so together they stay a small part of the game.
constexpr long kRideRate = kRate / 2;
// Quality 0.1 keeps a one-shot's attack from spreading into the silence
// before it (a click at its start); the engine, a loop with no start to
// hear, does with less.
constexpr float kRideQuality = 0.1f, kEngineQuality = -0.1f;
constexpr std::size_t kRideLead = 128;  // 5.8 ms

/// The ride's sounds and their levels, by the class the game plays them as.
/// The click, too short for a codec's headers to pay, stays a WAV.
bool writeRideSounds(const std::filesystem::path& dir) {
  const struct {
    const char* name;
    std::vector<double> samples;
    double level;
    bool loop;
  } sounds[] = {
      {"engine", engine(), 0.4, true},
      {"crushpop", crushPop(), 0.6, false},
      {"flipchime", flipChime(), 0.5, false},
      {"landsoft", landing(0, 31), 0.3, false},
      {"landfirm", landing(0.5, 32), 0.55, false},
      {"landhard", landing(1, 33), 0.85, false},
      {"winjingle", winJingle(), 0.7, false},
  };
  for (const auto& sound : sounds) {
    std::vector<double> half = halfRate(sound.samples, sound.loop);
    // A one-shot starts after a few milliseconds of silence: the codec
    // spreads a sharp attack a little before it, and here that is silence too.
    if (!sound.loop) half.insert(half.begin(), kRideLead, 0.0);
    // Lossy coding rings a little past the peaks; the levels leave room for it.
    const std::vector<char> ogg =
        oggVorbisBytes({&half}, fullScale({&half}, sound.level), sound.name, kRideRate,
                       sound.loop ? kEngineQuality : kRideQuality);
    if (ogg.empty()) {
      std::cerr << "stuntline_synth: the Vorbis encoder refused the settings of " << sound.name
                << '\n';
      return false;
    }
    if (!writeWhole(dir / (std::string(sound.name) + ".ogg"), ogg)) return false;
  }
  return writeWhole(dir / "click.wav", wavBytes(monoPcmAt(click(), 0.35), 1));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: stuntline_synth OUTDIR\n";
    return 2;
  }
  const std::filesystem::path dir(argv[1]);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec || !std::filesystem::is_directory(dir)) {
    std::cerr << "stuntline_synth: cannot make the directory " << dir.string()
              << (ec ? ": " + ec.message() : std::string()) << '\n';
    return 1;
  }
  Loop loop = music();
  const std::vector<const std::vector<double>*> stereo = {&loop.left(), &loop.right()};
  // Lossy coding rings a little past the source's peaks: 2 dB of headroom keeps it unclipped.
  const std::vector<char> ogg = oggVorbisBytes(stereo, fullScale(stereo, 0.794));
  if (ogg.empty()) {
    std::cerr << "stuntline_synth: the Vorbis encoder refused its settings\n";
    return 1;
  }
  const std::vector<double> boom = crash();
  const bool ok = writeWhole(dir / "mymusic1.ogg", ogg) &&
                  writeWhole(dir / "CrashCar.wav", wavBytes(toPcm({&boom}), 1)) &&
                  writeRideSounds(dir);
  return ok ? 0 : 1;
}
