// Image loading: broken, truncated and huge-dimension PNG and JPEG data must fail cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "glimmora/texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gm::PixelBuffer pixels;
  std::string error;
  if (gm::decodeImage(data, size, pixels, error)) {
    if (pixels.width <= 0 || pixels.height <= 0) std::abort();
    if (pixels.rgba.size() != static_cast<size_t>(pixels.width) * pixels.height * 4) std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
