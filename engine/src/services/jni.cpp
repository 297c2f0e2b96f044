// The engine's one JNI utility: the Java VM handle, per-thread environments, static method
// lookup and calls, with every local reference released and every pending exception cleared.
#include "glimmora/jni.h"

#include <atomic>
#include <cstdint>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "glimmora/log.h"
#include "glimmora/trace.h"
#include "services/jni_attach.h"
#include "services/utf8.h"

namespace gm {
namespace jni {
namespace {

std::atomic<JavaVM*> g_vm{nullptr};

// Classes by slash-separated path (global references) and static method ids by class, name and
// signature, for the VM in g_vm. Bridge calls may come from any thread.
struct Cache {
  std::mutex mutex;
  std::map<std::string, jclass> classes;
  std::map<std::tuple<std::string, std::string, std::string>, jmethodID> methods;
};
Cache& cache() {
  static Cache* c = new Cache();  // outlives static destructors: Java threads may call in late
  return *c;
}

// Drops what was remembered for `vm`, releasing the global references where this thread can.
void forget(JavaVM* vm) {
  Cache& c = cache();
  std::lock_guard<std::mutex> lock(c.mutex);
  void* env = nullptr;
  if (vm != nullptr && vm->GetEnv(&env, JNI_VERSION_1_6) == JNI_OK) {
    for (auto& entry : c.classes) static_cast<JNIEnv*>(env)->DeleteGlobalRef(entry.second);
  }
  c.classes.clear();
  c.methods.clear();
}

// UTF-8 to UTF-16: code points beyond the Basic Multilingual Plane become surrogate pairs, and
// bytes that are not valid UTF-8 arrive as U+FFFD. NewStringUTF would take neither: it wants
// Java's modified UTF-8.
std::vector<jchar> utf16(const std::string& s) {
  std::vector<jchar> out;
  out.reserve(s.size());
  for (uint32_t cp : decodeUtf8(s)) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<jchar>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<jchar>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<jchar>(cp));
    }
  }
  return out;
}
CallObserver g_observer;  // set by the platform before the game runs, engine thread only

// Detaches, at thread exit, a thread that getEnv attached, so the VM does not wait for it at
// shutdown.
struct AttachedThread {
  JavaVM* vm = nullptr;
  ~AttachedThread() {
    if (vm != nullptr && vm == g_vm.load()) vm->DetachCurrentThread();
  }
};
thread_local AttachedThread t_attached;

// Clears a pending exception and returns the name of its class ("" when none was pending).
std::string takeException(JNIEnv* env) {
  if (!env->ExceptionCheck()) return "";
  jthrowable thrown = env->ExceptionOccurred();
  env->ExceptionClear();
  std::string name = "a Java exception";
  if (thrown == nullptr) return name;
  jclass thrownClass = env->GetObjectClass(thrown);
  jclass classClass = thrownClass ? env->FindClass("java/lang/Class") : nullptr;
  jmethodID getName = classClass ? env->GetMethodID(classClass, "getName", "()Ljava/lang/String;") : nullptr;
  jstring jname = getName ? static_cast<jstring>(env->CallObjectMethod(thrownClass, getName)) : nullptr;
  if (env->ExceptionCheck()) env->ExceptionClear();
  if (jname != nullptr) {
    const char* chars = env->GetStringUTFChars(jname, nullptr);
    if (chars != nullptr) {
      name = chars;
      env->ReleaseStringUTFChars(jname, chars);
    }
    env->DeleteLocalRef(jname);
  }
  if (env->ExceptionCheck()) env->ExceptionClear();
  if (classClass) env->DeleteLocalRef(classClass);
  if (thrownClass) env->DeleteLocalRef(thrownClass);
  env->DeleteLocalRef(thrown);
  return name;
}

