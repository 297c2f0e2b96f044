// PNG decoding: a chunk walk, libdeflate's inflate and one pass per row that unfilters,
// expands to RGBA and premultiplies; libpng decodes whatever that path does not take.
#include <libdeflate.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "media/image_codecs.h"

namespace gm {
namespace detail {

namespace {

// Each byte is widened to 32 bits before the shift, since shifting a promoted int left by 24 would
// overflow for a top byte of 0x80 or more. The caller must have four bytes at `p`.
uint32_t be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Packs a four-letter name in the same byte order as be32(), so a type read from the data can be
// compared as one number: "IHDR" gives 0x49484452.
constexpr uint32_t chunkType(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
         uint32_t(uint8_t(s[3]));
}

// The premultiplication of the reference path, to the bit.
inline uint8_t premul(unsigned c, unsigned a) { return static_cast<uint8_t>((c * a + 127) / 255); }

// Type 3 counts as one channel because a pixel there is a single palette index.
int channelsOf(int colorType) {
  switch (colorType) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
  }
}

// walkChunks() applies this before anything else uses the depth, so later shifts and divisions by
// depth only see these values.
bool depthAllowed(int colorType, int depth) {
  switch (colorType) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2: case 4: case 6: return depth == 8 || depth == 16;
    default: return false;
  }
}

// A view into the caller's file bytes; it owns nothing, so those bytes must outlive it.
struct Span {
  const uint8_t* data;
  size_t size;
};

// Everything the chunk walk finds.
struct Walk {
  uint32_t width = 0, height = 0;
  int depth = 0, colorType = 0, interlace = 0;
  bool sound = false;  // see ImageLayout::sound
  bool fast = true;    // only what the fast path reproduces exactly
  // Palette, tRNS and IDAT pointers all refer to the input buffer. Null means that no usable chunk
  // of that kind was accepted.
  const uint8_t* palette = nullptr;
  int paletteCount = 0;
  const uint8_t* trns = nullptr;
  size_t trnsSize = 0;
  std::vector<Span> idat;
};

bool letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Ancillary chunks that change nothing in libpng's simplified RGBA8 output.
bool harmlessAncillary(uint32_t type) {
  // A type missing from this list does not make the file unsound; it only sends the image to
  // libpng.
  static constexpr uint32_t kHarmless[] = {chunkType("tEXt"), chunkType("zTXt"), chunkType("iTXt"),
                                           chunkType("tIME"), chunkType("pHYs"), chunkType("sRGB")};
  for (uint32_t t : kHarmless)
    if (t == type) return true;
  return false;
}

// Fills `w` in one pass over the chunks. Returning before IEND leaves `sound` false, which rejects
// the file for both inspectPng() and decodePngFast(); clearing `fast` keeps walking and merely
// hands the decoding to libpng.
void walkChunks(const uint8_t* data, size_t size, Walk& w) {
  if (!isPngSignature(data, size)) return;
  size_t pos = 8;
  bool first = true, idatSeen = false, idatDone = false;
  while (true) {
    // Twelve bytes are the length, type and CRC of an empty chunk. `pos` never passes `size`, so
    // the subtraction cannot wrap.
    if (size - pos < 12) return;  // truncated
    const uint32_t len = be32(data + pos);
    const uint8_t* type = data + pos + 4;
    // Comparing against what is left, instead of adding `len` to `pos`, keeps a huge length from
    // overflowing the test. It has to precede the CRC read, which indexes by `len`.
    if (len > 0x7fffffffu || size - pos - 12 < len) return;
    if (!letter(type[0]) || !letter(type[1]) || !letter(type[2]) || !letter(type[3])) return;
    const uint32_t stored = be32(data + pos + 8 + len);
    // The CRC covers the type and the body but not the length field, hence the start at `type` and
    // the four extra bytes.
    if (libdeflate_crc32(0, type, len + 4) != stored) return;
    const uint32_t t = be32(type);
    const uint8_t* body = data + pos + 8;
    pos += 12 + size_t(len);
    if (first) {
      // The header must come first with its 13 bytes. A second IHDR later matches no branch below
      // except the one for critical chunks, which ends the walk unsound.
      if (t != chunkType("IHDR") || len != 13) return;
      first = false;
      w.width = be32(body);
      w.height = be32(body + 4);
      w.depth = body[8];
      w.colorType = body[9];
      w.interlace = body[12];
      if (w.width == 0 || w.height == 0 || w.width > 0x7fffffffu || w.height > 0x7fffffffu) return;
      if (!depthAllowed(w.colorType, w.depth) || body[10] != 0 || body[11] != 0 || w.interlace > 1) return;
      // RowConverter handles samples of one to eight bits only.
      if (w.depth == 16) w.fast = false;
      continue;
    }
    // Any other chunk after image data closes the run, so that a later IDAT is recognised as split
    // off.
    if (t != chunkType("IDAT") && idatSeen) idatDone = true;
    if (t == chunkType("IEND")) {
      // Only this line can set `sound`, so a file without IEND stays unsound. Bytes after IEND are
      // not looked at.
      w.sound = len == 0 && idatSeen;
      std::string why;
      if (!imageSizeAllowed(w.width, w.height, why)) w.sound = false;
      if (w.colorType == 3 && w.palette == nullptr) w.sound = false;
      return;
    }
    if (t == chunkType("IDAT")) {
      if (idatDone) w.fast = false;  // split image data: libpng's call
      idatSeen = true;
      w.idat.push_back(Span{body, len});
    } else if (t == chunkType("PLTE")) {
      // A palette that is repeated, comes after tRNS or image data, has a partial or more than 256
      // entries, or belongs to a grey type is not stored.
      if (w.palette != nullptr || idatSeen || w.trns != nullptr || len == 0 || len % 3 != 0 || len > 768 ||
          w.colorType == 0 || w.colorType == 4) {
        w.fast = false;
      } else {
        w.palette = body;
        w.paletteCount = static_cast<int>(len / 3);
        // Indices of `depth` bits reach 1 << depth entries, for instance 4 at depth 2.
        if (w.colorType == 3 && w.paletteCount > (1 << w.depth)) w.fast = false;
      }
    } else if (t == chunkType("tRNS")) {
      if (w.trns != nullptr || idatSeen || w.colorType == 4 || w.colorType == 6) {
        w.fast = false;
      } else {
        // The length is not judged here, because what is valid depends on colour type and palette
        // size; RowConverter::init() checks it.
        w.trns = body;
        w.trnsSize = len;
      }
    } else if (t == chunkType("gAMA")) {
      // sRGB's own gamma needs no conversion; any other makes libpng convert.
      if (len != 4 || be32(body) != 45455) w.fast = false;
    } else if ((type[0] & 0x20) == 0) {
      // Bit 0x20 clear means an upper-case first letter, PNG's mark for a chunk that a decoder may
      // not skip.
      return;  // an unknown critical chunk: libpng refuses the file
    } else if (!harmlessAncillary(t)) {
      w.fast = false;
    }
  }
}

// Four bytes at a time, lane by lane: plain vector types the compiler maps onto whatever the
// target has (or onto scalar code), no instruction set assumed.
typedef int16_t I16x4 __attribute__((vector_size(8)));

// Goes through memcpy because pixel rows need not be aligned to four bytes. store32() uses the
// same native order, so byte-wise arithmetic between the two works on either endianness.
inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
// Byte-wise sum and floor average of two words, no carry between bytes.
inline uint32_t addBytes(uint32_t a, uint32_t b) {
  // Adds the low seven bits of each byte, then puts the top bit in by XOR so that it cannot carry
  // out. For bytes 0xff and 0x02: 0x7f + 0x02 = 0x81, XOR 0x80 gives 0x01, which is 257 modulo
  // 256.
  return ((a & 0x7f7f7f7fu) + (b & 0x7f7f7f7fu)) ^ ((a ^ b) & 0x80808080u);
}
// Shared bits plus half of the differing ones. The 0xfe mask drops each low bit before the shift,
// which would otherwise move it into the byte below. For 5 and 2: 0 + (6 >> 1) = 3.
inline uint32_t avgBytes(uint32_t a, uint32_t b) { return (a & b) + (((a ^ b) & 0xfefefefeu) >> 1); }

// Signed 16-bit lanes are needed because the Paeth distances range from -510 to 510.
inline I16x4 widen(const uint8_t* p) { return I16x4{p[0], p[1], p[2], p[3]}; }

// Four-byte pixels (RGBA8): the filters that look left, a pixel at a time.
void unfilter4(int type, const uint8_t* src, const uint8_t* prev, uint8_t* cur, size_t n) {
  if (type == 1) {
    // `left` starts at zero because the first pixel has no left neighbour, and afterwards carries
    // the pixel just rebuilt.
    uint32_t left = 0;
    for (size_t i = 0; i + 4 <= n; i += 4) {
      left = addBytes(load32(src + i), left);
      store32(cur + i, left);
    }
  } else if (type == 3) {
    uint32_t left = 0;
    for (size_t i = 0; i + 4 <= n; i += 4) {
      left = addBytes(load32(src + i), avgBytes(left, load32(prev + i)));
      store32(cur + i, left);
    }
  } else {
    // This branch is Paeth, type 4; unfilter() has already dealt with 0, 2 and unknown types. `a`
    // is the left pixel and `c` the upper-left one, both zero at the row start.
    I16x4 a = {0, 0, 0, 0}, c = {0, 0, 0, 0};
    for (size_t i = 0; i + 4 <= n; i += 4) {
      const I16x4 b = widen(prev + i);
      // The predictor is a + b - c, so its distances to a, b and c are b - c, a - c and the sum of
      // those two.
      I16x4 pa = b - c, pb = a - c, pc = pa + pb;
      // Absolute value without a branch: the shift gives -1 for a negative lane and 0 otherwise.
      // For -5, (-5 ^ -1) is 4, and 4 - (-1) is 5.
      pa = (pa ^ (pa >> 15)) - (pa >> 15);
      pb = (pb ^ (pb >> 15)) - (pb >> 15);
      pc = (pc ^ (pc >> 15)) - (pc >> 15);
      // Comparisons give all-ones or all-zero lanes that serve as masks. Ties must go to a, then
      // b, then c, as in the scalar version in unfilter(), or the rows decode differently.
      const I16x4 useA = (pa <= pb) & (pa <= pc);
      const I16x4 useB = ~useA & (pb <= pc);
      const I16x4 pred = (a & useA) | (b & useB) | (c & ~(useA | useB));
      // The mask wraps the sum to a byte; `x` becomes the next `a`, which has to be in 0..255.
      const I16x4 x = (widen(src + i) + pred) & 0xff;
      for (int k = 0; k < 4; ++k) cur[i + k] = static_cast<uint8_t>(x[k]);
      a = x;
      c = b;
    }
  }
}

// Unfilters one row of `n` bytes into `cur` from the filtered bytes `src` and the previous
// unfiltered row `prev` (zeros for the first row). False for an unknown filter type.
bool unfilter(int type, const uint8_t* src, const uint8_t* prev, uint8_t* cur, size_t n, size_t bpp) {
  if (type > 4) return false;
  if (type == 0) {
    std::memcpy(cur, src, n);
    return true;
  }
  if (type == 2) {
    for (size_t i = 0; i < n; ++i) cur[i] = static_cast<uint8_t>(src[i] + prev[i]);
    return true;
  }
  // Among the formats the fast path takes, only RGBA8 has four bytes per pixel.
  if (bpp == 4) {
    unfilter4(type, src, prev, cur, n);
    return true;
  }
  switch (type) {
    case 1:
      // The first pixel has no left neighbour, which counts as zero. The `i < n` test covers rows
      // shorter than a pixel.
      for (size_t i = 0; i < bpp && i < n; ++i) cur[i] = src[i];
      for (size_t i = bpp; i < n; ++i) cur[i] = static_cast<uint8_t>(src[i] + cur[i - bpp]);
      return true;
    case 3:
      // With zero on the left, the average is just half of the byte above.
      for (size_t i = 0; i < bpp && i < n; ++i) cur[i] = static_cast<uint8_t>(src[i] + (prev[i] >> 1));
      for (size_t i = bpp; i < n; ++i)
        cur[i] = static_cast<uint8_t>(src[i] + ((unsigned(cur[i - bpp]) + prev[i]) >> 1));
      return true;
    default:
      // With left and upper-left both zero, Paeth always predicts the byte above, so the first
      // pixel needs no comparison.
      for (size_t i = 0; i < bpp && i < n; ++i) cur[i] = static_cast<uint8_t>(src[i] + prev[i]);
      for (size_t i = bpp; i < n; ++i) {
        const int a = cur[i - bpp], b = prev[i], c = prev[i - bpp];
        // For a = 10, b = 20, c = 12 the distances are 8, 2 and 6, so b is the prediction.
        const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        const int pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        cur[i] = static_cast<uint8_t>(src[i] + pred);
      }
      return true;
  }
}

// Premultiplies one RGBA8 pixel: (c * a + 127) / 255 exactly, in the shift form
// (t + (t >> 8)) >> 8 with t = c * a + 128, red and blue side by side in 16-bit lanes of one
// word (t stays below 65536, so no lane carries into the next).
inline void premultiplyPixel(const uint8_t* in, uint8_t* out) {
  // For c = 200 and a = 128, t is 25728; adding t >> 8 = 100 gives 25828, and the last shift
  // yields 100. The largest t is 65153, which still fits its lane after 254 is added.
  const uint32_t a = in[3];
  uint32_t rb = (uint32_t(in[0]) | (uint32_t(in[2]) << 16)) * a + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
  uint32_t g = uint32_t(in[1]) * a + 0x80u;
  g = (g + (g >> 8)) >> 8;
  out[0] = static_cast<uint8_t>(rb);
  out[1] = static_cast<uint8_t>(g);
  out[2] = static_cast<uint8_t>(rb >> 16);
  out[3] = static_cast<uint8_t>(a);
}

// Turns one unfiltered row into premultiplied RGBA8 pixels.
class RowConverter {
 public:
  // False when the file's tRNS or palette is something the fast path leaves to libpng.
  bool init(const Walk& w) {
    // Has to succeed before convert() is called. It copies what convert() needs, so the converter
    // keeps no pointer into the file.
    colorType_ = w.colorType;
    depth_ = w.depth;
    const unsigned maxv = (1u << depth_) - 1;
    if (colorType_ == 3) {
      count_ = w.paletteCount;
      if (w.trnsSize > static_cast<size_t>(count_)) return false;
      // Premultiplying the palette once lets convert() copy four finished bytes per pixel.
      for (int i = 0; i < 256; ++i) {
        uint8_t* e = table_ + i * 4;
        if (i >= count_) {
          std::memset(e, 0, 4);
          continue;
        }
        // tRNS may be shorter than the palette; the remaining entries are opaque.
        const unsigned a = static_cast<size_t>(i) < w.trnsSize ? w.trns[i] : 255;
        for (int c = 0; c < 3; ++c) e[c] = premul(w.palette[i * 3 + c], a);
        e[3] = static_cast<uint8_t>(a);
      }
    } else if (w.trns != nullptr) {
      if (colorType_ == 0) {
        if (w.trnsSize != 2) return false;
        // The key is stored as 16 bits whatever the depth, so a value above the sample range could
        // match no pixel; such files go to libpng.
        key_[0] = (unsigned(w.trns[0]) << 8) | w.trns[1];
        if (key_[0] > maxv) return false;
      } else {
        if (w.trnsSize != 6) return false;
        for (int c = 0; c < 3; ++c) {
          key_[c] = (unsigned(w.trns[c * 2]) << 8) | w.trns[c * 2 + 1];
          if (key_[c] > 255) return false;
        }
      }
      keyed_ = true;
    }
    // Stretches samples to 0..255: the factor is 255, 85, 17 or 1 for depths 1, 2, 4 and 8, always
    // without remainder. A 2-bit sample of 2 becomes 170.
    if (colorType_ == 0) scale_ = 255 / maxv;
    return true;
  }

