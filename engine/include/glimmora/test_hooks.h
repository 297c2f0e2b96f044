// Test hooks: named functions the game registers so that scripted tests can put it into a
// known state (the headless command `test NAME ARGS...` calls them).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace gm {

// Returns "" on success, else a one-line description of what was wrong with the arguments.
using TestHook = std::function<std::string(const std::vector<std::string>& args)>;

// Registering an existing name replaces its hook.
void registerTestHook(const std::string& name, TestHook hook);
// Runs the hook on the calling thread; an unknown name gives an error string.
std::string runTestHook(const std::string& name, const std::vector<std::string>& args);
bool hasTestHook(const std::string& name);
std::vector<std::string> testHookNames();
void clearTestHooks();

}  // namespace gm
