// WebGL 1 presenters: the GLES backend drawing into the canvas, or the CPU frame as one RGBA
// texture updated in place each frame and drawn as a two-triangle strip with blending off (the
// frame is premultiplied and opaque).
#include "web/web_presenter.h"

#include <GLES2/gl2.h>
#include <emscripten/html5.h>

#include <string>

#include "glimmora/director.h"
#include "glimmora/engine.h"
#include "glimmora/log.h"
#include "glimmora/render.h"
#include "glimmora/render_gles.h"
#include "glimmora/texture.h"
#include "web/webgl_attrs.h"

namespace gm {
namespace web {
namespace {

// A context lost without warning costs at most this many frames of painting (half a second).
constexpr int kKeepCanvasesEvery = 30;

// Makes the WebGL context and puts each game frame on it in one of two ways. Both share a base
// class that tracks the context: a loss event lets the subclass drop its GL state at once, while a
// restore event sets flags that usable() acts on before the next draw. One subclass has the
// director render straight into the canvas; the other has it fill a pixel buffer in memory, then
// uploads that and draws it as a quad. create() picks between them and falls back to the second
// when the GLES backend cannot start.
const char* const kVertex =
    "attribute vec2 a_pos;\n"
    "varying vec2 v_uv;\n"
    "void main() {\n"
    "  v_uv = vec2(a_pos.x * 0.5 + 0.5, 0.5 - a_pos.y * 0.5);\n"  // first row at the top
    "  gl_Position = vec4(a_pos, 0.0, 1.0);\n"
    "}\n";
const char* const kFragment =
    "precision mediump float;\n"
    "uniform sampler2D u_frame;\n"
    "varying vec2 v_uv;\n"
    "void main() { gl_FragColor = texture2D(u_frame, v_uv); }\n";

GLuint compile(GLenum kind, const char* source) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[512] = {0};
    glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
    logError(std::string("presenter shader: ") + log);
  }
  return s;
}

// The context's life: lost and restored events, and the check before each frame.
class ContextPresenter : public Presenter {
 public:
  // The browser hands `this` back to the static handlers as their user data, so the presenter must
  // stay alive as long as the canvas can send these events.
  ContextPresenter(EMSCRIPTEN_WEBGL_CONTEXT_HANDLE ctx, const char* canvas) : ctx_(ctx) {
    emscripten_set_webglcontextlost_callback(canvas, this, false, &ContextPresenter::onLost);
    emscripten_set_webglcontextrestored_callback(canvas, this, false, &ContextPresenter::onRestored);
  }
  bool ready() override { return usable(); }

 protected:
  // Asks the browser as well as the flag, since a context can be lost before its event is
  // delivered. The context is made current before restored() runs, because the GL calls made there
  // go to whichever context is current.
  bool usable() {
    if (lost_ || emscripten_is_webgl_context_lost(ctx_)) return false;
    emscripten_webgl_make_context_current(ctx_);
    if (restored_) {
      restored_ = false;
      if (!restored()) return false;
    }
    return true;
  }
  // lost() runs inside the browser's event; restored() runs later, from usable(), and a false
  // result skips that draw.
  virtual void lost() {}
  virtual bool restored() { return true; }
  void drawingBufferSize(int& w, int& h) const { emscripten_webgl_get_drawing_buffer_size(ctx_, &w, &h); }

 private:
  static EM_BOOL onLost(int, const void*, void* self) {
    auto* p = static_cast<ContextPresenter*>(self);
    p->lost_ = true;
    p->lost();
    logWarning("the WebGL context was lost; the picture comes back when the browser restores it");
    return true;  // preventDefault: ask for a restore
  }
  static EM_BOOL onRestored(int, const void*, void* self) {
    auto* p = static_cast<ContextPresenter*>(self);
    p->lost_ = false;
    p->restored_ = true;
    return true;
  }

  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE ctx_;
  bool lost_ = false;
  bool restored_ = false;
};

// The GLES backend draws the frame into the canvas's own framebuffer.
class GpuPresenter : public ContextPresenter {
 public:
  using ContextPresenter::ContextPresenter;
  const char* name() const override { return "webgl"; }
  void present(int viewW, int viewH) override {
    if (!usable()) return;
    int w = 0, h = 0;
    drawingBufferSize(w, h);
    // The scale turns view points into canvas pixels on each axis: a 768 x 1024 view on a 1536 x
    // 2048 drawing buffer gets 2 and 2. The casts keep the division from dropping the fraction.
    director().renderFrame(RenderTarget::window(w, h).withScale(static_cast<float>(w) / viewW,
                                                                static_cast<float>(h) / viewH));
  }

