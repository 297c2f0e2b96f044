// The drawing context of one session: draws are prepared as they come and held, then drawn together
// (at the session's end, or before anything else needs the target or a texture it drew) in bands of
// rows, each band's rows found from the top of the stack down with what later draws hide left out,
// then drawn a draw at a time; a large flush shares its bands with the drawing crew. Also the
// session's part of a kept frame: the draws held, a clear folded into the first pass, and the boxes
// it is restricted to. Owns the target's pixels while it draws; never touches a texture's pixels or
// the backend's frame state. Private to the CPU backend.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "glimmora/render.h"
#include "render/cpu/prepared_draw.h"

namespace gm {
namespace cpu {

// Draws go into a list and are drawn together, row by row, when the context ends (or before
// anything else touches the target or a texture it drew): on each row, what lies under an opaque
// part of a later draw is not drawn at all. Every pixel that is drawn gets exactly the integers
// drawing everything in order would give it.
class CpuContext final : public RenderContext {
 public:
  explicit CpuContext(PixelBuffer& target) : target_(target) {
    ClipBox all;
    all.x1 = target.width;
    all.y1 = target.height;
    clips_.push_back(all);
  }
  ~CpuContext() override { flush(); }

  void drawTexture(const Texture& texture, const Rect& src, const Rect& quad, const Affine& toTarget,
                   const Color4F& modulate, BlendFunc blend) override {
    add(texture, src, quad, toTarget, modulate, blend, 1);
  }
  void drawTextureRepeated(const Texture& texture, const Rect& src, const Rect& quad,
                           const Affine& toTarget, const Color4F& modulate, BlendFunc blend,
                           int times) override {
    if (&texture.pixels() == &target_) {  // drawn into itself: each pass reads the last one's result
      for (int i = 0; i < times; ++i) add(texture, src, quad, toTarget, modulate, blend, 1);
    } else if (times > 0) {
      add(texture, src, quad, toTarget, modulate, blend, times);
    }
  }
  void fillRect(const Rect& quad, const Affine& toTarget, const Color4F& color,
                BlendFunc blend) override;
  void pushClip(const Rect& rect, const Affine& toTarget) override;
  void popClip() override {
    if (clips_.size() > 1) clips_.pop_back();
  }
  int targetWidth() const override { return target_.width; }
  int targetHeight() const override { return target_.height; }

  // The target's pixels, all of them, are to be `clearPixel` first (the frame's clear).
  void startWithClear(uint32_t clearPixel) {
    clear_ = true;
    clearPixel_ = clearPixel;
  }
  // As startWithClear(), for a target that is not the window: the session then writes it all.
  void startWithClearOfAll(uint32_t clearPixel) {
    startWithClear(clearPixel);
    grow(written_, ClipBox{0, 0, target_.width, target_.height});
  }
  // Whether everything drawn so far leaves opaque pixels opaque.
  bool keptAlpha() const { return keptAlpha_; }
  // Draws what is held; `ending` when the session ends (else something else needs the pixels).
  void flush(bool ending = false);
  // The draws held, before the session's only flush (frames compare them with the last frame's).
  const std::vector<Prepared>& held() const { return ops_; }
  bool flushedBefore() const { return flushedBefore_; }
  bool startsWithClear() const { return clear_; }
  uint32_t clearPixel() const { return clearPixel_; }
  // Only these boxes are drawn (the rest of the target keeps last frame's pixels); empty: all.
  void restrictTo(std::vector<ClipBox> boxes) { damage_ = std::move(boxes); }
  // Nothing held is drawn: the target has it all already.
  void dropAll() {
    ops_.clear();
    clear_ = false;
  }
  // What the session drew over, as a box of the target's pixels; and where it may have lowered
  // an alpha.
  const ClipBox& written() const { return written_; }
  const ClipBox& alphaLowered() const { return alphaLowered_; }

 private:
  bool targetUsable() const {
    return target_.width > 0 && target_.height > 0 &&
           target_.rgba.size() >= static_cast<size_t>(target_.width) * target_.height * 4;
  }
  // `repeats` passes of the same draw in one: each pixel is blended that many times.
  void add(const Texture& texture, const Rect& src, const Rect& quad, const Affine& toTarget,
           const Color4F& modulate, BlendFunc blend, int repeats);
  static void grow(ClipBox& into, const ClipBox& b) {
    if (into.x0 >= into.x1) {
      into = b;
    } else {
      into.x0 = std::min(into.x0, b.x0);
      into.y0 = std::min(into.y0, b.y0);
      into.x1 = std::max(into.x1, b.x1);
      into.y1 = std::max(into.y1, b.y1);
    }
  }
  void push(Prepared&& p) {
    keptAlpha_ = keptAlpha_ && p.keepsAlpha;
    const ClipBox b = p.mp.x0 < p.mp.x1 ? ClipBox{p.mp.x0, p.mp.y0, p.mp.x1, p.mp.y1} : ClipBox();
    grow(written_, b);
    if (!p.keepsAlpha) grow(alphaLowered_, b);
    ops_.push_back(std::move(p));
  }
  PixelBuffer& target_;
  std::vector<ClipBox> clips_;
  std::vector<Prepared> ops_;
  bool clear_ = false;
  uint32_t clearPixel_ = 0;
  bool keptAlpha_ = true;
  bool flushedBefore_ = false;
  std::vector<ClipBox> damage_;
  ClipBox written_, alphaLowered_;
  // Rows go in bands of this many (at most 32: a band's rows still open are the bits of a word).
  static constexpr int kBand = 32;
  struct Piece {
    int op, span, x0, x1;  // pixels [x0, x1) of spans[span], a row of ops_[op]
  };
  // One thread's working space for drawing a band, kept for the next.
  struct BandWork {
    std::vector<RowSpan> spans;
    std::vector<Piece> pieces, sorted;
    std::vector<std::pair<size_t, size_t>> runs;  // each draw's pieces, [first, end), top draw first
    std::vector<std::pair<int, int>> open;
  };
  // Draws rows [yStart, yStop) of what is held.
  void drawBand(BandWork& wk, int yStart, int yStop);
  std::vector<BandWork> work_;
};

}  // namespace cpu
}  // namespace gm
