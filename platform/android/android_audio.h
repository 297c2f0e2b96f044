// Sound through the app's Java audio class (effects on SoundPool, music on MediaPlayer), over
// JNI. The paths it is handed are asset names inside the APK's assets/ (the engine's asset
// folder is empty on Android).
#pragma once

#include <memory>

#include "glimmora/audio.h"

namespace gm {
namespace android {

class JavaAudio : public AudioBackend {
 public:
  // `classPath`: slash-separated path of the audio class (resolved on the loading thread).
  explicit JavaAudio(const char* classPath);
  ~JavaAudio() override;

  void playMusic(const std::string& path, bool loop) override;
  void resumeMusic() override;
  void setMusicVolume(float volume) override;
  int playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) override;
  void stopEffect(int handle) override;
  bool isEffectPlaying(int handle) override;
  void setEffectsVolume(float volume) override;

  // The app goes to the background and comes back: every sound holds and goes on.
  void pauseAll();
  void resumeAll();

 private:
  const char* classPath_;
};

}  // namespace android
}  // namespace gm
