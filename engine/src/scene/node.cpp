// The scene-graph node: tree, transforms, life in the running scene, drawing order, the dump
// record, and the per-node entry points of actions, timers and listeners.
#include "glimmora/node.h"

#include <algorithm>
#include <cmath>

#include "glimmora/action.h"
#include "glimmora/log.h"
#include "glimmora/trace.h"
#include "scene/node_runtime.h"

namespace gm {

namespace {
// Shared by all parents; only the relative order of two siblings' numbers matters. Neither counter
// is locked, so calls that change the tree or add listeners belong on one thread.
unsigned nextArrival = 0;
// Touch and key listeners draw from the same counter, which lets removeListener look an id up in
// both lists. The first id handed out is 1.
unsigned nextListenerId = 0;

// cos and sin of a clockwise angle; exact at multiples of 90 degrees so that boxes of rotated
// nodes have no stray fractions.
void cosSin(float degrees, double& c, double& s) {
  // fmod keeps the sign of the angle, so negative results are moved up by a full turn: -90 becomes
  // 270 and still hits an exact case below.
  double m = std::fmod(static_cast<double>(degrees), 360.0);
  if (m < 0) m += 360.0;
  if (m == 0.0) {
    c = 1;
    s = 0;
    return;
  }
  if (m == 90.0) {
    c = 0;
    s = 1;
    return;
  }
  if (m == 180.0) {
    c = -1;
    s = 0;
    return;
  }
  if (m == 270.0) {
    c = 0;
    s = -1;
    return;
  }
  const double r = m * 3.14159265358979323846 / 180.0;
  c = std::cos(r);
  s = std::sin(r);
}

// Multiplies two channels as fractions of 255, and the 127 rounds to nearest: 200 and 128 give
// 25727 / 255 = 100. With 255 on one side the other value comes back unchanged.
uint8_t mul8(uint8_t a, uint8_t b) { return static_cast<uint8_t>((a * b + 127) / 255); }
}  // namespace

Node::Node() = default;

Node::~Node() {
  for (Node* child : children_) {
    // A child that someone else still retains outlives this node, so its parent pointer must be
    // cleared before the release. No onExit runs here.
    child->parent_ = nullptr;
    child->release();
  }
  children_.clear();
  if (runtime_) detail::clearActionsAndTimers(this);
}

Node* Node::create() {
  Node* node = new (std::nothrow) Node();
  return finishCreate(node, node != nullptr && node->init());
}

bool Node::init() { return true; }

NodeRuntime& Node::ensureRuntime() {
  // Made on first use, so a node without actions, timers or listeners has none; that is why the
  // other methods test runtime_ before reading it.
  if (!runtime_) runtime_ = std::make_unique<NodeRuntime>();
  return *runtime_;
}

// ---- geometry -------------------------------------------------------------------------------

void Node::setPosition(const Vec2& p) { position_ = p; }
void Node::setAnchorPoint(const Vec2& a) { anchor_ = a; }
void Node::setContentSize(const Size& s) { contentSize_ = s; }
void Node::setScaleX(float sx) { scaleX_ = sx; }
void Node::setScaleY(float sy) { scaleY_ = sy; }
void Node::setRotation(float degrees) { rotation_ = degrees; }
void Node::setIgnoreAnchorPointForPosition(bool ignore) { ignoreAnchor_ = ignore; }

Affine Node::getNodeToParentTransform() const {
  // M = T(pos [+ ap]) * R(clockwise) * S * T(-ap)
  double c = 1, s = 0;
  cosSin(rotation_, c, s);
  const double apx = static_cast<double>(anchor_.x) * contentSize_.width;
  const double apy = static_cast<double>(anchor_.y) * contentSize_.height;
  // The sign of b and cc makes positive angles turn clockwise with y pointing up: at 90 degrees
  // and scale 1 the point (1, 0) maps to (0, -1).
  const double a = c * scaleX_, b = -s * scaleX_, cc = s * scaleY_, d = c * scaleY_;
  double tx = position_.x, ty = position_.y;
  // Example with width 100, anchor x 0.5, position 10 and no rotation or scale: the left edge
  // lands at 10 with the flag and at -40 without it.
  if (ignoreAnchor_) {
    tx += apx;
    ty += apy;
  }
  Affine m;
  m.a = static_cast<float>(a);
  m.b = static_cast<float>(b);
  m.c = static_cast<float>(cc);
  m.d = static_cast<float>(d);
  // Subtracting the transformed anchor keeps that point fixed while the node turns or scales. The
  // sums stay in double until here to limit rounding.
  m.tx = static_cast<float>(tx - (a * apx + cc * apy));
  m.ty = static_cast<float>(ty - (b * apx + d * apy));
  return m;
}

Affine Node::getNodeToWorldTransform() const {
  Affine m = getNodeToParentTransform();
  // Applies the node's own transform first and then each ancestor's, up to the root; nothing is
  // cached, so a moved ancestor counts at once.
  for (const Node* p = parent_; p != nullptr; p = p->parent_)
    m = m.then(p->getNodeToParentTransform());
  return m;
}

// Needs a transform that can be inverted. A scale of 0 on the node or an ancestor leaves none,
// which is why hitsContent checks the determinant before it inverts.
Affine Node::getWorldToNodeTransform() const { return getNodeToWorldTransform().inverse(); }

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
  return getWorldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
  return getNodeToWorldTransform().apply(nodePoint);
}

