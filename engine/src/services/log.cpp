// Platform log lines: trace `log` events, warnings and errors on standard error.
#include "glimmora/log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "glimmora/trace.h"

namespace gm {

namespace {
// Raised before the writer is consulted, so a warning or error counts even when the writer takes
// the line.
std::atomic<unsigned> problemLines{0};
std::mutex stderrMutex;
// Null stands for no writer: warnings and errors then go to standard error, and lower priorities
// reach only the trace.
std::atomic<LogWriter> logWriter{nullptr};
}  // namespace

void setLogWriter(LogWriter writer) { logWriter = writer; }

void log(LogPriority priority, const std::string& tag, const std::string& text) {
  trace("log", TraceFields()
                   .integer("priority", static_cast<int>(priority))
                   .str("tag", tag)
                   .str("text", text));
  if (priority >= LogPriority::Warn) ++problemLines;
  // One load into a local, so that a setLogWriter(nullptr) from another thread between the test
  // and the call cannot leave a null pointer to call.
  if (LogWriter writer = logWriter.load()) {
    writer(priority, tag.c_str(), text.c_str());
    return;
  }
  if (priority >= LogPriority::Warn) {
    const char* level = priority == LogPriority::Warn ? "warning" : "error";
    std::lock_guard<std::mutex> lock(stderrMutex);
    std::fprintf(stderr, "%s: %s: %s\n", tag.c_str(), level, text.c_str());
    std::fflush(stderr);
  }
}

void logError(const std::string& text) { log(LogPriority::Error, "glimmora", text); }
void logWarning(const std::string& text) { log(LogPriority::Warn, "glimmora", text); }

unsigned problemLineCount() { return problemLines.load(); }

}  // namespace gm
