// The headless script language: one command a line, parsed into Command records with a
// one-line reason for every refused line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gm {
namespace headless {

enum class Op {
  Wait,
  Frames,
  Down,
  Move,
  Up,
  Cancel,
  Tap,
  Drag,
  KeyBack,
  Callback,
  CallbackThread,
  Background,
  Foreground,
  Shot,
  Dump,
  Get,
  Set,
  Echo,
  Quit,
  Test,
};

struct Command {
  Op op = Op::Echo;
  int line = 0;
  uint64_t frames = 0;          // wait (already rounded up to whole frames), frames
  double x1 = 0, y1 = 0;        // down/move/up/tap, drag start
  double x2 = 0, y2 = 0;        // drag end
  int steps = 0;                // drag moves
  std::string text;             // callback/dump/get/set key, shot file, echo text, test name
  std::vector<std::string> args;  // test arguments
  bool setIsBool = false;       // set: which type
  int setInt = 0;
  bool setBool = false;
};

// Limits that keep a typo from hanging a run for days.
constexpr double kMaxWaitSeconds = 86400.0;
constexpr uint64_t kMaxFrames = 60ULL * 86400ULL;
constexpr int kMaxDragSteps = 100000;
constexpr size_t kMaxLineBytes = 65536;

// The callbacks an activity can call.
const std::vector<std::string>& knownCallbacks();

// Parses one line. Returns false with a reason in `error`; `blank` is set for empty and comment
// lines (which give no command).
bool parseLine(std::string_view raw, Command& out, bool& blank, std::string& error);

// True for the commands that run at least one frame (they create the application first).
bool runsFrames(const Command& cmd);

// Frames that `wait S` runs: S seconds rounded up to whole 1/60 s frames, with a 1e-6 s
// tolerance so that 0.1 s is 6 frames, not 7.
uint64_t framesForSeconds(double seconds);

// "FILE:LINE: problem", the one line that script errors print.
std::string scriptError(const std::string& file, int line, const std::string& problem);

}  // namespace headless
}  // namespace gm
