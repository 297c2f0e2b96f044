// Recording checks and the replay's command list (see replay.h).
#include "headless/replay.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "headless/recorder.h"

namespace gm {
namespace headless {
namespace {

// Gives a command's length on the replay's clock; a drag of 10 steps counts 11 frames. Both the
// total check and the periodic shots rely on these numbers, and the commands counted here must
// stay the same ones runsFrames() accepts.
uint64_t framesRun(const Command& c) {
  switch (c.op) {
    case Op::Wait:
    case Op::Frames: return c.frames;
    case Op::Tap: return 2;
    case Op::Drag: return static_cast<uint64_t>(c.steps) + 1;
    default: return 0;
  }
}

// A mark is joined to the shots folder with a slash, so it must name an entry directly in it: no
// slash inside, and neither of the two names that stand for folders.
bool plainName(const std::string& s) {
  return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos;
}

// "# end of recording after N frames" -> N; false when the line is not a closing line.
bool closingLine(const std::string& text, bool& isClosing, uint64_t& frames) {
  const size_t n = std::strlen(kRecordingEnd);
  // An ordinary comment returns true with isClosing false. The false result is kept for a line
  // that starts like a closing line but does not hold a proper count.
  isClosing = text.compare(0, n, kRecordingEnd) == 0;
  if (!isClosing) return true;
  unsigned long long v = 0;
  char tail[16] = {0};
  const std::string rest = text.substr(n);
  // The width 15 leaves room for the terminator in `tail`. The digit test is needed because %llu
  // also takes a sign: "-1 frames" would otherwise be read as a huge count.
  if (std::sscanf(rest.c_str(), "%llu %15s", &v, tail) != 2 || std::strcmp(tail, "frames") != 0 ||
      rest.find_first_not_of("0123456789") != rest.find(' ')) {
    return false;
  }
  frames = v;
  return true;
}

}  // namespace

// Reads the file whole, parses and checks it line by line, compares the frame totals, and then, if
// periodic shots are wanted, rebuilds the list along a frame clock. `commands` should be empty on
// entry, since nothing clears it and the rebuild walks everything in it. After a false return it
// may hold the commands that came before the problem.
bool loadRecording(const std::string& file, const Options& options, std::vector<Command>& commands,
                   std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file + ": cannot read the recording: " + std::strerror(errno);
    return false;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string data = buffer.str();
  // Must come before data.back() below, which is undefined on an empty string; it also means
  // `lines` has at least one entry.
  if (data.empty()) {
    error = scriptError(file, 1, "the recording is empty");
    return false;
  }

  std::vector<std::string> lines;
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    if (end == std::string::npos) end = data.size();
    lines.push_back(data.substr(start, end - start));
    start = end + 1;
  }
  // The split gives the same two lines for "a\nb" and "a\nb\n", so whether the last one was
  // finished has to be taken from the data itself.
  const bool lastCut = data.back() != '\n';

  bool closed = false;
  uint64_t declared = 0, total = 0;
  int closingAt = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    const std::string& text = lines[i];
    // Tested ahead of the cut-line check, so a file of another kind is reported as such even when
    // it is a single line without an end.
    if (i == 0 && text.compare(0, std::strlen(kRecordingMagic), kRecordingMagic) != 0) {
      error = scriptError(file, 1, std::string("not a glimmora recording (it must begin with '") +
                                       kRecordingMagic + "')");
      return false;
    }
    if (lastCut && i + 1 == lines.size()) {
      // The recorder ends every line: one without its end was cut off in the middle.
      error = scriptError(file, number, "the line is cut short (no end of line): the recording is truncated");
      return false;
    }
    Command cmd;
    bool blank = false;
    if (!parseLine(text, cmd, blank, error)) {
      error = scriptError(file, number, error);
      return false;
    }
    // The parser sees the closing line as a comment, so it is looked for here. Other comments and
    // empty lines are passed over, even after the closing line.
    if (blank) {
      bool isClosing = false;
      if (!closingLine(text, isClosing, declared)) {
        error = scriptError(file, number, std::string("bad closing line (expected '") + kRecordingEnd + "N frames')");
        return false;
      }
      if (isClosing) {
        if (closed) {
          error = scriptError(file, number, "a second closing line");
          return false;
        }
        closed = true;
        closingAt = number;
      }
      continue;
    }
    if (closed) {
      error = scriptError(file, number, "a command after the closing line");
      return false;
    }
    cmd.line = number;
    total += framesRun(cmd);
    // The name is checked even when no shots folder was given, so whether a recording is accepted
    // does not depend on that option.
    if (cmd.op == Op::Shot) {
      if (!plainName(cmd.text)) {
        error = scriptError(file, number, "shot: a recording's marks are plain file names, got '" + cmd.text + "'");
        return false;
      }
      if (options.shots.empty()) continue;  // nowhere asked for: the marks are passed over
      cmd.text = options.shots + "/" + cmd.text;
    }
    commands.push_back(std::move(cmd));
  }
  if (!closed) {
    error = scriptError(file, static_cast<int>(lines.size()),
                        std::string("the recording stops without its closing line '") + kRecordingEnd +
                            "N frames': it is truncated (a session that crashed leaves none; "
                            "--script plays what there is)");
    return false;
  }
  // For example, `wait 0.5` (30 frames), a tap (2) and a drag of 10 steps (11) need a closing line
  // that says 43.
  if (total != declared) {
    error = scriptError(file, closingAt, "the commands run " + std::to_string(total) +
                                             " frames but the recording says " +
                                             std::to_string(declared) + ": lines are missing or changed");
    return false;
  }

