// Widgets: touch tracking shared by all widgets, the image button, the horizontal list view with
// its drag, bounce and timed scrolls, and the loading bar.
#include "glimmora/ui.h"

#include <algorithm>
#include <cmath>

#include "glimmora/director.h"
#include "glimmora/engine.h"
#include "glimmora/log.h"
#include "glimmora/render.h"
#include "glimmora/trace.h"
#include "scene/hit_test.h"
#include "scene/node_runtime.h"
#include "widgets/texture_slot.h"

namespace gm {
namespace ui {

namespace {
using detail::replaceTexture;

// Turns raw touches into press events and list scrolling, and draws buttons and bars from
// textures. A widget's listener tracks one press and passes its begin, moves and end to the
// nearest ListView, itself included; once the finger has gone far enough the list cancels the
// press and drags its inner container instead. On release the list glides, springs back or stays
// put, and update() advances the glide or timed scroll on later frames. Each scroll path ends in
// setOffset(), and relayout() must follow a change of items, margin or size because the offset
// limits come from the container's size.
Rect wholeTexture(const Texture& t) {
  return Rect(0, 0, static_cast<float>(t.width()), static_cast<float>(t.height()));
}
}  // namespace

// ---- Widget ---------------------------------------------------------------------------------

Widget::Widget() { setAnchorPoint(Vec2(0.5f, 0.5f)); }

void Widget::setTouchEnabled(bool on) {
  touchEnabled_ = on;
  // A listenerId_ of 0 means no listener is registered, so enabling twice does not add a second
  // one.
  if (on && listenerId_ == 0) {
    TouchListener l;
    l.swallowTouches = true;
    l.onBegan = [this](Touch* touch, Event*) {
      if (!touchEnabled_ || !enabled_ || !isRunning() || !isShown()) return false;
      if (!hitTest(touch->getLocation())) return false;
      RefPtr<Widget> keep(this);
      tracking_ = true;
      pressing_ = true;
      highlighted_ = true;
      // The list hears of the touch before the callback does, so its glide has already stopped
      // when Began is reported.
      if (ListView* list = scrollingList()) list->itemTouchBegan(this);
      report(TouchEventType::Began);
      return true;
    };
    l.onMoved = [this](Touch* touch, Event*) {
      if (!tracking_) return;
      // The list may cancel the press, which runs the callback and may drop the last other
      // reference. This one keeps pressing_ readable afterwards; the one inside report() ends too
      // early for that.
      RefPtr<Widget> keep(this);
      if (ListView* list = scrollingList()) {
        list->itemTouchMoved(this, touch->getLocation(), touch->getPreviousLocation());
      }
      if (!pressing_) return;  // taken over by the list
      highlighted_ = hitTest(touch->getLocation());
      report(TouchEventType::Moved);
    };
    // Shared by the ended and cancelled events. The list is told first; if it had taken the touch
    // over, pressing_ is already false and nothing more is reported, so a drag does not also count
    // as a click.
    auto finish = [this](Touch* touch, bool cancelled) {
      if (!tracking_) return;
      RefPtr<Widget> keep(this);
      tracking_ = false;
      if (ListView* list = scrollingList()) list->itemTouchEnded(this);
      if (!pressing_) return;
      pressing_ = false;
      highlighted_ = false;
      // Lifting the finger outside the widget counts as Canceled, just like a cancelled touch.
      const bool onMe = !cancelled && hitTest(touch->getLocation());
      report(onMe ? TouchEventType::Ended : TouchEventType::Canceled);
    };
    l.onEnded = [finish](Touch* touch, Event*) { finish(touch, false); };
    l.onCancelled = [finish](Touch* touch, Event*) { finish(touch, true); };
    listenerId_ = addTouchListener(l);
  } else if (!on && listenerId_ != 0) {
    removeListener(listenerId_);
    listenerId_ = 0;
    tracking_ = false;
    pressing_ = false;
    highlighted_ = false;
  }
}

// Called by the list when a press becomes a drag. tracking_ stays set on purpose: later moves and
// the release must still reach the list through this widget's listener. A second call does
// nothing, so Canceled is reported once.
void Widget::cancelPress() {
  if (!pressing_) return;
  pressing_ = false;
  highlighted_ = false;
  report(TouchEventType::Canceled);
}

bool Widget::hitTest(const Vec2& windowPoint) const {
  if (!detail::hitsContent(*this, windowPoint)) return false;
  // Parts of an item scrolled out of its list are clipped away, so they cannot be touched.
  for (const Node* n = getParent(); n != nullptr; n = n->getParent()) {
    // Starts at the parent and checks each enclosing list, so with nested lists the point must lie
    // inside all of them.
    if (const auto* list = dynamic_cast<const ListView*>(n)) {
      if (!detail::hitsContent(*list, windowPoint)) return false;
    }
  }
  return true;
}

void Widget::report(TouchEventType type) {
  if (!touchCallback_) return;
  RefPtr<Widget> keep(this);  // the handler may remove this widget
  // The handler may set another callback while it runs; calling a copy keeps the running function
  // object alive.
  TouchCallback cb = touchCallback_;
  cb(this, type);
}

// Returns the innermost list around this widget. A list finds itself first, so a touch on its
// empty area scrolls it too. Null means the widget is in no list and its press cannot turn into a
// drag.
ListView* Widget::scrollingList() {
  if (auto* self = dynamic_cast<ListView*>(this)) return self;
  for (Node* n = getParent(); n != nullptr; n = n->getParent()) {
    if (auto* list = dynamic_cast<ListView*>(n)) return list;
  }
  return nullptr;
}

// ---- Button ---------------------------------------------------------------------------------

Button* Button::create(const std::string& normalImage, const std::string& pressedImage,
                       const std::string& disabledImage) {
  auto* b = new (std::nothrow) Button();
  // On a null result b must not be touched again; the images are loaded only once init has
  // succeeded.
  if (finishCreate(b, b != nullptr && b->init()) == nullptr) return nullptr;
  b->loadTextures(normalImage, pressedImage, disabledImage);
  return b;
}

Button::~Button() {
  replaceTexture(normal_, nullptr);
  replaceTexture(pressed_, nullptr);
  replaceTexture(disabled_, nullptr);
}

bool Button::init() {
  if (!Node::init()) return false;
  setTouchEnabled(true);
  return true;
}

// May be called again to swap images, as each slot gives up its earlier texture. The button's size
// follows the normal image alone and becomes empty without one; the other two images do not affect
// it.
void Button::loadTextures(const std::string& normalImage, const std::string& pressedImage,
                          const std::string& disabledImage) {
  replaceTexture(normal_, detail::retainCachedTexture(normalImage));
  replaceTexture(pressed_, detail::retainCachedTexture(pressedImage));
  replaceTexture(disabled_, detail::retainCachedTexture(disabledImage));
  setContentSize(normal_ != nullptr ? normal_->size() : Size());
}

// Disabled wins over highlighted, and a state without its own image falls back to a later choice.
// The result is null when the normal image is needed but absent, which callers must check.
Texture* Button::currentTexture() const {
  if (!enabled_ && disabled_ != nullptr) return disabled_;
  if (highlighted_ && pressed_ != nullptr) return pressed_;
  return normal_;
}

void Button::draw(RenderContext& ctx, const Affine& toTarget, const DrawParams& params) {
  const Texture* t = currentTexture();
  if (t == nullptr || params.alpha <= 0.0f) return;
  // Each state's image keeps its own size, centred on the button.
  const Size& s = getContentSize();
  const float w = static_cast<float>(t->width()), h = static_cast<float>(t->height());
  // A 100 by 40 button with an 80 by 30 pressed image draws it at (10, 5). A larger image gets a
  // negative origin and sticks out evenly on both sides.
  const Rect quad((s.width - w) * 0.5f, (s.height - h) * 0.5f, w, h);
  ctx.drawTexture(*t, wholeTexture(*t), quad, toTarget, params.modulation(), BlendFunc::premultiplied());
}

void Button::describe(TraceFields& fields) const {
  Node::describe(fields);
  const Texture* t = currentTexture();
  fields.str("texture", t != nullptr ? t->name() : "");
}

// ---- ListView -------------------------------------------------------------------------------

// The inner container: tells its list when a child leaves, so that the list lays the rest out
// again and never looks at the one that left.
class ListView::Container final : public Node {
 public:
  static Container* make(ListView* owner) {
    auto* c = new (std::nothrow) Container();
    if (c != nullptr) c->owner_ = owner;
    return finishCreate(c, c != nullptr && c->init());
  }
  void forgetOwner() { owner_ = nullptr; }
  void removeChild(Node* child, bool cleanup) override {
    // The parent is read before the base call detaches the child. The relayout comes after it, so
    // getItems() no longer returns the child.
    const bool mine = child != nullptr && child->getParent() == this;
    Node::removeChild(child, cleanup);
    if (mine && owner_ != nullptr) owner_->relayout();
  }
  void removeAllChildren() override {
    Node::removeAllChildren();
    if (owner_ != nullptr) owner_->relayout();
  }
  // Reports itself as a plain Node, so code that asks for the type name does not see this helper
  // class.
  const char* getTypeName() const override { return "Node"; }

