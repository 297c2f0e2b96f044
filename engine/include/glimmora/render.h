// The drawing interface between nodes and a renderer backend. Nodes describe what they draw
// through a RenderContext; the CPU reference backend rasterises into a PixelBuffer, and a GPU
// backend can implement the same interface later without touching nodes or game code.
#pragma once

#include <memory>

#include "glimmora/math.h"
#include "glimmora/texture.h"

namespace gm {

// Target space: pixels of the target, origin bottom-left, y up (one pixel a window point).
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

class RenderBackend {
 public:
  virtual ~RenderBackend() = default;
  // Starts drawing into `target`; the context is valid until end(). Not re-entrant per target,
  // but a render texture may be drawn into while no frame is being drawn.
  virtual RenderContext& begin(PixelBuffer& target) = 0;
  virtual void end() = 0;
  virtual void clear(PixelBuffer& target, const Color4F& color) = 0;
};

// The CPU reference backend.
std::unique_ptr<RenderBackend> makeCpuRenderer();

}  // namespace gm