  // Writes `n` pixels of `row` to `out`; false when a palette index has no entry.
  bool convert(const uint8_t* row, uint8_t* out, size_t n) const {
    switch (colorType_) {
      case 6:
        for (size_t i = 0; i < n; ++i, row += 4, out += 4) premultiplyPixel(row, out);
        return true;
      case 2:
        for (size_t i = 0; i < n; ++i, row += 3, out += 4) {
          // A pixel equal to the key becomes four zeros, since with premultiplied colour zero
          // alpha requires zero colour too.
          const bool clear = keyed_ && row[0] == key_[0] && row[1] == key_[1] && row[2] == key_[2];
          const uint8_t a = clear ? 0 : 255;
          out[0] = clear ? 0 : row[0];
          out[1] = clear ? 0 : row[1];
          out[2] = clear ? 0 : row[2];
          out[3] = a;
        }
        return true;
      case 4:
        for (size_t i = 0; i < n; ++i, row += 2, out += 4) {
          const uint8_t g = premul(row[0], row[1]);
          out[0] = out[1] = out[2] = g;
          out[3] = row[1];
        }
        return true;
      case 0:
        for (size_t i = 0; i < n; ++i, out += 4) {
          const unsigned v = sample(row, i);
          // The key is compared with the raw sample, before scaling, because init() stored it
          // unscaled.
          const bool clear = keyed_ && v == key_[0];
          const uint8_t g = clear ? 0 : static_cast<uint8_t>(v * scale_);
          out[0] = out[1] = out[2] = g;
          out[3] = clear ? 0 : 255;
        }
        return true;
      case 3:
        for (size_t i = 0; i < n; ++i, out += 4) {
          const unsigned v = sample(row, i);
          // A palette may have fewer entries than the depth can address: with 3 entries at depth
          // 2, index 3 fails here.
          if (static_cast<int>(v) >= count_) return false;
          std::memcpy(out, table_ + v * 4, 4);
        }
        return true;
      default:
        return false;
    }
  }

