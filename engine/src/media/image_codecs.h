// The engine's image codecs behind decodeImage and encodePng: PNG (libdeflate, with libpng
// for what the fast path does not take), JPEG (libjpeg), and the checks a file passes before
// its pixels are decoded on another thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "glimmora/texture.h"

namespace gm {
namespace detail {

// What the chunk walk learns of a PNG before any pixel is decoded.
struct PngLayout {
  int width = 0;
  int height = 0;
  // True when every chunk lies inside the file with a good checksum, the header is valid and
  // within the size limits, and the file ends with IEND: the pixels will most likely decode,
  // so the image's size can be handed out before they are.
  bool sound = false;
};

// Walks the chunks; cheap (one checksum pass over the compressed bytes).
PngLayout inspectPng(const uint8_t* data, size_t size);
// The fast decoder, falling back to libpng for anything it does not take (16-bit samples, a
// gamma other than sRGB's, unusual chunks, damage of any kind), so that pixels and error
// messages are libpng's own wherever the fast path steps aside.
bool decodePng(const uint8_t* data, size_t size, PixelBuffer& out, std::string& error);
// libpng's simplified reader and the engine's premultiplication: the reference.
bool decodePngReference(const uint8_t* data, size_t size, PixelBuffer& out, std::string& error);
// The fast path alone: false (nothing said) when the file needs the reference decoder.
bool decodePngFast(const uint8_t* data, size_t size, PixelBuffer& out);

bool decodeJpeg(const uint8_t* data, size_t size, PixelBuffer& out, std::string& error);

bool isPngSignature(const uint8_t* data, size_t size);
bool isJpegSignature(const uint8_t* data, size_t size);
// "image of W x H pixels is too large" / "image has no pixels" unless within the limits.
bool imageSizeAllowed(long long w, long long h, std::string& error);

// The PNG of an image with libpng's adaptive filters at zlib level 6: the reference encoder.
bool encodePngReference(const PixelBuffer& image, std::vector<uint8_t>& out);
// encodePng with a chosen row filter (0 to 4, the same for every row) and libdeflate level.
bool encodePngWith(const PixelBuffer& image, int filter, int level, std::vector<uint8_t>& out);

}  // namespace detail
}  // namespace gm
