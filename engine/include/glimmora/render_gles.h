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
  // Where the context can be lost without warning (a browser, a phone): every this many drawn
  // frames, canvases drawn into since their last copy are read back to the CPU (and their CPU
  // copies are kept), so that a surprise loss gives back each canvas as it was at the end of a
  // frame at most this many frames old. 0: never (a context that is only taken with warning,
  // through releaseContext()).
  int keepCanvasesEvery = 0;
};

// Null, with a one-line reason in `error`, when no usable GLES 2 context is current or the
// shaders do not build.
std::unique_ptr<RenderBackend> makeGlesRenderer(const GlesOptions& options, std::string& error);

}  // namespace gm
