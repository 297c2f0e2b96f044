// Command-line parsing for the game binary: every option of the harness contract plus the added
// ones (--shots, --java, --stand-ins, --renderer, --lose-context).
#include "headless/options.h"

#include <charconv>
#include <cstdlib>

namespace gm {
namespace headless {
namespace {

// Accepts plain decimal digits only, so signs, spaces and an empty string fail, and `max` itself
// is still allowed. `out` is written only on success, so a caller's default survives a bad value.
bool parseUnsigned(const std::string& text, uint64_t max, uint64_t& out) {
  // The largest 64-bit value has 20 digits, so anything longer is refused at once. Leading zeros
  // count towards the 20.
  if (text.empty() || text.size() > 20) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  uint64_t v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // Twenty digits can still overflow: 99999999999999999999 passes the checks above and is caught
  // here by the error code from from_chars.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || v > max) return false;
  out = v;
  return true;
}

// Splits at the first 'x' or 'X' and lets parseUnsigned judge both halves. "1024x" fails on its
// empty second half, and "10x20x30" fails because "20x30" is not all digits. `out` changes only
// once both sides and the resulting window have passed.
bool parseScreen(const std::string& text, Options& out, std::string& error) {
  size_t x = text.find_first_of("xX");
  uint64_t w = 0, h = 0;
  if (x == std::string::npos || !parseUnsigned(text.substr(0, x), kMaxScreenSide, w) ||
      !parseUnsigned(text.substr(x + 1), kMaxScreenSide, h) || w == 0 || h == 0) {
    error = "--screen: expected WxH with whole numbers from 1 to " +
            std::to_string(kMaxScreenSide) + ", got '" + text + "'";
    return false;
  }
  WindowSize win = windowForScreen(static_cast<int>(w), static_cast<int>(h));
  // Each side can be in range while the ratio is not: 1x16384 would give a window 768 * 16384 =
  // 12582912 points high. That product still fits an int, so the cast in windowForScreen is sound
  // for any size that gets this far.
  if (win.height > kMaxWindowHeight) {
    error = "--screen: " + text + " gives a window " + std::to_string(win.height) +
            " points high; at most " + std::to_string(kMaxWindowHeight) + " is supported";
    return false;
  }
  out.screenWidth = static_cast<int>(w);
  out.screenHeight = static_cast<int>(h);
  return true;
}

// Checks the form only: two ASCII letters, lowered, so "EN" becomes "en". Whether such a language
// exists is not looked up here.
bool parseLanguage(const std::string& text, std::string& out, std::string& error) {
  std::string code;
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c < 'a' || c > 'z') {
      // Clearing drops the letters gathered so far. Without it a text like "en_" would stop at the
      // underscore with "en" in hand and pass the length test below.
      code.clear();
      break;
    }
    code += c;
  }
  if (code.size() != 2) {
    error = "--language: expected a two-letter ISO 639-1 code such as 'en', got '" + text + "'";
    return false;
  }
  out = code;
  return true;
}

// "on" or "off", for the switches that take one.
bool parseOnOff(const std::string& name, const std::string& value, bool& out, std::string& error) {
  // The match is exact and case-sensitive, so "On" or "true" is an error. `out` is left alone in
  // that case.
  if (value != "on" && value != "off") {
    error = name + ": expected 'on' or 'off', got '" + value + "'";
    return false;
  }
  out = value == "on";
  return true;
}

}  // namespace

WindowSize windowForScreen(int screenWidth, int screenHeight) {
  WindowSize win;
  // A side of zero or less yields the default 768 by 1024 window, which also keeps the division
  // below away from zero.
  if (screenWidth <= 0 || screenHeight <= 0) return win;
  // Integer arithmetic, so that exact ratios (3:4 -> 1024) never round up by float noise.
  const long long num = 768LL * screenHeight;
  // Adding the divisor less one turns the truncating division into a ceiling. For 1080x1920: 768 *
  // 1920 = 1474560, plus 1079 is 1475639, divided by 1080 gives 1366, where the exact ratio is
  // 1365.33.
  win.height = static_cast<int>((num + screenWidth - 1) / screenWidth);
  return win;
}

// A variable counts only when it holds an absolute path. A relative or empty XDG_DATA_HOME falls
// through to HOME, and a HOME of that kind gives "", which callers must treat as no location.
// Nothing is created on disk.
std::string defaultStorePath() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/glimmora/store.txt";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/share/glimmora/store.txt";
  return "";
}

