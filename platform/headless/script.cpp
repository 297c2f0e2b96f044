// Parser of the headless script language (see script.h).
#include "headless/script.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace gm {
namespace headless {
namespace {

// Line ends are not blanks here: parseLine() strips them from the end and refuses them elsewhere
// as control characters.
bool isSpace(char c) { return c == ' ' || c == '\t'; }

// Walks the text one sequence at a time: the lead byte tells how many bytes follow and gives the
// top bits, and each following byte adds six more.
bool validUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xe0) == 0xc0) {
      extra = 1;
      cp = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      extra = 2;
      cp = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // i + extra is the index of the sequence's last byte, so a sequence cut off by the end of the
    // text is refused before it is read.
    if (i + extra >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xc0) != 0x80) return false;
      // For the bytes E2 82 AC, cp goes from 0x2 to 0x82 and then to 0x20AC.
      cp = (cp << 6) | (cc & 0x3f);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // kMin is indexed by the number of following bytes. C0 AF decodes to 0x2F, below the 0x80 that
    // two bytes must reach, and is refused.
    if (cp < kMin[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    i += extra + 1;
  }
  return true;
}

std::vector<std::string> splitWords(std::string_view s) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && isSpace(s[i])) ++i;
    size_t start = i;
    while (i < s.size() && !isSpace(s[i])) ++i;
    // Blanks at the end of the text leave an empty range here, which must not become a word.
    if (i > start) words.emplace_back(s.substr(start, i - start));
  }
  return words;
}

// A '#' that begins a word starts a comment.
std::string_view stripComment(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    // So `get a#b` keeps its whole key, while `get a #b` asks for "a".
    if (s[i] == '#' && (i == 0 || isSpace(s[i - 1]))) return s.substr(0, i);
  }
  return s;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// from_chars over the whole of `text`, which may start with a '+' (from_chars takes none).
template <class T>
bool convertWhole(const std::string& text, T& v) {
  const char* begin = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
  const char* end = text.data() + text.size();
  if (begin == end) return false;
  auto r = std::from_chars(begin, end, v);
  // The end test refuses leftovers such as "12x"; the error code catches values that do not fit
  // the type.
  return r.ec == std::errc() && r.ptr == end;
}

#if defined(__EMSCRIPTEN__)
// Emscripten's libc++ has no floating-point from_chars; the callers have checked the syntax.
bool convertWhole(const std::string& text, double& v) {
  char* end = nullptr;
  // A value too large comes back as infinity rather than as a failure, which parseReal() then
  // refuses with its finite test.
  v = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}
#endif

// Plain decimal numbers only: no hex, no inf/nan, no trailing garbage.
bool parseReal(const std::string& text, double& out) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // Counts digits on both sides of the point, so "5." and ".5" are numbers but "." is not.
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  if (i != text.size()) return false;
  double v = 0;
  // "1e999" has valid syntax but no finite value, so it fails here. `out` is written on success
  // alone.
  if (!convertWhole(text, v) || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// The range is checked at full width, so callers can narrow the result to int once their limits
// fit one.
bool parseInteger(const std::string& text, long long min, long long max, long long& out) {
  long long v = 0;
  if (!convertWhole(text, v) || v < min || v > max) return false;
  out = v;
  return true;
}

// Each command: its word, how many arguments it takes (-1: no upper bound) and its usage line.
struct CommandSyntax {
  const char* name;
  Op op;
  int minArgs;
  int maxArgs;
  const char* usage;
};

// A new command needs an Op, a row here and a case in parseLine(). Names must be unique, as the
// lookup would take the last match. The argument counts are what let parseLine() index its
// arguments without further checks.
const CommandSyntax kCommands[] = {
    {"wait", Op::Wait, 1, 1, "wait SECONDS"},
    {"frames", Op::Frames, 1, 1, "frames N"},
    {"down", Op::Down, 2, 2, "down X Y"},
    {"move", Op::Move, 2, 2, "move X Y"},
    {"up", Op::Up, 2, 2, "up X Y"},
    {"cancel", Op::Cancel, 2, 2, "cancel X Y"},
    {"tap", Op::Tap, 2, 2, "tap X Y"},
    {"drag", Op::Drag, 5, 5, "drag X1 Y1 X2 Y2 N"},
    {"key", Op::KeyBack, 1, 1, "key back"},
    {"callback", Op::Callback, 1, 1, "callback NAME"},
    {"callback-thread", Op::CallbackThread, 1, 1, "callback-thread NAME"},
    {"background", Op::Background, 0, 0, "background"},
    {"foreground", Op::Foreground, 0, 0, "foreground"},
    {"shot", Op::Shot, 1, -1, "shot FILE"},
    {"dump", Op::Dump, 0, 1, "dump [NAME]"},
    {"get", Op::Get, 1, 1, "get KEY"},
    {"set", Op::Set, 3, 3, "set KEY int N | set KEY bool true|false"},
    {"echo", Op::Echo, 0, -1, "echo TEXT"},
    {"quit", Op::Quit, 0, 0, "quit"},
    {"test", Op::Test, 1, -1, "test NAME ARGS..."},
};

std::string joinCallbacks() {
  std::string s;
  for (const auto& n : knownCallbacks()) s += (s.empty() ? "" : ", ") + n;
  return s;
}

}  // namespace

