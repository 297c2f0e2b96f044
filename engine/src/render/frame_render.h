// Engine-private: draws the scene state into a target, including the running transition
// (fade through black, clockwise radial wipe).
#pragma once

#include "glimmora/director.h"
#include "glimmora/layer.h"
#include "glimmora/texture.h"

namespace gm {

class RenderBackend;

namespace detail {

// The engine's renderer; before the engine starts (unit tests of drawing) a CPU renderer of its
// own stands in.
RenderBackend& renderBackend();

// `incoming` is null when no transition runs; `progress` is 0..1 through the transition.
void renderScenes(PixelBuffer& target, Scene* running, Scene* incoming, TransitionKind kind,
                  float progress);

// Draws one node and its subtree, as on screen, into `target` (render textures), `times` times
// in a row.
void renderNodeInto(PixelBuffer& target, Node* node, int times = 1);

}  // namespace detail
}  // namespace gm
