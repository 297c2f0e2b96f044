// The drawing interface between nodes and a renderer backend. Nodes describe what they draw
// through a RenderContext into a RenderTarget (the window, a canvas texture, a caller's pixel
// buffer); a backend (the CPU reference, OpenGL ES 2.0) turns that into pixels wherever it keeps
// them, and pixels come back to the CPU only when asked (screenshots, tests, context loss).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "glimmora/math.h"
#include "glimmora/texture.h"

namespace gm {

// Where drawing goes. A small value naming the target; it owns nothing.
class RenderTarget {
 public:
  enum class Kind { Window, Canvas, Buffer };
  // The window's framebuffer: `width` x `height` device pixels, placed at (x, y) pixels from the
  // framebuffer's bottom-left corner (a letterboxed window draws into a part of it).
  static RenderTarget window(int width, int height, int x = 0, int y = 0) {
    RenderTarget t;
    t.kind_ = Kind::Window;
    t.width_ = width;
    t.height_ = height;
    t.x_ = x;
    t.y_ = y;
    return t;
  }
  // A canvas texture (Texture::createCanvas): render textures, transition snapshots.
  static RenderTarget canvas(Texture& texture) {
    RenderTarget t;
    t.kind_ = Kind::Canvas;
    t.texture_ = &texture;
    t.width_ = texture.width();
    t.height_ = texture.height();
    return t;
  }
  // A pixel buffer the caller owns (tests, tools): the CPU backend draws into it in place, a GPU
  // backend through a copy. Implicit, so that code drawing into buffers reads as before.
  RenderTarget(PixelBuffer& buffer)  // NOLINT(google-explicit-constructor)
      : kind_(Kind::Buffer), buffer_(&buffer), width_(buffer.width), height_(buffer.height) {}

  // Device pixels per window point when frames are drawn into it (renderFrame, drawOnTop);
  // one pixel a point unless set (screenshots keep that).
  RenderTarget withScale(float sx, float sy) const {
    RenderTarget t = *this;
    t.scaleX_ = sx;
    t.scaleY_ = sy;
    return t;
  }
  float scaleX() const { return scaleX_; }
  float scaleY() const { return scaleY_; }

