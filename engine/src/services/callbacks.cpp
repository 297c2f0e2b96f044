// Registry of the native callbacks the activity calls by name.
#include "glimmora/callbacks.h"

#include <map>
#include <mutex>

#include "glimmora/log.h"
#include "glimmora/trace.h"

namespace gm {

namespace {
// The activity may call from its own threads.
std::mutex registryMutex;
std::map<std::string, std::function<void()>>& registry() {
  static std::map<std::string, std::function<void()>> callbacks;
  return callbacks;
}
std::function<void(const std::string&)>& observer() {
  static std::function<void(const std::string&)> fn;
  return fn;
}
}  // namespace

void setNativeCallbackObserver(std::function<void(const std::string&)> fn) {
  std::lock_guard<std::mutex> lock(registryMutex);
  observer() = std::move(fn);
}

void registerNativeCallback(const std::string& name, std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(registryMutex);
  registry()[name] = std::move(fn);
}

bool invokeNativeCallback(const std::string& name) {
  std::function<void()> fn;
  std::function<void(const std::string&)> watcher;
  {
    std::lock_guard<std::mutex> lock(registryMutex);
    watcher = observer();
    auto it = registry().find(name);
    if (it == registry().end() || !it->second) {
      fn = nullptr;
    } else {
      fn = it->second;  // a copy: the callback may register or clear callbacks itself
    }
  }
  if (!fn) {
    logWarning("unknown native callback \"" + name + "\"");
    return false;
  }
  trace("callback", TraceFields().str("name", name));
  if (watcher) watcher(name);
  fn();
  return true;
}

std::vector<std::string> nativeCallbackNames() {
  std::lock_guard<std::mutex> lock(registryMutex);
  std::vector<std::string> names;
  for (const auto& entry : registry()) names.push_back(entry.first);
  return names;
}

void clearNativeCallbacks() {
  std::lock_guard<std::mutex> lock(registryMutex);
  registry().clear();
}

}  // namespace gm