 private:
  unsigned sample(const uint8_t* row, size_t i) const {
    if (depth_ == 8) return row[i];
    const size_t bit = i * depth_;
    // Pixels are packed from the high bits down. At depth 2, pixel 5 starts at bit 10, which is
    // byte 1 with a shift of 8 - 2 - 2 = 4.
    const unsigned shift = 8 - depth_ - static_cast<unsigned>(bit & 7);
    return (row[bit >> 3] >> shift) & ((1u << depth_) - 1);
  }

  int colorType_ = 0, depth_ = 8, count_ = 0;
  unsigned key_[3] = {0, 0, 0};
  bool keyed_ = false;
  unsigned scale_ = 1;
  uint8_t table_[256 * 4] = {};
};

// Lets inflateAll() return from any point without leaking the decompressor.
struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Inflates the image data into `dst` (exactly `expected` bytes, or false).
bool inflateAll(const Walk& w, uint8_t* dst, size_t expected) {
  std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> d(libdeflate_alloc_decompressor());
  if (!d) return false;
  std::vector<uint8_t> joined;
  const uint8_t* in = w.idat.empty() ? nullptr : w.idat[0].data;
  size_t inSize = w.idat.empty() ? 0 : w.idat[0].size;
  // The IDAT chunks form one zlib stream that may be cut at any byte, and libdeflate wants its
  // input in one piece. A single chunk is read in place without a copy.
  if (w.idat.size() > 1) {
    size_t total = 0;
    for (const Span& s : w.idat) total += s.size;
    joined.reserve(total);
    for (const Span& s : w.idat) joined.insert(joined.end(), s.data, s.data + s.size);
    in = joined.data();
    inSize = joined.size();
  }
  size_t usedIn = 0, usedOut = 0;
  // Asking for `usedOut` makes libdeflate accept a stream that ends early, so both counts have to
  // be compared afterwards.
  const libdeflate_result r = libdeflate_zlib_decompress_ex(d.get(), in, inSize, dst, expected, &usedIn, &usedOut);
  // Trailing bytes after the stream or a short stream: leave the verdict to libpng.
  return r == LIBDEFLATE_SUCCESS && usedOut == expected && usedIn == inSize;
}

// One Adam7 pass: where its pixels start and how far apart they are.
struct Pass {
  int x0, y0, dx, dy;
};
// In the order the passes are stored in the stream; decodePngFast() walks the raw bytes by it.
constexpr Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

}  // namespace

