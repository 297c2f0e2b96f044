// The trace: engine services report what they do to one sink. The headless platform writes it
// as JSON Lines; the desktop writes nothing unless asked. Game code never formats a trace line.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace gm {

// Builder of the fields of one trace object, kept as serialised JSON members ("k":v,...).
// Numbers: integral values are written without a fraction, others with at most 4 decimals,
// trailing zeros dropped (deterministic across runs).
class TraceFields {
 public:
  TraceFields& str(std::string_view key, std::string_view value);
  TraceFields& num(std::string_view key, double value);
  TraceFields& integer(std::string_view key, long long value);
  TraceFields& boolean(std::string_view key, bool value);
  TraceFields& null(std::string_view key);
  TraceFields& numbers(std::string_view key, std::initializer_list<double> values);
  // `json` must already be valid JSON (an array or object built by the caller).
  TraceFields& raw(std::string_view key, std::string_view json);
  const std::string& body() const { return body_; }
  bool empty() const { return body_.empty(); }

  static std::string quote(std::string_view s);   // JSON string literal with escapes
  static std::string number(double v);            // the number format above

 private:
  void key(std::string_view k);
  std::string body_;
};

class TraceSink {
 public:
  virtual ~TraceSink() = default;
  virtual void emit(std::string_view ev, const TraceFields& fields) = 0;
};

// The sink in use (null: tracing off). Not owned. Thread-safe: when setTraceSink returns, no
// other thread is inside the previous sink any more (a sink must not swap sinks from emit()).
void setTraceSink(TraceSink* sink);
TraceSink* traceSink();
void trace(std::string_view ev, const TraceFields& fields = TraceFields());

}  // namespace gm
