// RenderTexture: a node owning a canvas that nodes are drawn into at once, shown like a sprite.
#include "glimmora/render_texture.h"

#include <algorithm>
#include <string>

#include "render/frame_render.h"
#include "glimmora/engine.h"
#include "glimmora/log.h"
#include "glimmora/render.h"
#include "glimmora/trace.h"

namespace gm {

// Keeps an offscreen canvas texture inside a node. initWithSize() makes the canvas; clear() and
// visitNode() then write to it straight away through the render backend, and draw() shows the
// result when the node itself is drawn. Until initWithSize() has succeeded, texture_ is null and
// these calls return without doing anything. The node holds one reference to its canvas and gives
// it back in the destructor.
RenderTexture* RenderTexture::create(int width, int height) {
  RenderTexture* rt = new (std::nothrow) RenderTexture();
  return finishCreate(rt, rt != nullptr && rt->initWithSize(width, height));
}

RenderTexture::~RenderTexture() {
  if (texture_ != nullptr) texture_->release();
}

bool RenderTexture::init() { return initWithSize(1, 1); }

bool RenderTexture::initWithSize(int width, int height) {
  if (!Node::init()) return false;
  // An unusable size is mended rather than refused, so callers never get a null canvas.
  const int w = std::clamp(width, 1, kMaxImageSide);
  int h = std::clamp(height, 1, kMaxImageSide);
  // Sides that are each in range can still make too many pixels together. The width is kept and
  // the height cut to the whole rows that fit; the product is taken as long long so that it cannot
  // overflow an int.
  if (static_cast<long long>(w) * h > kMaxImagePixels) h = static_cast<int>(kMaxImagePixels / w);
  if (w != width || h != height) {
    logError("render texture of " + std::to_string(width) + " x " + std::to_string(height) +
             " pixels is out of range; using " + std::to_string(w) + " x " + std::to_string(h));
  }
  Texture* t = Texture::createCanvas(w, h, "RenderTexture");
  if (t == nullptr) return false;
  // createCanvas() returns an autoreleased texture, so it needs a reference of our own. The old
  // canvas goes only once the new one exists, so a failed second init leaves it in place.
  t->retain();
  if (texture_ != nullptr) texture_->release();
  texture_ = t;
  setAnchorPoint(Vec2(0.5f, 0.5f));
  setContentSize(Size(static_cast<float>(w), static_cast<float>(h)));
  return true;
}

void RenderTexture::clear(float r, float g, float b, float a) {
  if (texture_ == nullptr) return;
  detail::renderBackend().clear(RenderTarget::canvas(*texture_), Color4F(r, g, b, a));
  texture_->touch();
}

// Drawn at once: the canvas never waits for a flush or a drawing session.
void RenderTexture::visitNode(Node* node) { visitNode(node, 1); }

void RenderTexture::visitNode(Node* node, int times) {
  if (node == nullptr || texture_ == nullptr || times <= 0) return;
  detail::renderNodeInto(RenderTarget::canvas(*texture_), node, times);
  texture_->touch();
  // Counts repeats, not calls: visitNode(node, 3) adds 3.
  draws_ += static_cast<unsigned long long>(times);
}

bool RenderTexture::readPixels(PixelBuffer& out) const {
  if (texture_ == nullptr) return false;
  return detail::renderBackend().readPixels(RenderTarget::canvas(*texture_), out);
}

void RenderTexture::draw(RenderContext& ctx, const Affine& toTarget, const DrawParams& params) {
  if (texture_ == nullptr || params.alpha <= 0.0f) return;
  const Size& cs = getContentSize();
  const Color4F modulate = params.modulation();
  // The whole canvas is stretched over the content size: 100 x 50 pixels fill a 200 x 100 node at
  // double scale.
  ctx.drawTexture(*texture_, Rect(0, 0, static_cast<float>(texture_->width()),
                                  static_cast<float>(texture_->height())),
                  Rect(0, 0, cs.width, cs.height), toTarget, modulate, BlendFunc::premultiplied());
}

void RenderTexture::describe(TraceFields& fields) const {
  Node::describe(fields);
  fields.integer("draws", static_cast<long long>(draws_));
}

}  // namespace gm
