// Kept frames: what each draw of a frame was, and the boxes where the next frame's draws can give
// other pixels than the frame the window keeps (a draw changed, moved, came or went; a canvas drawn
// into where a draw reads it). Compares draws only; draws nothing and holds no frame. Private to
// the CPU backend.
#pragma once

#include <cstdint>
#include <vector>

#include "render/cpu/prepared_draw.h"

namespace gm {
namespace cpu {

// What one draw of a frame was, to tell what the next frame draws differently.
struct DrawnLook {
  // The prepared fields that decide the draw's pixels, compared byte for byte.
  struct Fields {
    int kind, uniform, mod[4], color[4], src, dst, repeats, ix0, ix1, iy0, iy1, stride, iux, ivy;
    int box[4];
    double map[12], uc, vc;
    int64_t corners[8];  // the outline's, snapped
    const void* texture;
    const void* pixels;
  } fields;
  unsigned version = 0;
  // The texture's record: read only while the draw is the current frame's (the texture may go
  // once the frame is drawn); `id` tells a later texture at the same address apart.
  const OpaqueRuns* info = nullptr;
  unsigned long long id = 0;
  bool canvas = false;
  unsigned serial = 0;
  Mapping mp;
  ClipBox box;

  explicit DrawnLook(const Prepared& p);
  bool sameFields(const DrawnLook& o) const { return std::memcmp(&fields, &o.fields, sizeof fields) == 0; }
};

// The pixels where frame `now` can differ from frame `before` (same clear, same window), with
// the boxes `also`: up to four boxes, or false when that is most of the window anyway.
bool changedPixels(const std::vector<DrawnLook>& before, const std::vector<DrawnLook>& now, int w,
                   int h, const std::vector<ClipBox>& also, std::vector<ClipBox>& out);

}  // namespace cpu
}  // namespace gm
