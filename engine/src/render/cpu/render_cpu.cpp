// The CPU reference renderer's backend: scanline rasterisation of textured and filled quads into
// premultiplied RGBA8 pixel buffers, with bilinear sampling, colour modulation and GL-style
// blending. This file owns the sessions' stack and the window: its deferred clear, the frame it
// keeps and hands out, where its alpha may be below opaque, the radial wipe and the opaque output.
// Drawing itself is the contexts' (cpu_context.h); it touches no kernel or record directly.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "glimmora/render.h"
#include "render/colour_steps.h"
#include "render/cpu/cpu_context.h"
#include "render/cpu/kept_frames.h"

namespace gm {
namespace {

using cpu::changedPixels;
using cpu::ClipBox;
using cpu::CpuContext;
using cpu::div255;
using cpu::DrawnLook;
using cpu::forgetRuns;
using cpu::Prepared;
using detail::to8;

// Copies the outgoing picture where the clockwise sweep from twelve o'clock has not yet passed.
void radialComposite(PixelBuffer& target, const PixelBuffer& outgoing, float progress) {
  const double turn = progress * 2.0 * M_PI;
  const double dx = std::sin(turn), dy = std::cos(turn);
  const bool pastHalf = progress > 0.5f;
  const double cx = target.width * 0.5, cy = target.height * 0.5;
  for (int row = 0; row < target.height; ++row) {
    const double py = (target.height - row - 0.5) - cy;  // y up
    uint8_t* dst = target.row(row);
    const uint8_t* src = outgoing.row(row);
    for (int x = 0; x < target.width; ++x) {
      const double px = x + 0.5 - cx;
      const bool rightHalf = px > 0.0 || (px == 0.0 && py > 0.0);
      const bool beforeHand = px * dy - py * dx < 0.0;
      const bool revealed = pastHalf ? (rightHalf || beforeHand) : (rightHalf && beforeHand);
      if (!revealed) std::memcpy(dst + x * 4, src + x * 4, 4);
    }
  }
}

// A clear colour as the pixel stored (premultiplied bytes).
uint32_t premultipliedPixel(const Color4F& color) {
  const int a = to8(color.a);
  const uint8_t px[4] = {static_cast<uint8_t>(div255(to8(color.r) * a)),
                         static_cast<uint8_t>(div255(to8(color.g) * a)),
                         static_cast<uint8_t>(div255(to8(color.b) * a)), static_cast<uint8_t>(a)};
  uint32_t v;
  std::memcpy(&v, px, 4);
  return v;
}

bool usable(const PixelBuffer& b) {
  return b.width > 0 && b.height > 0 && b.rgba.size() == static_cast<size_t>(b.width) * b.height * 4;
}

// The window's pixels are the backend's own. Its clear waits for the frame's first drawing
// session (which then leaves out what that session covers); making it opaque is skipped when
// nothing drawn since an opaque clear can have lowered an alpha. A frame handed out is copied
// and the window keeps it: the next frame of one session is drawn only where its draws differ
// from this one's (a draw changed, moved, came or went; a canvas drawn into where it was).
class CpuBackend final : public RenderBackend {
 public:
  const char* name() const override { return "cpu"; }
  RenderContext& begin(const RenderTarget& target) override {
    flushAll();  // the new target may be a texture the open sessions drew
    forgetRuns(target, nullptr, 1);
    const bool window = target.kind() == RenderTarget::Kind::Window;
    if (window && ++frameSessions_ > 1) frameWhole_ = false;
    if (window && !clearPending_) kept_ = false;  // drawn over outside a frame: not the kept one
    stack_.push_back({std::make_unique<CpuContext>(pixelsOf(target)), target});
    if (window && clearPending_) {
      stack_.back().context->startWithClear(clearPixel_);
      clearPending_ = false;
    }
    return *stack_.back().context;
  }
  void end() override {
    if (stack_.empty()) return;
    Session s = std::move(stack_.back());
    stack_.pop_back();
    CpuContext& ctx = *s.context;
    const bool window = s.target.kind() == RenderTarget::Kind::Window;
    if (window && frameWhole_ && ctx.startsWithClear() && !ctx.flushedBefore()) {
      // The frame's one session: drawn only where it differs from the last frame kept.
      now_.clear();
      for (const Prepared& p : ctx.held()) now_.emplace_back(p);
      std::vector<ClipBox> boxes;
      damage_.clear();
      // Where the last frame may have lowered an alpha is drawn again: its opaque pass (if it
      // had one) is in the kept pixels there, and this frame may not get one.
      if (kept_ && keptClear_ == ctx.clearPixel() &&
          changedPixels(last_, now_, window_.width, window_.height, keptLowAlpha_, boxes)) {
        damage_ = boxes;
        if (boxes.empty()) ctx.dropAll();  // the same frame again: the window has it
        else ctx.restrictTo(std::move(boxes));
      }
      ctx.flush(true);
      // The window now holds this frame's drawing: the next frame is drawn over it.
      last_.swap(now_);
      now_.clear();
      keptClear_ = ctx.clearPixel();
      keptLowAlpha_.clear();
      if (!ctx.keptAlpha()) keptLowAlpha_.push_back(ctx.alphaLowered());
      uint8_t clearBytes[4];
      const uint32_t clearPixel = ctx.clearPixel();
      std::memcpy(clearBytes, &clearPixel, 4);
      kept_ = clearBytes[3] == 255;  // over a translucent clear every pixel's alpha is the pass's
    } else if (window) {
      frameWhole_ = false;
      kept_ = false;
    }
    ctx.flush(true);
    if (window && !ctx.keptAlpha()) {
      lowAlpha_.push_back(ctx.alphaLowered());
      if (lowAlpha_.size() > 16) lowAlphaAll_ = true;
    }
    if (s.target.kind() == RenderTarget::Kind::Canvas) forgetRuns(s.target, &ctx.written(), -1);
  }
  RenderContext& beginCleared(const RenderTarget& target, const Color4F& color) override {
    if (target.kind() == RenderTarget::Kind::Window) {  // the window's clear waits for its frame anyway
      clear(target, color);
      return begin(target);
    }
    RenderContext& ctx = begin(target);
    // Filled as the session's draws are drawn: only what they leave uncovered.
    static_cast<CpuContext&>(ctx).startWithClearOfAll(premultipliedPixel(color));
    return ctx;
  }
  void clear(const RenderTarget& target, const Color4F& color) override {
    flushAll();
    PixelBuffer& buf = pixelsOf(target);
    const ClipBox whole{0, 0, buf.width, buf.height};
    forgetRuns(target, &whole);
    const int a = to8(color.a);
    const uint32_t v = premultipliedPixel(color);
    if (target.kind() == RenderTarget::Kind::Window) {
      if (lowAlphaAll_) kept_ = false;  // the frame before may be translucent anywhere
      lowAlphaAll_ = a != 255;
      lowAlpha_.clear();
      // A new frame.
      frameSessions_ = 0;
      frameWhole_ = true;
      damage_.clear();
      if (!windowSessionOpen()) {
        clearPending_ = true;
        clearPixel_ = v;
        return;
      }
      frameWhole_ = false;
      kept_ = false;
    }
    const size_t n = buf.rgba.size() / 4;
    uint8_t* p = buf.rgba.data();
    for (size_t i = 0; i < n; ++i) std::memcpy(p + i * 4, &v, 4);
  }
  void radialWipe(const RenderTarget& target, const RenderTarget& outgoing, float progress) override {
    PixelBuffer& dst = settled(target);
    const ClipBox whole{0, 0, dst.width, dst.height};
    forgetRuns(target, &whole);
    const PixelBuffer& src = settled(outgoing);
    if (&dst == &src || !usable(dst) || src.width != dst.width || src.height != dst.height ||
        src.rgba.size() != dst.rgba.size())
      return;
    if (target.kind() == RenderTarget::Kind::Window) {
      lowAlphaAll_ = true;
      frameWhole_ = false;
      kept_ = false;
    }
    radialComposite(dst, src, progress);
  }
  void makeOpaque(const RenderTarget& target) override {
    PixelBuffer& buf = settled(target);
    const ClipBox whole{0, 0, buf.width, buf.height};
    forgetRuns(target, &whole);
    std::vector<ClipBox> boxes{whole};
    if (target.kind() == RenderTarget::Kind::Window) {
      // Only where something drawn since an opaque clear may have lowered an alpha.
      if (!lowAlphaAll_) boxes.swap(lowAlpha_);
      lowAlpha_.clear();
      lowAlphaAll_ = false;
    }
    for (const ClipBox& b : boxes)
      for (int y = std::max(0, b.y0); y < std::min(buf.height, b.y1); ++y) {
        uint8_t* p = buf.row(y);
        for (int x = std::max(0, b.x0); x < std::min(buf.width, b.x1); ++x) p[x * 4 + 3] = 255;
      }
  }
  bool readPixels(const RenderTarget& target, PixelBuffer& out) override {
    const PixelBuffer& buf = settled(target);
    if (&buf == &out) return usable(out);
    out = buf;
    stats_.readbackBytes += out.rgba.size();
    return usable(out);
  }
  // Only a read, as readPixels is: the window keeps its frame and what is known of it.
  bool lendFrame(const RenderTarget& target, const std::function<bool(const PixelBuffer&)>& use) override {
    const PixelBuffer& buf = settled(target);
    return usable(buf) && use(buf);
  }
  bool takeFrame(const RenderTarget& window, PixelBuffer& out) override {
    if (window.kind() != RenderTarget::Kind::Window) return readPixels(window, out);
    PixelBuffer& buf = settled(window);
    if (kept_ && frameWhole_ && frameSessions_ == 1 && !lowAlphaAll_ && lowAlpha_.empty()) {
      out = buf;  // the window keeps the frame to draw the next one over
    } else {
      std::swap(buf, out);
      kept_ = false;
      lowAlphaAll_ = true;
    }
    frameWhole_ = false;
    return usable(out);
  }

