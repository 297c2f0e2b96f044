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

// What a look at a file's structure learns before any pixel is decoded.
struct ImageLayout {
  int width = 0;
  int height = 0;
  // PNG: every chunk lies inside the file with a good checksum, the header is valid and within
  // the size limits, and the file ends with IEND. JPEG: the headers up to the first scan read
  // cleanly and the size is within the limits. The pixels will most likely decode, so the
  // image's size can be handed out before they are.
  bool sound = false;
};

// Walks the chunks; cheap (one checksum pass over the compressed bytes).
ImageLayout inspectPng(const uint8_t* data, size_t size);
// The fast decoder, falling back to libpng for anything it does not take (16-bit samples, a
// gamma other than sRGB's, unusual chunks, damage of any kind), so that pixels and error
// messages are libpng's own wherever the fast path steps aside.
bool decodePng(const uint8_t* data, size_t size, PixelBuffer& out, std::string& error);
// libpng's simplified reader and the engine's premultiplication: the reference.
bool decodePngReference(const uint8_t* data, size_t size, PixelBuffer& out, std::string& error);
// The fast path alone: false (nothing said) when the file needs the reference decoder.
bool decodePngFast(const uint8_t* data, size_t size, PixelBuffer& out);

bool decodeJpeg(const uint8_t* data, size_t size, PixelBuffer& out, std::string& error);
// libjpeg's header read alone.
ImageLayout inspectJpeg(const uint8_t* data, size_t size);

bool isPngSignature(const uint8_t* data, size_t size);
bool isJpegSignature(const uint8_t* data, size_t size);
// "image of W x H pixels is too large" / "image has no pixels" unless within the limits.
bool imageSizeAllowed(long long w, long long h, std::string& error);

// The PNG of an image with libpng's adaptive filters at zlib level 6: the reference encoder.
bool encodePngReference(const PixelBuffer& image, std::vector<uint8_t>& out);
// encodePng with a chosen row filter (0 to 4, the same for every row) and libdeflate level.
bool encodePngWith(const PixelBuffer& image, int filter, int level, std::vector<uint8_t>& out);

// Benchmarks only: decode every PNG through libpng on the calling thread, as before the fast
// decoder and the pool (the baseline they are measured against in the same run).
void setReferenceDecoding(bool on);

}  // namespace detail
}  // namespace gm
