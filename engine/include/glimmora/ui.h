// Widgets: a button with touch events, a horizontal scrolling list view and a loading bar.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "glimmora/node.h"
#include "glimmora/texture.h"

namespace gm {
namespace ui {

enum class TouchEventType { Began, Moved, Ended, Canceled };

class ListView;

// Base of the widgets: an optional touch handler that reports began, moved, ended (released on
// the widget) and canceled (released elsewhere, or taken over by a scrolling list).
class Widget : public Node {
 public:
  using TouchCallback = std::function<void(Ref* sender, TouchEventType type)>;
  void addTouchEventListener(const TouchCallback& cb) { touchCallback_ = cb; }
  void setTouchEnabled(bool on);
  bool isTouchEnabled() const { return touchEnabled_; }
  void setEnabled(bool on) { enabled_ = on; }
  bool isEnabled() const { return enabled_; }
  bool isHighlighted() const { return highlighted_; }
  // Ends the press now, reported as canceled; the rest of that touch goes only to the list
  // (used by a list view that starts scrolling).
  void cancelPress();
  // Inside the content rectangle, and inside the visible part of every enclosing list.
  virtual bool hitTest(const Vec2& windowPoint) const;

 protected:
  Widget();
  void report(TouchEventType type);
  // The list whose scrolling this widget's touches drive: the nearest list view above it, or
  // the widget itself when it is a list.
  ListView* scrollingList();
  bool touchEnabled_ = false;
  bool enabled_ = true;
  bool highlighted_ = false;
  bool pressing_ = false;
  bool tracking_ = false;  // holds the current touch (began here), pressed or taken over
  unsigned listenerId_ = 0;
  TouchCallback touchCallback_;
};

// Normal and pressed images; content size = normal image size. Touch is on by default.
class Button : public Widget {
 public:
  // Images are files (under the asset folder unless absolute).
  static Button* create(const std::string& normalImage, const std::string& pressedImage = "",
                        const std::string& disabledImage = "");
  bool init() override;
  void loadTextures(const std::string& normalImage, const std::string& pressedImage,
                    const std::string& disabledImage = "");
  Texture* currentTexture() const;

  void draw(RenderContext& ctx, const Affine& toTarget, const DrawParams& params) override;
  const char* getTypeName() const override { return "Button"; }
  void describe(TraceFields& fields) const override;

 protected:
  Button() = default;
  ~Button() override;

 private:
  Texture* normal_ = nullptr;    // retained
  Texture* pressed_ = nullptr;   // retained
  Texture* disabled_ = nullptr;  // retained
};

enum class ScrollDirection { Vertical, Horizontal };

// Items in a row with a margin inside an inner container that the finger drags; bounces back
// at the ends; clips drawing to its content size; anchor (0, 0). A drag past a small threshold
// scrolls the list and cancels the pressed item's touch.
class ListView : public Widget {
 public:
  static ListView* create();
  bool init() override;

  void setDirection(ScrollDirection d) { direction_ = d; }
  void setBounceEnabled(bool on) { bounce_ = on; }
  void setItemsMargin(float margin);
  void setScrollBarWidth(float w) { scrollBarWidth_ = w; }
  void setScrollBarPositionFromCorner(const Vec2& p) { scrollBarCorner_ = p; }
  void setScrollBarEnabled(bool on) { scrollBarEnabled_ = on; }
  // The colour of a background fill; this list offers no fill to switch on, so it draws
  // nothing and keeps nothing.
  void setBackGroundColor(const Color3B&) {}
  void setContentSize(const Size& s) override;

  // The item joins the inner container (which holds it); removing it from there removes it
  // from the list and closes the gap.
  void pushBackCustomItem(Widget* item);
  // The widgets of the inner container, in the order they were added.
  std::vector<Widget*> getItems() const;
  Node* getInnerContainer() const { return inner_; }
  Vec2 getInnerContainerPosition() const;

  void jumpToLeft();
  void jumpToRight();
  // Scrolls over `seconds` (0 jumps); `attenuated` eases out.
  void scrollToLeft(float seconds, bool attenuated);
  void scrollToRight(float seconds, bool attenuated);

  void onEnter() override;
  void update(float dt) override;
  void visit(RenderContext& ctx, const Affine& parentToTarget, const DrawParams& inherited) override;
  const char* getTypeName() const override { return "ListView"; }
  void describe(TraceFields& fields) const override;

  // Distance (points, along the scroll direction) a touch must travel before the list scrolls.
  static constexpr float kDragThreshold = 10.0f;
  // Time the list takes to spring back after a drag past an end.
  static constexpr float kBounceBackSeconds = 0.3f;
  // A release faster than this (points per second, over the last kFlingWindow seconds of the
  // drag) lets the list glide on, slowing down at kFlingDecay per second.
  static constexpr float kFlingMinSpeed = 50.0f;
  static constexpr float kFlingWindow = 0.1f;
  static constexpr float kFlingDecay = 4.0f;
  bool isGliding() const { return gliding_; }

  // Called by items (and the list itself) while one of them holds the touch.
  void itemTouchBegan(Widget* item);
  void itemTouchMoved(Widget* item, const Vec2& windowPoint, const Vec2& previousWindowPoint);
  void itemTouchEnded(Widget* item);

 protected:
  ListView() = default;
  ~ListView() override;
  void relayout();

 private:
  class Container;
  friend class Container;
  bool horizontal() const { return direction_ == ScrollDirection::Horizontal; }
  // Range of the inner container's position along the scroll axis.
  float minOffset() const;
  float maxOffset() const;
  float offset() const;
  void setOffset(float v);
  void dragBy(float delta);
  void startScroll(float to, float seconds, bool ease);
  void drawScrollBar(RenderContext& ctx, const Affine& toTarget);

  ScrollDirection direction_ = ScrollDirection::Vertical;
  bool bounce_ = false;
  float margin_ = 0.0f;
  float scrollBarWidth_ = 0.0f;
  Vec2 scrollBarCorner_;
  bool scrollBarEnabled_ = true;
  Node* inner_ = nullptr;  // child; its widgets are the items
  bool dragging_ = false;
  float dragDistance_ = 0.0f;
  // Running scroll animation.
  bool scrolling_ = false;
  float scrollFrom_ = 0.0f, scrollTo_ = 0.0f, scrollTime_ = 0.0f, scrollElapsed_ = 0.0f;
  bool scrollEase_ = false;
  uint64_t scrollStartFrame_ = 0;  // the frame that asked for it does not advance it
  // The drag's recent moves (time, distance) and the glide after a fast release.
  struct DragSample {
    double time;
    float delta;
  };
  std::vector<DragSample> dragSamples_;
  bool gliding_ = false;
  float glideSpeed_ = 0.0f;
  uint64_t glideStartFrame_ = 0;
  void glide(float dt);
};

// Fills its image from the left to `percent` (clamped to 0..100).
class LoadingBar : public Widget {
 public:
  static LoadingBar* create(const std::string& texture, float percent = 0.0f);
  bool init() override;
  void loadTexture(const std::string& texture);
  void setPercent(float percent);
  float getPercent() const { return percent_; }

  void draw(RenderContext& ctx, const Affine& toTarget, const DrawParams& params) override;
  const char* getTypeName() const override { return "LoadingBar"; }
  void describe(TraceFields& fields) const override;

 protected:
  LoadingBar() = default;
  ~LoadingBar() override;

 private:
  Texture* texture_ = nullptr;  // retained
  float percent_ = 0.0f;
};

}  // namespace ui
}  // namespace gm
