// The director: view and window size, running scene and transitions, the frame's order of
// work, and touch and key dispatch.
#include "glimmora/director.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/frame_render.h"
#include "glimmora/engine.h"
#include "glimmora/layer.h"
#include "glimmora/log.h"
#include "glimmora/texture.h"
#include "glimmora/trace.h"
#include "scene/engine_thread.h"
#include "scene/node_runtime.h"
#include "scene/touch_access.h"

namespace gm {

namespace {
// Slack in seconds for time tests. Sums of steps such as 1/60 can land a hair below the duration,
// which would hold a transition for one more frame.
constexpr double kTimeEpsilon = 1e-6;
// One value for the whole process, not per view: the last one set is what the getter returns.
GLContextAttrs contextAttrs;

const char* transitionName(TransitionKind k) {
  switch (k) {
    case TransitionKind::Fade: return "fade";
    case TransitionKind::RadialCW: return "radial";
    case TransitionKind::None: break;
  }
  return "none";
}

// Depth-first in drawing order: negative-z children, the node, the other children.
template <class Fn>
void walkDrawingOrder(Node* node, Fn& fn) {
  // Relies on the children being sorted by z, negative ones first: for z values -2, -1, 0, 3 the
  // order is -2, -1, the node, 0, 3. The list is walked by reference, so fn must not add or remove
  // children; the callers only collect nodes.
  const std::vector<Node*>& kids = node->getChildren();
  size_t i = 0;
  for (; i < kids.size() && kids[i]->getLocalZOrder() < 0; ++i) walkDrawingOrder(kids[i], fn);
  fn(node);
  for (; i < kids.size(); ++i) walkDrawingOrder(kids[i], fn);
}
}  // namespace

// ---- GLView ---------------------------------------------------------------------------------

GLView* GLView::create(const std::string& viewName) {
  GLView* v = new (std::nothrow) GLView();
  if (v == nullptr) return nullptr;
  v->name_ = viewName;
  // Before the engine starts, the frame keeps its initial size.
  if (Engine::isStarted()) v->frame_ = Engine::get().screenPixels();
  v->design_ = v->frame_;
  // The caller gets no reference of its own: the view must be retained, as setOpenGLView does,
  // before the pool drains at the end of mainLoop.
  v->autorelease();
  return v;
}

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
  // Refused before anything is written, so the previous scale and design size stay in force. The
  // frame sizes are divisors below.
  if (width <= 0 || height <= 0 || frame_.width <= 0 || frame_.height <= 0) {
    logError("design resolution needs positive sizes");
    return;
  }
  switch (policy) {
    case ResolutionPolicy::FixedWidth: {
      // The width is kept and the height follows from the frame's shape; the height argument is
      // only checked. A 1080 x 1920 frame with width 640 gives 640 * 1920 / 1080 = 1137.8, so a
      // design height of 1138.
      scale_ = frame_.width / width;
      // Shave a rounding hair so that an exact quotient is not rounded up.
      const double h = static_cast<double>(width) * frame_.height / frame_.width;
      design_ = Size(width, static_cast<float>(std::ceil(h - 1e-7)));
      break;
    }
    case ResolutionPolicy::ExactFit:
    case ResolutionPolicy::ShowAll:
      // The smaller ratio lets the whole design area fit: 640 x 960 in a 1536 x 2048 frame gives
      // min(2.4, 2.13) = 2.13.
      scale_ = std::min(frame_.width / width, frame_.height / height);
      design_ = Size(width, height);
      break;
  }
}

void GLView::setGLContextAttrs(const GLContextAttrs& attrs) { contextAttrs = attrs; }
GLContextAttrs GLView::getGLContextAttrs() { return contextAttrs; }

// ---- Director state -------------------------------------------------------------------------

struct Director::Impl {
  // One queued event. isTouch decides which fields count: phase and point for a touch, key and
  // pressed for a key.
  struct Input {
    bool isTouch = true;
    TouchPhase phase = TouchPhase::Began;
    Vec2 point;
    KeyCode key = KeyCode::None;
    bool pressed = false;
  };
  // A listener that accepted the press. It is kept by id because a pointer into the node's
  // listener list would not survive changes made by a handler.
  struct Claim {
    RefPtr<Node> node;
    unsigned listenerId = 0;
  };

  std::vector<Input> queue;
  // The single touch.
  Touch touch;
  // True from a press until its end or cancel; finishing a transition or a reset also clears it.
  // Moves and ends are ignored while it is false.
  bool touchActive = false;
  std::vector<Claim> claims;

