// Attaching a thread to the Java VM under either jni.h: the JDK's declares
// JavaVM::AttachCurrentThread(void**, void*), the Android NDK's C++ one
// AttachCurrentThread(JNIEnv**, void*). Only the overload whose call the VM's declaration accepts
// survives substitution (neither pointer type converts to the other), so the same source builds
// against both.
#pragma once

#include <jni.h>

namespace gm {
namespace jni {
namespace detail {

template <class VM>
auto attachCurrentThread(VM* vm, JNIEnv** env, int) -> decltype(vm->AttachCurrentThread(env, nullptr)) {
  return vm->AttachCurrentThread(env, nullptr);
}

template <class VM>
auto attachCurrentThread(VM* vm, JNIEnv** env, long)
    -> decltype(vm->AttachCurrentThread(static_cast<void**>(nullptr), nullptr)) {
  void* raw = nullptr;
  const auto rc = vm->AttachCurrentThread(&raw, nullptr);
  *env = static_cast<JNIEnv*>(raw);
  return rc;
}

// The environment of the calling thread, attached now; JNI_OK on success.
template <class VM>
jint attachCurrentThread(VM* vm, JNIEnv** env) {
  return attachCurrentThread(vm, env, 0);
}

}  // namespace detail
}  // namespace jni
}  // namespace gm