Rect Node::getBoundingBox() const {
  // Covers the node's own content rectangle only; children that stick out do not widen it.
  return getNodeToParentTransform().applyToRect(
      Rect(0, 0, contentSize_.width, contentSize_.height));
}

Rect Node::getWorldBoundingBox() const {
  return getNodeToWorldTransform().applyToRect(Rect(0, 0, contentSize_.width, contentSize_.height));
}

// ---- appearance -----------------------------------------------------------------------------

uint8_t Node::getDisplayedOpacity() const {
  // The walk up ends at the first parent that does not cascade. An opacity of 128 under a
  // cascading root of 128 shows as 64.
  if (parent_ != nullptr && parent_->cascadeOpacity_)
    return mul8(opacity_, parent_->getDisplayedOpacity());
  return opacity_;
}

Color3B Node::getDisplayedColor() const {
  if (parent_ != nullptr && parent_->cascadeColor_) {
    const Color3B p = parent_->getDisplayedColor();
    return Color3B(mul8(color_.r, p.r), mul8(color_.g, p.g), mul8(color_.b, p.b));
  }
  return color_;
}

bool Node::isShown() const {
  // Looks at the visible flags alone: a node with opacity 0, or one outside the running scene, can
  // still count as shown.
  for (const Node* n = this; n != nullptr; n = n->parent_) {
    if (!n->visible_) return false;
  }
  return true;
}

// ---- tree -----------------------------------------------------------------------------------

void Node::addChild(Node* child) { addChild(child, child != nullptr ? child->localZOrder_ : 0); }

void Node::addChild(Node* child, int localZOrder) {
  if (child == nullptr) {
    logError("addChild: null child ignored");
    return;
  }
  // There is no silent move between parents: the child has to be removed first, and a refused call
  // leaves the tree as it was.
  if (child->parent_ != nullptr) {
    logError("addChild: node \"" + child->name_ + "\" already has a parent");
    return;
  }
  // Starts at this node, so adding a node to itself is refused as well. A cycle would make every
  // walk along parent_ endless.
  for (const Node* p = this; p != nullptr; p = p->parent_) {
    if (p == child) {
      logError("addChild: node \"" + child->name_ + "\" cannot become its own descendant");
      return;
    }
  }
  // The tree owns one reference per child; removeChild, removeAllChildren and the destructor give
  // it back.
  child->retain();
  child->parent_ = this;
  insertChild(child, localZOrder);
  // Comes last so that the child's onEnter already finds its parent and its place in the list.
  if (running_) child->onEnter();
}

void Node::addChild(Node* child, int localZOrder, int tag) {
  // The tag is set before the checks, so it sticks even when the add is refused.
  if (child != nullptr) child->setTag(tag);
  addChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, const std::string& name) {
  if (child != nullptr) child->setName(name);
  addChild(child, localZOrder);
}

void Node::insertChild(Node* child, int z) {
  child->localZOrder_ = z;
  child->arrival_ = ++nextArrival;
  children_.push_back(child);
  childrenDirty_ = true;
}

// Sorting waits until someone reads the list, so a run of adds costs one sort. The arrival number
// breaks ties, since std::sort alone may swap children of equal z.
void Node::sortChildrenIfNeeded() const {
  if (!childrenDirty_) return;
  std::sort(children_.begin(), children_.end(), [](const Node* x, const Node* y) {
    if (x->localZOrder_ != y->localZOrder_) return x->localZOrder_ < y->localZOrder_;
    return x->arrival_ < y->arrival_;
  });
  childrenDirty_ = false;
}