 private:
  Container() = default;
  ListView* owner_ = nullptr;  // the list; cleared when the list goes first
};

// Runs before the Node part is destroyed, so a container that is emptied later or outlives the
// list cannot call relayout() on it. inner_ is null if init() failed early.
ListView::~ListView() {
  if (inner_ != nullptr) static_cast<Container*>(inner_)->forgetOwner();
}

ListView* ListView::create() {
  auto* l = new (std::nothrow) ListView();
  return finishCreate(l, l != nullptr && l->init());
}

bool ListView::init() {
  if (!Node::init()) return false;
  // Replaces the centred anchor that the Widget constructor sets.
  setAnchorPoint(Vec2(0, 0));
  inner_ = Container::make(this);
  if (inner_ == nullptr) return false;
  inner_->setName("InnerContainer");
  Node::addChild(inner_);
  setTouchEnabled(true);
  return true;
}

void ListView::onEnter() {
  Node::onEnter();
  // Glides and timed scrolls advance only through update(), so the list asks for it whenever it
  // enters.
  scheduleUpdate();
}

void ListView::setItemsMargin(float margin) {
  margin_ = margin;
  relayout();
}

void ListView::setContentSize(const Size& s) {
  Node::setContentSize(s);
  relayout();
}

// Items become children of the inner container, not of the list, so moving that one node scrolls
// them all. A refused item is logged and left untouched.
void ListView::pushBackCustomItem(Widget* item) {
  if (item == nullptr) {
    logError("ListView: null item ignored");
    return;
  }
  if (item->getParent() != nullptr) {
    logError("ListView: item \"" + item->getName() + "\" already has a parent");
    return;
  }
  inner_->addChild(item);
  relayout();
}

std::vector<Widget*> ListView::getItems() const {
  std::vector<Widget*> items;
  if (inner_ == nullptr) return items;
  items.reserve(inner_->getChildrenCount());
  for (Node* child : inner_->getChildren()) {
    // Children that are not widgets are skipped, so they take no room in the layout.
    if (auto* w = dynamic_cast<Widget*>(child)) items.push_back(w);
  }
  return items;
}

// Works in two passes: the first adds up the lengths to size the container, the second places the
// items. In a column 200 high with items 100 and 80 high and a margin of 10, the sum is 190, the
// container stays 200 high and the items' lower edges land at 100 and 10.
void ListView::relayout() {
  // setContentSize() can get here before init() has made the container.
  if (inner_ == nullptr) return;
  const Size view = getContentSize();
  const std::vector<Widget*> items = getItems();
  // Items are laid out from their content size (not their scale), so a pulsing item does not
  // shift its neighbours.
  float along = 0.0f;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) along += margin_;
    const Size s = items[i]->getContentSize();
    along += horizontal() ? s.width : s.height;
  }
  // The container is at least as large as the view, so a short list has both offset limits at 0
  // and a column still starts at the top.
  Size innerSize = horizontal() ? Size(std::max(view.width, along), view.height)
                                : Size(view.width, std::max(view.height, along));
  inner_->setContentSize(innerSize);
  float cursor = 0.0f;
  for (Widget* item : items) {
    const Size s = item->getContentSize();
    const Vec2 a = item->getAnchorPoint();
    if (horizontal()) {
      // In a row, centred across the list.
      item->setPosition(cursor + a.x * s.width, (innerSize.height - s.height) * 0.5f + a.y * s.height);
      cursor += s.width + margin_;
    } else {
      // In a column from the top.
      item->setPosition((innerSize.width - s.width) * 0.5f + a.x * s.width,
                        innerSize.height - cursor - s.height + a.y * s.height);
      cursor += s.height + margin_;
    }
  }
  // A new size can leave the old offset out of range, so it is clamped here. During a drag it is
  // left alone, or content pulled past an end would snap back under the finger.
  if (!dragging_) setOffset(std::clamp(offset(), minOffset(), maxOffset()));
}