 private:
  void keepCanvases() override {
    if (usable()) Engine::get().renderer().keepCanvases();
  }
  // Nothing can be read back from a lost context: the backend lets go of its objects without a
  // GL call; textures come back from their files and canvases from their last kept copy (the
  // page's hiding, or a frame at most kKeepCanvasesEvery old).
  void lost() override { Engine::get().renderer().forgetContext(); }
  bool restored() override {
    std::string error;
    if (Engine::get().renderer().restoreContext(error)) return true;
    logError("the WebGL renderer could not start again: " + error);
    return false;
  }
};

// The pixel buffer is plain memory and survives a lost context, but the GL objects do not, so
// `ready_` covers only the GL side.
class CpuPresenter : public ContextPresenter {
 public:
  using ContextPresenter::ContextPresenter;
  const char* name() const override { return "cpu"; }

  void present(int viewW, int viewH) override {
    if (!usable()) return;
    if (frame_.width != viewW || frame_.height != viewH) frame_.resize(viewW, viewH);
    director().renderFrame(frame_);
    // Runs on the first frame and again after each loss. The program and vertex layout it binds
    // stay in place between frames, which is why present() sets neither.
    if (!ready_) setUp();
    const PixelBuffer& frame = frame_;
    glBindTexture(GL_TEXTURE_2D, texture_);
    // A new size needs new texture storage; at the same size the pixels are only overwritten.
    if (frame.width != texW_ || frame.height != texH_) {
      texW_ = frame.width;
      texH_ = frame.height;
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, texW_, texH_, 0, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba.data());
    } else {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texW_, texH_, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba.data());
    }
    int w = 0, h = 0;
    drawingBufferSize(w, h);
    glViewport(0, 0, w, h);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }

 private:
  void setUp() {
    program_ = glCreateProgram();
    glAttachShader(program_, compile(GL_VERTEX_SHADER, kVertex));
    glAttachShader(program_, compile(GL_FRAGMENT_SHADER, kFragment));
    // An attribute location takes effect only at the next link, so this must come before
    // glLinkProgram. Slot 0 is the one enabled below.
    glBindAttribLocation(program_, 0, "a_pos");
    glLinkProgram(program_);
    glUseProgram(program_);
    glUniform1i(glGetUniformLocation(program_, "u_frame"), 0);
    // Corners in strip order. The vertex shader maps the top left corner (-1, 1) to texture
    // coordinate (0, 0) and the bottom right (1, -1) to (1, 1).
    static const GLfloat kQuad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glGenBuffers(1, &quad_);
    glBindBuffer(GL_ARRAY_BUFFER, quad_);
    glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glGenTextures(1, &texture_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // A frame that is not a power of two: no mipmaps, edges clamped.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // RGBA rows are a multiple of 4 bytes at any width (5 pixels take 20), so the upload expects
    // no padding between rows.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    // A size no frame has, so the next upload allocates storage for the new texture.
    texW_ = texH_ = 0;
    ready_ = true;
  }

  // The old GL names went with the context, so they are not deleted, just replaced by the next
  // setUp().
  void lost() override { ready_ = false; }

  PixelBuffer frame_;
  GLuint program_ = 0, quad_ = 0, texture_ = 0;
  int texW_ = 0, texH_ = 0;
  bool ready_ = false;
};

}  // namespace

std::unique_ptr<Presenter> Presenter::create(const char* canvasSelector, bool gpu,
                                             std::unique_ptr<RenderBackend>& backend) {
  const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE ctx = createWebGl1Context(canvasSelector);
  if (ctx <= 0) return nullptr;
  emscripten_webgl_make_context_current(ctx);
  if (gpu) {
    GlesOptions options;
    options.windowIsDefaultFramebuffer = true;
    options.keepCanvasesEvery = kKeepCanvasesEvery;
    std::string error;
    backend = makeGlesRenderer(options, error);
    if (backend) return std::make_unique<GpuPresenter>(ctx, canvasSelector);
    logWarning("the WebGL renderer cannot start (" + error + "); drawing with the CPU renderer");
  }
  return std::make_unique<CpuPresenter>(ctx, canvasSelector);
}

}  // namespace web
}  // namespace gm
