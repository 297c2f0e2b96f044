// Particle systems loaded from the XML property lists that particle editors export.
#pragma once

#include <memory>
#include <string>

#include "glimmora/node.h"
#include "glimmora/texture.h"

namespace gm {

struct ParticleConfig;      // parsed settings (particles_config.h, engine-private)
class ParticleSimulation;  // the particles themselves (same header)

// Parses property-list XML into a config; false with a one-line reason on malformed input.
// (Exposed for the fuzz targets and unit tests.)
bool parseParticlePlist(const std::string& xml, ParticleConfig& out, std::string& error);

class ParticleSystem : public Node {
 public:
  // Never null: a missing or malformed file gives an empty emitter and one error line.
  static ParticleSystem* create(const std::string& plistFile);
  bool init() override;

  int getParticleCount() const;
  int getTotalParticles() const;
  bool isActive() const;
  void stopSystem();
  void resetSystem();

  void onEnter() override;
  void update(float dt) override;
  void draw(RenderContext& ctx, const Affine& toTarget, const DrawParams& params) override;
  const char* getTypeName() const override { return "ParticleSystem"; }
  void describe(TraceFields& fields) const override;

  // Engine-private view of the particles (tests).
  const ParticleSimulation& simulation() const;

  struct State;

 protected:
  ParticleSystem();
  ~ParticleSystem() override;
  bool initWithFile(const std::string& plistFile);

 private:
  std::unique_ptr<State> state_;
};

}  // namespace gm