bool imageSizeAllowed(long long w, long long h, std::string& error) {
  if (w <= 0 || h <= 0) {
    error = "image has no pixels";
    return false;
  }
  // The side limits are tested before the product, so only bounded values get multiplied.
  if (w > kMaxImageSide || h > kMaxImageSide || w * h > kMaxImagePixels) {
    error = "image of " + std::to_string(w) + " x " + std::to_string(h) + " pixels is too large";
    return false;
  }
  return true;
}

// walkChunks() relies on this to start at offset 8 without a further size check.
bool isPngSignature(const uint8_t* data, size_t size) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  return data != nullptr && size >= 8 && std::memcmp(data, kPng, 8) == 0;
}

// Reads chunks only and inflates nothing, so a sound layout says nothing about whether the
// compressed pixels decode. The size is filled in only for a sound file.
ImageLayout inspectPng(const uint8_t* data, size_t size) {
  Walk w;
  walkChunks(data, size, w);
  ImageLayout l;
  l.sound = w.sound;
  if (w.sound) {
    l.width = static_cast<int>(w.width);
    l.height = static_cast<int>(w.height);
  }
  return l;
}

// False means only that this path did not decode the image; no error text is given, and `out` is
// untouched.
bool decodePngFast(const uint8_t* data, size_t size, PixelBuffer& out) {
  Walk w;
  walkChunks(data, size, w);
  if (!w.sound || !w.fast) return false;
  RowConverter conv;
  if (!conv.init(w)) return false;
  const size_t width = w.width, height = w.height;
  const size_t bits = size_t(channelsOf(w.colorType)) * w.depth;
  // The filters look back by whole bytes, so pixels smaller than a byte use a distance of 1.
  const size_t bpp = bits >= 8 ? bits / 8 : 1;
  const size_t outBytes = width * height * 4;
  std::vector<uint8_t> prevRow, curRow;
  PixelBuffer img;
  img.width = static_cast<int>(width);
  img.height = static_cast<int>(height);
  if (w.interlace == 0) {
    const size_t rowBytes = (width * bits + 7) / 8;
    // Each row has one extra byte in front for its filter type.
    const size_t inflated = height * (rowBytes + 1);
    // The pixels are inflated into the output buffer itself, at an offset that keeps each
    // converted row behind the filtered rows still to be read.
    const size_t offset = inflated < outBytes ? outBytes - inflated : 0;
    // For 4 x 2 RGB8 pixels, 26 bytes are inflated at offset 6 for 32 bytes of output. Row 0 is
    // written to bytes 0..15 while filtered row 1 begins at 19.
    img.rgba.resize(offset + inflated);
    uint8_t* buf = img.rgba.data();
    if (!inflateAll(w, buf + offset, inflated)) return false;
    prevRow.assign(rowBytes, 0);
    curRow.resize(rowBytes);
    for (size_t y = 0; y < height; ++y) {
      const uint8_t* src = buf + offset + y * (rowBytes + 1);
      // Unfiltering goes to `curRow` because convert() overwrites part of the inflated data, and
      // because the next row needs the unfiltered bytes, not the premultiplied ones.
      if (!unfilter(src[0], src + 1, prevRow.data(), curRow.data(), rowBytes, bpp)) return false;
      if (!conv.convert(curRow.data(), buf + y * width * 4, width)) return false;
      prevRow.swap(curRow);
    }
    // Cuts the surplus when the inflated data was longer than the output, as with RGBA8, where the
    // filter bytes add `height` bytes.
    img.rgba.resize(outBytes);
  } else {
    // All passes share one zlib stream, so their sizes are summed first to know the exact length
    // inflateAll() must produce.
    size_t inflated = 0;
    for (const Pass& p : kAdam7) {
      // Rounds up the number of pixels this pass has in a row. For the second pass (x0 = 4, dx =
      // 8), width 5 gives 1 and width 4 gives 0; the comparison keeps the unsigned subtraction
      // from wrapping.
      const size_t pw = width > size_t(p.x0) ? (width - p.x0 + p.dx - 1) / p.dx : 0;
      const size_t ph = height > size_t(p.y0) ? (height - p.y0 + p.dy - 1) / p.dy : 0;
      if (pw > 0 && ph > 0) inflated += ph * ((pw * bits + 7) / 8 + 1);
    }
    std::vector<uint8_t> raw(inflated);
    if (!inflateAll(w, raw.data(), inflated)) return false;
    img.rgba.resize(outBytes);
    std::vector<uint8_t> pixels(width * 4);
    const uint8_t* src = raw.data();
    for (const Pass& p : kAdam7) {
      const size_t pw = width > size_t(p.x0) ? (width - p.x0 + p.dx - 1) / p.dx : 0;
      const size_t ph = height > size_t(p.y0) ? (height - p.y0 + p.dy - 1) / p.dy : 0;
      // An empty pass has no bytes in the stream, not even filter bytes, so `src` must stay put.
      if (pw == 0 || ph == 0) continue;
      const size_t rowBytes = (pw * bits + 7) / 8;
      // Each pass is filtered as an image of its own, so its first row sees zeros above it.
      prevRow.assign(rowBytes, 0);
      curRow.resize(rowBytes);
      for (size_t r = 0; r < ph; ++r, src += rowBytes + 1) {
        if (!unfilter(src[0], src + 1, prevRow.data(), curRow.data(), rowBytes, bpp)) return false;
        if (!conv.convert(curRow.data(), pixels.data(), pw)) return false;
        uint8_t* dst = img.row(static_cast<int>(p.y0 + r * p.dy));
        // Spreads the packed pixels over the full image; in the last pass, row r = 1 lands on
        // image row 1 + 1 * 2 = 3.
        for (size_t i = 0; i < pw; ++i) std::memcpy(dst + (p.x0 + i * p.dx) * 4, pixels.data() + i * 4, 4);
        prevRow.swap(curRow);
      }
    }
  }
  out = std::move(img);
  return true;
}

