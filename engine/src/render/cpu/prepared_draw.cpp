// Preparing texture draws and fills: everything their rows need, computed once a draw.
#include "render/cpu/prepared_draw.h"

#include <algorithm>
#include <cmath>

#include "render/colour_steps.h"
#include "render/cpu/render_cpu.h"

namespace gm {
namespace cpu {

using detail::to256;
using detail::to8;

bool prepareTextureDraw(const Texture& texture, const Rect& src, const Rect& quad, const Affine& toTarget,
                        const Color4F& modulate, BlendFunc blend, int repeats, int targetH,
                        const ClipBox& clip, bool intoItself, Prepared& p) {
  const PixelBuffer& pb = texture.pixels();
  const Mode mode = classify(blend);
  DrawJob& j = p.j;
  j.func = blend;
  j.repeats = repeats;
  const int ma = to256(modulate.a);
  j.mod[0] = to256(std::clamp(modulate.r, 0.0f, 1.0f) * (ma / 256.0f));
  j.mod[1] = to256(std::clamp(modulate.g, 0.0f, 1.0f) * (ma / 256.0f));
  j.mod[2] = to256(std::clamp(modulate.b, 0.0f, 1.0f) * (ma / 256.0f));
  j.mod[3] = ma;
  if (ma == 0 && zeroSourceIsNoop(blend)) return false;
  const bool mod = !(j.mod[0] == 256 && j.mod[1] == 256 && j.mod[2] == 256 && j.mod[3] == 256);

  if (!finite(src.origin.x) || !finite(src.origin.y) || !finite(src.size.width) ||
      !finite(src.size.height) || src.size.width == 0.0f || src.size.height == 0.0f)
    return false;
  const double sx0 = std::min(src.minX(), src.maxX()), sx1 = std::max(src.minX(), src.maxX());
  const double sy0 = std::min(src.minY(), src.maxY()), sy1 = std::max(src.minY(), src.maxY());
  j.ix0 = std::max(0, static_cast<int>(std::floor(sx0)));
  j.ix1 = std::min(pb.width - 1, static_cast<int>(std::ceil(sx1)) - 1);
  j.iy0 = std::max(0, static_cast<int>(std::floor(sy0)));
  j.iy1 = std::min(pb.height - 1, static_cast<int>(std::ceil(sy1)) - 1);
  if (j.ix0 > j.ix1 || j.iy0 > j.iy1) return false;
  j.pix = pb.rgba.data();
  j.stride = pb.width * 4;

  Mapping& mp = p.mp;
  if (!buildMapping(quad, toTarget, targetH, src, clip, mp)) return false;

  const bool simd = detail::cpuRendererSimd();
  pickTextureKernels(mode, mod, simd, p.nearest, p.bilinear);

  // Pixel centres on texel centres with a one-texel step: no filtering needed.
  p.uc = mp.u0 + 0.5 * mp.ux + 0.5 * mp.uy;
  p.vc = mp.v0 + 0.5 * mp.vx + 0.5 * mp.vy;
  p.iuc = static_cast<int>(std::clamp(std::floor(p.uc), -1e9, 1e9));
  p.ivc = static_cast<int>(std::clamp(std::floor(p.vc), -1e9, 1e9));
  const double eps = 1e-4;
  const bool integral = nearInt(mp.ux, eps) && nearInt(mp.uy, eps) && nearInt(mp.vx, eps) &&
                        nearInt(mp.vy, eps) && nearInt(p.uc - 0.5, 1e-3) && nearInt(p.vc - 0.5, 1e-3);
  // Only steps of -1, 0 and 1 matter here; a huge one must not wrap round to them through the
  // conversion (whose result would then depend on the width of long).
  auto step = [](double v) { return std::fabs(v) < 2.0 ? static_cast<int>(std::lround(v)) : 2; };
  p.iux = step(mp.ux);
  const int iuy = step(mp.uy);
  const int ivx = step(mp.vx);
  p.ivy = step(mp.vy);
  const bool rowCopy = integral && (p.iux == 1 || p.iux == -1) && ivx == 0 && iuy == 0 && (p.ivy == 1 || p.ivy == -1);
  p.kind = rowCopy ? Prepared::Kind::Nearest : Prepared::Kind::Bilinear;
  p.keepsAlpha = keepsAlpha(mode);
  // Only a full-strength source is opaque where its texels are.
  p.replaces = !intoItself && replacesWhereOpaque(mode) && ma == 256;
  const OpaqueRuns* info = intoItself ? nullptr : opaqueRunsOf(texture);
  if (p.replaces) p.runs = info;
  p.info = info;
  p.version = texture.version();
  p.serial = info != nullptr ? info->serial : 0;
  if (info != nullptr && info->uniform && repeats == 1) {
    p.uniform = true;
    for (int c = 0; c < 4; ++c) j.color[c] = mod ? (info->pixel[c] * j.mod[c]) >> 8 : info->pixel[c];
    const bool clear = j.color[0] == 0 && j.color[1] == 0 && j.color[2] == 0 && j.color[3] == 0;
    // A clear texture (an empty canvas layer) leaves every pixel as it is: the draw stays in the
    // list, so that frames still compare draw for draw, but touches no pixel.
    p.noop = clear && zeroSourceIsNoop(blend);  // left out of the rows when drawn
    p.fill = pickFillKernel(mode, simd);
  }
  if (info != nullptr && !info->shown.empty() && !p.uniform && zeroSourceIsNoop(blend)) p.shown = info;
  const bool copyable = p.kind == Prepared::Kind::Nearest && p.runs != nullptr && !p.uniform && repeats == 1 &&
                        p.iux == 1 && (mode == Mode::PremulOver || mode == Mode::AlphaOver);
  // Tinted the same way draw after draw: its opaque texels copied from a tinted copy, the rest
  // blended from it unmodulated, exactly what multiplying each texel first gives.
  if (copyable && mod && ma == 256) {
    p.tinted = tintedTexels(texture, j.mod);
    if (p.tinted != nullptr) {
      std::copy(j.mod, j.mod + 4, p.tint);
      std::fill(j.mod, j.mod + 4, 256);
      j.pix = p.tinted->data();
      pickTextureKernels(mode, false, simd, p.nearest, p.bilinear);
    }
  }
  p.copiesOpaque = copyable && (!mod || p.tinted != nullptr);
  p.texture = RefPtr<Texture>(const_cast<Texture*>(&texture));  // only read
  return true;
}

bool prepareFill(const Rect& quad, const Affine& toTarget, const Color4F& color, BlendFunc blend,
                 int targetH, const ClipBox& clip, Prepared& p) {
  DrawJob& j = p.j;
  j.func = blend;
  j.color[0] = to8(color.r);
  j.color[1] = to8(color.g);
  j.color[2] = to8(color.b);
  j.color[3] = to8(color.a);
  const Mode mode = classify(blend);
  if (j.color[0] == 0 && j.color[1] == 0 && j.color[2] == 0 && j.color[3] == 0 &&
      zeroSourceIsNoop(blend))
    return false;
  if (!buildMapping(quad, toTarget, targetH, quad, clip, p.mp)) return false;
  p.kind = Prepared::Kind::Fill;
  p.fill = pickFillKernel(mode, detail::cpuRendererSimd());
  p.keepsAlpha = keepsAlpha(mode);
  p.replaces = replacesWhereOpaque(mode) && j.color[3] == 255;
  return true;
}

}  // namespace cpu
}  // namespace gm
