// Included first in every host build of platform/android: the NDK's API headers as Debian ships
// them use a bionic <sys/cdefs.h> macro that glibc's lacks (on glibc off_t is 64 bits in this
// build anyway, so the rename is not needed).
#pragma once

#include <sys/cdefs.h>

#ifndef __RENAME_IF_FILE_OFFSET64
#define __RENAME_IF_FILE_OFFSET64(func)
#endif
