// The shared hit test of touchable nodes, with its guard against singular transforms.
#include "scene/hit_test.h"

#include <cmath>

#include "glimmora/node.h"

namespace gm {
namespace detail {

bool hitsContent(const Node& node, const Vec2& windowPoint) {
  const Affine toWorld = node.getNodeToWorldTransform();
  const float det = toWorld.a * toWorld.d - toWorld.b * toWorld.c;
  // Also a determinant so small that its inverse overflows: the mapped point would be junk.
  if (det == 0.0f || !std::isfinite(1.0f / det)) {
    return node.getWorldBoundingBox().containsPoint(windowPoint);
  }
  const Vec2 local = toWorld.inverse().apply(windowPoint);
  const Size& s = node.getContentSize();
  return Rect(0, 0, s.width, s.height).containsPoint(local);
}

}  // namespace detail
}  // namespace gm