// Built at the first call and kept until the program ends, so the reference stays valid.
// parseLine() matches names exactly, including case.
const std::vector<std::string>& knownCallbacks() {
  static const std::vector<std::string> names = {"AppRated",      "callCppMethod",
                                                 "TimerStart",    "KeybackCalled",
                                                 "LevelScreenCalled", "NextLevelCalled"};
  return names;
}

uint64_t framesForSeconds(double seconds) {
  // Written as a negation so that NaN also gives 0, like anything within the tolerance.
  if (!(seconds > 1e-6)) return 0;
  // 0.11 s gives 6.59994 and so 7 frames; 0.5 s gives 29.99994 and so 30. The cast needs a bounded
  // value: parseLine() caps it at a day, which comes to exactly kMaxFrames.
  return static_cast<uint64_t>(std::ceil((seconds - 1e-6) * 60.0));
}

std::string scriptError(const std::string& file, int line, const std::string& problem) {
  return file + ":" + std::to_string(line) + ": " + problem;
}

// Depends on the parsed count as well as the command: a wait that rounds to 0 frames gives false.
bool runsFrames(const Command& cmd) {
  switch (cmd.op) {
    case Op::Wait:
    case Op::Frames:
      return cmd.frames > 0;
    case Op::Tap:
    case Op::Drag:
      return true;
    default:
      return false;
  }
}

