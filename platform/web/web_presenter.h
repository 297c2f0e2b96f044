// The frame on screen through WebGL 1: either the GLES backend draws straight into the canvas at
// its device resolution, or the CPU renderer's frame is uploaded as one texture and drawn over
// the canvas. Both wait out a lost context and carry on when the browser restores it.
#pragma once

#include <memory>
#include <string>

namespace gm {

class RenderBackend;

namespace web {

class Presenter {
 public:
  // Makes the WebGL 1 context of `canvasSelector`. With `gpu`, also the GLES backend on it,
  // handed out through `backend` (the engine owns it); when that cannot start, one line says so
  // and the CPU frame is shown instead. Null when the page can give no WebGL context.
  static std::unique_ptr<Presenter> create(const char* canvasSelector, bool gpu,
                                           std::unique_ptr<RenderBackend>& backend);
  virtual ~Presenter() = default;
  // Draws the current frame of the view (viewW x viewH points) onto the canvas.
  virtual void present(int viewW, int viewH) = 0;
  // False while the context is lost; after a restore, first brings the renderer back.
  virtual bool ready() = 0;
  // The context may be taken without warning soon (the page is hidden or going): what only the
  // GPU holds is copied while the context still lives.
  virtual void keepCanvases() {}
  virtual const char* name() const = 0;
};

}  // namespace web
}  // namespace gm
