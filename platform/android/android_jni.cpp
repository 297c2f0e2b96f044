// The library's JNI entry: JNI_OnLoad hands the VM to the engine's JNI utility, keeps the
// classes the engine calls (found here, on the loading thread, where the app's class loader is
// seen), binds the GL view's and renderer's natives at the class paths of the build settings,
// and runs the game's native entry. The activity's six callbacks are bound by the naming rule
// (shell/native_entry.cpp).
#include <android/asset_manager_jni.h>
#include <jni.h>

#include <memory>
#include <string>

#include "android/android_assets.h"
#include "android/android_log.h"
#include "android/android_platform.h"
#include "glimmora/jni.h"
#include "glimmora/log.h"
#include "shell/native_entry.h"

#ifndef GLIMMORA_VIEW_CLASS
#error "GLIMMORA_VIEW_CLASS (slash-separated class path of the GL view) must be defined"
#endif
#ifndef GLIMMORA_RENDERER_CLASS
#error "GLIMMORA_RENDERER_CLASS must be defined"
#endif
#ifndef GLIMMORA_AUDIO_CLASS
#error "GLIMMORA_AUDIO_CLASS must be defined"
#endif
#ifndef GLIMMORA_ACTIVITY_CLASS
#error "GLIMMORA_ACTIVITY_CLASS must be defined"
#endif

namespace {

using gm::android::Platform;

// The Java AssetManager behind the native one: held while the engine may read through it.
jobject g_assetManager = nullptr;

std::string utf8(JNIEnv* env, jstring s) {
  if (s == nullptr) return "";
  const char* chars = env->GetStringUTFChars(s, nullptr);
  if (chars == nullptr) {
    env->ExceptionClear();
    return "";
  }
  std::string out(chars);
  env->ReleaseStringUTFChars(s, chars);
  return out;
}

void JNICALL viewInit(JNIEnv* env, jclass, jobject assets, jstring filesDir, jstring language) {
  if (g_assetManager != nullptr) env->DeleteGlobalRef(g_assetManager);
  g_assetManager = assets != nullptr ? env->NewGlobalRef(assets) : nullptr;
  AAssetManager* manager = g_assetManager != nullptr ? AAssetManager_fromJava(env, g_assetManager) : nullptr;
  if (manager == nullptr) gm::logError("no asset manager was handed over: every asset is missing");
  Platform::get().init(gm::android::makeApkAssets(manager), utf8(env, filesDir), utf8(env, language));
}

void JNICALL viewTouch(JNIEnv*, jclass, jint action, jint pointerId, jfloat x, jfloat y) {
  Platform::get().touch(action, pointerId, x, y);
}

jboolean JNICALL viewBackKey(JNIEnv*, jclass) {
  Platform::get().backKey();
  return JNI_TRUE;
}

void JNICALL rendererSurfaceCreated(JNIEnv*, jclass) { Platform::get().surfaceCreated(); }
void JNICALL rendererSurfaceChanged(JNIEnv*, jclass, jint w, jint h, jfloat density) {
  Platform::get().surfaceChanged(w, h, density);
}
void JNICALL rendererDrawFrame(JNIEnv*, jclass, jlong timeNanos) { Platform::get().drawFrame(timeNanos); }
void JNICALL rendererPause(JNIEnv*, jclass) { Platform::get().pause(); }
void JNICALL rendererResume(JNIEnv*, jclass) { Platform::get().resume(); }
void JNICALL rendererDestroy(JNIEnv*, jclass) { Platform::get().destroy(); }

// A JNINativeMethod from string literals (its fields are char* in some jni.h versions).
JNINativeMethod method(const char* name, const char* signature, void* fn) {
  return JNINativeMethod{const_cast<char*>(name), const_cast<char*>(signature), fn};
}

bool registerOn(JNIEnv* env, jclass cls, const JNINativeMethod* methods, int count) {
  if (env->RegisterNatives(cls, methods, count) == JNI_OK) return true;
  env->ExceptionClear();
  return false;
}

// Binds `bind(env, cls)` on the class at `classPath`; one error line when it is missing or its
// natives do not match.
template <class Bind>
bool bindClass(JNIEnv* env, const char* classPath, Bind bind) {
  jclass cls = env->FindClass(classPath);
  if (cls == nullptr) {
    env->ExceptionClear();
    gm::logError(std::string("JNI_OnLoad: no class ") + classPath);
    return false;
  }
  const bool ok = bind(env, cls);
  env->DeleteLocalRef(cls);
  if (!ok) gm::logError(std::string("JNI_OnLoad: the natives of ") + classPath + " do not match");
  return ok;
}

// The view's natives. nativeInit takes an android.content.res.AssetManager on a phone and an
// Object on the desktop host (which has no such class): the one the class declares is bound.
bool registerView(JNIEnv* env, jclass view) {
  const JNINativeMethod initOnPhone[] = {
      method("nativeInit", "(Landroid/content/res/AssetManager;Ljava/lang/String;Ljava/lang/String;)V",
             reinterpret_cast<void*>(&viewInit))};
  const JNINativeMethod initOnHost[] = {
      method("nativeInit", "(Ljava/lang/Object;Ljava/lang/String;Ljava/lang/String;)V",
             reinterpret_cast<void*>(&viewInit))};
  const JNINativeMethod input[] = {
      method("nativeTouch", "(IIFF)V", reinterpret_cast<void*>(&viewTouch)),
      method("nativeBackKey", "()Z", reinterpret_cast<void*>(&viewBackKey))};
  return (registerOn(env, view, initOnPhone, 1) || registerOn(env, view, initOnHost, 1)) &&
         registerOn(env, view, input, 2);
}

bool registerRenderer(JNIEnv* env, jclass renderer) {
  const JNINativeMethod methods[] = {
      method("nativeSurfaceCreated", "()V", reinterpret_cast<void*>(&rendererSurfaceCreated)),
      method("nativeSurfaceChanged", "(IIF)V", reinterpret_cast<void*>(&rendererSurfaceChanged)),
      method("nativeDrawFrame", "(J)V", reinterpret_cast<void*>(&rendererDrawFrame)),
      method("nativePause", "()V", reinterpret_cast<void*>(&rendererPause)),
      method("nativeResume", "()V", reinterpret_cast<void*>(&rendererResume)),
      method("nativeDestroy", "()V", reinterpret_cast<void*>(&rendererDestroy))};
  return registerOn(env, renderer, methods, 6);
}

}  // namespace

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
  gm::android::useAndroidLog();
  gm::jni::setJavaVM(vm);
  JNIEnv* env = gm::jni::getEnv();
  if (env == nullptr) return JNI_ERR;
  // Later calls come from the GL thread, whose class loader may not see the app's classes.
  for (const char* cls : {GLIMMORA_ACTIVITY_CLASS, GLIMMORA_AUDIO_CLASS}) {
    if (!gm::jni::resolveClass(cls)) gm::logError(std::string("JNI_OnLoad: no class ") + cls);
  }
  gm::android::ClassPaths paths;
  paths.activity = GLIMMORA_ACTIVITY_CLASS;
  paths.audio = GLIMMORA_AUDIO_CLASS;
  Platform::get().setClassPaths(paths);
  if (!bindClass(env, GLIMMORA_VIEW_CLASS, registerView) ||
      !bindClass(env, GLIMMORA_RENDERER_CLASS, registerRenderer)) {
    return JNI_ERR;
  }
  glimmora_native_entry();
  return JNI_VERSION_1_6;
}
