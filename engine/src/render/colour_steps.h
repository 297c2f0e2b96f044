// Engine-private: colour and opacity in the integer steps every renderer backend works in, so
// that the GPU draws the CPU reference's exact tints and alphas.
#pragma once

#include <cmath>

namespace gm {
namespace detail {

// 0..1 to 0..255 (a colour or alpha byte); NaN and below zero give 0.
inline int to8(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return static_cast<int>(std::lround(v * 255.0f));
}

// 0..1 to 0..256 (a multiplier whose full strength is an exact shift).
inline int to256(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 256;
  return static_cast<int>(std::lround(v * 256.0f));
}

}  // namespace detail
}  // namespace gm
