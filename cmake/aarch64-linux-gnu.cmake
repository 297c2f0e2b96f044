# Cross toolchain for 64-bit ARM Linux (Debian's aarch64-linux-gnu cross compiler and the
# multiarch :arm64 development packages); programs built with it run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# "/" as well as the cross root: the multiarch libraries live under /usr/lib/aarch64-linux-gnu,
# and FindJPEG finds none with the cross root alone.
set(CMAKE_FIND_ROOT_PATH / /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# No -L: the multiarch libc6:arm64 provides /lib/ld-linux-aarch64.so.1, and mixing in the cross
# root's own loader makes every pthread_create hang under qemu.
find_program(GLIMMORA_QEMU_AARCH64 qemu-aarch64-static)
if(GLIMMORA_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${GLIMMORA_QEMU_AARCH64})
endif()
