// Sprite: a texture (or part of one) drawn over the node's content rectangle.
#include "glimmora/sprite.h"

#include "glimmora/engine.h"
#include "glimmora/log.h"
#include "glimmora/render.h"
#include "glimmora/trace.h"

namespace gm {

namespace {

// Textures by file name come from the engine's cache; before the engine starts (unit tests of
// the renderer) a process-wide cache stands in, so a sprite is never left without an image.
TextureCache& textureCache() {
  if (Engine::isStarted()) return Engine::get().textures();
  static TextureCache fallback;
  return fallback;
}

}  // namespace

Sprite* Sprite::create() {
  Sprite* s = new (std::nothrow) Sprite();
  return finishCreate(s, s != nullptr && s->init());
}

Sprite* Sprite::create(const std::string& file) {
  Sprite* s = new (std::nothrow) Sprite();
  return finishCreate(s, s != nullptr && s->initWithFile(file));
}

Sprite* Sprite::createWithTexture(Texture* texture) {
  Sprite* s = new (std::nothrow) Sprite();
  return finishCreate(s, s != nullptr && s->initWithTexture(texture));
}

Sprite::~Sprite() {
  if (texture_ != nullptr) texture_->release();
}

bool Sprite::init() {
  if (!Node::init()) return false;
  setAnchorPoint(Vec2(0.5f, 0.5f));
  return true;
}

bool Sprite::initWithFile(const std::string& file) {
  if (!init()) return false;
  setTexture(file);
  return true;
}

bool Sprite::initWithTexture(Texture* texture) {
  if (!init()) return false;
  setTexture(texture);
  return true;
}

void Sprite::setTexture(const std::string& file) { setTexture(textureCache().get(file)); }

void Sprite::setTexture(Texture* texture) {
  if (texture != nullptr) texture->retain();
  if (texture_ != nullptr) texture_->release();
  texture_ = texture;
  const Size s = texture_ != nullptr ? texture_->size() : Size();
  rect_ = Rect(0, 0, s.width, s.height);
  setContentSize(s);
}

std::string Sprite::getTextureName() const { return texture_ != nullptr ? texture_->name() : ""; }

void Sprite::setTextureRect(const Rect& rect) {
  rect_ = rect;
  setContentSize(rect.size);
}

void Sprite::draw(RenderContext& ctx, const Affine& toTarget, const DrawParams& params) {
  if (texture_ == nullptr || params.alpha <= 0.0f) return;
  const Size& cs = getContentSize();
  Rect src = rect_;
  // A negative extent makes the renderer read the texture backwards: the mirror image.
  if (flipX_) {
    src.origin.x += src.size.width;
    src.size.width = -src.size.width;
  }
  if (flipY_) {
    src.origin.y += src.size.height;
    src.size.height = -src.size.height;
  }
  const Color4F modulate = params.modulation();
  ctx.drawTexture(*texture_, src, Rect(0, 0, cs.width, cs.height), toTarget, modulate, blend_);
}

void Sprite::describe(TraceFields& fields) const {
  Node::describe(fields);
  fields.str("texture", getTextureName());
}

}  // namespace gm
