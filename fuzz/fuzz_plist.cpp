// Particle files: the plist reader, then the embedded texture decoders it hands data to.
#include <cstddef>
#include <cstdint>
#include <string>

#include "glimmora/particles.h"
#include "glimmora/texture.h"
#include "media/particles_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string xml(reinterpret_cast<const char*>(data), size);
  gm::ParticleConfig config;
  std::string error;
  if (gm::parseParticlePlist(xml, config, error) && !config.textureImageData.empty()) {
    gm::PixelBuffer pixels;
    gm::decodeEmbeddedImage(config.textureImageData, pixels, error);
  }
  // The decoders on their own as well, so that the fuzzer need not first find valid XML.
  std::vector<uint8_t> bytes;
  if (gm::decodeBase64(xml, bytes, gm::kMaxEmbeddedImageBytes, error)) {
    std::vector<uint8_t> inflated;
    gm::inflateBounded(bytes.data(), bytes.size(), inflated, gm::kMaxEmbeddedImageBytes, error);
  }
  return 0;
}