  if (options.shotEveryFrames == 0 || options.shots.empty()) return true;
  // A shot each time the clock passes a multiple of the period: long waits are cut there.
  std::vector<Command> timed;
  const uint64_t every = options.shotEveryFrames;
  uint64_t now = 0;
  auto shotAt = [&](uint64_t frame, int line) {
    // Large enough for any 64-bit frame number: 6 characters, up to 20 digits, 4 for the extension
    // and the terminator.
    char name[40];
    std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(frame));
    Command shot;
    shot.op = Op::Shot;
    shot.line = line;
    shot.text = options.shots + "/" + name;
    timed.push_back(shot);
  };
  for (Command& c : commands) {
    if (c.op == Op::Wait || c.op == Op::Frames) {
      uint64_t left = c.frames;
      while (left > 0) {
        // Never 0: on a multiple it is a whole period, so each pass moves forward. With a period
        // of 100 and the clock at 90, a wait of 120 frames becomes pieces of 10, 100 and 10, with
        // shots at 100 and 200. A wait of no frames leaves no piece at all.
        const uint64_t toNext = every - now % every;
        const uint64_t step = left < toNext ? left : toNext;
        Command part = c;
        part.op = Op::Frames;
        part.frames = step;
        timed.push_back(part);
        now += step;
        left -= step;
        if (now % every == 0) shotAt(now, c.line);
      }
      continue;
    }
    // Taps and drags stay whole, so their shot comes after the gesture and is named for the frame
    // where it ends: with a period of 60, a drag of 10 steps begun at 55 gives frame-000066.png.
    // One gesture gives at most one shot, however many multiples it passes, and a command without
    // frames gives none.
    const uint64_t before = now;
    now += framesRun(c);
    timed.push_back(std::move(c));
    if (now / every > before / every) shotAt(now, timed.back().line);
  }
  commands = std::move(timed);
  return true;
}

// Looks no further than the header; the commands are left to loadRecording(). Words are appended
// to `args`, and pairs ahead of a refused one stay there.
bool readRecordingOptions(const std::string& file, std::vector<std::string>& args,
                          std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file + ": cannot read the recording: " + std::strerror(errno);
    return false;
  }
  std::string text;
  int n = 0;
  // The header is the leading comments; the options line is among them.
  while (std::getline(in, text) && ++n) {
    if (n == 1 && text.compare(0, std::strlen(kRecordingMagic), kRecordingMagic) != 0) {
      error = scriptError(file, 1, std::string("not a glimmora recording (it must begin with '") +
                                       kRecordingMagic + "')");
      return false;
    }
    // The first line that is not a comment, an empty one included, ends the header, so an options
    // line further down is not found.
    if (text.empty() || text[0] != '#') break;
    if (text.compare(0, std::strlen(kRecordingOptions), kRecordingOptions) != 0) continue;
    std::string rest = text.substr(std::strlen(kRecordingOptions));
    std::vector<std::string> words;
    size_t i = 0;
    while (i < rest.size()) {
      while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
      size_t start = i;
      while (i < rest.size() && rest[i] != ' ' && rest[i] != '\t') ++i;
      if (i > start) words.push_back(rest.substr(start, i - start));
    }
    // Words go in pairs of option and value. With three words, the last has no value and is
    // refused; an options line with no words is accepted and adds nothing.
    for (size_t w = 0; w < words.size(); w += 2) {
      if (!isReplayableOption(words[w]) || w + 1 >= words.size()) {
        error = scriptError(file, n, "options: '" + words[w] +
                                         "' cannot come from a recording (only --screen, "
                                         "--language, --seed and --stand-ins with a value)");
        return false;
      }
      args.push_back(words[w]);
      args.push_back(words[w + 1]);
    }
    return true;
  }
  if (n == 0) {
    error = scriptError(file, 1, "the recording is empty");
    return false;
  }
  error = scriptError(file, n, std::string("the recording has no '") + kRecordingOptions +
                                   "' line in its header");
  return false;
}

// Uses the same line parser as recordings but asks for no header or closing line, and filters the
// commands by what a window accepts.
bool loadStartScript(const std::string& file, std::vector<Command>& commands, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file + ": cannot read the start script: " + std::strerror(errno);
    return false;
  }
  std::string text;
  int number = 0;
  bool started = false;  // a frame has run: the application exists
  while (std::getline(in, text)) {
    ++number;
    Command cmd;
    bool blank = false;
    if (!parseLine(text, cmd, blank, error)) {
      error = scriptError(file, number, error);
      return false;
    }
    if (blank) continue;
    cmd.line = number;
    const char* refused = nullptr;
    switch (cmd.op) {
      case Op::Shot: refused = "shot"; break;
      case Op::Dump: refused = "dump"; break;
      case Op::Get: refused = "get"; break;
      case Op::Quit: refused = "quit"; break;
      case Op::CallbackThread: refused = "callback-thread"; break;
      default: break;
    }
    if (refused) {
      error = scriptError(file, number, std::string(refused) + ": not in a window's start script "
                                                               "(F12 marks a screenshot)");
      return false;
    }
    const bool needsApp = cmd.op == Op::Test || cmd.op == Op::Callback ||
                          cmd.op == Op::Background || cmd.op == Op::Foreground;
    if (needsApp && !started) {
      error = scriptError(file, number, "the application does not exist yet (it is created at the first frame)");
      return false;
    }
    // Set after the check above, so a command cannot satisfy its own need. `wait 0` runs no frame
    // and does not count as a start.
    if (runsFrames(cmd)) started = true;
    commands.push_back(std::move(cmd));
  }
  // getline ends the loop in the same way at the end of the file and on a read error; this tells
  // them apart.
  if (in.bad()) {
    error = file + ": cannot read the start script";
    return false;
  }
  return true;
}

}  // namespace headless
}  // namespace gm
