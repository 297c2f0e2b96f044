# The desktop host of platform/android: the same sources built against the JDK's jni.h, Debian's
# copies of the NDK's API headers and its host liblog, with a folder standing in for the APK's
# assets and an EGL pbuffer for the view's surface. Driven by the Java twins of the app's view,
# renderer and audio helper (java/host/); for ./scripts/android-host.sh and the tests only.
if(NOT GLIMMORA_ANDROID_HOST)
  return()
endif()
find_path(GLIMMORA_NDK_HEADERS android/asset_manager_jni.h PATHS /usr/include/android NO_DEFAULT_PATH)
find_library(GLIMMORA_HOST_LIBLOG NAMES log PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/android NO_DEFAULT_PATH)
if(NOT GLIMMORA_NDK_HEADERS OR NOT GLIMMORA_HOST_LIBLOG OR NOT TARGET java_classes)
  message(FATAL_ERROR "GLIMMORA_ANDROID_HOST needs android-platform-frameworks-native-headers, android-liblog-dev and a JDK")
endif()

glimmora_sources(ANDROID_HOST_SOURCES platform/android platform/android/host)
add_library(glimmora_android_host SHARED ${ANDROID_HOST_SOURCES} app/autoplay.cpp)
target_include_directories(glimmora_android_host PRIVATE platform ${CMAKE_SOURCE_DIR})
target_include_directories(glimmora_android_host SYSTEM PRIVATE ${GLIMMORA_NDK_HEADERS})
target_compile_options(glimmora_android_host PRIVATE ${GLIMMORA_WARNINGS}
  -include ${CMAKE_SOURCE_DIR}/platform/android/host/bionic_compat.h)
target_compile_definitions(glimmora_android_host PRIVATE ${GLIMMORA_ANDROID_CLASS_DEFINITIONS})
target_link_libraries(glimmora_android_host PRIVATE glimmora_game glimmora_render_gles glimmora_egl
  glimmora_headless ${GLIMMORA_HOST_LIBLOG})
set_target_properties(glimmora_android_host PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
if(TARGET assets)
  add_dependencies(glimmora_android_host assets)
endif()

file(GLOB_RECURSE JAVA_HOST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/java/host/*.java)
set(GLIMMORA_JAVA_HOST_CLASSES ${CMAKE_BINARY_DIR}/java-host-classes)
add_custom_command(OUTPUT ${GLIMMORA_JAVA_HOST_CLASSES}/.stamp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${GLIMMORA_JAVA_HOST_CLASSES}
  COMMAND ${Java_JAVAC_EXECUTABLE} -encoding UTF-8 -Xlint:all -Werror -cp ${GLIMMORA_JAVA_CLASSES}
          -d ${GLIMMORA_JAVA_HOST_CLASSES} ${JAVA_HOST_SOURCES}
  COMMAND ${CMAKE_COMMAND} -E touch ${GLIMMORA_JAVA_HOST_CLASSES}/.stamp
  DEPENDS ${JAVA_HOST_SOURCES} ${GLIMMORA_JAVA_CLASSES}/.stamp VERBATIM)
add_custom_target(java_host_classes ALL DEPENDS ${GLIMMORA_JAVA_HOST_CLASSES}/.stamp)
add_dependencies(glimmora_android_host java_host_classes)

# The NDK's C++ jni.h declares JavaVM::AttachCurrentThread(JNIEnv**, void*) where the JDK's takes
# void**; the Android side must build under either. The JDK's header with that one declaration
# (and its daemon twin) in the NDK's shape, and the sources libglimmora.so is made of that include
# <jni.h> compiled against it: a call written for one flavour only fails this build.
file(READ ${GLIMMORA_JNI_INCLUDE}/jni.h GLIMMORA_JDK_JNI_H)
set(GLIMMORA_NDK_SHAPED_JNI_H "${GLIMMORA_JDK_JNI_H}")
foreach(call AttachCurrentThread AttachCurrentThreadAsDaemon)
  string(REPLACE "(JNICALL *${call})(JavaVM *vm, void **penv, void *args)"
                 "(JNICALL *${call})(JavaVM *vm, JNIEnv **penv, void *args)"
                 GLIMMORA_NDK_SHAPED_JNI_H "${GLIMMORA_NDK_SHAPED_JNI_H}")
  string(REPLACE "jint ${call}(void **penv, void *args)" "jint ${call}(JNIEnv **penv, void *args)"
                 GLIMMORA_NDK_SHAPED_JNI_H "${GLIMMORA_NDK_SHAPED_JNI_H}")
endforeach()
if(GLIMMORA_NDK_SHAPED_JNI_H STREQUAL GLIMMORA_JDK_JNI_H)
  message(FATAL_ERROR "the JDK's jni.h no longer declares AttachCurrentThread as expected")
endif()
file(WRITE ${CMAKE_BINARY_DIR}/ndk-shaped-jni/jni.h "${GLIMMORA_NDK_SHAPED_JNI_H}")
add_library(glimmora_ndk_jni_check OBJECT engine/src/services/jni.cpp shell/native_entry.cpp
  shell/admob_helper.cpp)
glimmora_sources(GLIMMORA_NDK_JNI_CHECK_SOURCES platform/android)
target_sources(glimmora_ndk_jni_check PRIVATE ${GLIMMORA_NDK_JNI_CHECK_SOURCES})
target_include_directories(glimmora_ndk_jni_check BEFORE PRIVATE ${CMAKE_BINARY_DIR}/ndk-shaped-jni)
target_include_directories(glimmora_ndk_jni_check PRIVATE platform engine/src ${CMAKE_SOURCE_DIR})
target_include_directories(glimmora_ndk_jni_check SYSTEM PRIVATE ${GLIMMORA_NDK_HEADERS})
target_compile_options(glimmora_ndk_jni_check PRIVATE ${GLIMMORA_WARNINGS}
  -include ${CMAKE_SOURCE_DIR}/platform/android/host/bionic_compat.h)
target_compile_definitions(glimmora_ndk_jni_check PRIVATE ${GLIMMORA_ANDROID_CLASS_DEFINITIONS}
  GLIMMORA_VERSION="${GLIMMORA_RECORDED_VERSION}")
target_link_libraries(glimmora_ndk_jni_check PRIVATE glimmora_game glimmora_render_gles)