// The lowest offset, zero or negative: a 250 wide view on a 320 wide container gives -70. In a row
// this shows the end; in a column it shows the top, because y grows upwards. Needs inner_, so
// init() must have succeeded.
float ListView::minOffset() const {
  const Size view = getContentSize();
  const Size in = inner_->getContentSize();
  return horizontal() ? std::min(0.0f, view.width - in.width) : std::min(0.0f, view.height - in.height);
}

float ListView::maxOffset() const { return 0.0f; }

float ListView::offset() const {
  return horizontal() ? inner_->getPositionX() : inner_->getPositionY();
}

void ListView::setOffset(float v) {
  // The cross axis is pinned to 0, so the container moves along the list's direction only.
  if (horizontal()) inner_->setPosition(v, 0.0f);
  else inner_->setPosition(0.0f, v);
}

Vec2 ListView::getInnerContainerPosition() const { return inner_->getPosition(); }

// Vertical lists start at their top; "left" and "right" are the start and the end.
void ListView::jumpToLeft() {
  // Both motions are stopped first, or the next update() would carry the list away from the
  // position set here.
  scrolling_ = false;
  gliding_ = false;
  setOffset(horizontal() ? maxOffset() : minOffset());
}

void ListView::jumpToRight() {
  scrolling_ = false;
  gliding_ = false;
  setOffset(horizontal() ? minOffset() : maxOffset());
}

