// Texture references held by menu items and widgets: a retained texture from the engine's cache
// by file name, and swapping the one a slot holds.
#pragma once

#include <string>

#include "glimmora/engine.h"
#include "glimmora/log.h"
#include "glimmora/texture.h"

namespace gm {
namespace detail {

// A retained texture for `file`; null for no file, or (with a one-line error) before the engine
// started, since there is no cache to load it from then.
inline Texture* retainCachedTexture(const std::string& file) {
  if (file.empty()) return nullptr;
  if (!Engine::isStarted()) {
    logError("image \"" + file + "\" asked for before the engine started");
    return nullptr;
  }
  Texture* t = Engine::get().textures().get(file);
  if (t != nullptr) t->retain();
  return t;
}

// Releases what `slot` held and takes over the reference `t` carries (null empties the slot).
inline void replaceTexture(Texture*& slot, Texture* t) {
  if (slot != nullptr) slot->release();
  slot = t;
}

}  // namespace detail
}  // namespace gm