  // Replacement asked for and not yet applied.
  Scene* pending = nullptr;  // retained
  TransitionKind pendingKind = TransitionKind::None;
  float pendingDuration = 0;

  // Running transition.
  Scene* incoming = nullptr;  // retained
  TransitionKind kind = TransitionKind::None;
  double duration = 0;
  double elapsed = 0;
};

Director* Director::getInstance() {
  static Director instance;
  return &instance;
}

Director::Director() : impl_(new Impl) {}

// Process exit: no releasing here, other statics may already be gone.
Director::~Director() { delete impl_; }

void Director::stopAnimation() {
  // Only a flag: mainLoop still runs its handed-over tasks, but drops input and skips timers,
  // actions and scene changes.
  animating_ = false;
  // A phone may end the process in the background without warning: what is unsaved (a write
  // that failed earlier included) is written now, and the loop stops once it is in the file.
  if (onEngineThread()) {
    if (store().unsaved()) store().flush();
    // Called even with nothing unsaved, as a write started earlier may still be on its way to the
    // file.
    store().sync();
  }
}

void Director::setOpenGLView(GLView* view) {
  if (view == view_) return;
  // The new view is retained before the old one is released, and either may be null.
  if (view != nullptr) view->retain();
  if (view_ != nullptr) view_->release();
  view_ = view;
}

// Falls back from the design size to the screen's pixels, then to a fixed size, so the conversions
// below also work before a view is set.
Size Director::getWinSize() const {
  if (view_ != nullptr) return view_->getDesignResolutionSize();
  if (Engine::isStarted()) return Engine::get().screenPixels();
  return Size(768, 1024);
}

Vec2 Director::convertToGL(const Vec2& viewPoint) const {
  // Flips y between top-down and bottom-up: at height 1024, y 100 becomes 924. Flipping twice
  // gives the first value back, so convertToUI uses the same formula.
  return Vec2(viewPoint.x, getWinSize().height - viewPoint.y);
}

Vec2 Director::convertToUI(const Vec2& windowPoint) const {
  return Vec2(windowPoint.x, getWinSize().height - windowPoint.y);
}

Vec2 Touch::getLocationInView() const { return Director::getInstance()->convertToUI(location_); }
Vec2 Touch::getPreviousLocationInView() const {
  return Director::getInstance()->convertToUI(previous_);
}

Scene* Director::getIncomingScene() const { return impl_->incoming; }
bool Director::isInTransition() const { return impl_->incoming != nullptr; }
TransitionKind Director::transitionKind() const {
  return impl_->incoming != nullptr ? impl_->kind : TransitionKind::None;
}
float Director::transitionProgress() const {
  // The duration test also guards the division. 0.25 s into a 0.5 s transition gives 0.5.
  if (impl_->incoming == nullptr || impl_->duration <= 0) return 0.0f;
  return static_cast<float>(std::min(1.0, impl_->elapsed / impl_->duration));
}

// ---- scenes ---------------------------------------------------------------------------------

namespace {
void traceReplace(Scene* scene, TransitionKind kind, float duration) {
  trace("replace", TraceFields()
                       .str("scene", scene->traceName())
                       .str("transition", transitionName(kind))
                       .num("duration", kind == TransitionKind::None ? 0.0 : duration));
}

// Gives up the director's reference, so the scene may be gone on return. Exit and cleanup have to
// come before that release.
void endScene(Scene* scene) {
  if (scene->isRunning()) scene->onExit();
  scene->cleanup();
  scene->release();
}
}  // namespace

void Director::runWithScene(Scene* scene) {
  if (scene == nullptr) {
    logError("runWithScene: null scene ignored");
    return;
  }
  // With a scene already shown, the request waits for the end of a frame like any other
  // replacement; only the first scene enters at once.
  if (running_ != nullptr || impl_->incoming != nullptr) {
    replaceScene(scene);
    return;
  }
  traceReplace(scene, TransitionKind::None, 0);
  scene->retain();
  // Set before onEnter, so that code run from there already finds this scene as the running one.
  running_ = scene;
  scene->onEnter();
  trace("scene", TraceFields().str("scene", scene->traceName()));
}

