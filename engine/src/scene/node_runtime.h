// Engine-private per-node state: running actions, scheduled functions and input listeners,
// and the per-frame passes that advance them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "glimmora/input.h"
#include "glimmora/node.h"

namespace gm {

class Action;

struct NodeRuntime {
  struct RunningAction {
    Action* action = nullptr;  // retained
    uint64_t startFrame = 0;   // frame during which it was started: not advanced in that frame
  };
  struct Timer {
    std::string key;
    Node::Callback fn;
    double interval = 0.0;  // 0: every frame
    unsigned repeat = Node::kRepeatForever;  // further runs after the first
    double delay = 0.0;     // before the first run
    double elapsed = 0.0;
    unsigned runs = 0;
    uint64_t startFrame = 0;
    bool cancelled = false;
    bool isUpdate = false;  // scheduleUpdate(): calls Node::update
  };
  std::vector<RunningAction> actions;
  std::vector<Timer> timers;
  std::vector<TouchListener> touchListeners;
  std::vector<KeyListener> keyListeners;
};

namespace detail {

// The engine's access to a node's runtime state, which the public header keeps private.
struct NodeAccess {
  static NodeRuntime* runtime(const Node* node) { return node->runtime(); }
  template <class T>
  static NodeRuntime* runtime(const RefPtr<T>& node) { return node.get()->runtime(); }
};

// The frame being run (the director sets it at the start of each frame).
uint64_t currentFrame();
void setCurrentFrame(uint64_t frame);

// Advances the scheduled functions, then (second call) the actions of `nodes`, in that order,
// skipping nodes that stopped running meanwhile. `nodes` are retained by the caller for the
// duration of the pass. Work added during a pass waits for the next frame.
void runTimers(const std::vector<Node*>& nodes, double dt);
void runActions(const std::vector<Node*>& nodes, double dt);

// Releases everything a node's runtime holds (actions, timers); listeners stay.
void clearActionsAndTimers(Node* node);

}  // namespace detail
}  // namespace gm
