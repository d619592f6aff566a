#include "platform/sdl/mixer_audio.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "platform/runtime_names.hpp"
#include "render/sdl_libraries.hpp"

namespace stuntline::platform::sdl {

namespace {

#define STUNTLINE_MIXER_FUNCTIONS(X) \
  X(Mix_AllocateChannels)            \
  X(Mix_CloseAudio)                  \
  X(Mix_FadeInMusicPos)              \
  X(Mix_FreeChunk)                   \
  X(Mix_FreeMusic)                   \
  X(Mix_GetChunk)                    \
  X(Mix_GetMusicType)                \
  X(Mix_HaltChannel)                 \
  X(Mix_HaltMusic)                   \
  X(Mix_LoadMUS)                     \
  X(Mix_LoadWAV)                     \
  X(Mix_OpenAudio)                   \
  X(Mix_Pause)                       \
  X(Mix_PauseMusic)                  \
  X(Mix_PlayChannel)                 \
  X(Mix_Playing)                     \
  X(Mix_PlayingMusic)                \
  X(Mix_QuerySpec)                   \
  X(Mix_QuickLoad_RAW)               \
  X(Mix_RegisterEffect)              \
  X(Mix_Resume)                      \
  X(Mix_ResumeMusic)                 \
  X(Mix_Volume)                      \
  X(Mix_VolumeMusic)

struct MixerFunctions {
  STUNTLINE_MIXER_FUNCTIONS(STUNTLINE_LATE_MEMBER)
};

/// SDL_mixer's functions, its library opened at the first call; throws
/// std::runtime_error naming it when it can't be.
const MixerFunctions& sdlMixer() {
  static const MixerFunctions functions =
      STUNTLINE_LATE_TABLE(MixerFunctions, mixerLibrary(), STUNTLINE_MIXER_FUNCTIONS);
  return functions;
}

constexpr int kFrequency = 44100;
constexpr int kBufferFrames = 1024;  // about 23 ms: short enough for a crash to sound at once
constexpr int kChannelBlock = 16;    // mixer channels allocated at a time

int mixerVolume(double volume) {
  return static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * MIX_MAX_VOLUME));
}

// Sound classes are plain names; anything else could point outside the sounds directory.
bool plainName(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

}  // namespace

render::LateLibrary& mixerLibrary() {
  static render::LateLibrary library(STUNTLINE_SDL_MIXER_SONAME);
  return library;
}

MixerAudio::MixerAudio(std::filesystem::path soundDir, std::ostream& log, Start when)
    : dir_(std::move(soundDir)), log_(log) {
  if (when == Start::Now) open();
}

void MixerAudio::open() {
  if (tried_) return;
  tried_ = true;
  try {
    sdlMixer();
  } catch (const std::runtime_error& e) {
    log_ << "stuntline: playing without sound: " << e.what() << '\n';
    return;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log_ << "stuntline: playing without sound: cannot start SDL audio: " << SDL_GetError() << '\n';
    return;
  }
  subsystem_ = true;
  const char* driver = SDL_GetCurrentAudioDriver();
  if (sdlMixer().Mix_OpenAudio(kFrequency, AUDIO_S16SYS, 2, kBufferFrames) != 0) {
    log_ << "stuntline: playing without sound: cannot open the audio device (driver "
         << (driver != nullptr ? driver : "none") << "): " << Mix_GetError() << '\n';
    return;
  }
  open_ = true;
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  sdlMixer().Mix_QuerySpec(&frequency, &format, &channels);
  frequency_ = frequency;
  format_ = format;
  deviceChannels_ = channels;
  frameBytes_ = channels * static_cast<int>(SDL_AUDIO_BITSIZE(format)) / 8;
  sdlMixer().Mix_AllocateChannels(kChannelBlock);
  owner_.assign(kChannelBlock, 0);
  group_.assign(kChannelBlock, SoundGroup::Effects);
  sdlMixer().Mix_Volume(-1, mixerVolume(volume_));
  // The music asked for before the device was open starts now.
  if (waiting_) {
    const WaitingMusic music = *waiting_;
    waiting_.reset();
    play(music.soundClass, music.startMs, music.loops, SoundGroup::Music, music.channel);
  }
}

