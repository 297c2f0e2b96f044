// Embedded Java VM: finds and loads libjvm.so at run time, starts the VM on the activity's class
// folder, binds the activity's native methods and serves the host's own natives (log, quit).
#include "jvm/jvm_host.h"

#include <dlfcn.h>
#include <glob.h>
#include <jni.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "glimmora/engine.h"
#include "glimmora/jni.h"
#include "glimmora/log.h"

#ifndef GLIMMORA_ACTIVITY_CLASS
#define GLIMMORA_ACTIVITY_CLASS "org/glimmora/app/AppActivity"
#endif

// GCC tells a sanitizer build by __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__, clang by
// __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GLIMMORA_ASAN_BUILD 1
#endif
#if __has_feature(thread_sanitizer)
#define GLIMMORA_TSAN_BUILD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define GLIMMORA_ASAN_BUILD 1
#endif
#if defined(__SANITIZE_THREAD__)
#define GLIMMORA_TSAN_BUILD 1
#endif
// The VM's own threads, signals and allocations are outside what the sanitizers can judge: its
// internal synchronisation is invisible to ThreadSanitizer, and LeakSanitizer faults on its
// thread-local areas and counts its process-lifetime allocations as leaks.
#if defined(GLIMMORA_TSAN_BUILD)
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libjvm.so\n"; }
#endif
#if defined(GLIMMORA_ASAN_BUILD)
// Quiet about the suppressions used: a run's standard error stays its own lines.
extern "C" const char* __lsan_default_options() { return "use_tls=0:print_suppressions=0"; }
// The process's suppressions (one list for the binary; every name a system library's):
// GLib: SDL2_mixer's MIDI synthesiser registers its types when it loads and keeps them.
// add_to_global_resize: glibc's loader keeps the global-scope list that it grows when a library
// is opened RTLD_GLOBAL (the GL driver loader opens Mesa's drivers so, the VM its own); the list
// lives until exit, out of LeakSanitizer's sight. Built in, so that the binary run by hand is
// as clean as under the tests' environment.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libjvm.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:add_to_global_resize\n";
}
#endif

