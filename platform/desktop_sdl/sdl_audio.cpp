// SDL2_mixer audio backend: one music stream, effects on mixer channels with per-play handles.
#include "desktop_sdl/sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>

#include "glimmora/log.h"

namespace gm {
namespace desktop {
namespace {

constexpr int kFirstChannels = 32;
constexpr int kMaxChannels = 256;

int mixVolume(float v) {
  return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

// On a machine without a sound card (a server, Xvfb) ALSA prints a screenful of its own
// diagnostics while SDL probes it; the one warning the caller prints says the same. The handler
// is silenced only while the device is opened, then ALSA's default is restored.
class QuietAlsa {
 public:
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  QuietAlsa() {
    // The library SDL itself loads later: one copy per process, so the handler applies to it.
    lib_ = ::dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (lib_) set_ = reinterpret_cast<SetHandler>(::dlsym(lib_, "snd_lib_error_set_handler"));
    if (set_) set_(&silent);
  }
  ~QuietAlsa() {
    if (set_) set_(nullptr);
    // Not closed: SDL may hold it open, and unloading under it would gain nothing.
  }
  QuietAlsa(const QuietAlsa&) = delete;
  QuietAlsa& operator=(const QuietAlsa&) = delete;

 private:
  static void silent(const char*, int, const char*, int, const char*, ...) {}
  void* lib_ = nullptr;
  SetHandler set_ = nullptr;
};

}  // namespace

std::unique_ptr<SdlMixerAudio> SdlMixerAudio::open(std::string& error) {
  QuietAlsa quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = std::string("no audio: ") + SDL_GetError();
    return nullptr;
  }
  const int wanted = MIX_INIT_MP3 | MIX_INIT_OGG;
  const int got = Mix_Init(wanted);
  if ((got & wanted) != wanted) {
    logWarning(std::string("audio: some decoders are missing: ") + Mix_GetError());
  }
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    error = std::string("no audio device: ") + Mix_GetError();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  std::unique_ptr<SdlMixerAudio> audio(new SdlMixerAudio());
  audio->channels_.resize(static_cast<size_t>(Mix_AllocateChannels(kFirstChannels)));
  return audio;
}

SdlMixerAudio::~SdlMixerAudio() {
  Mix_HaltChannel(-1);
  Mix_HaltMusic();
  if (music_) Mix_FreeMusic(music_);
  for (auto& entry : chunks_) Mix_FreeChunk(entry.second);
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlMixerAudio::playMusic(const std::string& path, bool loop) {
  if (path != musicPath_ || !music_) {
    Mix_HaltMusic();
    if (music_) Mix_FreeMusic(music_);
    music_ = Mix_LoadMUS(path.c_str());
    musicPath_ = path;
    if (!music_) {
      logError("cannot play music '" + path + "': " + Mix_GetError());
      return;
    }
  }
  if (Mix_PlayMusic(music_, loop ? -1 : 0) != 0) {
    logError("cannot play music '" + path + "': " + Mix_GetError());
  }
}

void SdlMixerAudio::resumeMusic() { Mix_ResumeMusic(); }

void SdlMixerAudio::setMusicVolume(float volume) { Mix_VolumeMusic(mixVolume(volume)); }

bool SdlMixerAudio::isMusicPlaying() const { return Mix_PlayingMusic() != 0 && Mix_PausedMusic() == 0; }

Mix_Chunk* SdlMixerAudio::chunk(const std::string& path) {
  auto it = chunks_.find(path);
  if (it != chunks_.end()) return it->second;
  if (failed_.count(path)) return nullptr;
  Mix_Chunk* c = Mix_LoadWAV(path.c_str());
  if (!c) {
    failed_.insert(path);
    logError("cannot play sound '" + path + "': " + Mix_GetError());
    return nullptr;
  }
  chunks_[path] = c;
  return c;
}

size_t SdlMixerAudio::decodedBytes(const std::string& path) {
  Mix_Chunk* c = chunk(path);
  return c ? c->alen : 0;
}

int SdlMixerAudio::decodedPeak(const std::string& path) {
  Mix_Chunk* c = chunk(path);
  int freq = 0, channels = 0;
  Uint16 format = 0;
  if (!c || !Mix_QuerySpec(&freq, &format, &channels) || format != AUDIO_S16SYS) return 0;
  int peak = 0;
  const auto* samples = reinterpret_cast<const Sint16*>(c->abuf);
  for (Uint32 i = 0; i < c->alen / 2; ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
  return peak;
}

void SdlMixerAudio::applyVolume(int channel) {
  Mix_Volume(channel, mixVolume(effectsVolume_ * channels_[static_cast<size_t>(channel)].gain));
}

int SdlMixerAudio::playEffect(const std::string& path, bool loop, float pitch, float pan,
                              float gain) {
  Mix_Chunk* c = chunk(path);
  if (!c) return -1;
  if (std::fabs(pitch - 1.0f) > 1e-6f && !pitchWarned_) {
    pitchWarned_ = true;
    logWarning("audio: pitch changes are not supported on the desktop; playing at pitch 1");
  }
  int channel = Mix_PlayChannel(-1, c, loop ? -1 : 0);
  if (channel < 0 && static_cast<int>(channels_.size()) < kMaxChannels) {
    // Every channel busy: grow the mixer rather than drop the sound.
    channels_.resize(static_cast<size_t>(
        Mix_AllocateChannels(std::min(kMaxChannels, static_cast<int>(channels_.size()) * 2))));
    channel = Mix_PlayChannel(-1, c, loop ? -1 : 0);
  }
  if (channel < 0 || channel >= static_cast<int>(channels_.size())) {
    if (channel >= 0) Mix_HaltChannel(channel);
    logWarning("audio: no free channel for '" + path + "'");
    return -1;
  }
  Channel& ch = channels_[static_cast<size_t>(channel)];
  if (ch.handle >= 0) handleChannel_.erase(ch.handle);
  ch.handle = ++nextHandle_;
  ch.gain = gain;
  handleChannel_[ch.handle] = channel;
  applyVolume(channel);
  const float p = std::clamp(pan, -1.0f, 1.0f);
  const int left = p > 0 ? static_cast<int>(std::lround(255 * (1 - p))) : 255;
  const int right = p < 0 ? static_cast<int>(std::lround(255 * (1 + p))) : 255;
  Mix_SetPanning(channel, static_cast<Uint8>(left), static_cast<Uint8>(right));
  return ch.handle;
}

int SdlMixerAudio::channelOf(int handle) const {
  auto it = handleChannel_.find(handle);
  return it == handleChannel_.end() ? -1 : it->second;
}

bool SdlMixerAudio::isEffectPlaying(int handle) {
  const int channel = channelOf(handle);
  if (channel < 0) return false;
  // A channel reused by a later effect belongs to that effect (its handle replaced ours).
  return channels_[static_cast<size_t>(channel)].handle == handle && Mix_Playing(channel) != 0;
}

void SdlMixerAudio::stopEffect(int handle) {
  if (!isEffectPlaying(handle)) return;
  Mix_HaltChannel(channelOf(handle));
}

void SdlMixerAudio::setEffectsVolume(float volume) {
  effectsVolume_ = volume;
  for (size_t i = 0; i < channels_.size(); ++i) applyVolume(static_cast<int>(i));
}

}  // namespace desktop
}  // namespace gm