// libpng allocates a chunk's claimed length before it reads the chunk and finds the file too
// short only then: a file of fifty bytes can have it allocate most of a gigabyte. Every chunk up
// to IEND must fit in what is left of the file; any other damage is libpng's to describe.
bool chunkLengthsFit(const uint8_t* data, size_t size, std::string& error) {
  if (!isPngSignature(data, size)) return true;
  size_t pos = 8;
  while (size - pos >= 8) {
    const uint32_t len = be32(data + pos);
    const uint8_t* type = data + pos + 4;
    const size_t left = size - pos - 8;
    if (len > left) {
      std::string name;
      for (int i = 0; i < 4; ++i) name += letter(type[i]) ? static_cast<char>(type[i]) : '?';
      error = "bad PNG: chunk '" + name + "' at byte " + std::to_string(pos) + " claims " +
              std::to_string(len) + " bytes, the file has " + std::to_string(left) + " left";
      return false;
    }
    if (be32(type) == chunkType("IEND")) return true;
    pos += 8 + size_t(len) + std::min<size_t>(4, left - len);
  }
  return true;
}

bool decodePngReference(const uint8_t* data, size_t size, PixelBuffer& out, std::string& error) {
  if (!chunkLengthsFit(data, size, error)) return false;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) {
    error = std::string("bad PNG: ") + image.message;
    png_image_free(&image);
    return false;
  }
  // Refuse absurd sizes before anything is allocated for the pixels.
  if (!imageSizeAllowed(image.width, image.height, error)) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  PixelBuffer img;
  img.resize(static_cast<int>(image.width), static_cast<int>(image.height));
  if (!png_image_finish_read(&image, nullptr, img.rgba.data(), 0, nullptr)) {
    error = std::string("bad PNG: ") + image.message;
    png_image_free(&image);
    return false;
  }
  png_image_free(&image);
  uint8_t* p = img.rgba.data();
  for (size_t i = 0, n = img.rgba.size() / 4; i < n; ++i, p += 4) {
    const unsigned a = p[3];
    if (a == 255) continue;
    p[0] = premul(p[0], a);
    p[1] = premul(p[1], a);
    p[2] = premul(p[2], a);
  }
  out = std::move(img);
  return true;
}

bool decodePng(const uint8_t* data, size_t size, PixelBuffer& out, std::string& error) {
  // A refusal here is not final: libpng then gets the untouched input and supplies either the
  // pixels or the error text.
  if (decodePngFast(data, size, out)) return true;
  return decodePngReference(data, size, out, error);
}

}  // namespace detail
}  // namespace gm
