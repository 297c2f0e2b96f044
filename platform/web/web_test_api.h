// What the page's tests may ask the running game (only when the page was opened with ?test):
// where a named node is, the store's values, the test hooks, the current frame as PNG.
#pragma once

namespace gm {
namespace web {

void enableTestApi(bool on);

}  // namespace web
}  // namespace gm
