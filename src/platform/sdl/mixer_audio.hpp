#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime_names.hpp"
#include "runtime/services.hpp"

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace stuntline::render {
class LateLibrary;
}

namespace stuntline::platform::sdl {

/// SDL_mixer, opened when the first MixerAudio opens its device.
render::LateLibrary& mixerLibrary();

/// Sound through SDL2_mixer. A library sound is the file `<class>.ogg` (or
/// `.wav`) in the sounds directory, decoded whole the first time it is played and
/// kept until the object goes; music (the Music group) in Ogg Vorbis is instead
/// streamed, decoded as it plays, one piece of music at a time (a new one
/// ends the one before). Without an audio device, or for a sound whose
/// file can't be loaded, the game goes on silent after one line on `log`
/// naming the device or the file; channels and the volume are still kept.
///
/// Channels handed out are the game's own numbers, never reused, so stopping
/// a sound that has ended can never stop a later one on the same mixer channel.
class MixerAudio : public Audio {
 public:
  enum class Start { Now, Later };
  /// Starts SDL's audio subsystem (SDL_AUDIODRIVER picks the driver) and
  /// opens the default device, at once or (`Later`) at `open()`. Needs no
  /// other part of SDL.
  MixerAudio(std::filesystem::path soundDir, std::ostream& log, Start when = Start::Now);
  ~MixerAudio() override;
  MixerAudio(const MixerAudio&) = delete;
  MixerAudio& operator=(const MixerAudio&) = delete;

  int play(const std::string& soundClass, int startMs, int loops,
           SoundGroup group = SoundGroup::Effects) override;
  void stop(int channel) override;
  void setVolume(double volume) override;
  double volume() const override { return volume_; }
  void setGroupVolume(SoundGroup group, double volume) override;
  double groupVolume(SoundGroup group) const override;
  void pauseAll() override;
  void resumeAll() override;
  /// Resamples the channel's sound as it is mixed (a mixer effect reading
  /// its samples at `ratio` times their rate, gliding to a new ratio in
  /// about 20 ms), so an engine's pitch follows its speed without steps.
  void setPitch(int channel, double ratio) override;
  bool pausedAll() const { return paused_; }

  /// Opens the device of a `Later` object (once; later calls do nothing).
  /// Until then sounds are not heard, but the last music asked for (and not
  /// stopped) starts when the device opens.
  void open();

  /// True when an audio device is open.
  bool deviceOpen() const { return open_; }
  /// The mixer channel that carries the game's `channel` while it plays, else
  /// -1 (streamed music has none).
  int mixerChannel(int channel) const;
  /// True while the sound started as `channel` is still heard.
  bool playing(int channel) const;
  /// The channel of the streamed music playing, else 0.
  int streamChannel() const;

 private:
  int play(const std::string& soundClass, int startMs, int loops, SoundGroup group, int channel);
  /// The sound's samples, or null when it can't be loaded (reported once).
  Mix_Chunk* sound(const std::string& soundClass);
  /// The sound from `startMs` on: a view into its samples, made once per offset.
  Mix_Chunk* from(const std::string& soundClass, Mix_Chunk* whole, int startMs);
  int freeMixerChannel();
  /// Streamed music for `soundClass`, when it is Ogg Vorbis; else null.
  Mix_Music* stream(const std::string& soundClass);
  /// The mixer's volume for a sound of `group`: the master volume times the group's.
  int channelVolume(SoundGroup group) const;
  /// Every mixer channel takes the volume of the group of the sound it carries.
  void applyVolumes();

  /// What the pitch effect of one mixer channel reads, shared with the audio thread.
  struct Pitch {
    const std::int16_t* samples = nullptr;
    std::size_t frames = 0;  // sample frames in the sound
    int channels = 2;
    int frequency = 44100;
    double position = 0;  // in sample frames, within the sound
    double rate = 1;
    std::atomic<double> target{1};
    std::atomic<bool> active{false};  // the effect is registered on the channel
  };
  static void pitchEffect(int channel, void* stream, int length, void* state);
  static void pitchDone(int channel, void* state);

  std::filesystem::path dir_;
  std::ostream& log_;
  std::uint16_t format_ = 0;
  int deviceChannels_ = 0;
  // Music asked for before the device opened.
  struct WaitingMusic {
    std::string soundClass;
    int startMs = 0;
    int loops = 0;
    int channel = 0;
  };
  std::optional<WaitingMusic> waiting_;
  bool tried_ = false;  // the device was opened, or tried
  bool subsystem_ = false;
  bool open_ = false;
  int frameBytes_ = 0;  // bytes of one sample frame on the device
  int frequency_ = 0;
  double volume_ = 1.0;
  double music_ = 1.0, effects_ = 1.0;
  bool paused_ = false;
  int next_ = 1;
  std::map<std::string, Mix_Chunk*> sounds_;  // null: the file could not be loaded
  std::map<std::pair<std::string, int>, Mix_Chunk*> views_;
  std::map<std::string, Mix_Music*> streams_;  // null: not streamed, or could not be
  int streaming_ = 0;                          // the game's channel of the music streamed
  std::vector<int> owner_;         // per mixer channel: the game's channel last started on it
  std::vector<SoundGroup> group_;  // per mixer channel: the group of that sound
  std::map<int, int> where_;       // game channel -> mixer channel, while it may still play
  std::vector<std::unique_ptr<Pitch>> pitch_;  // per mixer channel, made when first pitched
};

}  // namespace stuntline::platform::sdl
