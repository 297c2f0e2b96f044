// The frame on screen through WebGL 1: the CPU renderer's frame uploaded as one texture and
// drawn over the whole canvas. Survives a lost and restored context.
#pragma once

#include <memory>

#include "glimmora/texture.h"

namespace gm {
namespace web {

class Presenter {
 public:
  // Null when the page can give no WebGL 1 context for `canvasSelector`.
  static std::unique_ptr<Presenter> create(const char* canvasSelector);
  virtual ~Presenter() = default;
  virtual void show(const PixelBuffer& frame) = 0;
};

}  // namespace web
}  // namespace gm
