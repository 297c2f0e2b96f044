// Harness script lines: every line is either a command, a blank, or refused with a reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "headless/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    gm::headless::Command cmd;
    bool blank = false;
    std::string error;
    const bool ok = gm::headless::parseLine(line, cmd, blank, error);
    if (!ok && error.empty()) std::abort();  // a refusal always says why
    if (!ok && error.find('\n') != std::string::npos) std::abort();  // in one line
    if (ok && !blank) {
      if (cmd.frames > gm::headless::kMaxFrames) std::abort();
      if (cmd.steps < 0 || cmd.steps > gm::headless::kMaxDragSteps) std::abort();
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return 0;
}
