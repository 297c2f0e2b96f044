// Device services (language, opening web addresses) and the uniform random source.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>

namespace gm {

class Services {
 public:
  virtual ~Services() = default;
  virtual std::string deviceLanguage() const = 0;
  // Hands an already-checked http(s) address to the system.
  virtual bool openUrl(const std::string& url) = 0;
};

// A check that stands before a web address leaves the game (a grown-up's, on the platforms that
// show one): given the checked address, it returns true when it takes the address over, to
// open it itself once the check is passed, or false to let it open at once. Empty (the
// default): every address opens at once. Set and read on the engine thread.
using OpenUrlGate = std::function<bool(const std::string& url)>;
void setOpenUrlGate(OpenUrlGate gate);
const OpenUrlGate& openUrlGate();

// Fixed language; remembers nothing and opens nothing (headless and tests).
std::unique_ptr<Services> makeNullServices(const std::string& language);
// True for absolute http:// and https:// addresses with a host and no control characters.
bool isWebUrl(const std::string& url);
// "fr_FR.UTF-8" -> "fr"; "" or "C"/"POSIX" -> "en".
std::string languageFromLocale(const std::string& locale);

// Deterministic for a seed on every platform.
class Random {
 public:
  explicit Random(uint32_t seed = 1) : gen_(seed) {}
  void seed(uint32_t s) { gen_.seed(s); }
  // Uniform in [0, 2^31 - 1].
  uint32_t next() { return static_cast<uint32_t>(gen_() & 0x7fffffffu); }
  // Uniform in [0, 1).
  float next01() { return static_cast<float>(next() >> 7) / static_cast<float>(1u << 24); }

 private:
  std::mt19937 gen_;
};

}  // namespace gm
