// Sprites: a texture drawn over the node's content rectangle (one point a pixel).
#pragma once

#include <string>

#include "glimmora/node.h"
#include "glimmora/texture.h"

namespace gm {

class Sprite : public Node {
 public:
  static Sprite* create();  // no texture, size 0
  // Never null for a missing image: the sprite shows the placeholder texture.
  static Sprite* create(const std::string& file);
  static Sprite* createWithTexture(Texture* texture);
  bool init() override;
  bool initWithFile(const std::string& file);
  bool initWithTexture(Texture* texture);

  // Replaces the image; the content size becomes the image size.
  void setTexture(const std::string& file);
  void setTexture(Texture* texture);
  Texture* getTexture() const { return texture_; }
  // File name of the image shown ("" when none).
  std::string getTextureName() const;

  // Part of the texture shown, in texture pixels with the origin at the top-left; the content
  // size becomes the rectangle's size. setTexture() resets it to the whole image.
  void setTextureRect(const Rect& rect);
  const Rect& getTextureRect() const { return rect_; }
  // Mirrors the image inside the content rectangle (the node's geometry is unchanged).
  void setFlippedX(bool flipped) { flipX_ = flipped; }
  void setFlippedY(bool flipped) { flipY_ = flipped; }
  bool isFlippedX() const { return flipX_; }
  bool isFlippedY() const { return flipY_; }

  void setBlendFunc(const BlendFunc& f) { blend_ = f; }
  const BlendFunc& getBlendFunc() const { return blend_; }

  void draw(RenderContext& ctx, const Affine& toTarget, const DrawParams& params) override;
  const char* getTypeName() const override { return "Sprite"; }
  void describe(TraceFields& fields) const override;

 protected:
  Sprite() = default;
  ~Sprite() override;

 private:
  Texture* texture_ = nullptr;  // retained
  Rect rect_;
  bool flipX_ = false;
  bool flipY_ = false;
  BlendFunc blend_ = BlendFunc::premultiplied();
};

}  // namespace gm
