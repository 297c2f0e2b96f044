// The browser platform: the engine's frames on the page's animation frames, the canvas shown
// through WebGL, touch and mouse as the single touch, keys and history as the back key, page
// visibility as background and foreground, Web Audio, the store in IndexedDB, the bridge to JS.
#pragma once

#include <functional>
#include <string>

namespace gm {
namespace web {

struct Config {
  int screenWidth = 768;   // device pixels of the viewport the game is fitted to
  int screenHeight = 1024;
  std::string store;       // store file (on the IndexedDB-backed mount)
  std::string language;
  std::string assets;
  uint32_t seed = 1;
  bool testApi = false;    // the page's test functions (node boxes, test hooks) answer
  bool gpu = true;         // the GLES backend on WebGL, else the CPU frame uploaded
  // True once the game is past what the first part of the asset pack serves: while the page
  // still fetches the rest, the game is then held (no step, no input) until it is in.
  std::function<bool()> needsWholePack;
  bool record = false;     // the session recorded in memory as a harness script (?record)
  bool recordStore = false;  // with the store's starting content (?record-store)
};

// The screen the game is given for a viewport of cssWidth x cssHeight at `dpr`: the viewport in
// device pixels, kept between 3:4 and 9:20 so that the 768-point-wide window stays between 1024
// and 1707 points high: a landscape page gets a portrait column, a very tall one a shorter one.
void portraitScreen(double cssWidth, double cssHeight, double dpr, int& width, int& height);

// Starts the engine and the frame loop and returns at once (the browser drives the frames).
// False when no WebGL context could be made or the application could not launch.
bool start(const Config& config, const std::function<bool()>& launch);

// Whether drawing can happen now (no lost context; a restored one brought back first). For
// drawing outside the frame loop, such as the page's frame picture.
bool readyToDraw();

// Writes `command` into the session's recording as it stands (a test hook the page ran); nothing
// when no recording runs.
void recordCommand(const std::string& command);

}  // namespace web
}  // namespace gm
