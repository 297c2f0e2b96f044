// Web Audio backend: every call goes to the page's audio side (library_glimmora.js).
#include "web/web_audio.h"

#include "web/js_api.h"

namespace gm {
namespace web {
namespace {

// Holds no state of its own: the handle that playEffect returns is the page's, and stopEffect and
// isEffectPlaying pass it back unchanged. Constructing the object sets up the page's audio, so
// that happens before any other call can be made through it.
class WebAudio : public AudioBackend {
 public:
  WebAudio() { glm_audio_init(); }
  void playMusic(const std::string& path, bool loop) override { glm_audio_music(path.c_str(), loop); }
  void resumeMusic() override { glm_audio_music_resume(); }
  void setMusicVolume(float volume) override { glm_audio_music_volume(volume); }
  int playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) override {
    return glm_audio_effect(path.c_str(), loop, pitch, pan, gain);
  }
  void stopEffect(int handle) override { glm_audio_effect_stop(handle); }
  bool isEffectPlaying(int handle) override { return glm_audio_effect_playing(handle) != 0; }
  void setEffectsVolume(float volume) override { glm_audio_effects_volume(volume); }
};

}  // namespace

// Each call makes a new object and so runs glm_audio_init() again.
std::unique_ptr<AudioBackend> makeWebAudio() { return std::make_unique<WebAudio>(); }

}  // namespace web
}  // namespace gm
