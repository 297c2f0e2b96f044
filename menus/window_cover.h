// Covers the window around a backdrop button that is meant to cover it but falls short on a
// taller (or wider) window than its image was made for.
#pragma once

#include <string>

#include "glimmora/menu.h"

namespace menus {

// Adds stretched copies of BACKDROP's own image on every side where the window reaches past it,
// as one menu of buttons that are children of the backdrop: they share its transform, so their
// edges lie exactly on its edges (no seam, no overlap), and its opacity, which cascades. A tap on
// them calls the backdrop's callback with a sender carrying the backdrop's tag, so it does what
// a tap on the backdrop does (usually nothing but swallowing it). The backdrop must be in place
// relative to its topmost ancestor, and that ancestor at the window's origin once shown. The
// image must be the backdrop's (uniform, as backdrops are: a stretched copy must look the same).
// Returns the menu, or nullptr when the backdrop already covers the window.
gm::Menu* coverRestOfWindow(gm::MenuItemImage* backdrop, const std::string& image,
                            const gm::MenuItem::Callback& callback, const std::string& name);

}  // namespace menus