void ListView::scrollToLeft(float seconds, bool attenuated) {
  startScroll(horizontal() ? maxOffset() : minOffset(), seconds, attenuated);
}

void ListView::scrollToRight(float seconds, bool attenuated) {
  startScroll(horizontal() ? minOffset() : maxOffset(), seconds, attenuated);
}

// Starts from the current offset and replaces a glide or an earlier scroll. The target is taken as
// given; callers pass a limit or a clamped value.
void ListView::startScroll(float to, float seconds, bool ease) {
  gliding_ = false;
  // Written as a negation so that NaN jumps at once too, like zero and negative times. This also
  // keeps update() from dividing by zero.
  if (!(seconds > 0.0f)) {
    scrolling_ = false;
    setOffset(to);
    return;
  }
  scrolling_ = true;
  scrollFrom_ = offset();
  scrollTo_ = to;
  scrollTime_ = seconds;
  scrollElapsed_ = 0.0f;
  scrollEase_ = ease;
  scrollStartFrame_ = detail::currentFrame();
}

void ListView::update(float dt) {
  // A glide goes before a timed scroll, and a drag holds up both, so only one of them moves the
  // container at a time.
  if (gliding_ && !dragging_) {
    glide(dt);
    return;
  }
  if (!scrolling_ || dragging_) return;
  // Counting this frame's dt would include time from before the request and end the scroll early.
  if (detail::currentFrame() == scrollStartFrame_) return;  // asked for during this frame
  scrollElapsed_ += dt;
  float t = scrollElapsed_ / scrollTime_;
  // Tolerance: 30 frames of 1/60 s must land exactly on 0.5 s.
  if (scrollElapsed_ + 1e-6f >= scrollTime_) t = 1.0f;
  float k = t;
  if (scrollEase_) {
    const float u = 1.0f - t;
    // Halfway through, u is 0.5 and k is 0.875, so a scroll from 0 to -200 is already at -175.
    k = 1.0f - u * u * u;  // eases out: fast start, gentle stop
  }
  // The last step sets the target itself, so rounding cannot leave the list slightly off its end.
  setOffset(t >= 1.0f ? scrollTo_ : scrollFrom_ + (scrollTo_ - scrollFrom_) * k);
  if (t >= 1.0f) scrolling_ = false;
}

