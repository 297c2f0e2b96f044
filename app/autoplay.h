// The headless autoplay: plays the whole treatment from the main screen to the completion view
// and writes milestone screenshots into a folder.
#pragma once

#include <string>

#include "headless/driver.h"
#include "headless/options.h"

// Returns the process exit status: 0 when the completion view was reached, else 1 with one line
// on standard error. `options` are resolved; `launch` creates the application at the first frame.
int runAutoplay(const std::string& dir, const gm::headless::Options& options,
                gm::headless::LaunchFn launch);
