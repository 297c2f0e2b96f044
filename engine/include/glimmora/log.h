// Platform log lines: Android-style priorities, written to standard error (warnings and errors)
// or to the platform's log writer (every line), and reported to the trace as `log` events.
#pragma once

#include <string>

namespace gm {

enum class LogPriority : int { Verbose = 2, Debug = 3, Info = 4, Warn = 5, Error = 6 };

void log(LogPriority priority, const std::string& tag, const std::string& text);

// The engine's own error line: one line, tag "glimmora".
void logError(const std::string& text);
void logWarning(const std::string& text);

// A platform's own log (Android's): once set, every line goes to it instead of standard error,
// from whichever thread logs it; null goes back to standard error. Set it before the engine runs.
using LogWriter = void (*)(LogPriority priority, const char* tag, const char* text);
void setLogWriter(LogWriter writer);

// Number of warning and error lines written so far (tests and the monkey check it).
unsigned problemLineCount();

}  // namespace gm
