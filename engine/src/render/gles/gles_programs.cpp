// The GLES backend's shaders, in GLSL ES 1.00, and the code that builds them.
#include "render/gles/gles_programs.h"

#include <vector>

namespace gm {
namespace gles {
namespace {

// Target coordinates reach 8192 pixels and texture coordinates need sub-texel steps on large
// textures: high precision where the fragment stage has it.
const char* const kPrecision =
    "#ifdef GL_FRAGMENT_PRECISION_HIGH\n"
    "precision highp float;\n"
    "#else\n"
    "precision mediump float;\n"
    "#endif\n";

const char* const kQuadVertex =
    "attribute vec2 a_position;\n"
    "attribute vec2 a_texCoord;\n"
    "attribute vec4 a_clamp;\n"
    "attribute vec4 a_color;\n"
    "uniform vec4 u_projection;\n"
    "varying vec2 v_texCoord;\n"
    "varying vec4 v_clamp;\n"
    "varying vec4 v_color;\n"
    "void main() {\n"
    "  gl_Position = vec4(a_position * u_projection.xy + u_projection.zw, 0.0, 1.0);\n"
    "  v_texCoord = a_texCoord;\n"
    "  v_clamp = a_clamp;\n"
    "  v_color = a_color;\n"
    "}\n";

// The clamp keeps linear filtering from mixing in neighbouring texels: a source covering texels 10
// to 19 of a 100-texel width is held to 0.105..0.195, the centres of its outer texels. Fills
// sample the white texel, so the result is the vertex colour alone.
const char* const kQuadFragment =
    "uniform sampler2D u_texture;\n"
    "varying vec2 v_texCoord;\n"
    "varying vec4 v_clamp;\n"
    "varying vec4 v_color;\n"
    "void main() {\n"
    "  vec2 uv = clamp(v_texCoord, v_clamp.xy, v_clamp.zw);\n"
    "  gl_FragColor = texture2D(u_texture, uv) * v_color;\n"
    "}\n";

// Passes the position on in unprojected target pixels, so the fragment test does not depend on
// whether the projection flips y for the surface.
const char* const kWipeVertex =
    "attribute vec2 a_position;\n"
    "uniform vec4 u_projection;\n"
    "varying vec2 v_position;\n"
    "void main() {\n"
    "  gl_Position = vec4(a_position * u_projection.xy + u_projection.zw, 0.0, 1.0);\n"
    "  v_position = a_position;\n"
    "}\n";

// The same test as the CPU reference, per pixel centre (y up from the target's centre).
const char* const kWipeFragment =
    "uniform sampler2D u_texture;\n"
    "uniform vec2 u_size;\n"
    "uniform vec2 u_hand;\n"
    "uniform float u_pastHalf;\n"
    "varying vec2 v_position;\n"
    "void main() {\n"
    "  vec2 p = v_position - 0.5 * u_size;\n"
    "  bool rightHalf = p.x > 0.0 || (p.x == 0.0 && p.y > 0.0);\n"
    "  bool beforeHand = p.x * u_hand.y - p.y * u_hand.x < 0.0;\n"
    "  bool revealed = u_pastHalf > 0.5 ? (rightHalf || beforeHand) : (rightHalf && beforeHand);\n"
    "  if (revealed) discard;\n"
    "  gl_FragColor = texture2D(u_texture, vec2(v_position.x / u_size.x, 1.0 - v_position.y / u_size.y));\n"
    "}\n";

// Returns a shader the caller must delete, or 0 with `error` set and nothing left allocated.
GLuint compile(GLenum kind, const char* body, std::string& error) {
  const GLuint shader = glCreateShader(kind);
  if (shader == 0) {
    error = "cannot create a shader";
    return 0;
  }
  // The precision block goes first because GLSL ES fragment shaders have no default float
  // precision, and the varyings in the body need one.
  const char* parts[] = {kPrecision, body};
  glShaderSource(shader, 2, parts, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    GLint len = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &len);
    // The reported length counts the terminating zero and may be 0; at least one zeroed byte keeps
    // `log.data()` a valid, possibly empty, string.
    std::vector<char> log(static_cast<size_t>(len > 1 ? len : 1), '\0');
    glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
    error = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") +
            " shader does not compile: " + log.data();
    while (!error.empty() && (error.back() == '\n' || error.back() == '\r')) error.pop_back();
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Returns a program the caller owns, or 0 with `error` set; both shaders are released on every
// path.
GLuint link(const char* vertex, const char* fragment, bool withQuadAttributes, std::string& error) {
  const GLuint vs = compile(GL_VERTEX_SHADER, vertex, error);
  if (vs == 0) return 0;
  const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, error);
  if (fs == 0) {
    glDeleteShader(vs);
    return 0;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  // Bindings take effect only at the next link, so they must come before glLinkProgram.
  glBindAttribLocation(program, kPosition, "a_position");
  if (withQuadAttributes) {
    glBindAttribLocation(program, kTexCoord, "a_texCoord");
    glBindAttribLocation(program, kClamp, "a_clamp");
    glBindAttribLocation(program, kColor, "a_color");
  }
  glLinkProgram(program);
  // Attached shaders are only marked for deletion here; GL frees them when the program goes, which
  // also covers the failed link below.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    GLint len = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &len);
    std::vector<char> log(static_cast<size_t>(len > 1 ? len : 1), '\0');
    glGetProgramInfoLog(program, static_cast<GLsizei>(log.size()), nullptr, log.data());
    error = std::string("shader program does not link: ") + log.data();
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

}  // namespace

// Needs a current context. On failure `out.id` is 0 and the locations are not set. Locations
// belong to one linked program, so a rebuild after a context loss must query them again.
bool buildQuadProgram(QuadProgram& out, std::string& error) {
  out.id = link(kQuadVertex, kQuadFragment, true, error);
  if (out.id == 0) return false;
  out.projection = glGetUniformLocation(out.id, "u_projection");
  out.sampler = glGetUniformLocation(out.id, "u_texture");
  return true;
}

bool buildWipeProgram(WipeProgram& out, std::string& error) {
  out.id = link(kWipeVertex, kWipeFragment, false, error);
  if (out.id == 0) return false;
  out.projection = glGetUniformLocation(out.id, "u_projection");
  out.size = glGetUniformLocation(out.id, "u_size");
  // At progress 0.25 the hand is (1, 0): with `u_pastHalf` 0 the shader discards pixels right of
  // and above the centre, revealing the top right quarter.
  out.hand = glGetUniformLocation(out.id, "u_hand");
  out.pastHalf = glGetUniformLocation(out.id, "u_pastHalf");
  out.sampler = glGetUniformLocation(out.id, "u_texture");
  return true;
}

}  // namespace gles
}  // namespace gm
