// The scene-graph node: identity, geometry, appearance, children, actions, scheduled functions,
// input listeners, drawing and the dump record.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "glimmora/input.h"
#include "glimmora/math.h"
#include "glimmora/ref.h"

namespace gm {

class Action;
class RenderContext;
class TraceFields;
struct NodeRuntime;  // actions, timers and listeners; engine-private
namespace detail {
struct NodeAccess;  // the engine's own way to the runtime state
}

// What a parent hands down when drawing: the displayed opacity (0..1) and colour that this node
// multiplies with its own (cascading is a per-parent choice).
struct DrawParams {
  float alpha = 1.0f;
  Color3B color = Color3B::white();
  // The colour and opacity as the factors a renderer multiplies texels with.
  Color4F modulation() const {
    return Color4F(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, alpha);
  }
};

class Node : public Ref {
 public:
  static Node* create();
  virtual bool init();

  // Identity. The name is what the trace's dump shows (game code names nodes after its fields).
  void setName(const std::string& name) { name_ = name; }
  const std::string& getName() const { return name_; }
  void setTag(int tag) { tag_ = tag; }
  int getTag() const { return tag_; }

  // Geometry. Position is in the parent's space; the anchor point (fraction of the content
  // size) is the point placed at the position, and the centre of scale and rotation.
  // Rotation is in degrees, clockwise positive.
  void setPosition(const Vec2& p);
  void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
  const Vec2& getPosition() const { return position_; }
  float getPositionX() const { return position_.x; }
  float getPositionY() const { return position_.y; }
  void setPositionX(float x) { setPosition(Vec2(x, position_.y)); }
  void setPositionY(float y) { setPosition(Vec2(position_.x, y)); }
  void setAnchorPoint(const Vec2& a);
  const Vec2& getAnchorPoint() const { return anchor_; }
  virtual void setContentSize(const Size& s);
  const Size& getContentSize() const { return contentSize_; }
  void setScale(float s) { setScaleX(s); setScaleY(s); }
  void setScale(float sx, float sy) { setScaleX(sx); setScaleY(sy); }
  void setScaleX(float sx);
  void setScaleY(float sy);
  float getScale() const { return scaleX_; }
  float getScaleX() const { return scaleX_; }
  float getScaleY() const { return scaleY_; }
  void setRotation(float degrees);
  float getRotation() const { return rotation_; }
  // Layers and scenes: the position is the bottom-left corner (anchor still centres scale and
  // rotation).
  void setIgnoreAnchorPointForPosition(bool ignore);
  bool isIgnoreAnchorPointForPosition() const { return ignoreAnchor_; }

  // Appearance. Opacity and colour are the node's own; they reach children only where this
  // node cascades them (off by default; menus and menu items cascade).
  virtual void setVisible(bool v) { visible_ = v; }
  bool isVisible() const { return visible_; }
  virtual void setOpacity(uint8_t o) { opacity_ = o; }
  uint8_t getOpacity() const { return opacity_; }
  virtual void setColor(const Color3B& c) { color_ = c; }
  const Color3B& getColor() const { return color_; }
  void setCascadeOpacityEnabled(bool on) { cascadeOpacity_ = on; }
  bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }
  void setCascadeColorEnabled(bool on) { cascadeColor_ = on; }
  bool isCascadeColorEnabled() const { return cascadeColor_; }
  // Opacity/colour as drawn, after what ancestors cascade.
  uint8_t getDisplayedOpacity() const;
  Color3B getDisplayedColor() const;
  // Visible and every ancestor visible.
  bool isShown() const;

  // Tree. Children are retained by their parent. Among equal local z-orders, children keep the
  // order in which they were added. A null child is ignored (and logged).
  virtual void addChild(Node* child);
  virtual void addChild(Node* child, int localZOrder);
  virtual void addChild(Node* child, int localZOrder, int tag);
  virtual void addChild(Node* child, int localZOrder, const std::string& name);
  // Cleanup stops the child's actions and scheduled functions (recursively).
  void removeFromParent() { removeFromParentAndCleanup(true); }
  void removeFromParentAndCleanup(bool cleanup);
  virtual void removeChild(Node* child, bool cleanup = true);
  virtual void removeAllChildren();
  Node* getParent() const { return parent_; }
  // Children in drawing order (local z-order, then order of arrival).
  const std::vector<Node*>& getChildren() const;
  std::size_t getChildrenCount() const { return children_.size(); }
  Node* getChildByTag(int tag) const;
  Node* getChildByName(const std::string& name) const;
  void setLocalZOrder(int z);
  int getLocalZOrder() const { return localZOrder_; }

