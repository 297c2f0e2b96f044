// Engine-private: parsed particle settings, the bounded decoders of embedded textures and the
// emitter simulation (kept apart from the node so that tests can drive it with their own random
// source).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "glimmora/math.h"
#include "glimmora/services.h"
#include "glimmora/texture.h"

namespace gm {

// Limits that keep a hostile file from taking the process down.
constexpr size_t kMaxParticleFileBytes = 8u << 20;       // the plist itself
constexpr size_t kMaxEmbeddedImageBytes = 8u << 20;      // image bytes after base64 + inflate
constexpr int kMaxParticlesPerSystem = 100000;

struct ParticleConfig {
  enum class Mode { Gravity = 0, Radial = 1 };

  int maxParticles = 0;
  float duration = -1.0f;  // seconds; -1 emits for ever
  Mode mode = Mode::Gravity;
  float life = 0.0f, lifeVar = 0.0f;
  float angle = 0.0f, angleVar = 0.0f;  // degrees, counter-clockwise from +x
  float startSize = 0.0f, startSizeVar = 0.0f;
  float endSize = -1.0f, endSizeVar = 0.0f;  // -1: stays at the start size
  float startSpin = 0.0f, startSpinVar = 0.0f;  // degrees, clockwise
  float endSpin = 0.0f, endSpinVar = 0.0f;
  Color4F startColor{1, 1, 1, 1}, startColorVar{0, 0, 0, 0};
  Color4F endColor{1, 1, 1, 1}, endColorVar{0, 0, 0, 0};
  Vec2 posVar;
  // Gravity mode.
  Vec2 gravity;
  float speed = 0.0f, speedVar = 0.0f;
  float radialAccel = 0.0f, radialAccelVar = 0.0f;
  float tangentialAccel = 0.0f, tangentialAccelVar = 0.0f;
  // Radial mode.
  float maxRadius = 0.0f, maxRadiusVar = 0.0f;
  float minRadius = 0.0f, minRadiusVar = 0.0f;  // -1 (with no variance): radius stays
  float rotatePerSecond = 0.0f, rotatePerSecondVar = 0.0f;
  // GL blend numbers as the file gives them.
  int blendSrc = 0x0302;  // SRC_ALPHA
  int blendDst = 0x0303;  // ONE_MINUS_SRC_ALPHA
  std::string textureFileName;
  std::string textureImageData;  // base64, possibly wrapped over lines
};

// Base64 (whitespace ignored, '=' padding optional at the end). Refuses output longer than
// `maxBytes` before allocating it.
bool decodeBase64(std::string_view text, std::vector<uint8_t>& out, size_t maxBytes,
                  std::string& error);
// Inflates gzip or zlib data; stops with an error once the output would pass `maxBytes`.
bool inflateBounded(const uint8_t* data, size_t size, std::vector<uint8_t>& out, size_t maxBytes,
                    std::string& error);
// textureImageData: base64 of gzip'd (or zlib'd, or plain) PNG/JPEG bytes, decoded to pixels.
bool decodeEmbeddedImage(std::string_view base64, PixelBuffer& out, std::string& error);

// The blend pair to draw with. Our colours are premultiplied, so a source factor of SRC_ALPHA
// (written for straight-alpha textures) would apply alpha twice: it becomes ONE.
BlendFunc particleBlend(const ParticleConfig& config);

struct Particle {
  Vec2 pos;       // emitter space, relative to the emitter's origin at emission
  Vec2 startPos;  // emitter's position in its parent's space at emission
  Color4F color, deltaColor;
  float size = 0.0f, deltaSize = 0.0f;
  float rotation = 0.0f, deltaRotation = 0.0f;
  float timeToLive = 0.0f;
  // Gravity mode.
  Vec2 dir;
  float radialAccel = 0.0f, tangentialAccel = 0.0f;
  // Radial mode (angle in radians).
  float angle = 0.0f, degreesPerSecond = 0.0f, radius = 0.0f, deltaRadius = 0.0f;
};

// One emitter's particles. Emission rate = maxParticles / life; particles live in the emitter's
// space and remember where the emitter stood when they were born.
class ParticleSimulation {
 public:
  void configure(const ParticleConfig& config);
  const ParticleConfig& config() const { return config_; }
  // Emits (while active) then advances every particle by dt; `emitterPos` is the emitter's
  // position in its parent's space now.
  void update(float dt, Random& rng, const Vec2& emitterPos);
  void stop();   // no more emission; living particles play out
  void reset();  // drops every particle and starts emitting again
  bool isActive() const { return active_; }
  const std::vector<Particle>& particles() const { return particles_; }
  float elapsed() const { return elapsed_; }

 private:
  void emitOne(Random& rng, const Vec2& emitterPos);
  ParticleConfig config_;
  std::vector<Particle> particles_;
  float emissionRate_ = 0.0f;  // particles per second; <= 0 with life <= 0 means "fill at once"
  float emitCounter_ = 0.0f;
  float elapsed_ = 0.0f;
  bool active_ = true;
};

}  // namespace gm
