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

void setJavaVM(JavaVM* vm);
JavaVM* getJavaVM();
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

// Looks up and calls a static void method with int and string arguments (strings as modified
// UTF-8). Returns whether the method was found and called without throwing.
bool callStaticVoidMethod(const char* classPath, const char* methodName, const char* signature,
                          std::initializer_list<Arg> args = {});

// Told of every static void method call, after it was made or found missing, on the calling
// thread: the platform's stand-ins for what the activity would show listen here. Null removes it.
using CallObserver =
    std::function<void(const std::string& method, const std::vector<Arg>& args, bool delivered)>;
void setCallObserver(CallObserver observer);

}  // namespace jni
}  // namespace gm
