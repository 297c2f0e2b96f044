// The headless autoplay: plays the whole treatment from the main screen to the completion view
// and writes milestone screenshots into a folder.
#pragma once

#include <string>

#include "headless/driver.h"
#include "headless/options.h"

// Returns the process exit status: 0 when the completion view was reached (one summary line on
// standard error), 2 when DIR cannot be created, else 1 with one line on standard error saying
// where the play got stuck. `options` are resolved; `launch` creates the application at the
// first frame. DIR is created when missing.
int runAutoplay(const std::string& dir, const gm::headless::Options& options,
                gm::headless::LaunchFn launch);
