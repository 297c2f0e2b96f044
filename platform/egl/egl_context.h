// A headless OpenGL ES 2 context on EGL: Mesa's surfaceless platform (no display needed), else
// the default display with a small pbuffer. The context is current on the creating thread.
#pragma once

#include <memory>
#include <string>

namespace gm {
namespace egl {

class HeadlessContext {
 public:
  // Null, with a one-line reason in `error`, when no GLES 2 context can be had. With a size, the
  // context draws by default into a pbuffer of that many pixels, as a phone's into its window
  // surface (the Android platform's desktop host); without, into no surface at all.
  static std::unique_ptr<HeadlessContext> create(std::string& error, int surfaceWidth = 0,
                                                 int surfaceHeight = 0);
  ~HeadlessContext();  // releases and destroys the context (a context loss, to the renderer)
  HeadlessContext(const HeadlessContext&) = delete;
  HeadlessContext& operator=(const HeadlessContext&) = delete;

  // The end of a frame drawn into the surface, as a window's buffer swap is: the surface's swap
  // (none for a pbuffer) and every command carried out.
  void finishFrame();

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
