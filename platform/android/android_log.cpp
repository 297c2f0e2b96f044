/*
 * Once useAndroidLog installs writeToLogcat as the engine's log writer, each line it receives goes
 * to logcat under the matching Android priority.
 */
#include "android/android_log.h"

#include <android/log.h>

#include "glimmora/log.h"

namespace gm {
namespace android {
namespace {

int androidPriority(LogPriority p) {
  switch (p) {
    case LogPriority::Verbose: return ANDROID_LOG_VERBOSE;
    case LogPriority::Debug: return ANDROID_LOG_DEBUG;
    case LogPriority::Info: return ANDROID_LOG_INFO;
    case LogPriority::Warn: return ANDROID_LOG_WARN;
    case LogPriority::Error: return ANDROID_LOG_ERROR;
  }
  // Reached only by a value outside the five cases, such as a cast integer; it is logged as info,
  // not dropped.
  return ANDROID_LOG_INFO;
}

void writeToLogcat(LogPriority priority, const char* tag, const char* text) {
  __android_log_write(androidPriority(priority), tag, text);
}

}  // namespace

void useAndroidLog() { setLogWriter(&writeToLogcat); }

}  // namespace android
}  // namespace gm
