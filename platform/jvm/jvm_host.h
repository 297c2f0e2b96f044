// Embedded Java VM host: starts a JVM in-process so the bridge has a real Java side on the desktop.
#pragma once

#include <functional>
#include <string>

namespace gm {

// Loads libjvm.so at run time, starts a VM with the given class directory on its class path,
// hands it to gm::jni and binds the activity's native callback methods. On failure returns false
// with a one-line reason in *error; bridge calls then stay undelivered no-ops. The activity class
// is the build setting GLIMMORA_ACTIVITY_CLASS. A process can start one VM only.
bool startJavaHost(const std::string& classDir, std::string* error);
// The same with another activity class (slash-separated class path).
bool startJavaHost(const std::string& classDir, const std::string& activityClass, std::string* error);

// Detaches the bridge from the VM and destroys it; safe to call when no VM was started.
void stopJavaHost();

// True while a VM started by startJavaHost is running.
bool javaHostRunning();

// What the activity's exit dialog does on the desktop: the host calls this on the engine thread
// when the Java side asks to quit (no handler: one log line and nothing else).
void setJavaQuitHandler(std::function<void()> handler);

// Whether the host shows the phone's screens itself (the stand-ins): the activity then leaves the
// reward video, the rating dialog and the exit dialog to the player instead of answering them.
void setJavaHostStandIns(bool on);

// The JNI short name of a native method: "Java_" + mangled class path + "_" + mangled method.
std::string jniNativeSymbol(const std::string& classPath, const std::string& method);

}  // namespace gm
