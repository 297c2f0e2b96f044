// Registry of the game's test hooks.
#include "glimmora/test_hooks.h"

#include <map>

namespace gm {

namespace {
// Maps names to callables in one registry, built on first use so that registration also works
// during static initialisation, and runs a hook by name, returning its text.
std::map<std::string, TestHook>& hooks() {
  static std::map<std::string, TestHook> registry;
  return registry;
}
}  // namespace

// Registering a name again replaces its earlier hook.
void registerTestHook(const std::string& name, TestHook hook) { hooks()[name] = std::move(hook); }

std::string runTestHook(const std::string& name, const std::vector<std::string>& args) {
  auto it = hooks().find(name);
  // An empty hook is reported as unknown too, though hasTestHook still finds its name.
  if (it == hooks().end() || !it->second) return "unknown test hook \"" + name + "\"";
  TestHook hook = it->second;  // the hook may register others
  return hook(args);
}

bool hasTestHook(const std::string& name) { return hooks().count(name) != 0; }

std::vector<std::string> testHookNames() {
  std::vector<std::string> names;
  for (const auto& entry : hooks()) names.push_back(entry.first);
  return names;
}

void clearTestHooks() { hooks().clear(); }

}  // namespace gm
