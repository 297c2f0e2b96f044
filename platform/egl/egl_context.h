// A headless OpenGL ES 2 context on EGL: Mesa's surfaceless platform (no display needed), else
// the default display with a small pbuffer. The context is current on the creating thread.
#pragma once

#include <memory>
#include <string>

namespace gm {
namespace egl {

class HeadlessContext {
 public:
  // Null, with a one-line reason in `error`, when no GLES 2 context can be had.
  static std::unique_ptr<HeadlessContext> create(std::string& error);
  ~HeadlessContext();  // releases and destroys the context (a context loss, to the renderer)
  HeadlessContext(const HeadlessContext&) = delete;
  HeadlessContext& operator=(const HeadlessContext&) = delete;

  // The GL_RENDERER string (llvmpipe on a machine without a GPU).
  const std::string& rendererName() const { return renderer_; }

 private:
  HeadlessContext() = default;
  void* display_ = nullptr;
  void* context_ = nullptr;
  void* surface_ = nullptr;
  std::string renderer_;
};

}  // namespace egl
}  // namespace gm
