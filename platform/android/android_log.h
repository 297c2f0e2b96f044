// The engine's log lines into Android's log (logcat), with their own priorities and tags.
#pragma once

namespace gm {
namespace android {

void useAndroidLog();

}  // namespace android
}  // namespace gm
