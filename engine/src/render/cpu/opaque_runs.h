// Each texture's record of its own texels, kept with the texture for the content it was found in:
// per texel row the longest (and next longest) run of opaque texels, per pair of rows the runs
// that are not clear, and whether every texel is alike; for canvases, the boxes the backend drew
// into; a copy of the texels tinted once, for a texture tinted the same way draw after draw. Draws
// under an opaque run need not be drawn, clear texels need not be, a texture of one colour is drawn
// as a fill. Reads texels only; never draws. Private to the CPU backend.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "glimmora/render.h"
#include "glimmora/texture.h"
#include "render/clip_box.h"

namespace gm {
namespace cpu {

using detail::ClipBox;

// Per texel row, the longest run of opaque texels (inclusive; first > last: none), and whether
// every texel is the same. Kept with the texture for the version it was found in: draws under an
// opaque run need not be drawn, and a texture of one colour is drawn as a fill.
class OpaqueRuns final : public TextureResource {
 public:
  // Told apart from every other record this process makes (a frame's draws outlive textures),
  // by renderers on any thread.
  const unsigned long long id = made.fetch_add(1, std::memory_order_relaxed) + 1;
  static inline std::atomic<unsigned long long> made{0};
  unsigned version = 0;
  bool stale = true;  // drawn into since the scan (a canvas need not bump its version)
  // Canvases: one step for each time the backend drew into it, with the texels it touched.
  unsigned serial = 0;
  std::vector<std::pair<unsigned, ClipBox>> writes;
  std::vector<int16_t> first, last;
  // Per texel row, the longest run of opaque texels apart from first..last (the other side of a
  // hole or a gap), in the same form; it covers what lies under it as well. Empty where no row
  // has one of at least kSecondRun texels.
  static constexpr int kSecondRun = 16;
  std::vector<int16_t> first2, last2;
  // Per pair of texel rows (row y in pair y / 2), up to kShownRuns runs of texels that are not
  // clear (all four bytes zero) in either row, in order and inclusive, gaps of fewer than
  // kShownGap clear texels kept inside a run. Draws whose clear source leaves a pixel as it is
  // draw only these. Empty where no pair has clear texels at an end or a gap: nothing to leave
  // out. (Pairs, and 16-bit texel numbers, keep the record small next to the texture.)
  static constexpr int kShownRuns = 3, kShownGap = 32, kWidest = 32767;
  struct Shown {
    int16_t n = 0;
    int16_t a[kShownRuns], b[kShownRuns];
  };
  std::vector<Shown> shown;
  const Shown& shownRow(int y) const { return shown[static_cast<size_t>(y) >> 1]; }
  bool uniform = false;
  uint8_t pixel[4] = {0, 0, 0, 0};
  // Texel-for-pixel draws of a texture tinted the same way frame after frame (a dimmed
  // background) copy from a copy of its texels tinted once, instead of multiplying every texel
  // every frame: the tint asked for last and how many draws in a row asked for it, and the copy.
  struct Tint {
    int mod[4] = {256, 256, 256, 256};
    int times = 0;
    unsigned version = 0;  // the texture's content the copy was made from
    std::shared_ptr<const std::vector<uint8_t>> texels;  // tinted by `mod`, or null
  } tint;
  // Canvases: the step the record was found at, and sessions drawing into it still open.
  unsigned scannedSerial = 0;
  int open = 0;
  int width = -1;

  void wrote(const ClipBox& texels) {
    ++serial;
    writes.emplace_back(serial, texels);
    if (writes.size() > 64) writes.erase(writes.begin());
  }
  // The texels the backend drew in steps since+1 to upTo, if it still knows them all.
  bool writtenBetween(unsigned since, unsigned upTo, ClipBox& out) const {
    out = ClipBox();
    if (upTo == since) return true;
    if (writes.empty() || writes.front().first > since + 1) return false;
    bool any = false;
    for (const auto& [step, box] : writes) {
      if (step <= since || step > upTo || box.x0 >= box.x1 || box.y0 >= box.y1) continue;
      if (!any) out = box;
      out.x0 = std::min(out.x0, box.x0);
      out.y0 = std::min(out.y0, box.y0);
      out.x1 = std::max(out.x1, box.x1);
      out.y1 = std::max(out.y1, box.y1);
      any = true;
    }
    return true;
  }

  // Finds the record for the whole texture.
  void scan(const PixelBuffer& pb);
  // Rows [y0, y1) again, after drawing into them; a texture of one colour may have become two,
  // one with nothing to leave out may now have some.
  void rescanRows(const PixelBuffer& pb, int y0, int y1);

 private:
  // True when some pair of rows has something to leave out.
  bool scanRows(const PixelBuffer& pb, int y0, int y1);
  // The row's two longest runs of opaque texels (a record without room for the second, one that
  // had none, keeps only the first: covering less is never wrong).
  void opaqueRun(const uint8_t* r, int w, int y);
  // The runs of pair `g` (rows r0 and r1); true when they leave something out.
  bool shownRuns(const uint8_t* r0, const uint8_t* r1, int w, int g);
  bool secondSeen_ = false;
};

// The texture's record, found again when its pixels changed; null where another backend keeps
// its own data with the texture.
const OpaqueRuns* opaqueRunsOf(const Texture& t);

// The texels of `t` each multiplied by `mod` (alpha kept: mod[3] is 256) as the texel-for-pixel
// kernels multiply a texel before blending it, or null. Made at the second draw in a row that asks
// for the tint, kept with the texture's record until its texels change; never for canvases (the
// backend draws into them) or textures of more than kMostTinted texels.
constexpr long long kMostTinted = 1 << 22;
std::shared_ptr<const std::vector<uint8_t>> tintedTexels(const Texture& t, const int mod[4]);

// Called when the backend writes into a canvas texture; `texels` what it touched (when known);
// `opened` +1 as a session drawing into it begins, -1 as it ends.
void forgetRuns(const RenderTarget& target, const ClipBox* texels = nullptr, int opened = 0);

}  // namespace cpu
}  // namespace gm
