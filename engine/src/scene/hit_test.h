// The one hit test of every touchable node (widgets, menu items): does a window point fall on
// the node's content rectangle as it is drawn now.
#pragma once

#include "glimmora/math.h"

namespace gm {
class Node;
namespace detail {

// A node shrunk to a line or a point somewhere up its tree (scale 0) has no inverse transform;
// it covers only what is left of it, its degenerate box, and never every point of the window.
bool hitsContent(const Node& node, const Vec2& windowPoint);

}  // namespace detail
}  // namespace gm
