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
  BlendFunc blend_ = BlendFunc::premultiplied();
};

}  // namespace gm
