// Drawing the scene state into a target: the running scene, the two transitions (fade through
// black, clockwise radial wipe), and single subtrees for render textures.
#include "render/frame_render.h"

#include <cmath>
#include <memory>

#include "glimmora/engine.h"
#include "glimmora/render.h"

namespace gm {
namespace detail {

RenderBackend& renderBackend() {
  if (Engine::isStarted()) return Engine::get().renderer();
  static std::unique_ptr<RenderBackend> fallback = makeCpuRenderer();
  return *fallback;
}

namespace {

// With `clearFirst`, the target is filled with it first.
void drawScene(const RenderTarget& target, Scene* scene, const Affine& pointsToPixels,
               const Color4F* clearFirst = nullptr) {
  RenderBackend& be = renderBackend();
  if (scene == nullptr) {
    if (clearFirst != nullptr) be.clear(target, *clearFirst);
    return;
  }
  RenderContext& ctx = clearFirst != nullptr ? be.beginCleared(target, *clearFirst) : be.begin(target);
  scene->visit(ctx, pointsToPixels, DrawParams());
  be.end();
}

void blackOverlay(const RenderTarget& target, float alpha) {
  if (alpha <= 0.0f) return;
  RenderBackend& be = renderBackend();
  RenderContext& ctx = be.begin(target);
  ctx.fillRect(Rect(0, 0, static_cast<float>(target.width()), static_cast<float>(target.height())),
               Affine::identity(), Color4F(0, 0, 0, alpha > 1.0f ? 1.0f : alpha),
               BlendFunc{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha});
  be.end();
}

// The outgoing scene of a radial wipe, kept between frames: a transition draws many.
Texture* outgoingCanvas(int w, int h) {
  static RefPtr<Texture> canvas;
  if (!canvas || canvas->width() != w || canvas->height() != h)
    canvas = RefPtr<Texture>(Texture::createCanvas(w, h, "transition"));
  return canvas.get();
}

// Notes whether a subtree draws exactly one texture and nothing else, and what that draw is.
class SingleDrawProbe final : public RenderContext {
 public:
  explicit SingleDrawProbe(const RenderContext& target) : w_(target.targetWidth()), h_(target.targetHeight()) {}
  void drawTexture(const Texture& t, const Rect& src, const Rect& quad, const Affine& toTarget,
                   const Color4F& modulate, BlendFunc blend) override {
    ++calls_;
    texture_ = &t;
    src_ = src;
    quad_ = quad;
    toTarget_ = toTarget;
    modulate_ = modulate;
    blend_ = blend;
  }
  void fillRect(const Rect&, const Affine&, const Color4F&, BlendFunc) override { calls_ += 2; }
  void pushClip(const Rect&, const Affine&) override { calls_ += 2; }
  void popClip() override {}
  int targetWidth() const override { return w_; }
  int targetHeight() const override { return h_; }

  bool single() const { return calls_ == 1; }
  void replay(RenderContext& ctx, int times) const {
    ctx.drawTextureRepeated(*texture_, src_, quad_, toTarget_, modulate_, blend_, times);
  }

 private:
  int w_, h_;
  int calls_ = 0;
  const Texture* texture_ = nullptr;
  Rect src_, quad_;
  Affine toTarget_;
  Color4F modulate_;
  BlendFunc blend_;
};

}  // namespace

Affine pointsToPixels(const RenderTarget& target) {
  Affine m = Affine::identity();
  m.a = target.scaleX();
  m.d = target.scaleY();
  return m;
}

void renderOverlay(const RenderTarget& target, Node* root) {
  if (root == nullptr || target.width() <= 0 || target.height() <= 0) return;
  RenderBackend& be = renderBackend();
  RenderContext& ctx = be.begin(target);
  root->visit(ctx, pointsToPixels(target), DrawParams());
  be.end();
  if (target.kind() == RenderTarget::Kind::Window) be.makeOpaque(target);
}

void renderScenes(const RenderTarget& target, Scene* running, Scene* incoming, TransitionKind kind,
                  float progress) {
  if (target.width() <= 0 || target.height() <= 0) return;
  RenderBackend& be = renderBackend();
  const Affine toPixels = pointsToPixels(target);
  const Color4F black(0, 0, 0, 1);
  be.clear(target, black);
  if (!(progress >= 0.0f)) progress = 0.0f;
  if (progress > 1.0f) progress = 1.0f;
  if (incoming == nullptr || kind == TransitionKind::None) {
    drawScene(target, running, toPixels);
  } else if (kind == TransitionKind::Fade) {
    // First half: the old scene darkens to black; second half: the new one comes out of it.
    if (progress < 0.5f) {
      drawScene(target, running, toPixels);
      blackOverlay(target, progress * 2.0f);
    } else {
      drawScene(target, incoming, toPixels);
      blackOverlay(target, (1.0f - progress) * 2.0f);
    }
  } else {
    drawScene(target, incoming, toPixels);
    if (progress < 1.0f) {
      Texture* snapshot = outgoingCanvas(target.width(), target.height());
      if (snapshot != nullptr) {
        const RenderTarget outgoing = RenderTarget::canvas(*snapshot);
        drawScene(outgoing, running, toPixels, &black);
        be.radialWipe(target, outgoing, progress);
      }
    }
  }
  be.makeOpaque(target);
}

void renderNodeInto(const RenderTarget& target, Node* node, int times) {
  if (node == nullptr || target.width() <= 0 || target.height() <= 0) return;
  Node* parent = node->getParent();
  DrawParams inherited;
  if (parent != nullptr) {
    if (parent->isCascadeOpacityEnabled()) inherited.alpha = parent->getDisplayedOpacity() / 255.0f;
    if (parent->isCascadeColorEnabled()) inherited.color = parent->getDisplayedColor();
  }
  const Affine parentToWorld = parent != nullptr ? parent->getNodeToWorldTransform() : Affine::identity();
  RenderBackend& be = renderBackend();
  RenderContext& ctx = be.begin(target);
  if (times > 1) {
    // A subtree of one texture draw (a brush) is handed over as one repeated draw; visiting
    // changes nothing, so every visit would ask for the same draw.
    SingleDrawProbe probe(ctx);
    node->visit(probe, parentToWorld, inherited);
    if (probe.single()) {
      probe.replay(ctx, times);
      be.end();
      return;
    }
  }
  for (int i = 0; i < times; ++i) node->visit(ctx, parentToWorld, inherited);
  be.end();
}

}  // namespace detail
}  // namespace gm