MixerAudio::~MixerAudio() {
  if (open_) {
    // Nothing may still be mixing from a chunk once it is freed; halting
    // also takes every pitch effect off its channel.
    sdlMixer().Mix_HaltChannel(-1);
    sdlMixer().Mix_HaltMusic();
    for (auto& [name, music] : streams_)
      if (music != nullptr) sdlMixer().Mix_FreeMusic(music);
    for (auto& [key, chunk] : views_) sdlMixer().Mix_FreeChunk(chunk);
    for (auto& [name, chunk] : sounds_)
      if (chunk != nullptr) sdlMixer().Mix_FreeChunk(chunk);
    sdlMixer().Mix_CloseAudio();
  }
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int MixerAudio::play(const std::string& soundClass, int startMs, int loops, SoundGroup group) {
  const int channel = next_++;
  if (!tried_ && group == SoundGroup::Music) {
    // Kept until the device opens; a later piece of music takes its place,
    // as it would end it.
    waiting_ = WaitingMusic{soundClass, startMs, loops, channel};
    return channel;
  }
  if (!open_) return channel;
  return play(soundClass, startMs, loops, group, channel);
}

int MixerAudio::play(const std::string& soundClass, int startMs, int loops, SoundGroup group,
                     int channel) {
  if (group == SoundGroup::Music)
    if (Mix_Music* music = stream(soundClass); music != nullptr) {
      // The volume first, so not one buffer is heard at another. The
      // mixer's count is of plays, ours of repeats after the first.
      sdlMixer().Mix_VolumeMusic(channelVolume(group));
      if (sdlMixer().Mix_FadeInMusicPos(music, std::max(loops, 0) + 1, 0,
                                        std::max(startMs, 0) / 1000.0) < 0) {
        streaming_ = 0;
        return channel;
      }
      if (paused_) sdlMixer().Mix_PauseMusic();
      streaming_ = channel;
      return channel;
    }
  Mix_Chunk* chunk = sound(soundClass);
  if (chunk != nullptr && startMs > 0) chunk = from(soundClass, chunk, startMs);
  if (chunk == nullptr) return channel;

  const int mixer = freeMixerChannel();
  // The channel gets its volume before it starts, so not one buffer is
  // mixed at a volume the player turned off.
  sdlMixer().Mix_Volume(mixer, channelVolume(group));
  // The mixer's loop count is the number of repeats after the first play, as ours is.
  if (sdlMixer().Mix_PlayChannel(mixer, chunk, std::max(loops, 0)) < 0) return channel;
  // A sound started during a pause waits for the others.
  if (paused_) sdlMixer().Mix_Pause(mixer);
  if (owner_[mixer] != 0) where_.erase(owner_[mixer]);
  owner_[mixer] = channel;
  group_[mixer] = group;
  where_[channel] = mixer;
  return channel;
}

void MixerAudio::stop(int channel) {
  if (waiting_ && waiting_->channel == channel) {
    waiting_.reset();
    return;
  }
  // A negative mixer channel would halt every channel; only a known one is stopped.
  if (channel != 0 && channel == streaming_) {
    if (open_) sdlMixer().Mix_HaltMusic();
    streaming_ = 0;
    return;
  }
  const int mixer = mixerChannel(channel);
  if (mixer >= 0) sdlMixer().Mix_HaltChannel(mixer);
  where_.erase(channel);
}

int MixerAudio::streamChannel() const {
  return streaming_ != 0 && open_ && sdlMixer().Mix_PlayingMusic() != 0 ? streaming_ : 0;
}

bool MixerAudio::playing(int channel) const {
  return (channel != 0 && channel == streamChannel()) || mixerChannel(channel) >= 0;
}

void MixerAudio::setVolume(double volume) {
  volume_ = std::clamp(volume, 0.0, 1.0);
  applyVolumes();
}

void MixerAudio::setGroupVolume(SoundGroup group, double volume) {
  (group == SoundGroup::Music ? music_ : effects_) = std::clamp(volume, 0.0, 1.0);
  applyVolumes();
}

double MixerAudio::groupVolume(SoundGroup group) const {
  return group == SoundGroup::Music ? music_ : effects_;
}

int MixerAudio::channelVolume(SoundGroup group) const {
  return mixerVolume(volume_ * groupVolume(group));
}

void MixerAudio::applyVolumes() {
  if (!open_) return;
  for (std::size_t i = 0; i < owner_.size(); ++i)
    sdlMixer().Mix_Volume(static_cast<int>(i), channelVolume(group_[i]));
  sdlMixer().Mix_VolumeMusic(channelVolume(SoundGroup::Music));
}

void MixerAudio::pauseAll() {
  paused_ = true;
  if (open_) {
    sdlMixer().Mix_Pause(-1);
    sdlMixer().Mix_PauseMusic();
  }
}

void MixerAudio::resumeAll() {
  paused_ = false;
  if (open_) {
    sdlMixer().Mix_Resume(-1);
    sdlMixer().Mix_ResumeMusic();
  }
}

void MixerAudio::setPitch(int channel, double ratio) {
  const int mixer = mixerChannel(channel);
  // The resampler reads 16-bit samples, the format the device is opened with.
  if (mixer < 0 || format_ != AUDIO_S16SYS || deviceChannels_ <= 0 || !(ratio > 0)) return;
  ratio = std::clamp(ratio, 0.25, 4.0);
  if (pitch_.size() < owner_.size()) pitch_.resize(owner_.size());
  std::unique_ptr<Pitch>& p = pitch_[static_cast<std::size_t>(mixer)];
  if (!p) p = std::make_unique<Pitch>();
  if (p->active.load()) {
    p->target.store(ratio);
    return;
  }
  const Mix_Chunk* chunk = sdlMixer().Mix_GetChunk(mixer);
  if (chunk == nullptr || chunk->alen < static_cast<Uint32>(frameBytes_)) return;
  p->samples = reinterpret_cast<const std::int16_t*>(chunk->abuf);
  p->frames = chunk->alen / static_cast<Uint32>(frameBytes_);
  p->channels = deviceChannels_;
  p->frequency = frequency_;
  p->position = 0;
  p->rate = ratio;
  p->target.store(ratio);
  p->active.store(true);
  // Registering takes the mixer's lock, so the effect sees every field set above.
  if (sdlMixer().Mix_RegisterEffect(mixer, pitchEffect, pitchDone, p.get()) == 0)
    p->active.store(false);
}

void MixerAudio::pitchEffect(int, void* stream, int length, void* state) {
  auto& p = *static_cast<Pitch*>(state);
  auto* out = static_cast<std::int16_t*>(stream);
  const int n = p.channels;
  const std::size_t frames = static_cast<std::size_t>(length) / sizeof(std::int16_t) / n;
  // The rate moves a share of the way to its target every sample frame: about 20 ms to get there.
  const double glide = 1.0 - std::exp(-1.0 / (0.02 * p.frequency));
  const double target = p.target.load();
  for (std::size_t f = 0; f < frames; ++f) {
    const auto i = static_cast<std::size_t>(p.position);
    const double t = p.position - static_cast<double>(i);
    const std::size_t j = i + 1 < p.frames ? i + 1 : 0;
    for (int c = 0; c < n; ++c) {
      const double a = p.samples[i * n + c], b = p.samples[j * n + c];
      out[f * n + c] = static_cast<std::int16_t>(std::lround(a + (b - a) * t));
    }
    p.rate += (target - p.rate) * glide;
    p.position += p.rate;
    while (p.position >= static_cast<double>(p.frames)) p.position -= static_cast<double>(p.frames);
  }
}

void MixerAudio::pitchDone(int, void* state) { static_cast<Pitch*>(state)->active.store(false); }

int MixerAudio::mixerChannel(int channel) const {
  const auto it = where_.find(channel);
  if (it == where_.end() || owner_[it->second] != channel ||
      sdlMixer().Mix_Playing(it->second) == 0)
    return -1;
  return it->second;
}

Mix_Chunk* MixerAudio::sound(const std::string& soundClass) {
  const auto known = sounds_.find(soundClass);
  if (known != sounds_.end()) return known->second;

  Mix_Chunk* chunk = nullptr;
  if (!plainName(soundClass)) {
    log_ << "stuntline: no sound for \"" << soundClass << "\": not a sound class name\n";
  } else {
    std::filesystem::path file;
    std::error_code ec;
    // The game's music ships as Ogg Vorbis; a WAV of the same name is used where there is no Ogg.
    for (const char* ext : {".ogg", ".wav"}) {
      const std::filesystem::path candidate = dir_ / (soundClass + ext);
      if (std::filesystem::is_regular_file(candidate, ec)) {
        file = candidate;
        break;
      }
    }
    if (file.empty()) {
      log_ << "stuntline: sound " << soundClass << " is silent: no file "
           << (dir_ / (soundClass + ".wav")).string() << '\n';
    } else if ((chunk = sdlMixer().Mix_LoadWAV(file.string().c_str())) == nullptr) {
      log_ << "stuntline: sound " << soundClass << " is silent: cannot load " << file.string()
           << ": " << Mix_GetError() << '\n';
    }
  }
  sounds_.emplace(soundClass, chunk);
  return chunk;
}

Mix_Music* MixerAudio::stream(const std::string& soundClass) {
  const auto known = streams_.find(soundClass);
  if (known != streams_.end()) return known->second;
  Mix_Music* music = nullptr;
  std::error_code ec;
  const std::filesystem::path file = dir_ / (soundClass + ".ogg");
  // Anything else (a WAV, a name that is not a plain one) is a sound like any other.
  if (plainName(soundClass) && std::filesystem::is_regular_file(file, ec)) {
    // One that can't be streamed is loaded whole, which reports what is wrong.
    music = sdlMixer().Mix_LoadMUS(file.string().c_str());
    if (music != nullptr && sdlMixer().Mix_GetMusicType(music) != MUS_OGG) {
      sdlMixer().Mix_FreeMusic(music);
      music = nullptr;
    }
  }
  streams_.emplace(soundClass, music);
  return music;
}

Mix_Chunk* MixerAudio::from(const std::string& soundClass, Mix_Chunk* whole, int startMs) {
  const auto key = std::make_pair(soundClass, startMs);
  const auto known = views_.find(key);
  if (known != views_.end()) return known->second;
  const std::int64_t offset = static_cast<std::int64_t>(startMs) * frequency_ / 1000 * frameBytes_;
  // A start at or past the end leaves nothing to hear.
  if (offset >= static_cast<std::int64_t>(whole->alen)) return nullptr;
  // The view shares the sound's samples; freeing it leaves them alone.
  Mix_Chunk* view =
      sdlMixer().Mix_QuickLoad_RAW(whole->abuf + offset, whole->alen - static_cast<Uint32>(offset));
  if (view != nullptr) views_.emplace(key, view);
  return view;
}

int MixerAudio::freeMixerChannel() {
  for (std::size_t i = 0; i < owner_.size(); ++i)
    if (sdlMixer().Mix_Playing(static_cast<int>(i)) == 0) return static_cast<int>(i);
  const int first = static_cast<int>(owner_.size());
  sdlMixer().Mix_AllocateChannels(first + kChannelBlock);
  owner_.resize(owner_.size() + kChannelBlock, 0);
  group_.resize(owner_.size(), SoundGroup::Effects);
  return first;
}

}  // namespace stuntline::platform::sdl
