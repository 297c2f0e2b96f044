// The bridge on the web: the activity's static methods are the methods of a JavaScript object
// that the hosting page supplies, reached through a small Java-interface stand-in that the
// engine's JNI utility talks to as it would to a VM; the activity's callbacks are callable from
// the page and handed to the engine thread.
#pragma once

#include <string>

namespace gm {
namespace web {

// Installs the stand-in VM for the activity class `classPath` (slash-separated). Calls to any
// other class find nothing, as with a VM that lacks the class.
void installJsBridge(const std::string& classPath);

// The page's call of a native callback: queued for the engine thread and run at the start of
// the next frame, or at once when no frame is running (a hidden page runs none). False for a
// name the game did not register.
bool deliverPageCallback(const std::string& name);

// Set by the frame loop around each frame.
void setInFrame(bool inFrame);

}  // namespace web
}  // namespace gm