// Inertia after a fast release: the speed decays exponentially; past an end (with bounce) it
// decays much faster, and the list then springs back.
void ListView::glide(float dt) {
  if (detail::currentFrame() == glideStartFrame_) return;  // released during this frame
  const float lo = minOffset(), hi = maxOffset();
  float v = offset() + glideSpeed_ * dt;
  const bool past = v < lo || v > hi;
  // Without bounce the glide ends exactly at the limit, and no spring back is needed.
  if (past && !bounce_) {
    setOffset(std::clamp(v, lo, hi));
    gliding_ = false;
    return;
  }
  const Size view = getContentSize();
  const float limit = 0.5f * (horizontal() ? view.width : view.height);
  v = std::clamp(v, lo - limit, hi + limit);
  setOffset(v);
  // With an exponential, the speed left after a given time does not depend on how that time is
  // split into frames, as long as the list stays on the same side of the limit.
  glideSpeed_ *= std::exp(-(past ? 8.0f * kFlingDecay : kFlingDecay) * dt);
  const bool atLimit = v <= lo - limit || v >= hi + limit;
  // The stopping speed is half of what a release needs to start a glide, so a glide that has just
  // begun does not end at the first small slowdown.
  if (std::fabs(glideSpeed_) < 0.5f * kFlingMinSpeed || atLimit) {
    gliding_ = false;
    // Startscroll takes over from the present offset, and update() runs it from a later frame. A
    // glide that dies within the limits simply stops there.
    if (past) startScroll(std::clamp(v, lo, hi), kBounceBackSeconds, true);
  }
}

void ListView::dragBy(float delta) {
  const float lo = minOffset(), hi = maxOffset();
  float v = offset();
  if (!bounce_) {
    setOffset(std::clamp(v + delta, lo, hi));
    return;
  }
  // Past an end the content follows the finger at half speed, at most half the view away.
  const Size view = getContentSize();
  const float limit = 0.5f * (horizontal() ? view.width : view.height);
  // Judged from the offset before the move. With the upper limit at 0, a move of +30 from 0 gives
  // 15, while the same move from -10 crosses the end at full speed and gives 20. Moving back
  // inwards is not slowed.
  const bool outward = (v >= hi && delta > 0) || (v <= lo && delta < 0);
  v += outward ? delta * 0.5f : delta;
  setOffset(std::clamp(v, lo - limit, hi + limit));
}

// Clears what an earlier touch left behind. scrolling_ is not cleared, so a timed scroll runs on
// under a resting finger until a real drag begins.
void ListView::itemTouchBegan(Widget*) {
  dragging_ = false;
  dragDistance_ = 0.0f;
  dragSamples_.clear();
  gliding_ = false;  // a finger on the list stops its glide
}