std::string argsJson(std::initializer_list<Arg> args) {
  std::string out = "[";
  bool first = true;
  for (const Arg& a : args) {
    if (!first) out += ',';
    first = false;
    out += a.kind == Arg::Kind::Int ? TraceFields::number(a.intValue) : TraceFields::quote(a.stringValue);
  }
  out += ']';
  return out;
}

// `delivered`: the Java method was found and called (also when it then threw).
void traceCall(const char* method, const char* signature, std::initializer_list<Arg> args,
               bool delivered, bool threw = false) {
  TraceFields f;
  f.str("method", method ? method : "")
      .str("signature", signature ? signature : "")
      .raw("args", argsJson(args))
      .boolean("delivered", delivered);
  if (threw) f.boolean("threw", true);
  trace("bridge", f);
  if (g_observer) g_observer(method ? method : "", std::vector<Arg>(args), delivered);
}

// The argument kinds a "(...)V" signature asks for, or false when it is not one of ints and
// strings returning void (the only shapes the bridge passes).
bool parseSignature(const char* signature, std::vector<Arg::Kind>& kinds) {
  if (signature == nullptr) return false;
  std::string s(signature);
  if (s.size() < 3 || s.front() != '(') return false;
  std::size_t i = 1;
  while (i < s.size() && s[i] != ')') {
    if (s[i] == 'I') {
      kinds.push_back(Arg::Kind::Int);
      ++i;
    } else if (s.compare(i, 18, "Ljava/lang/String;") == 0) {
      kinds.push_back(Arg::Kind::String);
      i += 18;
    } else {
      return false;
    }
  }
  return i + 2 == s.size() && s[i] == ')' && s[i + 1] == 'V';
}

}  // namespace

void setJavaVM(JavaVM* vm) {
  JavaVM* old = g_vm.exchange(vm);
  if (old != vm) forget(old);
}

bool rememberClass(const char* classPath, jclass cls) {
  JNIEnv* env = getEnv();
  if (env == nullptr || classPath == nullptr || cls == nullptr) return false;
  auto global = static_cast<jclass>(env->NewGlobalRef(cls));
  if (global == nullptr) return false;
  Cache& c = cache();
  std::lock_guard<std::mutex> lock(c.mutex);
  jclass& slot = c.classes[classPath];
  if (slot != nullptr) env->DeleteGlobalRef(slot);
  slot = global;
  // Ids of a class of that path loaded elsewhere belong to that class.
  for (auto it = c.methods.begin(); it != c.methods.end();) {
    it = std::get<0>(it->first) == classPath ? c.methods.erase(it) : std::next(it);
  }
  return true;
}

bool resolveClass(const char* classPath) {
  JNIEnv* env = getEnv();
  if (env == nullptr || classPath == nullptr) return false;
  jclass cls = env->FindClass(classPath);
  if (cls == nullptr || env->ExceptionCheck()) {
    takeException(env);
    if (cls != nullptr) env->DeleteLocalRef(cls);
    return false;
  }
  const bool ok = rememberClass(classPath, cls);
  env->DeleteLocalRef(cls);
  return ok;
}

JavaVM* getJavaVM() { return g_vm.load(); }

JNIEnv* getEnv() {
  JavaVM* vm = g_vm.load();
  if (vm == nullptr) return nullptr;
  void* env = nullptr;
  jint rc = vm->GetEnv(&env, JNI_VERSION_1_6);
  if (rc == JNI_OK) return static_cast<JNIEnv*>(env);
  if (rc != JNI_EDETACHED) {
    logError("jni: cannot get the Java environment of this thread (error " + std::to_string(rc) + ")");
    return nullptr;
  }
  JNIEnv* attached = nullptr;
  if (detail::attachCurrentThread(vm, &attached) != JNI_OK || attached == nullptr) {
    logError("jni: cannot attach this thread to the Java VM");
    return nullptr;
  }
  t_attached.vm = vm;
  return attached;
}