// Hands out the live list, not a copy: adding or removing a child while walking it invalidates the
// walk. Code that calls handlers takes a snapshot instead.
const std::vector<Node*>& Node::getChildren() const {
  sortChildrenIfNeeded();
  return children_;
}

void Node::setLocalZOrder(int z) {
  // Setting the same z again keeps the child's place among its equals.
  if (z == localZOrder_) return;
  localZOrder_ = z;
  if (parent_ != nullptr) {
    // A re-ordered child goes behind its new equals, as if it had just arrived.
    arrival_ = ++nextArrival;
    parent_->childrenDirty_ = true;
  }
}

Node* Node::getChildByTag(int tag) const {
  // With duplicate tags the first in drawing order wins, which need not be the first added.
  for (Node* child : getChildren()) {
    if (child->tag_ == tag) return child;
  }
  return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
  for (Node* child : getChildren()) {
    if (child->name_ == name) return child;
  }
  return nullptr;
}

void Node::removeFromParentAndCleanup(bool cleanupToo) {
  if (parent_ != nullptr) parent_->removeChild(this, cleanupToo);
}

void Node::removeChild(Node* child, bool cleanupToo) {
  if (child == nullptr || child->parent_ != this) return;
  auto it = std::find(children_.begin(), children_.end(), child);
  // Can happen while removeAllChildren runs: it empties the list first, so a handler may meet a
  // child that still names this parent but is no longer listed.
  if (it == children_.end()) return;
  // Detach first so that handlers run by onExit see the tree as it will be.
  children_.erase(it);
  child->parent_ = nullptr;
  if (child->running_) child->onExit();
  if (cleanupToo) child->cleanup();
  // Must be the last step, since it may destroy the child. A caller who wants to keep the node has
  // to retain it beforehand.
  child->release();
}

void Node::removeAllChildren() {
  std::vector<Node*> old;
  // Takes the whole list away before any handler runs, so children that an onExit adds to this
  // node go into the fresh list and stay.
  old.swap(children_);
  childrenDirty_ = false;
  for (Node* child : old) {
    child->parent_ = nullptr;
    if (child->running_) child->onExit();
    child->cleanup();
    child->release();
  }
}

// ---- life -----------------------------------------------------------------------------------

void Node::onEnter() {
  // Set before the children enter, so that a child added from one of their handlers enters at once
  // through addChild.
  running_ = true;
  // A snapshot: an onEnter may add or remove siblings.
  std::vector<RefPtr<Node>> snapshot(getChildren().begin(), getChildren().end());
  for (const RefPtr<Node>& child : snapshot) {
    // Skips a child that an earlier sibling's handler removed or that has already entered, and
    // stops entering children once this node itself has left.
    if (child->parent_ == this && !child->running_ && running_) child->onEnter();
  }
}

void Node::onExit() {
  std::vector<RefPtr<Node>> snapshot(getChildren().begin(), getChildren().end());
  for (const RefPtr<Node>& child : snapshot) {
    // Children leave before this node's flag drops, the reverse of onEnter, so they still see a
    // running parent.
    if (child->running_) child->onExit();
  }
  running_ = false;
}

void Node::cleanup() {
  // This node's own actions and timers go first, then those of the whole subtree, running or not.
  if (runtime_) detail::clearActionsAndTimers(this);
  std::vector<RefPtr<Node>> snapshot(getChildren().begin(), getChildren().end());
  for (const RefPtr<Node>& child : snapshot) child->cleanup();
}

// ---- actions --------------------------------------------------------------------------------
// The frame passes may be walking these vectors while game code calls in here (a call-back
// action stopping its own node), so entries are never erased here: a stopped action's slot is
// set to null and the passes drop empty slots.

Action* Node::runAction(Action* action) {
  if (action == nullptr) {
    logError("runAction: null action ignored");
    return nullptr;
  }
  NodeRuntime& rt = ensureRuntime();
  action->retain();
  // The slot is in place before the action starts, so a stop requested during the start finds it.
  // The frame number records when the action was added.
  rt.actions.push_back({action, detail::currentFrame()});
  action->startWithTarget(this);
  return action;
}

namespace {
// The slot is emptied before stop, so code that stop calls cannot stop the same action twice. The
// slot is not touched afterwards, because such code may add an action and move the vector.
void stopSlot(NodeRuntime::RunningAction& slot) {
  Action* a = slot.action;
  slot.action = nullptr;
  a->stop();
  a->release();
}
}  // namespace

