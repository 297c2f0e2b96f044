// The JSON Lines trace sink: one {"t":...,"ev":...,<fields>} object a line, t = frames / 60.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "glimmora/trace.h"

namespace gm {
namespace headless {

// The stdio buffer of a trace file (see open()).
constexpr size_t kTraceBufferBytes = 1 << 16;

class JsonlTraceSink : public TraceSink {
 public:
  // Writes to `out` (not closed here unless `owned`).
  JsonlTraceSink(std::FILE* out, bool owned);
  ~JsonlTraceSink() override;
  JsonlTraceSink(const JsonlTraceSink&) = delete;
  JsonlTraceSink& operator=(const JsonlTraceSink&) = delete;

  // Opens FILE ("-" is standard output). Null with a reason on failure.
  static JsonlTraceSink* open(const std::string& path, std::string& error);

  void emit(std::string_view ev, const TraceFields& fields) override;

  // The frame number that stamps the following events (the frame being run).
  void setFrame(uint64_t frame) { frame_.store(frame, std::memory_order_relaxed); }
  uint64_t frame() const { return frame_.load(std::memory_order_relaxed); }
  // While silenced, events are dropped (the harness's own store writes).
  void setSilenced(bool on) { silenced_.store(on); }
  bool flush();
  // False once a write failed (disk full, closed pipe); the reason is kept.
  bool ok() const;
  std::string lastError() const;

  // The line for one event, without the newline (exposed for tests).
  static std::string formatLine(uint64_t frame, std::string_view ev, const TraceFields& fields);

 private:
  std::FILE* out_;
  bool owned_;
  std::unique_ptr<char[]> buffer_;  // the file's stdio buffer, freed after it is closed
  std::atomic<uint64_t> frame_{0};
  std::atomic<bool> silenced_{false};
  mutable std::mutex mutex_;
  bool failed_ = false;
  std::string error_;
};

}  // namespace headless
}  // namespace gm
