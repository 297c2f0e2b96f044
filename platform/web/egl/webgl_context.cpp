// The headless GLES 2 context of the browser build: a WebGL 1 context on the page's canvas, for
// runs that draw off screen with the GLES backend (the page's autoplay). It stands in for the
// EGL one, which needs pbuffers that the browser's EGL does not offer.
#include <GLES2/gl2.h>
#include <emscripten/html5.h>

#include <cstdint>

#include "egl/egl_context.h"
#include "web/webgl_attrs.h"

namespace gm {
namespace egl {

// The page's canvas is the surface, at whatever size the page gave it: a size asked for here (the
// Android platform's desktop host) has no meaning in the browser.
std::unique_ptr<HeadlessContext> HeadlessContext::create(std::string& error, int, int) {
  const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE ctx = web::createWebGl1Context("#canvas");
  if (ctx <= 0 || emscripten_webgl_make_context_current(ctx) != EMSCRIPTEN_RESULT_SUCCESS) {
    error = "the page gives no WebGL 1 context";
    return nullptr;
  }
  std::unique_ptr<HeadlessContext> c(new HeadlessContext());
  c->context_ = reinterpret_cast<void*>(static_cast<intptr_t>(ctx));
  const GLubyte* name = glGetString(GL_RENDERER);
  c->renderer_ = name ? reinterpret_cast<const char*>(name) : "";
  return c;
}

HeadlessContext::~HeadlessContext() {
  // The EGL objects of the shared header have no WebGL counterpart.
  static_cast<void>(display_ == surface_);
  if (context_) emscripten_webgl_destroy_context(static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(reinterpret_cast<intptr_t>(context_)));
}

}  // namespace egl
}  // namespace gm
