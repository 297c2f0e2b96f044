// The per-frame passes over scheduled functions and running actions, and the frame counter.
#include <algorithm>
#include <cmath>
#include <utility>

#include "glimmora/action.h"
#include "scene/node_runtime.h"

namespace gm {
namespace detail {

namespace {
constexpr double kEps = 1e-6;

uint64_t frameNumber = 0;
// The node whose vectors a pass is walking: clearing it then only marks entries, so that the
// walk's indices stay valid; the pass drops them afterwards.
const Node* walking = nullptr;

// Remainders within the tolerance come from float intervals (0.1f is not 0.1): dropping them
// keeps them from adding up to a lost frame over a long run.
double snap(double remainder) { return std::fabs(remainder) < kEps ? 0.0 : remainder; }

void compactTimers(NodeRuntime& rt) {
  auto& v = rt.timers;
  v.erase(
      std::remove_if(v.begin(), v.end(), [](const NodeRuntime::Timer& t) { return t.cancelled; }),
      v.end());
}

void compactActions(NodeRuntime& rt) {
  auto& v = rt.actions;
  v.erase(std::remove_if(v.begin(), v.end(),
                         [](const NodeRuntime::RunningAction& a) { return a.action == nullptr; }),
          v.end());
}

// One run of timer i of `node`. The function is moved out while it runs: it may schedule more
// timers (the vector may grow) or cancel itself.
void fire(Node* node, size_t i, double dt) {
  Node::Callback fn = std::move(detail::NodeAccess::runtime(node)->timers[i].fn);
  fn(static_cast<float>(dt));
  NodeRuntime::Timer& t = detail::NodeAccess::runtime(node)->timers[i];
  if (!t.cancelled) t.fn = std::move(fn);
}

// Counts one run; true when the timer has had all its runs.
bool countRun(NodeRuntime::Timer& t) {
  ++t.runs;
  if (t.repeat != Node::kRepeatForever && t.runs > t.repeat) {
    t.cancelled = true;
    return true;
  }
  return false;
}

void advanceTimer(Node* node, size_t i, double dt) {
  {
    NodeRuntime::Timer& t = detail::NodeAccess::runtime(node)->timers[i];
    t.elapsed += dt;
    if (t.runs == 0 && t.delay > 0.0) {
      if (t.elapsed + kEps < t.delay) return;
      const double delay = t.delay;
      t.elapsed = snap(t.elapsed - delay);
      fire(node, i, delay);
      NodeRuntime::Timer& after = detail::NodeAccess::runtime(node)->timers[i];
      if (after.cancelled || countRun(after)) return;
      // An interval timer counts its next run from the end of the delay.
      if (after.interval <= kEps) return;
    }
  }
  NodeRuntime::Timer* t = &detail::NodeAccess::runtime(node)->timers[i];
  if (t->interval <= kEps) {
    const double elapsed = t->elapsed;
    t->elapsed = 0.0;
    fire(node, i, elapsed);
    t = &detail::NodeAccess::runtime(node)->timers[i];
    if (!t->cancelled) countRun(*t);
    return;
  }
  // Catch up when a long frame covers several intervals; the remainder is kept.
  while (!t->cancelled && t->elapsed + kEps >= t->interval) {
    const double interval = t->interval;
    t->elapsed = snap(t->elapsed - interval);
    fire(node, i, interval);
    t = &detail::NodeAccess::runtime(node)->timers[i];
    if (t->cancelled || countRun(*t)) return;
    if (!node->isRunning()) return;
  }
}
}  // namespace

uint64_t currentFrame() { return frameNumber; }
void setCurrentFrame(uint64_t frame) { frameNumber = frame; }

namespace {
// One pass over the timers or the actions of `nodes`: `each(rt, i)` for every entry the vector
// `entries(rt)` held when the pass reached the node, while the node runs (entries added during
// the pass sit past that count and wait for the next frame). Entries removed meanwhile were only
// marked; `compact` drops them, unless an outer pass is still walking the same node.
template <class Entries, class Each, class Compact>
void walkEntries(const std::vector<Node*>& nodes, Entries entries, Each each, Compact compact) {
  for (Node* node : nodes) {
    NodeRuntime* rt = detail::NodeAccess::runtime(node);
    if (rt == nullptr) continue;
    const Node* outer = walking;
    walking = node;
    const size_t count = entries(*rt).size();
    for (size_t i = 0; i < count && node->isRunning(); ++i) each(node, rt, i);
    walking = outer;
    if (walking != node) compact(*rt);
  }
}
}  // namespace

void runTimers(const std::vector<Node*>& nodes, double dt) {
  walkEntries(
      nodes, [](NodeRuntime& rt) -> auto& { return rt.timers; },
      [dt](Node* node, NodeRuntime* rt, size_t i) {
        const NodeRuntime::Timer& t = rt->timers[i];
        if (t.cancelled || !t.fn || t.startFrame >= frameNumber) return;
        advanceTimer(node, i, dt);
      },
      compactTimers);
}

void runActions(const std::vector<Node*>& nodes, double dt) {
  walkEntries(
      nodes, [](NodeRuntime& rt) -> auto& { return rt.actions; },
      [dt](Node*, NodeRuntime* rt, size_t i) {
        Action* action = rt->actions[i].action;
        if (action == nullptr || rt->actions[i].startFrame >= frameNumber) return;
        // Kept alive while it steps: a call-back may stop it (and so release it).
        action->retain();
        action->step(dt);
        if (rt->actions[i].action == action && action->isDone()) {
          rt->actions[i].action = nullptr;
          action->stop();
          action->release();
        }
        action->release();
      },
      compactActions);
}

void clearActionsAndTimers(Node* node) {
  NodeRuntime* rt = detail::NodeAccess::runtime(node);
  if (rt == nullptr) return;
  for (auto& slot : rt->actions) {
    Action* a = slot.action;
    if (a == nullptr) continue;
    slot.action = nullptr;
    a->stop();
    a->release();
  }
  for (auto& t : rt->timers) {
    t.cancelled = true;
    t.fn = nullptr;  // drops what the function captured now, not at the next pass
  }
  if (walking != node) {
    rt->actions.clear();
    rt->timers.clear();
  }
}

}  // namespace detail
}  // namespace gm
