// The audio service: effect ids, volumes, the trace of every request, and the silent backend.
#include "glimmora/audio.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>
#include <vector>

#include "glimmora/engine.h"
#include "glimmora/log.h"
#include "glimmora/trace.h"

namespace gm {

namespace {

// Process-wide, so that an id stays unique even across engine restarts.
unsigned nextEffectId = 1;

std::string fullPath(const std::string& file) {
  return Engine::isStarted() ? Engine::get().assetPath(file) : file;
}

float clampOr(float v, float lo, float hi, float fallback) {
  if (!std::isfinite(v)) return fallback;
  return std::clamp(v, lo, hi);
}

class SilentAudio final : public AudioBackend {
 public:
  void playMusic(const std::string&, bool) override {}
  void resumeMusic() override {}
  void setMusicVolume(float) override {}
  int playEffect(const std::string&, bool loop, float, float, float) override {
    const int handle = next_++;
    if (loop) looping_.insert(handle);
    return handle;
  }
  void stopEffect(int handle) override { looping_.erase(handle); }
  // One-shot effects are over as soon as they start; loops last until stopped.
  bool isEffectPlaying(int handle) override { return looping_.count(handle) != 0; }
  void setEffectsVolume(float) override {}

 private:
  int next_ = 0;
  std::set<int> looping_;
};

}  // namespace

std::unique_ptr<AudioBackend> makeSilentAudio() { return std::make_unique<SilentAudio>(); }

Audio::Audio(std::unique_ptr<AudioBackend> backend)
    : backend_(backend ? std::move(backend) : makeSilentAudio()) {}

Audio::~Audio() = default;

void Audio::playBackgroundMusic(const std::string& file, bool loop) {
  trace("music", TraceFields().str("file", file).boolean("loop", loop));
  backend_->playMusic(fullPath(file), loop);
}

void Audio::resumeBackgroundMusic() {
  trace("music_resume");
  backend_->resumeMusic();
}

namespace {
// Keeps `volume` in `slot`, clamped to 0..1; one that is not a number is refused with a warning
// and the slot keeps what it had.
bool takeVolume(float volume, float& slot, const char* which) {
  if (!std::isfinite(volume)) {
    logWarning(std::string(which) + " volume is not a number; kept at " +
               TraceFields::number(slot));
    return false;
  }
  slot = std::clamp(volume, 0.0f, 1.0f);
  return true;
}
}  // namespace

void Audio::setBackgroundMusicVolume(float volume) {
  if (!takeVolume(volume, musicVolume_, "music")) return;
  trace("volume", TraceFields().num("music", musicVolume_));
  backend_->setMusicVolume(musicVolume_);
}

void Audio::setEffectsVolume(float volume) {
  if (!takeVolume(volume, effectsVolume_, "effects")) return;
  trace("volume", TraceFields().num("effects", effectsVolume_));
  backend_->setEffectsVolume(effectsVolume_);
}

unsigned Audio::playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) {
  // Taken before anything can fail, so that an id is never handed out twice.
  const unsigned id = nextEffectId++;
  // Forget one-shots that have ended, so that the table stays small.
  for (auto it = playing_.begin(); it != playing_.end();) {
    if (!it->second.loop && !backend_->isEffectPlaying(it->second.handle)) {
      it = playing_.erase(it);
    } else {
      ++it;
    }
  }
  const int handle =
      backend_->playEffect(fullPath(file), loop, clampOr(pitch, 0.01f, 100.0f, 1.0f),
                           clampOr(pan, -1.0f, 1.0f, 0.0f), clampOr(gain, 0.0f, 1.0f, 1.0f));
  if (handle >= 0) {
    // A backend may reuse its handles (mixer channels): an older id on the same handle has
    // finished, and must not stop the new sound.
    for (auto it = playing_.begin(); it != playing_.end();) {
      it = it->second.handle == handle ? playing_.erase(it) : std::next(it);
    }
    playing_[id] = Playing{handle, loop};
  }
  trace("sound", TraceFields().str("file", file).boolean("loop", loop).integer("id", id));
  return id;
}

void Audio::stopEffect(unsigned id) {
  trace("stop", TraceFields().integer("id", id));
  auto it = playing_.find(id);
  if (it == playing_.end()) return;
  const int handle = it->second.handle;
  playing_.erase(it);
  if (backend_->isEffectPlaying(handle)) backend_->stopEffect(handle);
}

void Audio::stopAllEffects() {
  std::vector<unsigned> ids;
  ids.reserve(playing_.size());
  for (const auto& entry : playing_) {
    if (backend_->isEffectPlaying(entry.second.handle)) ids.push_back(entry.first);
  }
  for (unsigned id : ids) stopEffect(id);
  playing_.clear();  // what is left has finished
}

bool Audio::isEffectPlaying(unsigned id) {
  auto it = playing_.find(id);
  if (it == playing_.end()) return false;
  if (backend_->isEffectPlaying(it->second.handle)) return true;
  playing_.erase(it);
  return false;
}

unsigned Audio::loopingEffectCount() const {
  unsigned n = 0;
  for (const auto& entry : playing_) n += entry.second.loop ? 1 : 0;
  return n;
}

bool Audio::isLooping(unsigned id) const {
  auto it = playing_.find(id);
  return it != playing_.end() && it->second.loop;
}

}  // namespace gm
