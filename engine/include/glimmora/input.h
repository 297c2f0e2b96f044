// Input types: the single touch, key codes and the listener records that nodes register.
#pragma once

#include <functional>

#include "glimmora/math.h"

namespace gm {

class Node;

// Opaque event handed to handlers (for signature compatibility; carries nothing yet).
class Event {
 public:
  virtual ~Event() = default;
};

enum class TouchPhase { Began, Moved, Ended, Cancelled };

// One touch. Locations are window points, origin bottom-left, y up; "in view" means the
// device view's convention (origin top-left, y down).
namespace detail {
struct TouchAccess;  // the engine's own way to fill a touch in
}

class Touch {
 public:
  int getId() const { return id_; }
  Vec2 getLocation() const { return location_; }
  Vec2 getPreviousLocation() const { return previous_; }
  Vec2 getStartLocation() const { return start_; }
  Vec2 getLocationInView() const;
  Vec2 getPreviousLocationInView() const;


 private:
  friend struct detail::TouchAccess;
  int id_ = 0;
  Vec2 location_;
  Vec2 previous_;
  Vec2 start_;
};

enum class KeyCode : int {
  None = 0,
  Back = 6,  // Android back; the desktop maps Escape and Backspace to it
  Menu = 15,
  Enter = 35,
  Space = 59,
};

// A single-touch listener bound to a node at scene-graph priority: the listener of the node
// drawn last is asked first. A began handler that returns true claims the touch and receives its
// moves and its end; a swallowing listener that claims a touch hides it from the others.
struct TouchListener {
  std::function<bool(Touch*, Event*)> onBegan;
  std::function<void(Touch*, Event*)> onMoved;
  std::function<void(Touch*, Event*)> onEnded;
  std::function<void(Touch*, Event*)> onCancelled;
  bool swallowTouches = false;
  bool enabled = true;
  unsigned id = 0;  // assigned when added to a node
};

// A listener that hands began, moved and ended to `target`'s onTouchBegan, onTouchesMoved and
// onTouchesEnded, the handlers every touch-driven layer of the game has.
template <class T>
TouchListener touchHandlersOf(T* target) {
  TouchListener l;
  l.onBegan = [target](Touch* t, Event* e) { return target->onTouchBegan(t, e); };
  l.onMoved = [target](Touch* t, Event* e) { target->onTouchesMoved(t, e); };
  l.onEnded = [target](Touch* t, Event* e) { target->onTouchesEnded(t, e); };
  return l;
}

// Every key listener of the running scene receives every key event.
struct KeyListener {
  std::function<void(KeyCode, Event*)> onPressed;
  std::function<void(KeyCode, Event*)> onReleased;
  unsigned id = 0;  // assigned when added to a node
};

}  // namespace gm
