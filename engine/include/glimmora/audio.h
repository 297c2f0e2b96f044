// The audio engine: one background track and sound effects identified by ids.
#pragma once

#include <map>
#include <memory>
#include <string>

namespace gm {

// A device (or silent) implementation. Paths are full file paths.
class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual void playMusic(const std::string& path, bool loop) = 0;
  virtual void resumeMusic() = 0;
  virtual void setMusicVolume(float volume) = 0;
  // Returns a backend handle (>= 0) or -1 when the effect could not start.
  virtual int playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) = 0;
  virtual void stopEffect(int handle) = 0;
  virtual bool isEffectPlaying(int handle) = 0;
  virtual void setEffectsVolume(float volume) = 0;
};

// Plays nothing; one-shot effects count as finished at once, loops until stopped.
std::unique_ptr<AudioBackend> makeSilentAudio();

class Audio {
 public:
  explicit Audio(std::unique_ptr<AudioBackend> backend);
  ~Audio();

  void playBackgroundMusic(const std::string& file, bool loop);
  void resumeBackgroundMusic();
  void setBackgroundMusicVolume(float volume);
  float getBackgroundMusicVolume() const { return musicVolume_; }
  void setEffectsVolume(float volume);
  float getEffectsVolume() const { return effectsVolume_; }
  // Ids are > 0, unique for the life of the process (across engine restarts too), never reused
  // (also when the effect could not start).
  unsigned playEffect(const std::string& file, bool loop = false, float pitch = 1.0f,
                      float pan = 0.0f, float gain = 1.0f);
  // Stopping 0, an unknown id or a finished effect does nothing (and never stops another).
  void stopEffect(unsigned id);
  // Stops every effect still playing (each reported as a `stop`).
  void stopAllEffects();
  // False for 0, unknown, stopped and finished ids.
  bool isEffectPlaying(unsigned id);
  // Looping effects started and not stopped.
  unsigned loopingEffectCount() const;
  bool isLooping(unsigned id) const;

 private:
  struct Playing {
    int handle = -1;
    bool loop = false;
  };
  std::unique_ptr<AudioBackend> backend_;
  std::map<unsigned, Playing> playing_;
  float musicVolume_ = 1.0f;
  float effectsVolume_ = 1.0f;
};

}  // namespace gm