  Kind kind() const { return kind_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int x() const { return x_; }
  int y() const { return y_; }
  Texture* texture() const { return texture_; }
  PixelBuffer* buffer() const { return buffer_; }

 private:
  RenderTarget() = default;
  Kind kind_ = Kind::Window;
  Texture* texture_ = nullptr;
  PixelBuffer* buffer_ = nullptr;
  int width_ = 0, height_ = 0, x_ = 0, y_ = 0;
  float scaleX_ = 1.0f, scaleY_ = 1.0f;
};

// Target space: pixels of the target, origin bottom-left, y up.
class RenderContext {
 public:
  virtual ~RenderContext() = default;
  // Draws the `src` rectangle of `texture` (texture pixels, origin top-left) stretched over
  // `quad` (node space, origin bottom-left), mapped to the target by `toTarget`, with bilinear
  // sampling. `modulate` multiplies the (premultiplied) texels: rgb by r,g,b and everything by a.
  // A negative width or height of `src` reads the texture backwards (mirrored sprites).
  virtual void drawTexture(const Texture& texture, const Rect& src, const Rect& quad,
                           const Affine& toTarget, const Color4F& modulate, BlendFunc blend) = 0;
  // The same as `times` drawTexture() calls in a row with these arguments (a brush stamped
  // several times on one spot); a backend may do them in one pass.
  virtual void drawTextureRepeated(const Texture& texture, const Rect& src, const Rect& quad,
                                   const Affine& toTarget, const Color4F& modulate, BlendFunc blend,
                                   int times) {
    for (int i = 0; i < times; ++i) drawTexture(texture, src, quad, toTarget, modulate, blend);
  }
  // Fills `quad` with a straight colour.
  virtual void fillRect(const Rect& quad, const Affine& toTarget, const Color4F& color,
                        BlendFunc blend) = 0;
  // Restricts drawing to the target-space box of `rect` (node space) until popClip().
  virtual void pushClip(const Rect& rect, const Affine& toTarget) = 0;
  virtual void popClip() = 0;
  virtual int targetWidth() const = 0;
  virtual int targetHeight() const = 0;
};

// What a backend did since the last resetStats() (benchmarks and the performance notes).
struct RenderStats {
  unsigned long long draws = 0;            // drawTexture and fillRect calls that drew something
  unsigned long long drawCalls = 0;        // draw calls handed to the GPU (0 on the CPU)
  unsigned long long batchRuns = 0;        // lower bound of drawCalls: runs of draws sharing
                                           // target, texture, blend and clip in drawing order
  unsigned long long textureUploadBytes = 0;
  unsigned long long textureUploads = 0;   // textures sent to the GPU
  unsigned long long textureReuploads = 0; // of which already there once (their pixels changed)
  unsigned long long vertexBytes = 0;      // vertex data streamed to the GPU
  unsigned long long targetSwitches = 0;
  unsigned long long readbackBytes = 0;
  unsigned long long canvasKeepBytes = 0;  // of which canvases kept against a surprise loss
  double canvasKeepSeconds = 0;            // time spent keeping them (not in submitSeconds)
  double submitSeconds = 0;                // CPU time spent inside the backend's calls
  double driverSeconds = 0;                // of which inside the GPU driver's draw calls
};

class RenderBackend {
 public:
  virtual ~RenderBackend() = default;
  virtual const char* name() const = 0;
  // Starts drawing into `target`; the context is valid until end(). Sessions nest (a render
  // texture may be drawn into while a frame is being drawn); end() closes the innermost.
  virtual RenderContext& begin(const RenderTarget& target) = 0;
  virtual void end() = 0;
  // Fills the whole target with `color` (straight; stored premultiplied).
  virtual void clear(const RenderTarget& target, const Color4F& color) = 0;
  // clear() and then begin(): a backend may do both in one pass, leaving out of the clear what
  // the session's draws cover.
  virtual RenderContext& beginCleared(const RenderTarget& target, const Color4F& color) {
    clear(target, color);
    return begin(target);
  }
  // Transition: copies `outgoing` (same size) over `target` wherever the clockwise sweep from
  // twelve o'clock has not yet passed at `progress` (0..1) of a turn.
  virtual void radialWipe(const RenderTarget& target, const RenderTarget& outgoing, float progress) = 0;
  // The window shows colour only: sets every pixel's alpha to opaque.
  virtual void makeOpaque(const RenderTarget& target) = 0;
  // Reads the target's pixels (premultiplied RGBA8, rows from the top) into `out`.
  virtual bool readPixels(const RenderTarget& target, PixelBuffer& out) = 0;
  // Hands the finished window picture to `out`, as a buffer swap does: the window's content is
  // undefined afterwards (the CPU backend swaps buffers instead of copying).
  virtual bool takeFrame(const RenderTarget& window, PixelBuffer& out) { return readPixels(window, out); }
  // The pixels readPixels would give, lent to `use` while the call lasts; returns what `use`
  // returns. The CPU backend lends its own buffer, so a screenshot needs no copy of the frame;
  // by default they are read back into a buffer of the call's own.
  virtual bool lendFrame(const RenderTarget& target, const std::function<bool(const PixelBuffer&)>& use) {
    PixelBuffer pixels;
    return readPixels(target, pixels) && use(pixels);
  }

  // Context loss (a GPU backend; the CPU one has nothing to lose). releaseContext() runs while
  // the old context is still current: it keeps on the CPU what cannot be rebuilt (canvas
  // content) and lets go of every GPU object. restoreContext() runs once a new context is
  // current; textures and canvases come back as they are next drawn.
  virtual void releaseContext() {}
  virtual bool restoreContext(std::string& error) {
    (void)error;
    return true;
  }
  // A context lost without warning (WebGL's context loss, a phone's GPU reset). keepCanvases()
  // copies to the CPU, while the context still lives, every canvas drawn into since its last
  // copy (a page going hidden is the browser's warning). forgetContext() runs once the context
  // is already gone: it lets go of every GPU object without a GL call, and canvases come back
  // from their last copy (restoreContext() follows, as after releaseContext()).
  virtual void keepCanvases() {}
  virtual void forgetContext() {}
  // A frame has been drawn (Director::renderFrame): a backend told to keep canvases every few
  // frames does so here.
  virtual void endFrame() {}

  const RenderStats& stats() const { return stats_; }
  void resetStats() { stats_ = RenderStats(); }

 protected:
  RenderStats stats_;
};

// The CPU reference backend.
std::unique_ptr<RenderBackend> makeCpuRenderer();

}  // namespace gm
