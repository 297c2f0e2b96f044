// The one kind of WebGL context the game draws with: WebGL 1, opaque, no depth, stencil or
// multisampling (the page never shows through, and pictures stay the same on every machine).
#pragma once

#include <emscripten/html5.h>

namespace gm {
namespace web {

inline EMSCRIPTEN_WEBGL_CONTEXT_HANDLE createWebGl1Context(const char* canvasSelector) {
  EmscriptenWebGLContextAttributes attrs;
  emscripten_webgl_init_context_attributes(&attrs);
  attrs.alpha = false;
  attrs.depth = false;
  attrs.stencil = false;
  attrs.antialias = false;
  attrs.premultipliedAlpha = true;
  attrs.majorVersion = 1;
  attrs.minorVersion = 0;
  return emscripten_webgl_create_context(canvasSelector, &attrs);
}

}  // namespace web
}  // namespace gm