// Only records the request. applyReplacement carries it out after the frame's input, timers and
// actions, so a handler may call this while its own scene is still in use.
void Director::replaceScene(Scene* scene, TransitionKind transition, float duration) {
  if (scene == nullptr) {
    logError("replaceScene: null scene ignored");
    return;
  }
  if (scene == running_ || scene == impl_->incoming) {
    logError("replaceScene: the scene is already shown");
    return;
  }
  // An infinite, NaN or negative duration becomes 0, which applyReplacement treats as a plain cut
  // whatever the transition kind.
  if (!std::isfinite(duration) || duration < 0) duration = 0;
  traceReplace(scene, transition, duration);
  // Retained before the earlier request is released, so asking twice for the same scene does not
  // free it in between.
  scene->retain();
  if (impl_->pending != nullptr) impl_->pending->release();  // the later request wins
  impl_->pending = scene;
  impl_->pendingKind = transition;
  impl_->pendingDuration = duration;
}

void Director::reset() {
  Impl& s = *impl_;
  s.queue.clear();
  s.claims.clear();
  s.touchActive = false;
  // A pending scene has not entered yet, so it is released without exit or cleanup.
  if (s.pending != nullptr) s.pending->release();
  s.pending = nullptr;
  if (s.incoming != nullptr) endScene(s.incoming);
  s.incoming = nullptr;
  if (running_ != nullptr) endScene(running_);
  running_ = nullptr;
  setOverlay(nullptr);
  // Dropped after the scenes have ended, so their exit code can still read the design size.
  setOpenGLView(nullptr);
  displayStats_ = true;
  animating_ = true;
  interval_ = 1.0 / 60.0;
  frames_ = 0;
  time_ = 0.0;
  detail::setCurrentFrame(0);
}

// ---- input ----------------------------------------------------------------------------------

void Director::queueTouch(TouchPhase phase, const Vec2& windowPoint) {
  Impl::Input in;
  in.isTouch = true;
  in.phase = phase;
  in.point = windowPoint;
  impl_->queue.push_back(in);
}

void Director::queueKey(KeyCode key, bool pressed) {
  Impl::Input in;
  in.isTouch = false;
  in.key = key;
  in.pressed = pressed;
  // Nothing is dispatched here: handlers run in the next mainLoop call, in queue order together
  // with touches.
  impl_->queue.push_back(in);
}

namespace {
// Listener owners of `scene`, the one drawn last first.
std::vector<RefPtr<Node>> listenerNodes(Scene* scene, bool touch) {
  // A snapshot that holds a reference to each node, so handlers may change the tree while it is
  // walked. Drawing order A, parent, B comes back as B, parent, A.
  std::vector<RefPtr<Node>> nodes;
  if (scene == nullptr) return nodes;
  auto collect = [&](Node* n) {
    const NodeRuntime* rt = detail::NodeAccess::runtime(n);
    if (rt == nullptr) return;
    if (touch ? !rt->touchListeners.empty() : !rt->keyListeners.empty()) nodes.emplace_back(n);
  };
  walkDrawingOrder(scene, collect);
  std::reverse(nodes.begin(), nodes.end());
  return nodes;
}

// Looked up afresh by id; null means the listener is gone. The pointer holds only until a handler
// changes the node's listeners.
const TouchListener* findTouchListener(Node* node, unsigned id) {
  const NodeRuntime* rt = detail::NodeAccess::runtime(node);
  if (rt == nullptr) return nullptr;
  for (const TouchListener& l : rt->touchListeners) {
    if (l.id == id) return &l;
  }
  return nullptr;
}

// Keys are not swallowed: every running listener gets them. Ids are copied first, so a listener
// added by a handler waits for the next key and a removed one is skipped.
void dispatchKey(Scene* scene, KeyCode key, bool pressed) {
  Event event;
  for (const RefPtr<Node>& node : listenerNodes(scene, false)) {
    if (!node->isRunning() || detail::NodeAccess::runtime(node) == nullptr) continue;
    std::vector<unsigned> ids;
    for (const KeyListener& l : detail::NodeAccess::runtime(node)->keyListeners) ids.push_back(l.id);
    for (unsigned id : ids) {
      // Checked again for each id, since the handler just called may have taken the node off the
      // scene.
      if (!node->isRunning() || detail::NodeAccess::runtime(node) == nullptr) break;
      std::function<void(KeyCode, Event*)> fn;
      for (const KeyListener& l : detail::NodeAccess::runtime(node)->keyListeners) {
        if (l.id == id) fn = pressed ? l.onPressed : l.onReleased;
      }
      // Called through a copy: the handler may add or remove listeners.
      if (fn) fn(key, &event);
    }
  }
}
}  // namespace

