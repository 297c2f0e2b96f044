// Scene, layer and colour layer.
#pragma once

#include "glimmora/node.h"

namespace gm {

// Root of a screen. Window-sized; scales about the window centre.
class Scene : public Node {
 public:
  static Scene* create();
  bool init() override;
  const char* getTypeName() const override { return "Scene"; }
  // Name used by the trace for this scene: the name of its first child (the screen's layer
  // class), or "Scene" when it has none.
  std::string traceName() const;

 protected:
  Scene() = default;
};

// Window-sized container whose position is its bottom-left corner and which scales and rotates
// about its anchor point (the centre unless changed). Key input reaches onKeyPressed and
// onKeyReleased once setKeyboardEnabled(true) (or the keypad alias) is called.
class Layer : public Node {
 public:
  static Layer* create();
  bool init() override;

  void setKeyboardEnabled(bool enabled);
  void setKeypadEnabled(bool enabled) { setKeyboardEnabled(enabled); }
  bool isKeyboardEnabled() const { return keyboardEnabled_; }
  // Kept for the screens that ask for them; the engine has one touch, so these only record the
  // request.
  void setTouchEnabled(bool enabled) { touchEnabled_ = enabled; }
  bool isTouchEnabled() const { return touchEnabled_; }
  void setMultiTouchEnabled(bool enabled) { multiTouch_ = enabled; }
  bool isMultiTouchEnabled() const { return multiTouch_; }

  virtual void onKeyPressed(KeyCode key, Event* event);
  virtual void onKeyReleased(KeyCode key, Event* event);

  const char* getTypeName() const override { return "Layer"; }

 protected:
  Layer() = default;

 private:
  bool keyboardEnabled_ = false;
  bool keyListenerAdded_ = false;
  bool touchEnabled_ = false;
  bool multiTouch_ = false;
};

// A layer that fills its content rectangle with one colour. The colour's alpha is the node's
// opacity, which colours only the layer itself: children are drawn at their own opacity.
class LayerColor : public Layer {
 public:
  static LayerColor* create();  // transparent black, window-sized
  static LayerColor* create(const Color4B& color);  // window-sized
  static LayerColor* create(const Color4B& color, float width, float height);
  bool init() override;
  bool initWithColor(const Color4B& color, float width, float height);

  void setBlendFunc(const BlendFunc& f) { blend_ = f; }
  const BlendFunc& getBlendFunc() const { return blend_; }

  void draw(RenderContext& ctx, const Affine& toTarget, const DrawParams& params) override;
  const char* getTypeName() const override { return "LayerColor"; }

 protected:
  LayerColor() = default;

 private:
  BlendFunc blend_ = BlendFunc{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha};
};

}  // namespace gm
