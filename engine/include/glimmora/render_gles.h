// The OpenGL ES 2.0 renderer backend (GLSL ES 1.00, nothing above ES 2.0, so WebGL 1 runs it).
// It draws with whatever GLES 2 context is current when it is made and used; making that
// context (EGL, SDL, the browser) is the platform's business.
#pragma once

#include <memory>
#include <string>

#include "glimmora/render.h"

namespace gm {

struct GlesOptions {
  // True: the window target is the current context's default framebuffer (a real window).
  // False: the backend draws the window into a framebuffer object of its own (headless).
  bool windowIsDefaultFramebuffer = false;
};

// Null, with a one-line reason in `error`, when no usable GLES 2 context is current or the
// shaders do not build.
std::unique_ptr<RenderBackend> makeGlesRenderer(const GlesOptions& options, std::string& error);

}  // namespace gm