// Returns a string literal, so the pointer stays valid for the whole run and must not be freed.
// The text is kept by hand: a new option has to be added here as well as in parseOptions.
const char* usageText() {
  return "usage: glimmora [--headless] [--script FILE|-] [--trace FILE|-] [--store FILE]\n"
         "                [--screen WxH] [--language CODE] [--seed N] [--assets DIR]\n"
         "                [--autoplay DIR [--autoplay-runs N]] [--shots DIR]\n"
         "                [--java on|off] [--jvm|--no-jvm] [--stand-ins on|off]\n"
         "                [--renderer cpu|gles] [--lose-context]\n"
         "                [--record FILE [--record-store]] [--start-script FILE]\n"
         "                [--replay FILE [--shot-every S]]\n"
         "Without --headless, --script or --autoplay the game opens a window.\n"
         "The window keeps the player's save in the per-user data folder; a headless run\n"
         "without --store starts from a fresh store in memory and leaves that save alone.\n"
         "--stand-ins: what the phone shows over the game (banner, advertisements, reward\n"
         "video, rating and exit dialogs); on in the window, off headless unless asked.\n"
         "--record FILE: the window's session written as a script (F12 marks a screenshot);\n"
         "--replay FILE --shots DIR plays it headless with a screenshot at each mark.\n";
}