namespace gm {
namespace {

using CreateJavaVMFn = jint (*)(JavaVM**, void**, void*);

struct HostState {
  JavaVM* vm = nullptr;
  bool everStarted = false;  // a VM cannot be created twice in one process
  std::mutex quitMutex;
  std::function<void()> quitHandler;
  std::atomic<bool> standIns{false};
};
HostState& host() {
  static HostState* state = new HostState();  // outlives static destructors: Java threads may call in late
  return *state;
}

bool isFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void globInto(const std::string& pattern, std::vector<std::string>& out) {
  glob_t g{};
  if (::glob(pattern.c_str(), 0, nullptr, &g) == 0) {
    for (size_t i = 0; i < g.gl_pathc; ++i) out.emplace_back(g.gl_pathv[i]);
  }
  ::globfree(&g);
}

// True when one folder of the ':'-separated class path holds the class file.
bool classPathHas(const std::string& classPath, const std::string& cls) {
  size_t start = 0;
  while (start <= classPath.size()) {
    size_t end = classPath.find(':', start);
    if (end == std::string::npos) end = classPath.size();
    std::string dir = classPath.substr(start, end - start);
    if (!dir.empty() && isFile(dir + "/" + cls + ".class")) return true;
    start = end + 1;
  }
  return false;
}

// Candidates in order of preference: an explicit override, JAVA_HOME, Debian's JDK 17, any JDK.
std::vector<std::string> libjvmCandidates() {
  std::vector<std::string> out;
  if (const char* p = std::getenv("GLIMMORA_LIBJVM"); p && *p) out.emplace_back(p);
  if (const char* home = std::getenv("JAVA_HOME"); home && *home) {
    out.push_back(std::string(home) + "/lib/server/libjvm.so");
  }
  globInto("/usr/lib/jvm/java-17-openjdk-*/lib/server/libjvm.so", out);
  globInto("/usr/lib/jvm/*/lib/server/libjvm.so", out);
  return out;
}

// Runs `fn` on the engine thread: at once when already there, else handed over to the start of
// the next frame; with no engine to take it, here and now (a log line or a quit request must
// not vanish).
void onEngineThread(std::function<void()> fn) {
  std::function<void()> copy = fn;
  if (handToEngineThread(std::move(fn)) == Handover::Dropped) copy();
}

void JNICALL hostLog(JNIEnv* env, jclass, jstring line) {
  std::string text;
  if (line != nullptr) {
    const char* chars = env->GetStringUTFChars(line, nullptr);
    if (chars != nullptr) {
      text = chars;
      env->ReleaseStringUTFChars(line, chars);
    }
  }
  onEngineThread([text] { log(LogPriority::Info, "AppActivity", text); });
}

void JNICALL hostQuit(JNIEnv*, jclass) {
  onEngineThread([] {
    std::function<void()> handler;
    {
      std::lock_guard<std::mutex> lock(host().quitMutex);
      handler = host().quitHandler;
    }
    if (handler) {
      handler();
    } else {
      log(LogPriority::Info, "AppActivity", "exit requested; this host does not quit on it");
    }
  });
}

jboolean JNICALL hostShowsStandIns(JNIEnv*, jclass) {
  return host().standIns.load() ? JNI_TRUE : JNI_FALSE;
}

void clearPending(JNIEnv* env) {
  if (env->ExceptionCheck()) env->ExceptionClear();
}

std::string javaString(JNIEnv* env, jstring s) {
  std::string out;
  if (s == nullptr) return out;
  const char* chars = env->GetStringUTFChars(s, nullptr);
  if (chars != nullptr) {
    out = chars;
    env->ReleaseStringUTFChars(s, chars);
  }
  return out;
}

// Binds every static native no-argument void method of the activity to the function this
// process exports under the JNI naming rule (the embedded VM's class loader has no library to
// search, so the naming rule alone cannot reach the executable). Returns the number bound.
int bindActivityNatives(JNIEnv* env, jclass activity, const std::string& classPath) {
  int bound = 0;
  jclass classClass = env->FindClass("java/lang/Class");
  jclass methodClass = env->FindClass("java/lang/reflect/Method");
  jclass voidClass = env->FindClass("java/lang/Void");
  if (!classClass || !methodClass || !voidClass) {
    clearPending(env);
    logError("jvm: reflection classes are missing; activity natives not bound");
    return 0;
  }
  jmethodID getDeclaredMethods = env->GetMethodID(classClass, "getDeclaredMethods", "()[Ljava/lang/reflect/Method;");
  jmethodID getModifiers = env->GetMethodID(methodClass, "getModifiers", "()I");
  jmethodID getName = env->GetMethodID(methodClass, "getName", "()Ljava/lang/String;");
  jmethodID getParameterCount = env->GetMethodID(methodClass, "getParameterCount", "()I");
  jmethodID getReturnType = env->GetMethodID(methodClass, "getReturnType", "()Ljava/lang/Class;");
  jfieldID voidTypeField = env->GetStaticFieldID(voidClass, "TYPE", "Ljava/lang/Class;");
  jobject voidType = voidTypeField ? env->GetStaticObjectField(voidClass, voidTypeField) : nullptr;
  auto methods = getDeclaredMethods ? static_cast<jobjectArray>(env->CallObjectMethod(activity, getDeclaredMethods)) : nullptr;
  if (methods == nullptr || !getModifiers || !getName || !getParameterCount || !getReturnType || !voidType) {
    clearPending(env);
    logError("jvm: cannot list the methods of " + classPath);
  } else {
    constexpr jint kStatic = 0x0008, kNative = 0x0100;
    jsize n = env->GetArrayLength(methods);
    for (jsize i = 0; i < n; ++i) {
      jobject m = env->GetObjectArrayElement(methods, i);
      jint mods = env->CallIntMethod(m, getModifiers);
      auto jname = static_cast<jstring>(env->CallObjectMethod(m, getName));
      std::string name = javaString(env, jname);
      jint params = env->CallIntMethod(m, getParameterCount);
      jobject ret = env->CallObjectMethod(m, getReturnType);
      clearPending(env);
      bool isVoid = ret != nullptr && env->IsSameObject(ret, voidType);
      if ((mods & kNative) && (mods & kStatic) && params == 0 && isVoid && name.rfind("host", 0) != 0) {
        std::string symbol = jniNativeSymbol(classPath, name);
        void* fn = ::dlsym(RTLD_DEFAULT, symbol.c_str());
        if (fn == nullptr) {
          logWarning("jvm: no native function " + symbol + " in this process; " + name + " stays unbound");
        } else {
          std::string sig = "()V";
          JNINativeMethod nm{const_cast<char*>(name.c_str()), const_cast<char*>(sig.c_str()), fn};
          if (env->RegisterNatives(activity, &nm, 1) == JNI_OK) {
            ++bound;
          } else {
            clearPending(env);
            logWarning("jvm: cannot bind " + name);
          }
        }
      }
      if (ret) env->DeleteLocalRef(ret);
      if (jname) env->DeleteLocalRef(jname);
      if (m) env->DeleteLocalRef(m);
    }
  }
  if (methods) env->DeleteLocalRef(methods);
  if (voidType) env->DeleteLocalRef(voidType);
  env->DeleteLocalRef(voidClass);
  env->DeleteLocalRef(methodClass);
  env->DeleteLocalRef(classClass);
  return bound;
}

// The host's own services; an activity without them simply does not declare them.
void bindHostNatives(JNIEnv* env, jclass activity) {
  struct Entry {
    const char* name;
    const char* sig;
    void* fn;
  };
  const Entry entries[] = {
      {"hostLog", "(Ljava/lang/String;)V", reinterpret_cast<void*>(&hostLog)},
      {"hostQuit", "()V", reinterpret_cast<void*>(&hostQuit)},
      {"hostShowsStandIns", "()Z", reinterpret_cast<void*>(&hostShowsStandIns)},
  };
  for (const Entry& e : entries) {
    jmethodID present = env->GetStaticMethodID(activity, e.name, e.sig);
    if (present == nullptr) {
      clearPending(env);
      continue;
    }
    JNINativeMethod nm{const_cast<char*>(e.name), const_cast<char*>(e.sig), e.fn};
    if (env->RegisterNatives(activity, &nm, 1) != JNI_OK) {
      clearPending(env);
      logWarning(std::string("jvm: cannot bind ") + e.name);
    }
  }
}

void mangleInto(std::string& out, const std::string& s, bool slashIsSeparator) {
  for (unsigned char c : s) {
    if (slashIsSeparator && c == '/') {
      out += '_';
    } else if (c == '_') {
      out += "_1";
    } else if (c == ';') {
      out += "_2";
    } else if (c == '[') {
      out += "_3";
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out += static_cast<char>(c);
    } else {
      // Other characters (ASCII here; class paths of the project are ASCII) as _0xxxx.
      char buf[8];
      std::snprintf(buf, sizeof buf, "_0%04x", c);
      out += buf;
    }
  }
}

}  // namespace

std::string jniNativeSymbol(const std::string& classPath, const std::string& method) {
  std::string out = "Java_";
  mangleInto(out, classPath, true);
  out += '_';
  mangleInto(out, method, false);
  return out;
}

bool startJavaHost(const std::string& classDir, std::string* error) {
  return startJavaHost(classDir, GLIMMORA_ACTIVITY_CLASS, error);
}

bool startJavaHost(const std::string& classDir, const std::string& activityClass, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  HostState& h = host();
  if (h.vm != nullptr) return fail("a Java VM is already running");
  if (h.everStarted) return fail("a Java VM cannot be started twice in one process");
  if (!classPathHas(classDir, activityClass)) {
    return fail("no activity class " + activityClass + " in " + classDir);
  }

  void* lib = nullptr;
  std::string tried;
  for (const std::string& path : libjvmCandidates()) {
    if (!isFile(path)) continue;
    lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib != nullptr) break;
    const char* why = ::dlerror();
    tried = path + ": " + (why ? why : "cannot load");
  }
  if (lib == nullptr) {
    return fail(tried.empty() ? "no Java VM found (libjvm.so under JAVA_HOME or /usr/lib/jvm)" : tried);
  }
  auto create = reinterpret_cast<CreateJavaVMFn>(::dlsym(lib, "JNI_CreateJavaVM"));
  if (create == nullptr) return fail("libjvm.so has no JNI_CreateJavaVM");

