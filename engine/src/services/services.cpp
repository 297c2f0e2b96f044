// Device services without a device (fixed language, no browser), the web-address check and the
// locale-to-language rule.
#include "glimmora/services.h"

#include <cctype>

namespace gm {

namespace {

class NullServices final : public Services {
 public:
  explicit NullServices(std::string language) : language_(std::move(language)) {}
  std::string deviceLanguage() const override { return language_; }
  // Nothing to hand the address to; accepted when it is one we would open.
  bool openUrl(const std::string& url) override { return isWebUrl(url); }

 private:
  std::string language_;
};

bool lowerEquals(const std::string& s, size_t pos, const char* word) {
  for (size_t i = 0; word[i] != '\0'; ++i) {
    if (pos + i >= s.size() || std::tolower(static_cast<unsigned char>(s[pos + i])) != word[i]) return false;
  }
  return true;
}

// The cast keeps bytes from 0x80 up from reaching isalnum() as negative values, which it does not
// accept; the last test lets them through, so UTF-8 host names pass.
bool isHostChar(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~' || c == '%' || u >= 0x80;
}

// host, [user@]host, host:port, [IPv6]:port
bool validAuthority(const std::string& auth) {
  std::string hostPort = auth;
  // Cut at the last '@': "a@b@host:80" leaves "host:80".
  const size_t at = auth.rfind('@');
  if (at != std::string::npos) hostPort = auth.substr(at + 1);
  if (hostPort.empty()) return false;
  std::string host, port;
  if (hostPort[0] == '[') {
    const size_t close = hostPort.find(']');
    if (close == std::string::npos || close == 1) return false;
    for (size_t i = 1; i < close; ++i) {
      const char c = hostPort[i];
      if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return false;
    }
    const std::string rest = hostPort.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return false;
      port = rest.substr(1);
    }
  } else {
    // The first colon splits, so "::1" without brackets has an empty host and fails, and "a:b:c"
    // leaves the port "b:c", which fails the digit test.
    const size_t colon = hostPort.find(':');
    host = hostPort.substr(0, colon);
    if (colon != std::string::npos) port = hostPort.substr(colon + 1);
    if (host.empty()) return false;
    for (char c : host) {
      if (!isHostChar(c)) return false;
    }
    // Dots alone, such as "..", name no host.
    if (host.find_first_not_of('.') == std::string::npos) return false;
  }
  // An empty port, from "host" or "host:", passes both checks.
  if (port.size() > 5) return false;
  for (char c : port) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

namespace {
// Built on the first call, so a gate may be set from another file's static initialiser, whatever
// their order. openUrlGate() returns a reference to this one slot, so a later setOpenUrlGate()
// shows through it.
OpenUrlGate& gateSlot() {
  static OpenUrlGate gate;
  return gate;
}
}  // namespace

void setOpenUrlGate(OpenUrlGate gate) { gateSlot() = std::move(gate); }
const OpenUrlGate& openUrlGate() { return gateSlot(); }

std::unique_ptr<Services> makeNullServices(const std::string& language) {
  return std::make_unique<NullServices>(language);
}

bool isWebUrl(const std::string& url) {
  // Blanks and control characters never belong in an address handed to another program.
  for (char c : url) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Compared unsigned: as signed chars, UTF-8 bytes would be negative and caught by the first
    // test.
    if (u <= 0x20 || u == 0x7f) return false;
  }
  size_t pos = 0;
  if (lowerEquals(url, 0, "https://")) {
    pos = 8;
  } else if (lowerEquals(url, 0, "http://")) {
    pos = 7;
  } else {
    return false;
  }
  const size_t end = url.find_first_of("/?#", pos);
  return validAuthority(url.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
}

std::string languageFromLocale(const std::string& locale) {
  // LANGUAGE-style lists ("fr:en") give their first entry.
  const std::string first = locale.substr(0, locale.find(':'));
  // "pt_BR.UTF-8" gives "pt"; "fil_PH" gives "fil", whose three letters fall back to "en".
  const size_t cut = first.find_first_of("_-.@");
  const std::string lang = first.substr(0, cut);
  if (lang.size() != 2) return "en";  // "", "C", "POSIX" and anything that is no ISO 639-1 code
  std::string out;
  for (char c : lang) {
    if (!std::isalpha(static_cast<unsigned char>(c))) return "en";
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

}  // namespace gm
