// Scene, layer and colour layer: the window-sized containers of every screen.
#include "glimmora/layer.h"

#include "glimmora/director.h"
#include "glimmora/render.h"

namespace gm {

namespace {
// Window-sized, positioned by the bottom-left corner, scaled and rotated about the centre.
void makeWindowContainer(Node* node) {
  // With this flag getNodeToParentTransform adds the anchor offset back to the position. In a 768
  // x 1024 window the pivot is (384, 512), yet position (0, 0) still puts the corner at the
  // origin.
  node->setIgnoreAnchorPointForPosition(true);
  node->setAnchorPoint(Vec2(0.5f, 0.5f));
  // The size is copied at init, so a later change of the window size does not reach the container
  // through this call.
  node->setContentSize(Director::getInstance()->getWinSize());
}
}  // namespace

// ---- Scene ----------------------------------------------------------------------------------

Scene* Scene::create() {
  Scene* s = new (std::nothrow) Scene();
  // The nothrow new gives null when memory runs out; the && keeps init from being called on that
  // null.
  return finishCreate(s, s != nullptr && s->init());
}

bool Scene::init() {
  if (!Node::init()) return false;
  makeWindowContainer(this);
  return true;
}

std::string Scene::traceName() const {
  // getChildren is sorted by z-order, so the name comes from the rearmost named child, not from
  // the one added first.
  for (const Node* child : getChildren()) {
    if (!child->getName().empty()) return child->getName();
  }
  return "Scene";
}

// ---- Layer ----------------------------------------------------------------------------------

Layer* Layer::create() {
  Layer* l = new (std::nothrow) Layer();
  return finishCreate(l, l != nullptr && l->init());
}

bool Layer::init() {
  if (!Node::init()) return false;
  makeWindowContainer(this);
  return true;
}

void Layer::setKeyboardEnabled(bool enabled) {
  keyboardEnabled_ = enabled;
  if (enabled && !keyListenerAdded_) {
    // One listener for the layer's life; the flag decides whether it forwards.
    keyListenerAdded_ = true;
    // Both handlers capture this without retaining it; the listener is stored in the layer's own
    // runtime.
    KeyListener l;
    l.onPressed = [this](KeyCode key, Event* ev) {
      if (keyboardEnabled_) onKeyPressed(key, ev);
    };
    l.onReleased = [this](KeyCode key, Event* ev) {
      if (keyboardEnabled_) onKeyReleased(key, ev);
    };
    addKeyListener(l);
  }
}

void Layer::onKeyPressed(KeyCode, Event*) {}
void Layer::onKeyReleased(KeyCode, Event*) {}

// ---- LayerColor -----------------------------------------------------------------------------

LayerColor* LayerColor::create() {
  LayerColor* l = new (std::nothrow) LayerColor();
  return finishCreate(l, l != nullptr && l->init());
}

LayerColor* LayerColor::create(const Color4B& color) {
  const Size win = Director::getInstance()->getWinSize();
  return create(color, win.width, win.height);
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
  LayerColor* l = new (std::nothrow) LayerColor();
  return finishCreate(l, l != nullptr && l->initWithColor(color, width, height));
}

bool LayerColor::init() {
  const Size win = Director::getInstance()->getWinSize();
  // Alpha 0 makes a layer from the plain create draw nothing until its opacity is raised.
  return initWithColor(Color4B(0, 0, 0, 0), win.width, win.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
  if (!Layer::init()) return false;
  setColor(Color3B(color.r, color.g, color.b));
  setOpacity(color.a);
  // Must follow Layer::init, which sets the window size. The anchor is a fraction, so the pivot
  // follows: a width of 200 puts it at x = 100.
  setContentSize(Size(width, height));
  return true;
}

void LayerColor::draw(RenderContext& ctx, const Affine& toTarget, const DrawParams& params) {
  // This alpha already includes the opacity handed down by the ancestors, so a layer under a fully
  // faded parent skips its fill too.
  if (params.alpha <= 0.0f) return;
  const Size& s = getContentSize();
  const Color4F c = params.modulation();
  ctx.fillRect(Rect(0, 0, s.width, s.height), toTarget, c, blend_);
}

}  // namespace gm
