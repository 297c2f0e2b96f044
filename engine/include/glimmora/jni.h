// The engine's one JNI utility: holds the Java VM, gives the calling thread its environment
// (attaching it when needed), looks static methods up by slash-separated class path, calls
// them and releases every local reference it made. Failed lookups and Java exceptions are
// cleared so that the next call works. Every call is reported to the trace as a `bridge` event.
#pragma once

#include <jni.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace gm {
namespace jni {

struct Arg {
  enum class Kind { Int, String } kind = Kind::Int;
  int intValue = 0;
  std::string stringValue;
  static Arg integer(int v) { Arg a; a.kind = Kind::Int; a.intValue = v; return a; }
  static Arg string(const std::string& v) { Arg a; a.kind = Kind::String; a.stringValue = v; return a; }
};

// A different VM (or none) forgets every remembered class and method.
void setJavaVM(JavaVM* vm);
JavaVM* getJavaVM();
// Finds `classPath` on the calling thread and keeps a global reference to it, so that later
// lookups from any thread use it. Call it on the thread that loads the library (on a phone only
// that thread sees the app's class loader; a thread attached from native code sees the system
// loader alone). Returns whether the class was found.
bool resolveClass(const char* classPath);
// Keeps `cls` (any reference; a global one is made) as the class of `classPath`.
bool rememberClass(const char* classPath, jclass cls);
// Null without a VM.
JNIEnv* getEnv();

struct StaticMethodInfo {
  JNIEnv* env = nullptr;
  jclass classID = nullptr;  // local reference: release with env->DeleteLocalRef
  jmethodID methodID = nullptr;
};
// False (with no exception left pending) when there is no VM, class or method.
bool getStaticMethodInfo(StaticMethodInfo& info, const char* classPath, const char* methodName,
                         const char* signature);

// Looks up and calls a static void method with int and string arguments (strings are built
// from UTF-16, so any bytes are safe: text outside the Basic Multilingual Plane arrives whole,
// invalid UTF-8 as U+FFFD). Classes and method ids are looked up once and remembered. Returns
// whether the method was found and called without throwing.
bool callStaticVoidMethod(const char* classPath, const char* methodName, const char* signature,
                          std::initializer_list<Arg> args = {});

// Told of every static void method call, after it was made or found missing, on the calling
// thread: the platform's stand-ins for what the activity would show listen here. Null removes it.
using CallObserver =
    std::function<void(const std::string& method, const std::vector<Arg>& args, bool delivered)>;
void setCallObserver(CallObserver observer);

}  // namespace jni
}  // namespace gm