  // Transforms. World space is window points (origin bottom-left).
  Affine getNodeToParentTransform() const;
  Affine getNodeToWorldTransform() const;
  Affine getWorldToNodeTransform() const;
  Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
  Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
  // Box of the content rectangle in the parent's space (a scale-0 node gives a point).
  Rect getBoundingBox() const;
  // The same box in window points.
  Rect getWorldBoundingBox() const;

  // Life in the running scene. Actions and scheduled functions advance only while running.
  bool isRunning() const { return running_; }
  virtual void onEnter();
  virtual void onExit();
  // Stops every action and scheduled function of this node and its subtree.
  virtual void cleanup();

  // Actions (see action.h). An action started during a frame first advances at the next frame.
  Action* runAction(Action* action);
  void stopAllActions();
  void stopAction(Action* action);
  void stopActionByTag(int tag);
  Action* getActionByTag(int tag) const;
  std::size_t getNumberOfRunningActions() const;

  // Scheduled functions, identified by key per node. Interval 0 means every frame. Interval
  // timers keep the remainder of elapsed time, so they do not drift. A function scheduled
  // during a frame first runs at a later frame. Scheduling an existing key replaces it.
  using Callback = std::function<void(float)>;
  static constexpr unsigned kRepeatForever = 0xffffffffu;
  void schedule(const Callback& fn, float interval, const std::string& key);
  void schedule(const Callback& fn, float interval, unsigned repeat, float delay,
                const std::string& key);
  void scheduleOnce(const Callback& fn, float delay, const std::string& key);
  void unschedule(const std::string& key);
  bool isScheduled(const std::string& key) const;
  void unscheduleAllCallbacks();
  // update(dt) every frame.
  void scheduleUpdate();
  void unscheduleUpdate();
  virtual void update(float dt);

  // Input listeners (dispatched only while the node is in the running scene).
  // Each returns the id given to the listener (unique for the process).
  unsigned addTouchListener(const TouchListener& listener);
  unsigned addKeyListener(const KeyListener& listener);
  void removeListener(unsigned id);
  void removeAllListeners();

  // Drawing. visit() draws this node and its subtree: children with negative z first, then the
  // node itself, then the rest; nothing when invisible. draw() draws the node alone.
  virtual void visit(RenderContext& ctx, const Affine& parentToTarget, const DrawParams& inherited);
  virtual void draw(RenderContext& ctx, const Affine& toTarget, const DrawParams& params);

  // Dump record: the type shown by the trace and the type's extra fields.
  virtual const char* getTypeName() const { return "Node"; }
  virtual void describe(TraceFields& fields) const;


 protected:
  Node();
  ~Node() override;

 private:
  friend struct detail::NodeAccess;
  // Engine-private state (actions, timers, listeners); null until first used.
  NodeRuntime* runtime() const { return runtime_.get(); }
  NodeRuntime& ensureRuntime();
  void insertChild(Node* child, int z);
  void sortChildrenIfNeeded() const;

  std::string name_;
  int tag_ = -1;
  Vec2 position_;
  Vec2 anchor_;
  Size contentSize_;
  float scaleX_ = 1.0f;
  float scaleY_ = 1.0f;
  float rotation_ = 0.0f;
  bool ignoreAnchor_ = false;
  bool visible_ = true;
  uint8_t opacity_ = 255;
  Color3B color_ = Color3B::white();
  bool cascadeOpacity_ = false;
  bool cascadeColor_ = false;
  bool running_ = false;
  int localZOrder_ = 0;
  unsigned arrival_ = 0;
  Node* parent_ = nullptr;
  mutable std::vector<Node*> children_;
  mutable bool childrenDirty_ = false;
  std::unique_ptr<NodeRuntime> runtime_;
};

}  // namespace gm
