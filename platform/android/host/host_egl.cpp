// HostEgl's natives: what GLSurfaceView's GL thread does with EGL, on the desktop host: a GLES 2
// context on a pbuffer of the view's size, current on the calling thread.
#include <jni.h>

#include <cstdint>
#include <iostream>
#include <memory>
#include <string>

#include "egl/egl_context.h"

extern "C" {

JNIEXPORT jlong JNICALL Java_org_glimmora_app_HostEgl_nativeCreate(JNIEnv*, jclass, jint width, jint height) {
  std::string error;
  std::unique_ptr<gm::egl::HeadlessContext> context = gm::egl::HeadlessContext::create(error, width, height);
  if (!context) {
    std::cerr << "glimmora: android host: no EGL context: " << error << '\n';
    return 0;
  }
  return static_cast<jlong>(reinterpret_cast<intptr_t>(context.release()));
}

// After each frame, as GLSurfaceView swaps: the frame is carried out before the next one starts
// (a display would hold the thread there until the buffer is shown).
JNIEXPORT void JNICALL Java_org_glimmora_app_HostEgl_nativeSwap(JNIEnv*, jclass, jlong handle) {
  if (handle != 0) reinterpret_cast<gm::egl::HeadlessContext*>(static_cast<intptr_t>(handle))->finishFrame();
}

JNIEXPORT void JNICALL Java_org_glimmora_app_HostEgl_nativeDestroy(JNIEnv*, jclass, jlong handle) {
  delete reinterpret_cast<gm::egl::HeadlessContext*>(static_cast<intptr_t>(handle));
}

}  // extern "C"
