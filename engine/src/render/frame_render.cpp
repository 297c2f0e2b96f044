// Drawing the scene state into a target: the running scene, the two transitions (fade through
// black, clockwise radial wipe), and single subtrees for render textures.
#include "render/frame_render.h"

#include <cmath>
#include <cstring>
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

void drawScene(PixelBuffer& target, Scene* scene) {
  if (scene == nullptr) return;
  RenderBackend& be = renderBackend();
  RenderContext& ctx = be.begin(target);
  scene->visit(ctx, Affine::identity(), DrawParams());
  be.end();
}

void blackOverlay(PixelBuffer& target, float alpha) {
  if (alpha <= 0.0f) return;
  RenderBackend& be = renderBackend();
  RenderContext& ctx = be.begin(target);
  ctx.fillRect(Rect(0, 0, static_cast<float>(target.width), static_cast<float>(target.height)),
               Affine::identity(), Color4F(0, 0, 0, alpha > 1.0f ? 1.0f : alpha),
               BlendFunc{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha});
  be.end();
}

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

// The window has no alpha: what shows is the colour, so the frame is made opaque.
void makeOpaque(PixelBuffer& target) {
  uint8_t* p = target.rgba.data();
  for (size_t i = 3, n = target.rgba.size(); i < n; i += 4) p[i] = 255;
}

}  // namespace

void renderScenes(PixelBuffer& target, Scene* running, Scene* incoming, TransitionKind kind,
                  float progress) {
  if (target.width <= 0 || target.height <= 0) {
    const Size win = Director::getInstance()->getWinSize();
    target.resize(static_cast<int>(std::ceil(win.width)), static_cast<int>(std::ceil(win.height)));
  }
  if (target.width <= 0 || target.height <= 0) return;
  RenderBackend& be = renderBackend();
  const Color4F black(0, 0, 0, 1);
  be.clear(target, black);
  if (!(progress >= 0.0f)) progress = 0.0f;
  if (progress > 1.0f) progress = 1.0f;
  if (incoming == nullptr || kind == TransitionKind::None) {
    drawScene(target, running);
  } else if (kind == TransitionKind::Fade) {
    // First half: the old scene darkens to black; second half: the new one comes out of it.
    if (progress < 0.5f) {
      drawScene(target, running);
      blackOverlay(target, progress * 2.0f);
    } else {
      drawScene(target, incoming);
      blackOverlay(target, (1.0f - progress) * 2.0f);
    }
  } else {
    drawScene(target, incoming);
    if (progress < 1.0f) {
      static PixelBuffer outgoing;  // kept between frames: a transition draws many
      if (outgoing.width != target.width || outgoing.height != target.height)
        outgoing.resize(target.width, target.height);
      be.clear(outgoing, black);
      drawScene(outgoing, running);
      radialComposite(target, outgoing, progress);
    }
  }
  makeOpaque(target);
}

void renderNodeInto(PixelBuffer& target, Node* node, int times) {
  if (node == nullptr || target.width <= 0 || target.height <= 0) return;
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
