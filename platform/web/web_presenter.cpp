// WebGL 1 presenter of the CPU frame: one RGBA texture, updated in place each frame, drawn as
// a two-triangle strip with blending off (the frame is premultiplied and opaque).
#include "web/web_presenter.h"

#include <GLES2/gl2.h>
#include <emscripten/html5.h>

#include <string>

#include "glimmora/log.h"

namespace gm {
namespace web {
namespace {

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

class WebGlPresenter : public Presenter {
 public:
  explicit WebGlPresenter(EMSCRIPTEN_WEBGL_CONTEXT_HANDLE ctx, const char* canvas) : ctx_(ctx) {
    emscripten_set_webglcontextlost_callback(canvas, this, false, &WebGlPresenter::onLost);
    emscripten_set_webglcontextrestored_callback(canvas, this, false, &WebGlPresenter::onRestored);
  }

  void show(const PixelBuffer& frame) override {
    if (lost_ || emscripten_is_webgl_context_lost(ctx_)) return;
    emscripten_webgl_make_context_current(ctx_);
    if (!ready_) setUp();
    glBindTexture(GL_TEXTURE_2D, texture_);
    if (frame.width != texW_ || frame.height != texH_) {
      texW_ = frame.width;
      texH_ = frame.height;
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, texW_, texH_, 0, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba.data());
    } else {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texW_, texH_, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba.data());
    }
    int w = 0, h = 0;
    emscripten_webgl_get_drawing_buffer_size(ctx_, &w, &h);
    glViewport(0, 0, w, h);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }

 private:
  void setUp() {
    program_ = glCreateProgram();
    glAttachShader(program_, compile(GL_VERTEX_SHADER, kVertex));
    glAttachShader(program_, compile(GL_FRAGMENT_SHADER, kFragment));
    glBindAttribLocation(program_, 0, "a_pos");
    glLinkProgram(program_);
    glUseProgram(program_);
    glUniform1i(glGetUniformLocation(program_, "u_frame"), 0);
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
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    texW_ = texH_ = 0;
    ready_ = true;
  }

  static EM_BOOL onLost(int, const void*, void* self) {
    auto* p = static_cast<WebGlPresenter*>(self);
    p->lost_ = true;
    p->ready_ = false;
    logWarning("the WebGL context was lost; the picture comes back when the browser restores it");
    return true;  // preventDefault: ask for a restore
  }
  static EM_BOOL onRestored(int, const void*, void* self) {
    static_cast<WebGlPresenter*>(self)->lost_ = false;
    return true;
  }

  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE ctx_;
  GLuint program_ = 0, quad_ = 0, texture_ = 0;
  int texW_ = 0, texH_ = 0;
  bool ready_ = false;
  bool lost_ = false;
};

}  // namespace

std::unique_ptr<Presenter> Presenter::create(const char* canvasSelector) {
  EmscriptenWebGLContextAttributes attrs;
  emscripten_webgl_init_context_attributes(&attrs);
  attrs.alpha = false;  // the page never shows through
  attrs.depth = false;
  attrs.stencil = false;
  attrs.antialias = false;
  attrs.premultipliedAlpha = true;
  attrs.majorVersion = 1;
  attrs.minorVersion = 0;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE ctx = emscripten_webgl_create_context(canvasSelector, &attrs);
  if (ctx <= 0) return nullptr;
  return std::make_unique<WebGlPresenter>(ctx, canvasSelector);
}

}  // namespace web
}  // namespace gm
