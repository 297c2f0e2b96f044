// The application base: the live instance, the device language and the open-URL service.
#include "glimmora/application.h"

#include <algorithm>
#include <vector>

#include "glimmora/engine.h"
#include "glimmora/log.h"
#include "glimmora/services.h"
#include "glimmora/trace.h"

namespace gm {

namespace {
// Live instances in construction order: the entry point may create a new one before the old
// one is destroyed.
std::vector<Application*>& liveApps() {
  static std::vector<Application*> apps;
  return apps;
}
}  // namespace

Application::Application() { liveApps().push_back(this); }

Application::~Application() {
  auto& apps = liveApps();
  apps.erase(std::remove(apps.begin(), apps.end(), this), apps.end());
}

Application* Application::getInstance() {
  const auto& apps = liveApps();
  return apps.empty() ? nullptr : apps.back();
}

std::string Application::getCurrentLanguageCode() const {
  if (!Engine::isStarted()) return "en";
  const std::string code = Engine::get().services().deviceLanguage();
  return code.empty() ? "en" : code;
}

bool Application::openURL(const std::string& url) {
  if (!isWebUrl(url)) {
    std::string shown;
    for (char c : url) shown.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c);
    logWarning("open URL refused (only http and https addresses): " + shown);
    return false;
  }
  trace("url", TraceFields().str("url", url));
  if (!Engine::isStarted()) return false;
  // Taken over by the check: it opens the address itself once passed.
  if (const OpenUrlGate& gate = openUrlGate(); gate && gate(url)) return true;
  return Engine::get().services().openUrl(url);
}

}  // namespace gm