// A press is offered to the listeners from the top down, and those that accept it are stored as
// claims. Later phases go to these claims alone, without searching the scene again.
void Director::dispatchTouch(TouchPhase phase, const Vec2& point) {
  Impl& s = *impl_;
  Event event;
  if (phase == TouchPhase::Began) {
    // One touch: a new press while the old one is still down cancels the old one.
    if (s.touchActive) dispatchTouch(TouchPhase::Cancelled, s.touch.getLocation());
    s.touchActive = true;
    s.claims.clear();
    // Location, previous location and start are all the press point, so the touch begins with no
    // movement.
    detail::TouchAccess::set(s.touch, 0, point, point, point);
    for (const RefPtr<Node>& node : listenerNodes(running_, true)) {
      if (!node->isRunning() || detail::NodeAccess::runtime(node) == nullptr) continue;
      std::vector<unsigned> ids;
      for (const TouchListener& l : detail::NodeAccess::runtime(node)->touchListeners) ids.push_back(l.id);
      bool swallowed = false;
      for (unsigned id : ids) {
        if (!node->isRunning()) break;
        const TouchListener* l = findTouchListener(node.get(), id);
        if (l == nullptr || !l->enabled || !l->onBegan) continue;
        // The flag and the handler are copied before the call, because the handler may remove its
        // own listener and leave l dangling.
        const bool swallow = l->swallowTouches;
        auto fn = l->onBegan;
        if (fn(&s.touch, &event)) {
          // A listener that accepts without swallowing lets the touch travel on, so several may
          // claim it; the first one that accepts and swallows ends the search.
          s.claims.push_back({node, id});
          if (swallow) {
            swallowed = true;
            break;
          }
        }
      }
      if (swallowed) break;
    }
    return;
  }
  if (!s.touchActive) return;  // a move or end without a press
  // The old location becomes the previous one and the start stays: a press at x 10 moved to 15 and
  // then 22 reports 22, 15 and 10.
  detail::TouchAccess::set(s.touch, 0, point, s.touch.getLocation(), s.touch.getStartLocation());
  // Walked as a copy, since a handler can lead to the stored claims being cleared.
  const std::vector<Impl::Claim> claims = s.claims;
  for (const Impl::Claim& c : claims) {
    if (!c.node->isRunning()) continue;
    const TouchListener* l = findTouchListener(c.node.get(), c.listenerId);
    // A disabled listener misses this phase but keeps its claim, so it hears later phases if it is
    // enabled again.
    if (l == nullptr || !l->enabled) continue;
    const bool swallow = l->swallowTouches;
    std::function<void(Touch*, Event*)> fn =
        phase == TouchPhase::Moved ? l->onMoved : phase == TouchPhase::Ended ? l->onEnded : l->onCancelled;
    if (fn) fn(&s.touch, &event);
    if (swallow) break;
  }
  if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
    s.touchActive = false;
    s.claims.clear();
  }
}

// ---- the frame ------------------------------------------------------------------------------

namespace {
// Nodes of `scene` with timers or actions, retained for the pass.
void collectBusy(Scene* scene, std::vector<Node*>& out) {
  if (scene == nullptr) return;
  auto collect = [&](Node* n) {
    const NodeRuntime* rt = detail::NodeAccess::runtime(n);
    if (rt != nullptr && (!rt->timers.empty() || !rt->actions.empty())) {
      // Balanced by releaseAll after the pass, so a node removed by a callback stays valid until
      // then.
      n->retain();
      out.push_back(n);
    }
  };
  walkDrawingOrder(scene, collect);
}

void releaseAll(std::vector<Node*>& nodes) {
  for (Node* n : nodes) n->release();
  nodes.clear();
}
}  // namespace

void Director::runPass(double dt, bool timers) {
  // Gathered anew for each pass, so an action started by a timer is already stepped in the same
  // frame's action pass. Both scenes take part during a transition.
  std::vector<Node*> nodes;
  collectBusy(running_, nodes);
  collectBusy(impl_->incoming, nodes);
  if (timers) {
    detail::runTimers(nodes, dt);
  } else {
    detail::runActions(nodes, dt);
  }
  releaseAll(nodes);
}

