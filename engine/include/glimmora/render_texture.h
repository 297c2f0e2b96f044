// A node that owns a W x H canvas: cleared, drawn into at once, and drawn itself like a sprite.
#pragma once

#include "glimmora/node.h"
#include "glimmora/texture.h"

namespace gm {

class RenderTexture : public Node {
 public:
  static RenderTexture* create(int width, int height);
  bool init() override;
  bool initWithSize(int width, int height);

  // Clears the canvas to a straight colour at once.
  void clear(float r, float g, float b, float a);
  // Draws a node and its subtree exactly as it looks on screen (its world transform, opacity,
  // colours and blend functions) into the canvas, at once, so the canvas shows the result in
  // the same frame; what was there stays unless clear() came first.
  void visitNode(Node* node);
  // The same as `times` visitNode() calls in a row with the node unchanged (a brush stamped
  // several times on one spot), which a renderer may do in one pass.
  void visitNode(Node* node, int times);

  Texture* getTexture() const { return texture_; }
  // The canvas as it is now (premultiplied RGBA8, rows from the top), wherever the renderer
  // keeps it; getTexture()->pixels() is only current on the CPU renderer.
  bool readPixels(PixelBuffer& out) const;
  // Number of nodes visited into the canvas since creation (tests count stamps through it).
  unsigned long long drawCount() const { return draws_; }

  void draw(RenderContext& ctx, const Affine& toTarget, const DrawParams& params) override;
  const char* getTypeName() const override { return "RenderTexture"; }
  // Adds `draws` (drawCount()) to the dump record.
  void describe(TraceFields& fields) const override;

 protected:
  RenderTexture() = default;
  ~RenderTexture() override;

 private:
  Texture* texture_ = nullptr;  // retained
  unsigned long long draws_ = 0;
};

}  // namespace gm
