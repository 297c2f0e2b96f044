// A Java-interface stand-in whose one class is the page's bridge object: FindClass knows the
// activity class, GetStaticMethodID asks the page whether its object has the method, and
// CallStaticVoidMethodA hands the call with its int and string arguments to the page as JSON.
// Only the functions the engine's JNI utility uses are filled in.
#include "web/web_bridge.h"

#include <emscripten/emscripten.h>
#include <jni.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "glimmora/callbacks.h"
#include "glimmora/engine.h"
#include "glimmora/jni.h"
#include "glimmora/log.h"
#include "glimmora/trace.h"
#include "web/js_api.h"

namespace gm {
namespace web {
namespace {

struct JsString : _jstring {
  std::string utf;
};

struct Method {
  std::string name;
  std::vector<bool> isString;  // per argument: string, else int
};

struct Bridge {
  std::string classPath;
  _jclass activity;
  std::vector<Method> methods;       // jmethodID is index + 1
  std::vector<JsString*> strings;    // live local references
  JNINativeInterface_ envTable{};
  JNIInvokeInterface_ vmTable{};
  JNIEnv env{};
  JavaVM vm{};
  bool inFrame = false;
};

Bridge& bridge() {
  static Bridge b;
  return b;
}

// "(ILjava/lang/String;)V" -> argument kinds; false for any other shape.
bool argumentKinds(const char* sig, std::vector<bool>& isString) {
  const std::string s(sig ? sig : "");
  const std::string str = "Ljava/lang/String;";
  if (s.size() < 3 || s[0] != '(') return false;
  size_t i = 1;
  while (i < s.size() && s[i] != ')') {
    if (s[i] == 'I') {
      isString.push_back(false);
      ++i;
    } else if (s.compare(i, str.size(), str) == 0) {
      isString.push_back(true);
      i += str.size();
    } else {
      return false;
    }
  }
  return s.compare(i, std::string::npos, ")V") == 0;
}

jclass JNICALL findClass(JNIEnv*, const char* name) {
  return name && bridge().classPath == name ? &bridge().activity : nullptr;
}

jmethodID JNICALL getStaticMethodID(JNIEnv*, jclass cls, const char* name, const char* sig) {
  Bridge& b = bridge();
  Method m;
  if (cls != &b.activity || !name || !argumentKinds(sig, m.isString)) return nullptr;
  const bool present = EM_ASM_INT({
    var bridge = Module['bridge'];
    return bridge && typeof bridge[UTF8ToString($0)] === 'function' ? 1 : 0;
  }, name);
  if (!present) return nullptr;
  m.name = name;
  auto same = [&](const Method& o) { return o.name == m.name && o.isString == m.isString; };
  auto it = std::find_if(b.methods.begin(), b.methods.end(), same);
  if (it == b.methods.end()) it = b.methods.insert(b.methods.end(), m);
  return reinterpret_cast<jmethodID>(static_cast<uintptr_t>(it - b.methods.begin() + 1));
}

void JNICALL callStaticVoidMethodA(JNIEnv*, jclass, jmethodID id, const jvalue* args) {
  Bridge& b = bridge();
  const uintptr_t index = reinterpret_cast<uintptr_t>(id);
  if (index == 0 || index > b.methods.size()) return;
  const Method& m = b.methods[index - 1];
  std::string json = "[";
  for (size_t i = 0; i < m.isString.size(); ++i) {
    if (i) json += ',';
    if (m.isString[i]) {
      const JsString* s = static_cast<const JsString*>(args[i].l);
      json += TraceFields::quote(s ? s->utf : std::string());
    } else {
      json += std::to_string(args[i].i);
    }
  }
  json += ']';
  glm_bridge_call(m.name.c_str(), json.c_str());
}

jstring JNICALL newStringUTF(JNIEnv*, const char* utf) {
  JsString* s = new JsString();
  s->utf = utf ? utf : "";
  bridge().strings.push_back(s);
  return s;
}

// UTF-16 (as the engine builds every string) to the UTF-8 the page's JSON takes; a lone
// surrogate becomes U+FFFD.
jstring JNICALL newString(JNIEnv* env, const jchar* units, jsize length) {
  std::string utf;
  for (jsize i = 0; i < length; ++i) {
    uint32_t cp = units[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      utf += static_cast<char>(cp);
    } else if (cp < 0x800) {
      utf += static_cast<char>(0xC0 | (cp >> 6));
      utf += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      utf += static_cast<char>(0xE0 | (cp >> 12));
      utf += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      utf += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      utf += static_cast<char>(0xF0 | (cp >> 18));
      utf += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      utf += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      utf += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return newStringUTF(env, utf.c_str());
}

// The class lives as long as the page: its references, local or global, are the object itself.
jobject JNICALL newRef(JNIEnv*, jobject obj) { return obj; }
void JNICALL deleteGlobalRef(JNIEnv*, jobject) {}

void JNICALL deleteLocalRef(JNIEnv*, jobject obj) {
  auto& live = bridge().strings;
  auto it = std::find(live.begin(), live.end(), obj);
  if (it == live.end()) return;  // the class: nothing to free
  delete *it;
  live.erase(it);
}

// Page exceptions are caught and logged on the JS side; nothing is ever pending here.
jboolean JNICALL exceptionCheck(JNIEnv*) { return JNI_FALSE; }
jthrowable JNICALL exceptionOccurred(JNIEnv*) { return nullptr; }
void JNICALL exceptionClear(JNIEnv*) {}

jint JNICALL getEnv(JavaVM*, void** penv, jint) {
  *penv = &bridge().env;
  return JNI_OK;
}
jint JNICALL attach(JavaVM*, void** penv, void*) {
  *penv = &bridge().env;
  return JNI_OK;
}
jint JNICALL detach(JavaVM*) { return JNI_OK; }

}  // namespace

void installJsBridge(const std::string& classPath) {
  Bridge& b = bridge();
  b.classPath = classPath;
  b.envTable.FindClass = &findClass;
  b.envTable.GetStaticMethodID = &getStaticMethodID;
  b.envTable.CallStaticVoidMethodA = &callStaticVoidMethodA;
  b.envTable.NewStringUTF = &newStringUTF;
  b.envTable.NewString = &newString;
  b.envTable.NewGlobalRef = &newRef;
  b.envTable.NewLocalRef = &newRef;
  b.envTable.DeleteGlobalRef = &deleteGlobalRef;
  b.envTable.DeleteLocalRef = &deleteLocalRef;
  b.envTable.ExceptionCheck = &exceptionCheck;
  b.envTable.ExceptionOccurred = &exceptionOccurred;
  b.envTable.ExceptionClear = &exceptionClear;
  b.vmTable.GetEnv = &getEnv;
  b.vmTable.AttachCurrentThread = &attach;
  b.vmTable.DetachCurrentThread = &detach;
  b.env.functions = &b.envTable;
  b.vm.functions = &b.vmTable;
  jni::setJavaVM(&b.vm);
}

bool deliverPageCallback(const std::string& name) {
  const std::vector<std::string> names = nativeCallbackNames();
  if (!Engine::isStarted() || std::find(names.begin(), names.end(), name) == names.end()) {
    logWarning("the page called an unknown native callback '" + name + "'; ignored");
    return false;
  }
  auto call = [name] { invokeNativeCallback(name); };
  // Inside a frame (a bridge call answered at once) it waits for the next frame; between frames
  // the engine thread is idle and runs it now, so that a hidden page (which gets no frames)
  // still writes and saves what the callback brings.
  if (bridge().inFrame) {
    postToEngineThread(call);
  } else {
    handToEngineThread(call);
  }
  return true;
}

void setInFrame(bool inFrame) { bridge().inFrame = inFrame; }

}  // namespace web
}  // namespace gm

extern "C" EMSCRIPTEN_KEEPALIVE int glimmora_callback(const char* name) {
  return gm::web::deliverPageCallback(name ? name : "") ? 1 : 0;
}
