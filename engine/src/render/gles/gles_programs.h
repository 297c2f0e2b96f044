// Engine-private: the GLES backend's two shader programs (textured quads, radial wipe).
#pragma once

#include <GLES2/gl2.h>

#include <string>

namespace gm {
namespace gles {

// Attribute locations, bound before linking so that both programs agree.
enum Attribute : GLuint { kPosition = 0, kTexCoord = 1, kClamp = 2, kColor = 3 };

// Textured (and, through a white texel, filled) quads: premultiplied texel times colour, with
// the texture coordinate clamped to the texel centres of the source rectangle.
struct QuadProgram {
  GLuint id = 0;
  GLint projection = -1;  // vec4: x scale, y scale, x offset, y offset (target pixels to clip space)
  GLint sampler = -1;
};

// Copies the outgoing picture wherever the clockwise sweep has not yet passed.
struct WipeProgram {
  GLuint id = 0;
  GLint projection = -1;
  GLint size = -1;       // target pixels
  GLint hand = -1;       // sin and cos of the sweep's angle
  GLint pastHalf = -1;   // 1 past half a turn, else 0
  GLint sampler = -1;
};

bool buildQuadProgram(QuadProgram& out, std::string& error);
bool buildWipeProgram(WipeProgram& out, std::string& error);

}  // namespace gles
}  // namespace gm