// Reads the arguments left to right into `out`, then checks the combinations once all are known,
// so the order on the command line does not matter for those. When an option is repeated the last
// one wins. Options read before an error stay in `out`, so a caller should not use it after false.
bool parseOptions(const std::vector<std::string>& args, Options& out, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool inlineValue = false;
    if (name.rfind("--", 0) == 0) {
      size_t eq = name.find('=');
      // Only the first '=' separates, so "--store=a=b" gives the value "a=b".
      if (eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
        inlineValue = true;
      }
    }
    if (name == "--help" || name == "-h") {
      // Parsing goes on after the help flag, so a bad argument later in the line still makes the
      // whole call fail.
      out.help = true;
      continue;
    }
    if (name == "--jvm" || name == "--no-jvm" || name == "--lose-context" || name == "--headless" ||
        name == "--record-store") {
      if (inlineValue) {
        error = name + " takes no value";
        return false;
      }
      if (name == "--headless") {
        out.headless = true;
      } else if (name == "--record-store") {
        out.recordStore = true;
      } else if (name == "--lose-context") {
        out.loseContext = true;
      } else {
        // These two share `java` with "--java on|off", so whichever comes last decides.
        // `javaGiven` records that there was a choice at all, which the value alone cannot show.
        out.java = name == "--jvm";
        out.javaGiven = true;
      }
      continue;
    }
    // This table and the chain of branches below must name the same options. One listed here
    // without a branch would swallow its value and do nothing; one with only a branch would be
    // refused as unknown.
    static const char* const kValued[] = {"--script", "--trace",    "--store",    "--screen",
                                          "--language", "--seed",   "--assets",   "--autoplay",
                                          "--shots",  "--java",     "--autoplay-runs",
                                          "--stand-ins", "--renderer", "--record",
                                          "--replay", "--start-script", "--shot-every"};
    bool known = false;
    for (const char* k : kValued) known = known || name == k;
    if (!known) {
      error = (name.rfind('-', 0) == 0 ? "unknown option '" : "unexpected argument '") + args[i] +
              "' (see --help)";
      return false;
    }
    if (!inlineValue) {
      if (i + 1 >= args.size()) {
        error = name + " needs a value";
        return false;
      }
      // The next argument is taken whatever it looks like, dash included, which is how "--script
      // -" reaches standard input. Advancing `i` keeps the loop from reading the value again as an
      // option.
      value = args[++i];
    }
    // Options uses "" for "not given" in its text fields, so an explicit empty value is refused
    // instead of passing for an absent option.
    if (value.empty()) {
      error = name + " needs a non-empty value";
      return false;
    }
    if (name == "--script") {
      out.script = value;
    } else if (name == "--trace") {
      out.trace = value;
    } else if (name == "--store") {
      out.store = value;
      out.storeGiven = true;
    } else if (name == "--screen") {
      if (!parseScreen(value, out, error)) return false;
    } else if (name == "--language") {
      if (!parseLanguage(value, out.language, error)) return false;
    } else if (name == "--seed") {
      uint64_t seed = 0;
      // The limit is the largest uint32_t, so the cast below loses nothing.
      if (!parseUnsigned(value, 0xffffffffULL, seed)) {
        error = "--seed: expected a whole number from 0 to 4294967295, got '" + value + "'";
        return false;
      }
      out.seed = static_cast<uint32_t>(seed);
      out.seedGiven = true;
    } else if (name == "--assets") {
      out.assets = value;
    } else if (name == "--autoplay") {
      out.autoplay = value;
    } else if (name == "--autoplay-runs") {
      uint64_t runs = 0;
      if (!parseUnsigned(value, 100, runs) || runs == 0) {
        error = "--autoplay-runs: expected a whole number from 1 to 100, got '" + value + "'";
        return false;
      }
      out.autoplayRuns = static_cast<int>(runs);
    } else if (name == "--shots") {
      out.shots = value;
    } else if (name == "--start-script") {
      out.startScript = value;
    } else if (name == "--record") {
      out.record = value;
    } else if (name == "--replay") {
      out.replay = value;
    } else if (name == "--shot-every") {
      double seconds = 0;
      char* end = nullptr;
      seconds = std::strtod(value.c_str(), &end);
      // strtod also accepts signs, exponents, hexadecimal and words such as "inf", so the
      // characters are limited to digits and dots. The end pointer then catches what remains:
      // "1.2.3" stops after "1.2", and a lone "." is not read at all.
      const bool digitsOnly = value.find_first_not_of("0123456789.") == std::string::npos;
      if (!digitsOnly || end != value.c_str() + value.size() || !(seconds >= 1.0 / 60.0) ||
          seconds > 86400) {
        error = "--shot-every: expected seconds from 0.017 to 86400, got '" + value + "'";
        return false;
      }
      // Rounds to the nearest whole frame at 60 a second: 2.5 becomes 150, and 0.02 (1.2 frames)
      // becomes 1. The lower bound of one frame keeps the result at 1 or more, which matters
      // because 0 means the option is off.
      out.shotEveryFrames = static_cast<uint64_t>(seconds * 60.0 + 0.5);
    } else if (name == "--renderer") {
      if (value != "cpu" && value != "gles") {
        error = "--renderer: expected 'cpu' or 'gles', got '" + value + "'";
        return false;
      }
      out.renderer = value;
    } else if (name == "--java") {
      if (!parseOnOff(name, value, out.java, error)) return false;
      out.javaGiven = true;
    } else if (name == "--stand-ins") {
      if (!parseOnOff(name, value, out.standIns, error)) return false;
      out.standInsGiven = true;
    }
  }
  if (!out.script.empty() && !out.autoplay.empty()) {
    error = "--script and --autoplay cannot be combined";
    return false;
  }
  if (!out.autoplay.empty() && out.standIns) {
    // The autoplay answers the reward video itself, as the activity does; a covering panel
    // would take its touches.
    error = "--autoplay plays without the stand-ins: leave out --stand-ins on";
    return false;
  }
  // For these options the value names a real file or folder, so '-' is turned down here instead of
  // becoming a path of that name.
  if (out.store == "-" || out.assets == "-" || out.autoplay == "-" || out.shots == "-") {
    error = "'-' (standard input/output) is accepted only by --script and --trace";
    return false;
  }
  if (!out.replay.empty() && (!out.script.empty() || !out.autoplay.empty())) {
    error = "--replay cannot be combined with --script or --autoplay";
    return false;
  }
  if (out.shotEveryFrames > 0 && (out.replay.empty() || out.shots.empty())) {
    error = "--shot-every belongs to --replay FILE --shots DIR";
    return false;
  }
  if (out.recordStore && out.record.empty()) {
    error = "--record-store belongs to --record FILE";
    return false;
  }
  // Must come before the two checks below, which read `headless`. Otherwise "--script A --record
  // B" would slip past them, since neither option sets the flag by itself.
  if (!out.script.empty() || !out.autoplay.empty() || !out.replay.empty()) out.headless = true;
  if (!out.startScript.empty() && out.headless) {
    error = "--start-script belongs to the window (a headless run plays its --script)";
    return false;
  }
  if (!out.record.empty() && out.headless) {
    // A headless run is a script already; its trace says what it did.
    error = "--record records a window session: leave out --headless, --script, --autoplay and --replay";
    return false;
  }
  if (out.record == "-" || out.replay == "-") {
    error = "'-' (standard input/output) is accepted only by --script and --trace";
    return false;
  }
  return true;
}

}  // namespace headless
}  // namespace gm
