// PNG encoding of premultiplied buffers (screenshots, golden images): straight alpha, one
// filter a row, libdeflate's zlib stream and crc32 written by hand; libpng's encoder is kept
// as the reference.
#include <libdeflate.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "media/image_codecs.h"

namespace gm {
namespace detail {

namespace {

// straight[a][c]: the un-premultiplied value of channel c under alpha a, rounded as the
// reference conversion does; a table, since a division per channel is the slowest step.
struct StraightTable {
  uint8_t v[256][256];
  StraightTable() {
    for (unsigned a = 0; a < 256; ++a)
      for (unsigned c = 0; c < 256; ++c) {
        const unsigned s = a == 0 ? 0 : (c * 255u + a / 2) / a;
        v[a][c] = static_cast<uint8_t>(s > 255 ? 255 : s);
      }
  }
};

const StraightTable& straightTable() {
  static const StraightTable table;
  return table;
}

void straightRow(const uint8_t* src, uint8_t* dst, size_t pixels) {
  const StraightTable& t = straightTable();
  for (size_t i = 0; i < pixels; ++i, src += 4, dst += 4) {
    const unsigned a = src[3];
    if (a == 255) {  // screenshots are opaque nearly everywhere
      std::memcpy(dst, src, 4);
      continue;
    }
    dst[0] = t.v[a][src[0]];
    dst[1] = t.v[a][src[1]];
    dst[2] = t.v[a][src[2]];
    dst[3] = static_cast<uint8_t>(a);
  }
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  out.insert(out.end(), b, b + 4);
}

// Appends a chunk whose body already sits at the end of `out`, after its length and type.
void closeChunk(std::vector<uint8_t>& out, size_t typeAt) {
  const uint32_t crc = libdeflate_crc32(0, out.data() + typeAt, out.size() - typeAt);
  put32(out, crc);
}

void addChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* body, size_t len) {
  put32(out, static_cast<uint32_t>(len));
  const size_t at = out.size();
  out.insert(out.end(), type, type + 4);
  if (len > 0) out.insert(out.end(), body, body + len);
  closeChunk(out, at);
}

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// No row filter and libdeflate's fastest level: on the game's screenshots about 0.12x the time of
// libpng's adaptive filters at zlib level 6 for files about 15 % larger (bench_images choices
// measures every filter at every level).
constexpr int kFilter = 0;
constexpr int kLevel = 1;

}  // namespace

namespace {

// The filtered image: a filter byte and the row, row after row.
void filterRows(const PixelBuffer& image, int filter, std::vector<uint8_t>& raw) {
  const size_t w = static_cast<size_t>(image.width), h = static_cast<size_t>(image.height);
  const size_t n = w * 4;
  raw.resize(h * (n + 1));
  std::vector<uint8_t> prev(n, 0), cur(n);
  for (size_t y = 0; y < h; ++y) {
    straightRow(image.row(static_cast<int>(y)), cur.data(), w);
    uint8_t* dst = raw.data() + y * (n + 1);
    dst[0] = static_cast<uint8_t>(filter);
    ++dst;
    const uint8_t* c = cur.data();
    const uint8_t* p = prev.data();
    // The first pixel has no left neighbour; the loops after it run without that test.
    const size_t first = n < 4 ? n : 4;
    switch (filter) {
      case 0:
        std::memcpy(dst, c, n);
        break;
      case 1:
        for (size_t i = 0; i < first; ++i) dst[i] = c[i];
        for (size_t i = 4; i < n; ++i) dst[i] = static_cast<uint8_t>(c[i] - c[i - 4]);
        break;
      case 2:
        for (size_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(c[i] - p[i]);
        break;
      case 3:
        for (size_t i = 0; i < first; ++i) dst[i] = static_cast<uint8_t>(c[i] - (p[i] >> 1));
        for (size_t i = 4; i < n; ++i) dst[i] = static_cast<uint8_t>(c[i] - ((unsigned(c[i - 4]) + p[i]) >> 1));
        break;
      default:
        for (size_t i = 0; i < first; ++i) dst[i] = static_cast<uint8_t>(c[i] - p[i]);
        for (size_t i = 4; i < n; ++i) {
          const int a = c[i - 4], b = p[i], cc = p[i - 4];
          const int pa = std::abs(b - cc), pb = std::abs(a - cc), pc = std::abs(a + b - 2 * cc);
          const int pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : cc);
          dst[i] = static_cast<uint8_t>(c[i] - pred);
        }
        break;
    }
    prev.swap(cur);
  }
}

}  // namespace

bool encodePngWith(const PixelBuffer& image, int filter, int level, std::vector<uint8_t>& out) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4)
    return false;
  std::vector<uint8_t> raw;
  filterRows(image, filter, raw);
  std::unique_ptr<libdeflate_compressor, CompressorDeleter> c(libdeflate_alloc_compressor(level));
  if (!c) return false;
  const size_t bound = libdeflate_zlib_compress_bound(c.get(), raw.size());
  out.clear();
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  out.insert(out.end(), kSignature, kSignature + 8);
  uint8_t ihdr[13];
  const uint32_t w = static_cast<uint32_t>(image.width), h = static_cast<uint32_t>(image.height);
  const uint8_t head[13] = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w),
                            uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h),
                            8, 6, 0, 0, 0};
  std::memcpy(ihdr, head, sizeof ihdr);
  addChunk(out, "IHDR", ihdr, sizeof ihdr);
  // The same colour space note as libpng's encoder writes.
  const uint8_t intent = 0;
  addChunk(out, "sRGB", &intent, 1);
  // The stream goes into a buffer of the largest possible size that is never cleared, so that
  // only the pages the (much smaller) stream fills become resident; then it is copied over.
  std::unique_ptr<uint8_t[]> stream(new (std::nothrow) uint8_t[bound]);
  if (!stream) return false;
  const size_t packed = libdeflate_zlib_compress(c.get(), raw.data(), raw.size(), stream.get(), bound);
  if (packed == 0 || packed > 0x7fffffffu) {
    out.clear();
    return false;
  }
  put32(out, static_cast<uint32_t>(packed));
  const size_t typeAt = out.size();
  const char* idat = "IDAT";
  out.insert(out.end(), idat, idat + 4);
  out.insert(out.end(), stream.get(), stream.get() + packed);
  closeChunk(out, typeAt);
  addChunk(out, "IEND", nullptr, 0);
  return true;
}

bool encodePngReference(const PixelBuffer& image, std::vector<uint8_t>& out) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4)
    return false;
  std::vector<uint8_t> straight(static_cast<size_t>(image.width) * image.height * 4);
  straightRow(image.rgba.data(), straight.data(), straight.size() / 4);
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(image.width);
  img.height = static_cast<png_uint_32>(image.height);
  img.format = PNG_FORMAT_RGBA;
  // One pass into a buffer of the largest possible size: asking for the size first would
  // compress the whole image twice.
  out.resize(PNG_IMAGE_PNG_SIZE_MAX(img));
  png_alloc_size_t size = out.size();
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, straight.data(), 0, nullptr)) {
    png_image_free(&img);
    out.clear();
    return false;
  }
  out.resize(size);
  png_image_free(&img);
  return true;
}

}  // namespace detail

bool encodePng(const PixelBuffer& image, std::vector<uint8_t>& out) {
  return detail::encodePngWith(image, detail::kFilter, detail::kLevel, out);
}

}  // namespace gm
