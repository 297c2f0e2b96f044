# The libraries the engine links, for the browser build: static wasm builds installed into
# GLIMMORA_WASM_PREFIX by scripts/web.sh, offered under the same target names as the desktop's
# pkg-config targets so that the engine's link line stays one.
set(GLIMMORA_WASM_PREFIX "" CACHE PATH "Prefix of the wasm builds of zlib, libpng, libjpeg, FreeType, pugixml, libdeflate")
set(GLIMMORA_JNI_HEADERS "" CACHE PATH "Folder holding jni.h and linux/jni_md.h (any JDK's include folder)")
if(NOT EXISTS "${GLIMMORA_WASM_PREFIX}/lib/libpng16.a")
  message(FATAL_ERROR "GLIMMORA_WASM_PREFIX must name the wasm library prefix (build it with ./scripts/web.sh deps)")
endif()
if(NOT EXISTS "${GLIMMORA_JNI_HEADERS}/jni.h")
  message(FATAL_ERROR "GLIMMORA_JNI_HEADERS must name a folder with jni.h")
endif()

function(glimmora_wasm_lib target file)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    INTERFACE_LINK_LIBRARIES "${GLIMMORA_WASM_PREFIX}/lib/${file};${ARGN}"
    INTERFACE_INCLUDE_DIRECTORIES "${GLIMMORA_WASM_PREFIX}/include")
endfunction()
glimmora_wasm_lib(PkgConfig::ZLIB libz.a)
glimmora_wasm_lib(PkgConfig::PNG libpng16.a PkgConfig::ZLIB)
glimmora_wasm_lib(PkgConfig::FREETYPE libfreetype.a PkgConfig::PNG PkgConfig::ZLIB)
set_property(TARGET PkgConfig::FREETYPE APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES
  "${GLIMMORA_WASM_PREFIX}/include/freetype2")
glimmora_wasm_lib(PkgConfig::PUGIXML libpugixml.a)
glimmora_wasm_lib(JPEG::JPEG libjpeg.a)
glimmora_wasm_lib(PkgConfig::DEFLATE libdeflate.a)
# Emscripten's own WebGL-backed GLES 2 and EGL: nothing to link by path.
add_library(PkgConfig::GLESV2 INTERFACE IMPORTED GLOBAL)
add_library(PkgConfig::EGL INTERFACE IMPORTED GLOBAL)
set_target_properties(PkgConfig::EGL PROPERTIES INTERFACE_LINK_LIBRARIES "-lEGL")
# No -pthread: the engine keeps one thread id, and its locks compile single-threaded.
add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)
set(JNI_INCLUDE_DIRS ${GLIMMORA_JNI_HEADERS} ${GLIMMORA_JNI_HEADERS}/linux)
