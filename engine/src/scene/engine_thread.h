// Engine-private side of the engine thread's work queue: the engine opens it at start, closes it
// at shutdown and runs what other threads handed over at the start of every frame.
#pragma once

#include <functional>
#include <vector>

namespace gm {
namespace detail {

// Makes the calling thread the engine thread and starts accepting work.
void openEngineThread();
// Stops accepting work and hands back what was accepted but has not run yet.
std::vector<std::function<void()>> closeEngineThread();
// The engine is gone: no thread is the engine thread any more.
void endEngineThread();
// Runs what other threads handed over (first step of a frame); work they hand over meanwhile
// waits for the next frame.
void runEngineThreadTasks();

}  // namespace detail
}  // namespace gm