void Director::applyReplacement(double dt) {
  Impl& s = *impl_;
  if (s.incoming != nullptr) {
    s.elapsed += dt;
    // A 0.5 s transition at 60 frames per second ends on the 30th step even if the sum stops just
    // short of 0.5.
    if (s.elapsed + kTimeEpsilon >= s.duration) finishTransition();
  }
  // A request made during a transition waits for its end, and may then start in this same call.
  if (s.incoming != nullptr || s.pending == nullptr) return;
  Scene* next = s.pending;
  const TransitionKind kind = s.pendingKind;
  const float duration = s.pendingDuration;
  // Cleared before any scene callback runs, so a replaceScene called from onExit or onEnter is
  // kept as a new request. The retained reference passes to running_ or incoming.
  s.pending = nullptr;
  if (running_ == nullptr || kind == TransitionKind::None || duration <= kTimeEpsilon) {
    Scene* old = running_;
    // In a plain cut the old scene ends completely before the next one enters, and no scene counts
    // as running in between. In a transition the next one enters while the old one still runs.
    running_ = nullptr;
    if (old != nullptr) endScene(old);
    running_ = next;
    s.claims.clear();
    next->onEnter();
    trace("scene", TraceFields().str("scene", next->traceName()));
    return;
  }
  // The incoming scene runs from the start of its transition.
  s.incoming = next;
  s.kind = kind;
  s.duration = duration;
  s.elapsed = 0;
  next->onEnter();
}

void Director::finishTransition() {
  Impl& s = *impl_;
  Scene* old = running_;
  running_ = s.incoming;
  s.incoming = nullptr;
  s.kind = TransitionKind::None;
  s.claims.clear();
  // A press begun before the transition is forgotten: its moves and end are ignored until a new
  // press.
  s.touchActive = false;
  // The old scene ends last, when its successor is already the running one and the transition
  // state is cleared.
  if (old != nullptr) endScene(old);
  trace("scene", TraceFields().str("scene", running_->traceName()));
}

void Director::mainLoop(double dt) {
  // Frame count and time advance even while the animation is stopped.
  ++frames_;
  time_ += dt;
  detail::setCurrentFrame(frames_);
  // Handed-over work (store writes of platform callbacks) runs even while the loop is stopped,
  // so nothing is lost if the process ends in the background.
  detail::runEngineThreadTasks();
  if (onEngineThread()) store().poll();  // background writes that ended: their lines
  if (animating_) {
    std::vector<Impl::Input> input;
    // Events queued by a handler land in the emptied queue and wait for the next frame.
    input.swap(impl_->queue);
    // No input reaches either scene while a transition runs; it is dropped, as on a device.
    for (const Impl::Input& in : input) {
      if (isInTransition()) break;
      if (in.isTouch) {
        dispatchTouch(in.phase, in.point);
      } else {
        dispatchKey(running_, in.key, in.pressed);
      }
    }
    runPass(dt, true);
    runPass(dt, false);
    // Comes after input, timers and actions, so no scene is swapped out while their callbacks run.
    applyReplacement(dt);
  } else {
    // Dropped rather than kept, so input from the stopped time is not replayed on resuming.
    impl_->queue.clear();
  }
  // Images asked for in this frame were decoded in parallel; they are all in before it is drawn.
  if (Engine::isStarted()) Engine::get().textures().settle();
  // Last, so that autoreleased objects made during the frame live through all its steps; whatever
  // must last longer has to be retained by now.
  AutoreleasePool::drain();
}

void Director::renderFrame(const RenderTarget& target) {
  detail::renderScenes(target, running_, impl_->incoming, transitionKind(), transitionProgress());
  // Drawn after the scenes and so above both, during a transition too.
  if (overlay_ != nullptr) detail::renderOverlay(target, overlay_);
  detail::renderBackend().endFrame();
}

// The overlay is only drawn: input, timers and actions are collected from the scenes, not from
// this tree.
void Director::setOverlay(Node* root) {
  if (root == overlay_) return;
  if (root != nullptr) root->retain();
  if (overlay_ != nullptr) overlay_->release();
  overlay_ = root;
}

void Director::renderFrame(PixelBuffer& out) {
  int w = out.width, h = out.height;
  // An empty buffer asks for the window size, rounded up so that a fractional size does not lose
  // its last row or column.
  if (w <= 0 || h <= 0) {
    w = static_cast<int>(std::ceil(getWinSize().width));
    h = static_cast<int>(std::ceil(getWinSize().height));
  }
  if (w <= 0 || h <= 0) return;
  const RenderTarget window = RenderTarget::window(w, h);
  renderFrame(window);
  detail::renderBackend().takeFrame(window, out);
}

bool Director::renderFrame(int width, int height, const std::function<bool(const PixelBuffer&)>& use) {
  // Unlike the overload above there is no fallback size: the call fails without drawing or calling
  // use.
  if (width <= 0 || height <= 0) return false;
  const RenderTarget window = RenderTarget::window(width, height);
  renderFrame(window);
  return detail::renderBackend().lendFrame(window, use);
}

// Draws without ending the frame, and root is neither stored nor retained here.
void Director::drawOnTop(const RenderTarget& target, Node* root) { detail::renderOverlay(target, root); }

}  // namespace gm
