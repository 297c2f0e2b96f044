// The game binary's command line: the option table, its parser and the window-size rule.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gm {
namespace headless {

struct Options {
  bool headless = false;      // --headless, implied by --script and --autoplay
  std::string script;         // "" none, "-" standard input
  std::string trace;          // "" none, "-" standard output
  std::string store;          // window: "" until resolved to the per-user data folder;
                              // headless: "" stays, a fresh store in memory
  bool storeGiven = false;
  int screenWidth = 768;      // physical pixels
  int screenHeight = 1024;
  std::string language;       // "" until resolved: LANG, else "en"
  bool seedGiven = false;
  uint32_t seed = 1;
  std::string assets;         // "" until resolved: the built asset pack
  std::string autoplay;       // "" off, else the screenshot folder
  int autoplayRuns = 1;       // added: --autoplay-runs N, play-throughs in one process
  std::string shots;          // added: folder that `shot` may write into
  bool java = true;           // added: --java off skips the embedded VM
  bool javaGiven = false;     // added: --java, --jvm or --no-jvm was given (else: window only)
  bool standIns = false;      // added: --stand-ins on|off, the phone's own screens stood in for
  bool standInsGiven = false; // (else: on in the window, off headless)
  std::string renderer;       // added: --renderer cpu|gles; "" the CPU headless, GLES in a window
  bool loseContext = false;   // added: --lose-context, the GLES context is lost in the background
  int keepCanvasesEvery = 0;  // not an option: GlesOptions::keepCanvasesEvery (the benchmark)
  std::string record;         // added: --record FILE, the window's session as a script
  bool recordStore = false;
  std::string startScript;    // added: --start-script FILE, played in the window before the player   // added: --record-store, the store's starting content copied in
  std::string replay;         // added: --replay FILE, a recording played headless
  uint64_t shotEveryFrames = 0;  // added: --shot-every S, a replay's shots every S seconds
  bool help = false;
};

// Parses argv[1..]. On failure returns false with a one-line reason (no trailing newline).
bool parseOptions(const std::vector<std::string>& args, Options& out, std::string& error);

// The window in points for a screen in pixels: 768 wide, ceil(768 * h / w) high.
struct WindowSize {
  int width = 768;
  int height = 1024;
};
WindowSize windowForScreen(int screenWidth, int screenHeight);

// Largest window height the shots and the renderer accept (taller screens are refused).
constexpr int kMaxWindowHeight = 8192;
constexpr int kMaxScreenSide = 16384;

// $XDG_DATA_HOME/glimmora/store.txt, else $HOME/.local/share/glimmora/store.txt, else "".
std::string defaultStorePath();

// Usage text for --help.
const char* usageText();

}  // namespace headless
}  // namespace gm
