// The interactive desktop platform: an SDL2 window drawn with OpenGL ES 2 (or showing the CPU
// renderer's frames), mouse and keys
// as input, SDL2_mixer audio, real time at the game's frame interval, and the stand-ins for what
// the phone shows over the game (they take input first).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "headless/script.h"

namespace gm {

class TraceSink;

namespace desktop {

struct Config {
  int screenWidth = 768;
  int screenHeight = 1024;
  std::string store;     // store file path
  std::string language;  // ISO 639-1
  std::string assets;
  uint32_t seed = 1;
  TraceSink* trace = nullptr;                 // optional
  std::function<void(uint64_t)> onFrame;      // called with each frame's number before it runs
  bool standIns = true;  // the phone's banner, advertisements and dialogs stood in for
  // "gles": OpenGL ES 2 through SDL's GL context where one can be made, else the CPU renderer
  // (said in one line); "cpu": the CPU renderer's frames shown through an SDL texture.
  std::string renderer = "gles";
  // --record FILE: the session written as a harness script, F12 a screenshot mark; with
  // recordStore the store's starting content goes into it.
  std::string record;
  bool recordStore = false;
  // --start-script FILE: commands played on the window's own clock, unpaced, before the player
  // carries on (a session started at a given task); checked by headless::loadStartScript.
  std::vector<headless::Command> startCommands;
};

// Starts the engine, calls `launch` (which creates the application), opens the window titled
// with the view's name and runs until the window is closed. Returns the exit status.
int run(const Config& config, const std::function<bool()>& launch);

// Asks the running window loop to end as if the window had been closed (any thread).
void requestQuit();

}  // namespace desktop
}  // namespace gm