  std::string classPathOption = "-Djava.class.path=" + classDir;
  std::vector<std::string> optionText = {
      classPathOption,
      "-Xrs",                     // leave SIGINT/SIGTERM/SIGQUIT to the game
      "-XX:+DisableAttachMechanism",  // no attach listener thread or socket
      "-XX:-UsePerfData",         // no hsperfdata files outside the paths we were given
      "-XX:+UseSerialGC",         // a handful of calls: the smallest collector will do
      "-XX:TieredStopAtLevel=1",  // quick start
      "-Xmx64m",
  };
  std::vector<JavaVMOption> options(optionText.size());
  for (size_t i = 0; i < optionText.size(); ++i) {
    options[i].optionString = const_cast<char*>(optionText[i].c_str());
    options[i].extraInfo = nullptr;
  }
  JavaVMInitArgs args{};
  args.version = JNI_VERSION_1_8;
  args.nOptions = static_cast<jint>(options.size());
  args.options = options.data();
  args.ignoreUnrecognized = JNI_FALSE;

  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
  h.everStarted = true;
  jint rc = create(&vm, reinterpret_cast<void**>(&env), &args);
  if (rc != JNI_OK || vm == nullptr || env == nullptr) {
    return fail("the Java VM did not start (error " + std::to_string(rc) + ")");
  }
  jclass activity = env->FindClass(activityClass.c_str());
  if (activity == nullptr) {
    clearPending(env);
    vm->DestroyJavaVM();
    return fail("the Java VM cannot load " + activityClass + " from " + classDir);
  }
  bindHostNatives(env, activity);
  bindActivityNatives(env, activity, activityClass);

  h.vm = vm;
  jni::setJavaVM(vm);
  // Resolved here, on the thread that started the VM, as a phone resolves it where the library
  // is loaded: the bridge's calls from other threads then need no class loader of their own.
  jni::rememberClass(activityClass.c_str(), activity);
  env->DeleteLocalRef(activity);
  return true;
}

void stopJavaHost() {
  HostState& h = host();
  if (h.vm == nullptr) return;
  jni::setJavaVM(nullptr);
  JavaVM* vm = h.vm;
  h.vm = nullptr;
  vm->DestroyJavaVM();
}

bool javaHostRunning() { return host().vm != nullptr; }

void setJavaHostStandIns(bool on) { host().standIns.store(on); }

void setJavaQuitHandler(std::function<void()> handler) {
  std::lock_guard<std::mutex> lock(host().quitMutex);
  host().quitHandler = std::move(handler);
}

}  // namespace gm
