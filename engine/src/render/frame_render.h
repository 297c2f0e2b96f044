// Engine-private: draws the scene state into a target, including the running transition
// (fade through black, clockwise radial wipe).
#pragma once

#include "glimmora/director.h"
#include "glimmora/layer.h"
#include "glimmora/render.h"
#include "glimmora/texture.h"

namespace gm {

class RenderBackend;

namespace detail {

// The engine's renderer; before the engine starts (unit tests of drawing) a CPU renderer of its
// own stands in.
RenderBackend& renderBackend();

// `incoming` is null when no transition runs; `progress` is 0..1 through the transition. The
// scenes, laid out in window points, are scaled to the target's pixels.
void renderScenes(const RenderTarget& target, Scene* running, Scene* incoming, TransitionKind kind,
                  float progress);

// Window points to the target's pixels: the target's scale.
Affine pointsToPixels(const RenderTarget& target);

// Draws `root` and its subtree from window points over what `target` shows (a window stays
// opaque).
void renderOverlay(const RenderTarget& target, Node* root);

// Draws one node and its subtree, as on screen, into `target` (render textures), `times` times
// in a row.
void renderNodeInto(const RenderTarget& target, Node* node, int times = 1);

}  // namespace detail
}  // namespace gm
