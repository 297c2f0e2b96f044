// Blend pairs as the kernels know them, the per-pixel blend arithmetic every kernel matches bit
// for bit, and DrawJob: what one textured or filled quad needs per pixel. The vocabulary the
// kernels and the drawing code share. Holds no state and knows nothing of geometry, textures'
// records or targets. Private to the CPU backend (render/cpu/).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "glimmora/render.h"

#if defined(__GNUC__)
#define GM_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define GM_ALWAYS_INLINE inline
#endif

namespace gm {
namespace cpu {

// Blend pairs with their own kernels; every other pair goes through the generic scalar one.
enum class Mode { PremulOver, Erase, AlphaOver, AddAlpha, Add, Generic };

inline Mode classify(const BlendFunc& f) {
  using F = BlendFactor;
  if (f.dst == F::OneMinusSrcAlpha) {
    if (f.src == F::One) return Mode::PremulOver;
    if (f.src == F::Zero) return Mode::Erase;
    if (f.src == F::SrcAlpha) return Mode::AlphaOver;
  } else if (f.dst == F::One) {
    if (f.src == F::SrcAlpha) return Mode::AddAlpha;
    if (f.src == F::One) return Mode::Add;
  }
  return Mode::Generic;
}

// Whether an all-zero source pixel leaves the destination as it is (lets kernels skip it).
inline bool zeroSourceIsNoop(const BlendFunc& f) {
  using F = BlendFactor;
  return f.dst == F::One || f.dst == F::OneMinusSrcAlpha || f.dst == F::OneMinusSrcColor;
}

// Whether the pair leaves an opaque destination opaque, and whether its result ignores the
// destination where the source is opaque at full strength.
inline bool keepsAlpha(Mode m) { return m == Mode::PremulOver || m == Mode::Add || m == Mode::AddAlpha; }
inline bool replacesWhereOpaque(Mode m) { return m == Mode::PremulOver || m == Mode::AlphaOver || m == Mode::Erase; }

// Exact round(x / 255) for 0 <= x <= 65025; the vector kernels reach the same integers another way.
inline int div255(int x) {
  const int t = x + 128;
  return (t + (t >> 8)) >> 8;
}

inline int factor(BlendFactor f, const int* s, const int* d, int ch) {
  switch (f) {
    case BlendFactor::Zero: return 0;
    case BlendFactor::One: return 255;
    case BlendFactor::SrcColor: return s[ch];
    case BlendFactor::OneMinusSrcColor: return 255 - s[ch];
    case BlendFactor::SrcAlpha: return s[3];
    case BlendFactor::OneMinusSrcAlpha: return 255 - s[3];
    case BlendFactor::DstAlpha: return d[3];
    case BlendFactor::OneMinusDstAlpha: return 255 - d[3];
    case BlendFactor::DstColor: return d[ch];
    case BlendFactor::OneMinusDstColor: return 255 - d[ch];
  }
  return 0;
}

// Blends one premultiplied source pixel `s` (0..255 per channel) into `d`.
template <Mode M>
inline void blendPixel(const int* s, uint8_t* d, const BlendFunc& f) {
  const int sa = s[3];
  if constexpr (M == Mode::Generic) {
    const int dd[4] = {d[0], d[1], d[2], d[3]};
    for (int c = 0; c < 4; ++c) {
      const int v = (s[c] * factor(f.src, s, dd, c) + dd[c] * factor(f.dst, s, dd, c) + 127) / 255;
      d[c] = static_cast<uint8_t>(std::min(v, 255));
    }
  } else {
    (void)f;
    for (int c = 0; c < 4; ++c) {
      int v;
      if constexpr (M == Mode::PremulOver) v = s[c] + div255(d[c] * (255 - sa));
      else if constexpr (M == Mode::Erase) v = div255(d[c] * (255 - sa));
      else if constexpr (M == Mode::AlphaOver) v = div255(s[c] * sa + d[c] * (255 - sa));
      else if constexpr (M == Mode::AddAlpha) v = div255(s[c] * sa) + d[c];
      else v = s[c] + d[c];
      d[c] = static_cast<uint8_t>(std::min(v, 255));
    }
  }
}

// What one textured or filled quad needs per pixel.
struct DrawJob {
  const uint8_t* pix = nullptr;  // texels, rows from the top
  int stride = 0;                // bytes per texel row
  int ix0 = 0, ix1 = 0, iy0 = 0, iy1 = 0;  // inclusive texel bounds that sampling clamps to
  int mod[4] = {256, 256, 256, 256};       // modulation, 256 = keep
  int color[4] = {0, 0, 0, 0};             // fills: straight 8-bit colour
  BlendFunc func;
  int repeats = 1;  // the same draw this many times in a row (stamps on one spot)
};

// One pixel blended `j.repeats` times with the same source: each pass depends on the
// destination alone, so once a pass leaves the pixel as it was, the rest would too.
template <Mode M>
GM_ALWAYS_INLINE void blendRepeated(const int* s, uint8_t* d, const DrawJob& j) {
  blendPixel<M>(s, d, j.func);
  for (int k = 1; k < j.repeats; ++k) {
    const uint8_t before[4] = {d[0], d[1], d[2], d[3]};
    blendPixel<M>(s, d, j.func);
    if (std::memcmp(before, d, 4) == 0) break;
  }
}

inline bool isZero32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v == 0;
}

inline int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Fixed-point coordinate `k` pixels along: the wrapping sum the kernels' steps add up to.
inline int32_t stepped(int32_t start, int32_t step, int k) {
  return static_cast<int32_t>(static_cast<uint32_t>(start) + static_cast<uint32_t>(k) * static_cast<uint32_t>(step));
}

}  // namespace cpu
}  // namespace gm
