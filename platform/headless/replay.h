// Reading a recording for --replay: the whole file checked before anything runs (a damaged or
// truncated one is refused at its first bad line), and its marks turned into shots in --shots DIR.
#pragma once

#include <string>
#include <vector>

#include "headless/options.h"
#include "headless/script.h"

namespace gm {
namespace headless {

// Fills `commands` with what the replay runs: the recording's commands, its `shot` marks written
// into options.shots (left out without it), and a shot every options.shotEveryFrames frames
// ("frame-NNNNNN.png"). False with one "FILE:LINE: problem" line.
bool loadRecording(const std::string& file, const Options& options, std::vector<Command>& commands,
                   std::string& error);

// Reads the "# options:" line of the recording FILE into `args`; false with "FILE:LINE: problem".
bool readRecordingOptions(const std::string& file, std::vector<std::string>& args,
                          std::string& error);

// Reads a window's start script (--start-script FILE): harness commands that the window plays on
// its own clock, unpaced, before the player carries on; they go into the recording like the
// player's input. Only what a window can do is accepted: no shot, dump, get, quit or
// callback-thread, and nothing that needs the application before the first frame but `set`,
// `echo` and touch or key input. False with one "FILE:LINE: problem" line.
bool loadStartScript(const std::string& file, std::vector<Command>& commands, std::string& error);

}  // namespace headless
}  // namespace gm
