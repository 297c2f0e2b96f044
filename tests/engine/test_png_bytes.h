// PNG files put together chunk by chunk for the codec and texture-cache tests: any header,
// stream and checksum, good or bad.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <vector>

namespace gmtest {

using Bytes = std::vector<uint8_t>;

inline void put32(Bytes& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

inline void pngChunk(Bytes& out, const char* type, const Bytes& body, bool goodCrc = true) {
  put32(out, static_cast<uint32_t>(body.size()));
  Bytes td(type, type + 4);
  td.insert(td.end(), body.begin(), body.end());
  out.insert(out.end(), td.begin(), td.end());
  const uint32_t crc = static_cast<uint32_t>(crc32(0, td.data(), static_cast<uInt>(td.size())));
  put32(out, goodCrc ? crc : crc ^ 1u);
}

inline Bytes zlibOf(const Bytes& data) {
  uLongf n = compressBound(static_cast<uLong>(data.size()));
  Bytes z(n);
  compress2(z.data(), &n, data.data(), static_cast<uLong>(data.size()), 6);
  z.resize(n);
  return z;
}

// An RGBA8 PNG of `w` x `h` whose one IDAT holds `stream`, all checksums good.
inline Bytes rgbaPngWithStream(uint32_t w, uint32_t h, const Bytes& stream) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes ihdr;
  put32(ihdr, w);
  put32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  pngChunk(out, "IHDR", ihdr);
  pngChunk(out, "IDAT", stream);
  pngChunk(out, "IEND", {});
  return out;
}

}  // namespace gmtest