bool getStaticMethodInfo(StaticMethodInfo& info, const char* classPath, const char* methodName,
                         const char* signature) {
  info = StaticMethodInfo();
  if (classPath == nullptr || methodName == nullptr || signature == nullptr) return false;
  JNIEnv* env = getEnv();
  if (env == nullptr) return false;
  Cache& c = cache();
  jclass cls = nullptr;
  jmethodID method = nullptr;
  const auto methodKey = std::make_tuple(std::string(classPath), std::string(methodName), std::string(signature));
  // The remembered global reference is made this thread's local one before the lock goes:
  // another thread may drop the VM's references (or remember the class anew) right after.
  auto localClass = [&] {
    auto known = c.classes.find(classPath);
    return known == c.classes.end() ? nullptr : static_cast<jclass>(env->NewLocalRef(known->second));
  };
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    cls = localClass();
    auto m = c.methods.find(methodKey);
    if (cls != nullptr && m != c.methods.end()) method = m->second;
  }
  // First use of a class nobody resolved: this thread's loader decides (on a phone, only the
  // loading thread's sees the app's classes).
  if (cls == nullptr) {
    if (!resolveClass(classPath)) return false;
    std::lock_guard<std::mutex> lock(c.mutex);
    cls = localClass();
  }
  if (cls == nullptr) return false;
  if (method == nullptr) {
    method = env->GetStaticMethodID(cls, methodName, signature);
    if (method == nullptr || env->ExceptionCheck()) {
      takeException(env);
      env->DeleteLocalRef(cls);
      return false;
    }
    std::lock_guard<std::mutex> lock(c.mutex);
    c.methods[methodKey] = method;
  }
  info.env = env;
  info.classID = cls;
  info.methodID = method;
  return true;
}

bool callStaticVoidMethod(const char* classPath, const char* methodName, const char* signature,
                          std::initializer_list<Arg> args) {
  std::vector<Arg::Kind> kinds;
  bool shapeOk = parseSignature(signature, kinds) && kinds.size() == args.size();
  if (shapeOk) {
    std::size_t k = 0;
    for (const Arg& a : args) shapeOk = shapeOk && a.kind == kinds[k++];
  }
  if (!shapeOk) {
    // A mismatch would make the VM read arguments that are not there.
    logError(std::string("jni: arguments do not match the signature ") + (signature ? signature : "(null)") +
             " of " + (methodName ? methodName : "(null)"));
    traceCall(methodName, signature, args, false);
    return false;
  }

  StaticMethodInfo info;
  if (!getStaticMethodInfo(info, classPath, methodName, signature)) {
    traceCall(methodName, signature, args, false);
    return false;
  }
  JNIEnv* env = info.env;
  std::vector<jvalue> values;
  std::vector<jstring> strings;
  bool ok = true;
  bool called = false;
  bool threw = false;
  for (const Arg& a : args) {
    jvalue v;
    if (a.kind == Arg::Kind::Int) {
      v.i = a.intValue;
    } else {
      const std::vector<jchar> units = utf16(a.stringValue);
      const jchar none = 0;
      jstring s = env->NewString(units.empty() ? &none : units.data(), static_cast<jsize>(units.size()));
      if (s == nullptr) {
        takeException(env);
        ok = false;
        break;
      }
      strings.push_back(s);
      v.l = s;
    }
    values.push_back(v);
  }
  if (ok) {
    env->CallStaticVoidMethodA(info.classID, info.methodID, values.empty() ? nullptr : values.data());
    called = true;
    std::string thrown = takeException(env);
    if (!thrown.empty()) {
      logWarning(std::string("jni: ") + methodName + " threw " + thrown);
      threw = true;
      ok = false;
    }
  }
  for (jstring s : strings) env->DeleteLocalRef(s);
  env->DeleteLocalRef(info.classID);
  traceCall(methodName, signature, args, called, threw);
  return ok;
}

void setCallObserver(CallObserver observer) { g_observer = std::move(observer); }

}  // namespace jni
}  // namespace gm