void ListView::itemTouchMoved(Widget* item, const Vec2& windowPoint, const Vec2& previousWindowPoint) {
  // The finger's move in the list's own space (the list may be scaled or inside scaled layers).
  const Vec2 now = convertToNodeSpace(windowPoint);
  const Vec2 before = convertToNodeSpace(previousWindowPoint);
  const float delta = horizontal() ? now.x - before.x : now.y - before.y;
  if (!dragging_) {
    // The sum is signed, so a finger trembling back and forth cancels itself out and the press
    // survives.
    dragDistance_ += delta;
    if (std::fabs(dragDistance_) <= kDragThreshold) return;
    dragging_ = true;
    scrolling_ = false;
    // Ends the item's press before the content moves. The caller holds a reference to the item,
    // since its handler may remove it.
    if (item != nullptr) item->cancelPress();
  }
  // The move that crosses the threshold is applied in full, but those before it are not made up
  // for, so the content does not jump.
  dragBy(delta);
  const double t = Director::getInstance()->getTotalTime();
  dragSamples_.push_back({t, delta});
  // Samples are in time order, so dropping from the front is enough. The small tolerance keeps one
  // that lies right on the edge of the window.
  while (!dragSamples_.empty() && dragSamples_.front().time < t - kFlingWindow - 1e-6)
    dragSamples_.erase(dragSamples_.begin());
}

void ListView::itemTouchEnded(Widget*) {
  dragDistance_ = 0.0f;
  // The finger never went past the threshold, so this was a press and the list has nothing to
  // settle.
  if (!dragging_) return;
  dragging_ = false;
  // Speed over the last moments of the drag; a finger that stopped before lifting gives none.
  const double now = Director::getInstance()->getTotalTime();
  float moved = 0.0f;
  double since = now;
  for (const DragSample& s : dragSamples_) {
    // Checked again against the release time: no moves arrive while a finger rests, so old samples
    // may still be stored.
    if (s.time < now - kFlingWindow - 1e-6) continue;
    moved += s.delta;
    since = std::min(since, s.time);
  }
  dragSamples_.clear();
  // The first sample's move happened over the frame before it.
  const double span = std::max(now - since, 0.0) + 1.0 / 60.0;
  const float speed = static_cast<float>(moved / span);
  if (std::fabs(speed) > kFlingMinSpeed) {
    gliding_ = true;
    glideSpeed_ = speed;
    glideStartFrame_ = detail::currentFrame();
    // No spring back is started here even if the list is past an end, as glide() sees to that.
    return;
  }
  const float v = offset();
  const float target = std::clamp(v, minOffset(), maxOffset());
  // A slow release inside the limits leaves the list where it is; only content pulled past an end
  // is brought back.
  if (target != v) startScroll(target, kBounceBackSeconds, true);
}

void ListView::visit(RenderContext& ctx, const Affine& parentToTarget, const DrawParams& inherited) {
  if (!isVisible()) return;
  const Affine toTarget = getNodeToParentTransform().then(parentToTarget);
  const Size& s = getContentSize();
  ctx.pushClip(Rect(0, 0, s.width, s.height), toTarget);
  // Gets the parent's transform, as this method did, whereas the clip and the bar need the list's
  // own. The bar is drawn after the items so that it lies on top, and before popClip() so that it
  // is clipped as well.
  Node::visit(ctx, parentToTarget, inherited);
  drawScrollBar(ctx, toTarget);
  ctx.popClip();
}