 private:
  struct Session {
    std::unique_ptr<CpuContext> context;
    RenderTarget target;
  };
  void flushAll() {
    for (Session& s : stack_) s.context->flush();
  }
  bool windowSessionOpen() const {
    return std::any_of(stack_.begin(), stack_.end(),
                       [](const Session& s) { return s.target.kind() == RenderTarget::Kind::Window; });
  }
  // The target's pixels with every drawing asked for so far done.
  PixelBuffer& settled(const RenderTarget& target) {
    flushAll();
    PixelBuffer& buf = pixelsOf(target);
    if (target.kind() == RenderTarget::Kind::Window && clearPending_) {
      clearPending_ = false;
      frameWhole_ = false;
      kept_ = false;
      const size_t n = buf.rgba.size() / 4;
      uint8_t* p = buf.rgba.data();
      for (size_t i = 0; i < n; ++i) std::memcpy(p + i * 4, &clearPixel_, 4);
    }
    return buf;
  }
  // The pixels a target names; the window's are the backend's own, sized on first use.
  PixelBuffer& pixelsOf(const RenderTarget& target) {
    switch (target.kind()) {
      case RenderTarget::Kind::Buffer: return *target.buffer();
      case RenderTarget::Kind::Canvas: {
        // A canvas another backend drew (and keeps elsewhere) starts here as a clear one.
        PixelBuffer& p = target.texture()->mutablePixels();
        if (!usable(p) && p.width > 0 && p.height > 0) p.resize(p.width, p.height);
        return p;
      }
      case RenderTarget::Kind::Window: break;
    }
    const int w = std::max(0, target.width()), h = std::max(0, target.height());
    if (window_.width != w || window_.height != h || !usable(window_)) {
      window_.resize(w, h);
      lowAlphaAll_ = true;
      kept_ = false;
    }
    return window_;
  }
  // A stack, so that a render texture can be drawn into while another target is being drawn.
  std::vector<Session> stack_;
  PixelBuffer window_;
  bool clearPending_ = false;
  uint32_t clearPixel_ = 0;
  // Where the window's alpha may be below opaque: everywhere, or in these boxes.
  bool lowAlphaAll_ = true;
  std::vector<ClipBox> lowAlpha_;
  // The frame being drawn: its window sessions, whether it is still one cleared session drawn
  // once, its draws, and where it was drawn (empty: everywhere).
  int frameSessions_ = 0;
  bool frameWhole_ = false;
  std::vector<DrawnLook> now_;
  std::vector<ClipBox> damage_;
  // The frame the window keeps.
  bool kept_ = false;
  uint32_t keptClear_ = 0;
  std::vector<ClipBox> keptLowAlpha_;
  std::vector<DrawnLook> last_;
};

}  // namespace

std::unique_ptr<RenderBackend> makeCpuRenderer() { return std::make_unique<CpuBackend>(); }

}  // namespace gm
