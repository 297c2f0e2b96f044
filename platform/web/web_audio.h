// The engine's audio backend on Web Audio: the MP3s decoded by the browser, one music track and
// effects by handle, started on the first touch as browsers require.
#pragma once

#include <memory>

#include "glimmora/audio.h"

namespace gm {
namespace web {

std::unique_ptr<AudioBackend> makeWebAudio();

}  // namespace web
}  // namespace gm