// Checks the raw bytes first, then finds the command in the table, checks the argument count and
// converts the arguments. `out` is left untouched for blank lines and may be partly filled after a
// failure, so callers should use it only when the result is true and `blank` is false.
bool parseLine(std::string_view raw, Command& out, bool& blank, std::string& error) {
  blank = false;
  while (!raw.empty() && (raw.back() == '\n' || raw.back() == '\r')) raw.remove_suffix(1);
  if (raw.size() > kMaxLineBytes) {
    error = "line longer than " + std::to_string(kMaxLineBytes) + " bytes";
    return false;
  }
  for (char c : raw) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control characters
    // without this cast.
    unsigned char u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7f) {
      error = "control character in line";
      return false;
    }
  }
  // Comes before the messages below, which quote words from the line.
  if (!validUtf8(raw)) {
    error = "line is not valid UTF-8";
    return false;
  }
  std::string_view line = trim(raw);
  size_t wordEnd = 0;
  while (wordEnd < line.size() && !isSpace(line[wordEnd])) ++wordEnd;
  std::string word(line.substr(0, wordEnd));
  if (word.empty() || word[0] == '#') {
    blank = true;
    return true;
  }

  const CommandSyntax* syntax = nullptr;
  for (const CommandSyntax& s : kCommands) {
    if (word == s.name) syntax = &s;
  }
  if (!syntax) {
    error = "unknown command '" + word + "'";
    return false;
  }
  // Clears what an earlier line may have left in a reused record; the cases below set just the
  // fields they need and count on the defaults for the others.
  out = Command();
  out.op = syntax->op;

  // echo carries the rest of the line verbatim, '#' included.
  if (syntax->op == Op::Echo) {
    out.text = std::string(trim(line.substr(wordEnd)));
    return true;
  }

  // A view into the caller's line, good for this call; the words in `args` are copies.
  std::string_view rest = trim(stripComment(line.substr(wordEnd)));
  std::vector<std::string> args = splitWords(rest);
  const int n = static_cast<int>(args.size());
  // Comments are already gone, so `tap 10 20 # note` counts two arguments.
  if (n < syntax->minArgs || (syntax->maxArgs >= 0 && n > syntax->maxArgs)) {
    error = std::string(syntax->name) + ": expected '" + syntax->usage + "'";
    return false;
  }

  auto real = [&](int i, double& v) {
    if (parseReal(args[i], v)) return true;
    error = std::string(syntax->name) + ": bad number '" + args[i] + "'";
    return false;
  };
  // `what` leads the error: "<what> from MIN to MAX, got 'ARG'".
  auto whole = [&](int i, long long min, long long max, const char* what, long long& v) {
    if (parseInteger(args[i], min, max, v)) return true;
    error = std::string(what) + " from " + std::to_string(min) + " to " + std::to_string(max) +
            ", got '" + args[i] + "'";
    return false;
  };

  switch (syntax->op) {
    case Op::Wait: {
      double s = 0;
      if (!real(0, s)) return false;
      if (s < 0 || s > kMaxWaitSeconds) {
        error = "wait: seconds must be from 0 to " + std::to_string(static_cast<int>(kMaxWaitSeconds)) +
                ", got '" + args[0] + "'";
        return false;
      }
      // Seconds end here: from now on a wait carries a frame count, just as `frames` does.
      out.frames = framesForSeconds(s);
      return true;
    }
    case Op::Frames: {
      long long f = 0;
      if (!whole(0, 0, static_cast<long long>(kMaxFrames), "frames: expected a whole number", f)) {
        return false;
      }
      out.frames = static_cast<uint64_t>(f);
      return true;
    }
    case Op::Down:
    case Op::Move:
    case Op::Up:
    case Op::Cancel:
    case Op::Tap:
      // Coordinates may be any finite numbers, negative ones included; no screen bounds are
      // applied here.
      return real(0, out.x1) && real(1, out.y1);
    case Op::Drag: {
      if (!real(0, out.x1) || !real(1, out.y1) || !real(2, out.x2) || !real(3, out.y2)) return false;
      long long steps = 0;
      // At least one move is required, and the upper limit keeps the cast to int below exact.
      if (!whole(4, 1, kMaxDragSteps, "drag: N must be a whole number", steps)) return false;
      out.steps = static_cast<int>(steps);
      return true;
    }
    case Op::KeyBack:
      if (args[0] != "back") {
        error = "key: unknown key '" + args[0] + "' (only 'back')";
        return false;
      }
      return true;
    case Op::Callback:
    case Op::CallbackThread: {
      bool known = false;
      for (const auto& name : knownCallbacks()) known = known || name == args[0];
      if (!known) {
        error = std::string(syntax->name) + ": unknown callback '" + args[0] + "' (known: " +
                joinCallbacks() + ")";
        return false;
      }
      out.text = args[0];
      return true;
    }
    // The comment is cut before the name is taken, so a name cannot hold a word that starts with
    // '#': `shot a #1.png` names "a".
    case Op::Shot:
      // The rest of the line, so that file names may hold blanks.
      out.text = std::string(rest);
      return true;
    case Op::Dump:
      // Without a name, the text stays empty from the reset above.
      if (n == 1) out.text = args[0];
      return true;
    case Op::Get:
      out.text = args[0];
      return true;
    case Op::Set: {
      out.text = args[0];
      if (args[1] == "int") {
        long long v = 0;
        if (!parseInteger(args[2], std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v)) {
          error = "set: bad 32-bit integer '" + args[2] + "'";
          return false;
        }
        // setIsBool keeps its default of false, which is what marks the value as an integer.
        out.setInt = static_cast<int>(v);
        return true;
      }
      if (args[1] == "bool") {
        if (args[2] != "true" && args[2] != "false") {
          error = "set: bool value must be 'true' or 'false', got '" + args[2] + "'";
          return false;
        }
        out.setIsBool = true;
        out.setBool = args[2] == "true";
        return true;
      }
      error = "set: type must be 'int' or 'bool', got '" + args[1] + "'";
      return false;
    }
    case Op::Test:
      out.text = args[0];
      // The test's name is not repeated among its arguments; with a name alone the list is empty.
      out.args.assign(args.begin() + 1, args.end());
      return true;
    // Nothing to convert for these. Echo has already returned above and is listed so that the
    // switch names every Op.
    case Op::Background:
    case Op::Foreground:
    case Op::Quit:
    case Op::Echo:
      return true;
  }
  return true;
}

}  // namespace headless
}  // namespace gm
