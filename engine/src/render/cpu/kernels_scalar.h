// The scalar kernels: the reference every vector kernel matches bit for bit, and the per-pixel
// steps the vector kernels fall back on at a row's edges. Included by kernels.cpp alone (through
// kernels_sse2.h as well); reads the DrawJob and texels, writes the row it is given.
#pragma once

#include "render/cpu/blend.h"

namespace gm {
namespace cpu {

template <Mode M, bool Mod>
inline void texelPixel(const DrawJob& j, const uint8_t* t, uint8_t* d) {
  if (isZero32(t) && M != Mode::Generic) return;
  int s[4] = {t[0], t[1], t[2], t[3]};
  if (Mod)
    for (int c = 0; c < 4; ++c) s[c] = (s[c] * j.mod[c]) >> 8;
  blendRepeated<M>(s, d, j);
}

// Bilinear sample at fixed-point texel coordinates (16.16, texel centres at integers); returns
// false when all four taps are transparent zeros.
inline bool bilinearSample(const DrawJob& j, int32_t u, int32_t v, int* out) {
  const int x0 = u >> 16, y0 = v >> 16;
  const int fx = (u >> 9) & 127, fy = (v >> 9) & 127;
  const int xa = clampi(x0, j.ix0, j.ix1), xb = clampi(x0 + 1, j.ix0, j.ix1);
  const int ya = clampi(y0, j.iy0, j.iy1), yb = clampi(y0 + 1, j.iy0, j.iy1);
  const uint8_t* r0 = j.pix + static_cast<size_t>(ya) * j.stride;
  const uint8_t* r1 = j.pix + static_cast<size_t>(yb) * j.stride;
  const uint8_t* tl = r0 + xa * 4;
  const uint8_t* tr = r0 + xb * 4;
  const uint8_t* bl = r1 + xa * 4;
  const uint8_t* br = r1 + xb * 4;
  if (isZero32(tl) && isZero32(tr) && isZero32(bl) && isZero32(br)) return false;
  for (int c = 0; c < 4; ++c) {
    const int l = tl[c] * (128 - fy) + bl[c] * fy;
    const int r = tr[c] * (128 - fy) + br[c] * fy;
    out[c] = (l * (128 - fx) + r * fx) >> 14;
  }
  return true;
}

template <Mode M, bool Mod>
inline void bilinearPixel(const DrawJob& j, int32_t u, int32_t v, uint8_t* d) {
  if (M == Mode::Erase && isZero32(d)) return;  // erasing leaves a clear pixel clear
  int s[4] = {0, 0, 0, 0};
  if (!bilinearSample(j, u, v, s) && M != Mode::Generic) return;
  if (Mod)
    for (int c = 0; c < 4; ++c) s[c] = (s[c] * j.mod[c]) >> 8;
  blendRepeated<M>(s, d, j);
}

// Nearest texels along a texel row: `step` is +1 or -1 texel per pixel.
template <Mode M, bool Mod>
void nearestRowScalar(const DrawJob& j, const uint8_t* t, int step, uint8_t* d, int n) {
  for (int i = 0; i < n; ++i, t += step * 4, d += 4) texelPixel<M, Mod>(j, t, d);
}

template <Mode M, bool Mod>
void bilinearRowScalar(const DrawJob& j, int32_t u, int32_t v, int32_t du, int32_t dv, uint8_t* d,
                       int n) {
  for (int i = 0; i < n; ++i, u += du, v += dv, d += 4) bilinearPixel<M, Mod>(j, u, v, d);
}

template <Mode M>
void fillRowScalar(const DrawJob& j, uint8_t* d, int n) {
  for (int i = 0; i < n; ++i, d += 4) blendPixel<M>(j.color, d, j.func);
}

}  // namespace cpu
}  // namespace gm
