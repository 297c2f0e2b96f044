// The desktop's audio device: an AudioBackend on SDL2_mixer (MP3, OGG and WAV decoding).
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "glimmora/audio.h"

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace gm {
namespace desktop {

class SdlMixerAudio : public AudioBackend {
 public:
  // Opens the default audio device; null with a one-line reason when there is none.
  static std::unique_ptr<SdlMixerAudio> open(std::string& error);
  ~SdlMixerAudio() override;
  SdlMixerAudio(const SdlMixerAudio&) = delete;
  SdlMixerAudio& operator=(const SdlMixerAudio&) = delete;

  void playMusic(const std::string& path, bool loop) override;
  void resumeMusic() override;
  void setMusicVolume(float volume) override;
  int playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) override;
  void stopEffect(int handle) override;
  bool isEffectPlaying(int handle) override;
  void setEffectsVolume(float volume) override;

  // Decoded size in bytes of an effect file (0 when it cannot be decoded); loads it into the
  // cache like a first play would.
  size_t decodedBytes(const std::string& path);
  // Largest absolute 16-bit sample of the decoded effect (0 for silence or a failed decode).
  int decodedPeak(const std::string& path);
  bool isMusicPlaying() const;
  // Channel an effect handle plays on, or -1 (tests check that handles never alias).
  int channelOf(int handle) const;

 private:
  SdlMixerAudio() = default;
  Mix_Chunk* chunk(const std::string& path);
  void applyVolume(int channel);

  struct Channel {
    int handle = -1;  // the effect that last started on this channel
    float gain = 1.0f;
  };
  std::unordered_map<std::string, Mix_Chunk*> chunks_;
  std::set<std::string> failed_;  // reported once each
  Mix_Music* music_ = nullptr;
  std::string musicPath_;
  std::vector<Channel> channels_;
  std::map<int, int> handleChannel_;
  int nextHandle_ = 0;
  float effectsVolume_ = 1.0f;
  bool pitchWarned_ = false;
};

}  // namespace desktop
}  // namespace gm
