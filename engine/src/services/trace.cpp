// Trace field serialisation (deterministic JSON) and the process-wide sink.
#include "glimmora/trace.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace gm {

namespace {
std::atomic<TraceSink*> currentSink{nullptr};
// Native callbacks may report from another thread; sinks need not be thread-safe.
std::mutex emitMutex;

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not valid.
size_t utf8Length(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  size_t n = 0;
  unsigned cp = 0;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) { n = 2; cp = c & 0x1F; }
  else if ((c & 0xF0) == 0xE0) { n = 3; cp = c & 0x0F; }
  else if ((c & 0xF8) == 0xF0) { n = 4; cp = c & 0x07; }
  else return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const auto cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Overlong forms, surrogates and out-of-range points are not valid text.
  if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000)) return 0;
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}
}  // namespace

std::string TraceFields::quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"': out += "\\\""; ++i; continue;
      case '\\': out += "\\\\"; ++i; continue;
      case '\n': out += "\\n"; ++i; continue;
      case '\r': out += "\\r"; ++i; continue;
      case '\t': out += "\\t"; ++i; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
      ++i;
      continue;
    }
    const size_t n = utf8Length(s, i);
    if (n == 0) {
      out += "\\ufffd";  // keep every line valid JSON whatever bytes a key holds
      ++i;
      continue;
    }
    out.append(s.substr(i, n));
    i += n;
  }
  out.push_back('"');
  return out;
}

std::string TraceFields::number(double v) {
  if (!std::isfinite(v)) return "null";
  char buf[64];
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    std::snprintf(buf, sizeof buf, "%.0f", v);
  } else {
    std::snprintf(buf, sizeof buf, "%.4f", v);
    std::string s(buf);
    if (s.find('.') != std::string::npos) {
      while (!s.empty() && s.back() == '0') s.pop_back();
      if (!s.empty() && s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
  }
  std::string s(buf);
  if (s == "-0") s = "0";
  return s;
}

void TraceFields::key(std::string_view k) {
  if (!body_.empty()) body_.push_back(',');
  body_ += quote(k);
  body_.push_back(':');
}

TraceFields& TraceFields::str(std::string_view k, std::string_view value) {
  key(k);
  body_ += quote(value);
  return *this;
}

TraceFields& TraceFields::num(std::string_view k, double value) {
  key(k);
  body_ += number(value);
  return *this;
}

TraceFields& TraceFields::integer(std::string_view k, long long value) {
  key(k);
  body_ += std::to_string(value);
  return *this;
}

TraceFields& TraceFields::boolean(std::string_view k, bool value) {
  key(k);
  body_ += value ? "true" : "false";
  return *this;
}

TraceFields& TraceFields::null(std::string_view k) {
  key(k);
  body_ += "null";
  return *this;
}

TraceFields& TraceFields::numbers(std::string_view k, std::initializer_list<double> values) {
  key(k);
  body_.push_back('[');
  bool first = true;
  for (double v : values) {
    if (!first) body_.push_back(',');
    first = false;
    body_ += number(v);
  }
  body_.push_back(']');
  return *this;
}

TraceFields& TraceFields::raw(std::string_view k, std::string_view json) {
  key(k);
  body_.append(json);
  return *this;
}

// Under the lock of emit: once the swap returns, no thread is still inside the old sink, so its
// owner may destroy it.
void setTraceSink(TraceSink* sink) {
  std::lock_guard<std::mutex> lock(emitMutex);
  currentSink.store(sink);
}
TraceSink* traceSink() { return currentSink.load(); }

void trace(std::string_view ev, const TraceFields& fields) {
  std::lock_guard<std::mutex> lock(emitMutex);
  TraceSink* sink = currentSink.load();
  if (sink != nullptr) sink->emit(ev, fields);
}

}  // namespace gm
