# The libraries of the NDK build. The five are static builds for the target ABI in a prefix (the
# shared recipe's): give it as CMAKE_PREFIX_PATH and, since the NDK's toolchain file searches
# only below CMAKE_FIND_ROOT_PATH, there too. They are offered under the target names the
# desktop's pkg-config gives, so that the engine's link line stays one.
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(Freetype REQUIRED)
find_package(pugixml REQUIRED)  # pugixml's own package file
find_path(GLIMMORA_DEFLATE_INCLUDE libdeflate.h REQUIRED)
find_library(GLIMMORA_DEFLATE_LIBRARY NAMES libdeflate.a deflate REQUIRED)
find_package(Threads REQUIRED)

function(glimmora_android_lib target)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES "${ARGN}")
endfunction()
glimmora_android_lib(PkgConfig::ZLIB ZLIB::ZLIB)
glimmora_android_lib(PkgConfig::PNG PNG::PNG)
# A static FreeType reads PNG glyphs through libpng and zlib.
glimmora_android_lib(PkgConfig::FREETYPE Freetype::Freetype PNG::PNG ZLIB::ZLIB)
if(TARGET pugixml::pugixml)
  glimmora_android_lib(PkgConfig::PUGIXML pugixml::pugixml)
else()
  glimmora_android_lib(PkgConfig::PUGIXML pugixml)
endif()
glimmora_android_lib(PkgConfig::DEFLATE ${GLIMMORA_DEFLATE_LIBRARY})
set_target_properties(PkgConfig::DEFLATE PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${GLIMMORA_DEFLATE_INCLUDE})
# The NDK's system libraries, linked by name from its sysroot.
glimmora_android_lib(PkgConfig::GLESV2 GLESv2)
glimmora_android_lib(PkgConfig::EGL EGL)
# jni.h is in the NDK's sysroot.
set(JNI_INCLUDE_DIRS "")
