// JSON Lines trace output (see trace_sink.h).
#include "headless/trace_sink.h"

#include <cerrno>
#include <cstring>

namespace gm {
namespace headless {

// `owned` decides whether the destructor closes the stream; standard output is left open.
JsonlTraceSink::JsonlTraceSink(std::FILE* out, bool owned) : out_(out), owned_(owned) {}

JsonlTraceSink::~JsonlTraceSink() {
  flush();
  if (owned_ && out_) std::fclose(out_);
}

JsonlTraceSink* JsonlTraceSink::open(const std::string& path, std::string& error) {
  if (path == "-") return new JsonlTraceSink(stdout, false);
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    error = "--trace: cannot write '" + path + "': " + std::strerror(errno);
    return nullptr;
  }
  // Every command ends with a flush anyway: a large buffer makes a dump one write, not one for
  // each kilobyte (each write is a request to the host in the browser harness).
  // (musl keeps its own small buffer when given none: the sink owns one.)
  auto* sink = new JsonlTraceSink(f, true);
  sink->buffer_.reset(new char[kTraceBufferBytes]);
  std::setvbuf(f, sink->buffer_.get(), _IOFBF, kTraceBufferBytes);
  return sink;
}

std::string JsonlTraceSink::formatLine(uint64_t frame, std::string_view ev,
                                       const TraceFields& fields) {
  // Three decimals from integer arithmetic, so the stamp never depends on float printing.
  const uint64_t millis = (frame * 1000 + 30) / 60;
  char t[40];
  std::snprintf(t, sizeof t, "%llu.%03llu", static_cast<unsigned long long>(millis / 1000),
                static_cast<unsigned long long>(millis % 1000));
  std::string line = "{\"t\":";
  line += t;
  line += ",\"ev\":";
  line += TraceFields::quote(ev);
  if (!fields.empty()) {
    line += ',';
    line += fields.body();
  }
  line += '}';
  return line;
}

void JsonlTraceSink::emit(std::string_view ev, const TraceFields& fields) {
  if (silenced_.load()) return;
  std::string line = formatLine(frame(), ev, fields);
  // The line end joins the text before the single write under the lock, so lines from different
  // threads do not mix.
  line += '\n';
  std::lock_guard<std::mutex> lock(mutex_);
  // After the first failure further lines are dropped, which keeps the first error for
  // lastError().
  if (!out_ || failed_) return;
  if (std::fwrite(line.data(), 1, line.size(), out_) != line.size()) {
    failed_ = true;
    error_ = std::strerror(errno);
  }
}

bool JsonlTraceSink::flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!out_ || failed_) return !failed_;
  // Writes are buffered, so a full disk may show only here; call flush() before relying on ok().
  if (std::fflush(out_) != 0) {
    failed_ = true;
    error_ = std::strerror(errno);
  }
  return !failed_;
}

bool JsonlTraceSink::ok() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !failed_;
}

std::string JsonlTraceSink::lastError() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

}  // namespace headless
}  // namespace gm
