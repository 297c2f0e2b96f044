// Each call looks its static method up through the engine's JNI utility (ids are remembered),
// calls it on the engine thread's environment and clears whatever the Java side threw: a sound
// that fails is one log line, never a crash.
#include "android/android_audio.h"

#include <jni.h>

#include <string>

#include "glimmora/jni.h"
#include "glimmora/log.h"

namespace gm {
namespace android {
namespace {

// A pending Java exception is cleared and said in one line; true when there was one.
bool cleared(JNIEnv* env, const char* method) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  logWarning(std::string("audio: GlimmoraAudio.") + method + " threw");
  return true;
}

// Calls `method` with `call(env, cls, id)`, giving `fallback` when there is no VM, class or
// method, or the call threw.
template <class Result, class Call>
Result callAudio(const char* classPath, const char* method, const char* signature, Result fallback,
                 Call call) {
  jni::StaticMethodInfo info;
  if (!jni::getStaticMethodInfo(info, classPath, method, signature)) return fallback;
  Result r = call(info.env, info.classID, info.methodID);
  if (cleared(info.env, method)) r = fallback;
  info.env->DeleteLocalRef(info.classID);
  return r;
}

template <class Call>
void callAudioVoid(const char* classPath, const char* method, const char* signature, Call call) {
  callAudio<int>(classPath, method, signature, 0, [&](JNIEnv* env, jclass cls, jmethodID id) {
    call(env, cls, id);
    return 0;
  });
}

// A Java string of the asset name (released by the caller); null when it cannot be made.
jstring javaString(JNIEnv* env, const std::string& s) {
  jstring j = env->NewStringUTF(s.c_str());
  if (j == nullptr) env->ExceptionClear();
  return j;
}

}  // namespace

JavaAudio::JavaAudio(const char* classPath) : classPath_(classPath) {}

JavaAudio::~JavaAudio() {
  callAudioVoid(classPath_, "release", "()V", [](JNIEnv* env, jclass cls, jmethodID id) {
    env->CallStaticVoidMethod(cls, id);
  });
}

void JavaAudio::playMusic(const std::string& path, bool loop) {
  callAudioVoid(classPath_, "playMusic", "(Ljava/lang/String;Z)V", [&](JNIEnv* env, jclass cls, jmethodID id) {
    jstring p = javaString(env, path);
    if (p == nullptr) return;
    env->CallStaticVoidMethod(cls, id, p, static_cast<jboolean>(loop ? JNI_TRUE : JNI_FALSE));
    env->DeleteLocalRef(p);
  });
}

void JavaAudio::resumeMusic() {
  callAudioVoid(classPath_, "resumeMusic", "()V", [](JNIEnv* env, jclass cls, jmethodID id) {
    env->CallStaticVoidMethod(cls, id);
  });
}

void JavaAudio::setMusicVolume(float volume) {
  callAudioVoid(classPath_, "setMusicVolume", "(F)V", [&](JNIEnv* env, jclass cls, jmethodID id) {
    env->CallStaticVoidMethod(cls, id, static_cast<jfloat>(volume));
  });
}

int JavaAudio::playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) {
  return callAudio<int>(classPath_, "playEffect", "(Ljava/lang/String;ZFFF)I", -1,
                        [&](JNIEnv* env, jclass cls, jmethodID id) {
                          jstring p = javaString(env, path);
                          if (p == nullptr) return -1;
                          const jint h = env->CallStaticIntMethod(
                              cls, id, p, static_cast<jboolean>(loop ? JNI_TRUE : JNI_FALSE),
                              static_cast<jfloat>(pitch), static_cast<jfloat>(pan), static_cast<jfloat>(gain));
                          env->DeleteLocalRef(p);
                          return h >= 0 ? static_cast<int>(h) : -1;
                        });
}

void JavaAudio::stopEffect(int handle) {
  callAudioVoid(classPath_, "stopEffect", "(I)V", [&](JNIEnv* env, jclass cls, jmethodID id) {
    env->CallStaticVoidMethod(cls, id, static_cast<jint>(handle));
  });
}

bool JavaAudio::isEffectPlaying(int handle) {
  return callAudio<bool>(classPath_, "isEffectPlaying", "(I)Z", false, [&](JNIEnv* env, jclass cls, jmethodID id) {
    return env->CallStaticBooleanMethod(cls, id, static_cast<jint>(handle)) == JNI_TRUE;
  });
}

void JavaAudio::setEffectsVolume(float volume) {
  callAudioVoid(classPath_, "setEffectsVolume", "(F)V", [&](JNIEnv* env, jclass cls, jmethodID id) {
    env->CallStaticVoidMethod(cls, id, static_cast<jfloat>(volume));
  });
}

void JavaAudio::pauseAll() {
  callAudioVoid(classPath_, "pauseAll", "()V", [](JNIEnv* env, jclass cls, jmethodID id) {
    env->CallStaticVoidMethod(cls, id);
  });
}

void JavaAudio::resumeAll() {
  callAudioVoid(classPath_, "resumeAll", "()V", [](JNIEnv* env, jclass cls, jmethodID id) {
    env->CallStaticVoidMethod(cls, id);
  });
}

}  // namespace android
}  // namespace gm