void Node::stopAllActions() {
  if (!runtime_) return;
  // Walks by index and rereads the size, because stopping an action may add another and move the
  // slots. One added that way is stopped too.
  for (size_t i = 0; i < runtime_->actions.size(); ++i) {
    if (runtime_->actions[i].action != nullptr) stopSlot(runtime_->actions[i]);
  }
}

void Node::stopAction(Action* action) {
  if (!runtime_ || action == nullptr) return;
  for (auto& slot : runtime_->actions) {
    if (slot.action == action) {
      stopSlot(slot);
      // Leaving right away matters: the loop's iterators may no longer be valid after stopSlot.
      return;
    }
  }
}

void Node::stopActionByTag(int tag) {
  if (!runtime_) return;
  for (auto& slot : runtime_->actions) {
    // Stops only the first match, and unlike getActionByTag it also takes an action that is done
    // but still in its slot.
    if (slot.action != nullptr && slot.action->getTag() == tag) {
      stopSlot(slot);
      return;
    }
  }
}

Action* Node::getActionByTag(int tag) const {
  if (!runtime_) return nullptr;
  for (const auto& slot : runtime_->actions) {
    if (slot.action != nullptr && slot.action->getTag() == tag && !slot.action->isDone())
      return slot.action;
  }
  return nullptr;
}

std::size_t Node::getNumberOfRunningActions() const {
  if (!runtime_) return 0;
  std::size_t n = 0;
  for (const auto& slot : runtime_->actions) {
    if (slot.action != nullptr && !slot.action->isDone()) ++n;
  }
  return n;
}

// ---- scheduled functions --------------------------------------------------------------------
// As with actions, timers are only marked cancelled here; the timer pass removes them.

namespace {
// Only a label: isUpdate tells the update timer apart, so a game timer that uses the key "update"
// does not clash with it.
const char* const kUpdateKey = "update";
}  // namespace

void Node::schedule(const Callback& fn, float interval, const std::string& key) {
  schedule(fn, interval, kRepeatForever, 0.0f, key);
}

void Node::schedule(const Callback& fn, float interval, unsigned repeat, float delay,
                    const std::string& key) {
  if (!fn) {
    logError("schedule: empty function for key \"" + key + "\" ignored");
    return;
  }
  NodeRuntime& rt = ensureRuntime();
  // A key names at most one live timer, so scheduling it again replaces the old timer and starts
  // its timing afresh.
  for (auto& t : rt.timers) {
    if (!t.isUpdate && t.key == key) t.cancelled = true;
  }
  NodeRuntime::Timer timer;
  timer.key = key;
  timer.fn = fn;
  // Negative and NaN values fail the comparison and become 0, as does a bad delay below.
  timer.interval = interval > 0 ? interval : 0.0;
  timer.repeat = repeat;
  timer.delay = delay > 0 ? delay : 0.0;
  timer.startFrame = detail::currentFrame();
  rt.timers.push_back(std::move(timer));
}

void Node::scheduleOnce(const Callback& fn, float delay, const std::string& key) {
  // Shares the key rule of schedule: a second call before the first has fired replaces it instead
  // of adding another.
  schedule(fn, 0.0f, 0, delay, key);
}

void Node::unschedule(const std::string& key) {
  if (!runtime_) return;
  for (auto& t : runtime_->timers) {
    if (!t.isUpdate && t.key == key) t.cancelled = true;
  }
}

bool Node::isScheduled(const std::string& key) const {
  if (!runtime_) return false;
  for (const auto& t : runtime_->timers) {
    if (!t.isUpdate && !t.cancelled && t.key == key) return true;
  }
  return false;
}

void Node::unscheduleAllCallbacks() {
  if (!runtime_) return;
  // Takes the update timer along as well, which unschedule leaves alone whatever its key.
  for (auto& t : runtime_->timers) t.cancelled = true;
}

void Node::scheduleUpdate() {
  NodeRuntime& rt = ensureRuntime();
  for (const auto& t : rt.timers) {
    // A cancelled update timer does not count, so unscheduling and scheduling again within one
    // frame leaves a live one.
    if (t.isUpdate && !t.cancelled) return;
  }
  NodeRuntime::Timer timer;
  timer.key = kUpdateKey;
  timer.fn = [this](float dt) { update(dt); };
  timer.isUpdate = true;
  timer.startFrame = detail::currentFrame();
  rt.timers.push_back(std::move(timer));
}

