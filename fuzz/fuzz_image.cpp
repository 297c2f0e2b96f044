// Image loading: broken, truncated and huge-dimension PNG and JPEG data must fail cleanly, and
// the fast PNG decoder must agree with libpng on every input it takes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "glimmora/texture.h"
#include "media/image_codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gm::PixelBuffer pixels;
  std::string error;
  if (gm::decodeImage(data, size, pixels, error)) {
    if (pixels.width <= 0 || pixels.height <= 0) std::abort();
    if (pixels.rgba.size() != static_cast<size_t>(pixels.width) * pixels.height * 4) std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  gm::PixelBuffer fast;
  if (gm::detail::decodePngFast(data, size, fast)) {
    gm::PixelBuffer ref;
    std::string why;
    if (!gm::detail::decodePngReference(data, size, ref, why) || ref.width != fast.width ||
        ref.height != fast.height || ref.rgba != fast.rgba)
      std::abort();
    // What is decoded encodes and reads back to what libpng's own file would give.
    std::vector<uint8_t> mine, theirs;
    if (!gm::encodePng(fast, mine) || !gm::detail::encodePngReference(fast, theirs)) std::abort();
    gm::PixelBuffer a, b;
    if (!gm::detail::decodePngReference(mine.data(), mine.size(), a, why) ||
        !gm::detail::decodePngReference(theirs.data(), theirs.size(), b, why) || a.rgba != b.rgba)
      std::abort();
  }
  return 0;
}