void ListView::drawScrollBar(RenderContext& ctx, const Affine& toTarget) {
  if (!scrollBarEnabled_ || scrollBarWidth_ <= 0.0f) return;
  const Size view = getContentSize();
  const Size in = inner_->getContentSize();
  const float viewLen = horizontal() ? view.width : view.height;
  const float innerLen = horizontal() ? in.width : in.height;
  // If everything fits there is nothing to show; this also keeps the divisions below away from an
  // empty length.
  if (innerLen <= viewLen || viewLen <= 0.0f) return;
  // The track runs along the bottom (or the right) edge, inset from both ends by the corner
  // offset's first component; the thumb's length shows the visible share.
  const float track = viewLen - 2.0f * scrollBarCorner_.x;
  if (track <= 0.0f) return;
  // A row with a 200 wide view, an 800 wide container and a corner inset of 10 has a track of 180
  // and a thumb of 45, but the thumb is never shorter than the bar is wide.
  const float thumb = std::max(scrollBarWidth_, track * viewLen / innerLen);
  const float range = minOffset();  // negative
  // Offset and range are both zero or negative, so in that row an offset of -300 out of -600 gives
  // 0.5. The clamp holds the thumb at the end of its track while the content is pulled past a
  // limit.
  const float progress = range < 0.0f ? std::clamp(offset() / range, 0.0f, 1.0f) : 0.0f;
  const float start = scrollBarCorner_.x + (track - thumb) * (horizontal() ? progress : 1.0f - progress);
  const Rect bar = horizontal() ? Rect(start, scrollBarCorner_.y, thumb, scrollBarWidth_)
                                : Rect(view.width - scrollBarCorner_.y - scrollBarWidth_, start,
                                       scrollBarWidth_, thumb);
  ctx.fillRect(bar, toTarget, Color4F(52 / 255.0f, 65 / 255.0f, 87 / 255.0f, 0.5f), BlendFunc::premultiplied());
}

void ListView::describe(TraceFields& fields) const {
  Node::describe(fields);
  const Vec2 p = getInnerContainerPosition();
  fields.numbers("inner", {p.x, p.y});
}

// ---- LoadingBar -----------------------------------------------------------------------------

LoadingBar* LoadingBar::create(const std::string& texture, float percent) {
  auto* bar = new (std::nothrow) LoadingBar();
  if (finishCreate(bar, bar != nullptr && bar->init()) == nullptr) return nullptr;
  bar->loadTexture(texture);
  bar->setPercent(percent);
  return bar;
}

LoadingBar::~LoadingBar() { replaceTexture(texture_, nullptr); }

bool LoadingBar::init() { return Node::init(); }

// Resets the bar's size to the texture's, or to empty without one, so a size set by hand must be
// set after loading.
void LoadingBar::loadTexture(const std::string& texture) {
  replaceTexture(texture_, detail::retainCachedTexture(texture));
  setContentSize(texture_ != nullptr ? texture_->size() : Size());
}

void LoadingBar::setPercent(float percent) {
  if (!(percent >= 0.0f)) percent = 0.0f;  // NaN counts as empty
  percent_ = std::min(percent, 100.0f);
}

void LoadingBar::draw(RenderContext& ctx, const Affine& toTarget, const DrawParams& params) {
  if (texture_ == nullptr || percent_ <= 0.0f || params.alpha <= 0.0f) return;
  const float f = percent_ / 100.0f;
  const Size& s = getContentSize();
  // The image is cropped, not squeezed: at 25 percent a 200 pixel wide texture gives its left 50
  // pixels, drawn over the left quarter of the bar. Both widths use the same fraction, so this
  // also holds when the bar is resized.
  const Rect src(0, 0, static_cast<float>(texture_->width()) * f, static_cast<float>(texture_->height()));
  ctx.drawTexture(*texture_, src, Rect(0, 0, s.width * f, s.height), toTarget, params.modulation(),
                  BlendFunc::premultiplied());
}

void LoadingBar::describe(TraceFields& fields) const {
  Node::describe(fields);
  fields.str("texture", texture_ != nullptr ? texture_->name() : "").num("percent", percent_);
}

}  // namespace ui
}  // namespace gm
