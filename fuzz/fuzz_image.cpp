// Image loading: broken, truncated and huge-dimension PNG and JPEG data must fail cleanly, and
// the fast PNG decoder must agree with libpng on every input it takes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <zlib.h>

#include "glimmora/texture.h"
#include "media/image_codecs.h"

namespace {

// A copy of a PNG with every chunk's checksum made right, so that mutations get past the chunk
// walk into inflate, unfilter and expansion instead of stopping at a checksum.
std::vector<uint8_t> withGoodChecksums(const uint8_t* data, size_t size) {
  std::vector<uint8_t> b(data, data + size);
  size_t pos = 8;
  while (pos + 12 <= b.size()) {
    const uint32_t len = (uint32_t(b[pos]) << 24) | (uint32_t(b[pos + 1]) << 16) | (uint32_t(b[pos + 2]) << 8) | b[pos + 3];
    if (len > b.size() - pos - 12) break;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, b.data() + pos + 4, len + 4));
    for (int i = 0; i < 4; ++i) b[pos + 8 + len + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    pos += 12 + size_t(len);
  }
  return b;
}

// Whatever the fast decoder takes, libpng decodes to the same pixels; and those pixels encode
// and read back as libpng's own file would.
void compareWithLibpng(const uint8_t* data, size_t size) {
  gm::PixelBuffer fast;
  if (!gm::detail::decodePngFast(data, size, fast)) return;
  gm::PixelBuffer ref;
  std::string why;
  if (!gm::detail::decodePngReference(data, size, ref, why) || ref.width != fast.width ||
      ref.height != fast.height || ref.rgba != fast.rgba)
    std::abort();
  std::vector<uint8_t> mine, theirs;
  if (!gm::encodePng(fast, mine) || !gm::detail::encodePngReference(fast, theirs)) std::abort();
  gm::PixelBuffer a, b;
  if (!gm::detail::decodePngReference(mine.data(), mine.size(), a, why) ||
      !gm::detail::decodePngReference(theirs.data(), theirs.size(), b, why) || a.rgba != b.rgba)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gm::PixelBuffer pixels;
  std::string error;
  if (gm::decodeImage(data, size, pixels, error)) {
    if (pixels.width <= 0 || pixels.height <= 0) std::abort();
    if (pixels.rgba.size() != static_cast<size_t>(pixels.width) * pixels.height * 4) std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  compareWithLibpng(data, size);
  if (gm::detail::isPngSignature(data, size)) {
    const std::vector<uint8_t> fixed = withGoodChecksums(data, size);
    compareWithLibpng(fixed.data(), fixed.size());
  }
  return 0;
}
