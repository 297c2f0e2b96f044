// Native callbacks that the platform's activity calls by name. The game registers a function per
// name; the JNI entry points and the headless harness call through here, so each call is reported
// to the trace as a `callback` event.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace gm {

void registerNativeCallback(const std::string& name, std::function<void()> fn);
// Runs the callback on the calling thread; false for an unknown name.
bool invokeNativeCallback(const std::string& name);
std::vector<std::string> nativeCallbackNames();
// Told the name of every callback that is about to run, on the thread that runs it (a session
// recorder listens here); empty to stop. One observer at a time.
void setNativeCallbackObserver(std::function<void(const std::string&)> observer);
void clearNativeCallbacks();

}  // namespace gm