void Node::unscheduleUpdate() {
  if (!runtime_) return;
  for (auto& t : runtime_->timers) {
    if (t.isUpdate) t.cancelled = true;
  }
}

void Node::update(float) {}

// ---- listeners ------------------------------------------------------------------------------

unsigned Node::addTouchListener(const TouchListener& listener) {
  TouchListener l = listener;
  l.id = ++nextListenerId;
  ensureRuntime().touchListeners.push_back(std::move(l));
  return nextListenerId;
}

unsigned Node::addKeyListener(const KeyListener& listener) {
  KeyListener l = listener;
  l.id = ++nextListenerId;
  ensureRuntime().keyListeners.push_back(std::move(l));
  return nextListenerId;
}

void Node::removeListener(unsigned id) {
  if (!runtime_) return;
  auto& tl = runtime_->touchListeners;
  // Entries are erased at once, unlike actions and timers, so references into these lists do not
  // survive the call. An unknown id changes nothing.
  tl.erase(
      std::remove_if(tl.begin(), tl.end(), [id](const TouchListener& l) { return l.id == id; }),
      tl.end());
  auto& kl = runtime_->keyListeners;
  kl.erase(std::remove_if(kl.begin(), kl.end(), [id](const KeyListener& l) { return l.id == id; }),
           kl.end());
}

void Node::removeAllListeners() {
  if (!runtime_) return;
  runtime_->touchListeners.clear();
  runtime_->keyListeners.clear();
}

// ---- drawing --------------------------------------------------------------------------------

void Node::visit(RenderContext& ctx, const Affine& parentToTarget, const DrawParams& inherited) {
  // Hides the whole subtree, since the children are only drawn from here.
  if (!visible_) return;
  const Affine toTarget = getNodeToParentTransform().then(parentToTarget);
  DrawParams mine;
  // Alpha stays a float down the tree, while getDisplayedOpacity rounds to 8 bits at each level,
  // so the two can differ slightly.
  mine.alpha = inherited.alpha * (static_cast<float>(opacity_) / 255.0f);
  mine.color = Color3B(mul8(inherited.color.r, color_.r), mul8(inherited.color.g, color_.g),
                       mul8(inherited.color.b, color_.b));
  DrawParams down;
  // Without cascading the children start again from full opacity and white, matching the early
  // stop in getDisplayedOpacity and getDisplayedColor.
  down.alpha = cascadeOpacity_ ? mine.alpha : 1.0f;
  down.color = cascadeColor_ ? mine.color : Color3B::white();
  // The live list, not a snapshot, so drawing code must not add, remove or reorder children of
  // this node.
  const std::vector<Node*>& kids = getChildren();
  size_t i = 0;
  // Relies on the sorted order: with z of -1, 0 and 2 the first child is drawn behind this node's
  // own content and the other two over it.
  for (; i < kids.size() && kids[i]->localZOrder_ < 0; ++i) kids[i]->visit(ctx, toTarget, down);
  draw(ctx, toTarget, mine);
  for (; i < kids.size(); ++i) kids[i]->visit(ctx, toTarget, down);
}

void Node::draw(RenderContext&, const Affine&, const DrawParams&) {}

// ---- dump record ----------------------------------------------------------------------------

void Node::describe(TraceFields& f) const {
  // This box is in the parent's coordinates, while the world box goes through all ancestors. The
  // opacity and colour recorded below are the node's own, before any cascading.
  const Rect box = getBoundingBox();
  const Rect world = getWorldBoundingBox();
  f.str("name", name_)
      .str("type", getTypeName())
      .integer("tag", tag_)
      .integer("z", localZOrder_)
      .numbers("pos", {position_.x, position_.y})
      .numbers("anchor", {anchor_.x, anchor_.y})
      .numbers("size", {contentSize_.width, contentSize_.height})
      .numbers("scale", {scaleX_, scaleY_})
      .num("rot", rotation_)
      .integer("opacity", opacity_)
      .numbers("color", {static_cast<double>(color_.r), static_cast<double>(color_.g),
                         static_cast<double>(color_.b)})
      .boolean("visible", visible_)
      .boolean("shown", isShown())
      .numbers("box", {box.minX(), box.minY(), box.maxX(), box.maxY()})
      .numbers("world", {world.minX(), world.minY(), world.maxX(), world.maxY()})
      .integer("actions", static_cast<long long>(getNumberOfRunningActions()));
}

}  // namespace gm
