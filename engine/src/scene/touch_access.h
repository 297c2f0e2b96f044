// Engine-private: filling in the touch that listeners are handed.
#pragma once

#include "glimmora/input.h"

namespace gm {
namespace detail {

struct TouchAccess {
  static void set(Touch& touch, int id, Vec2 location, Vec2 previous, Vec2 start) {
    touch.id_ = id;
    touch.location_ = location;
    touch.previous_ = previous;
    touch.start_ = start;
  }
};

}  // namespace detail
}  // namespace gm
