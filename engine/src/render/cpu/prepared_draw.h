// A draw prepared once as it comes: the kernel job, the mapping, the kernels chosen, and what the
// rows need to leave out (opaque runs above, clear texels, a texture of one colour); and a
// prepared draw's span on one row. Preparing reads the texture and its record; it draws nothing
// and keeps no state beyond the Prepared it fills. Private to the CPU backend.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "glimmora/render.h"
#include "glimmora/texture.h"
#include "render/cpu/blend.h"
#include "render/cpu/geometry.h"
#include "render/cpu/kernels.h"
#include "render/cpu/opaque_runs.h"

namespace gm {
namespace cpu {

// One texture draw or fill, with everything its rows need computed once.
struct Prepared {
  enum class Kind { Nearest, Bilinear, Fill } kind = Kind::Fill;
  DrawJob j;
  Mapping mp;
  NearestFn nearest = nullptr;
  BilinearFn bilinear = nullptr;
  FillFn fill = nullptr;
  double uc = 0, vc = 0;  // nearest: texel of the target's first pixel centre
  int iuc = 0, ivc = 0;   // nearest: floor(uc), floor(vc)
  int iux = 0, ivy = 0;   // nearest: texel step per pixel and per row
  bool uniform = false;   // every texel alike: drawn with the fill kernel, j.color the sample
  bool replaces = false;  // where its source pixel is opaque, the result ignores the destination
  bool keepsAlpha = false;  // an opaque destination stays opaque
  bool noop = false;        // touches no pixel (a clear texture)
  // Texel for pixel, left to right, unmodulated, once, premultiplied or alpha over: where the
  // texels are opaque the result is the texel itself.
  bool copiesOpaque = false;
  const OpaqueRuns* runs = nullptr;
  // Where a clear source leaves the destination as it is: the texture's record, whose clear
  // texels at the ends of each row are then not drawn.
  const OpaqueRuns* shown = nullptr;
  RefPtr<Texture> texture;  // kept alive until drawn
  // A tinted copy of the texels drawn unmodulated in place of the texture's own with `tint`
  // (tintedTexels()), kept alive until drawn; null when the draw reads the texture itself.
  std::shared_ptr<const std::vector<uint8_t>> tinted;
  int tint[4] = {256, 256, 256, 256};
  const OpaqueRuns* info = nullptr;  // the texture's record (content steps), if ours
  unsigned version = 0, serial = 0;  // the texture's content as drawn
};

// A prepared draw on one row: its pixels [xa, xb) and where its source starts at xa.
struct RowSpan {
  const Prepared* op = nullptr;
  int row = 0, xa = 0, xb = 0, iy = 0;
  int tx = 0;                  // nearest: the texel column at xa
  const uint8_t* t = nullptr;  // nearest: that texel
  int32_t u = 0, v = 0, du = 0, dv = 0;
};

// Prepares a draw of `texture`'s `src` texels on `quad` through `toTarget` into a target
// `targetH` pixels high, clipped to `clip`, blended `repeats` times; `intoItself` when the
// texture is the target. False when it draws nothing.
bool prepareTextureDraw(const Texture& texture, const Rect& src, const Rect& quad, const Affine& toTarget,
                        const Color4F& modulate, BlendFunc blend, int repeats, int targetH,
                        const ClipBox& clip, bool intoItself, Prepared& p);
// Prepares a fill of `quad`; false when it draws nothing.
bool prepareFill(const Rect& quad, const Affine& toTarget, const Color4F& color, BlendFunc blend,
                 int targetH, const ClipBox& clip, Prepared& p);

}  // namespace cpu
}  // namespace gm
