# libglimmora.so, the native part of the Android app: the engine, its GLES backend, the game and
# platform/android (JNI entry, frame loop, input, lifecycle, the APK's assets, audio through
# Java, the Android log). Any ABI the NDK builds (arm64-v8a, armeabi-v7a, x86_64, ...).
glimmora_sources(ANDROID_SOURCES platform/android)
# The session recorder (and the safe file writes it uses), without the rest of the headless
# driver, which the app has no use for.
list(APPEND ANDROID_SOURCES ${CMAKE_SOURCE_DIR}/platform/headless/recorder.cpp
  ${CMAKE_SOURCE_DIR}/platform/headless/write_guard.cpp)
add_library(glimmora SHARED ${ANDROID_SOURCES})
target_include_directories(glimmora PRIVATE platform)
target_compile_options(glimmora PRIVATE ${GLIMMORA_WARNINGS})
target_compile_definitions(glimmora PRIVATE ${GLIMMORA_ANDROID_CLASS_DEFINITIONS}
  GLIMMORA_VERSION="${GLIMMORA_RECORDED_VERSION}")
target_link_libraries(glimmora PRIVATE glimmora_game glimmora_render_gles android log)
