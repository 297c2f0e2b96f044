// The headless autoplay: plays the whole treatment from the main screen to the completion view
// and writes milestone screenshots into a folder.
#pragma once

#include <string>

#include "headless/driver.h"
#include "headless/options.h"

// Returns the process exit status: 0 when the completion view was reached (one summary line on
// standard error), 2 when DIR cannot be created, else 1 with one line on standard error saying
// where the play got stuck. `options` are resolved; `launch` creates the application at the
// first frame. DIR is created when missing. With options.autoplayRuns > 1 the play-throughs
// follow each other in the same process, each from the completion view through the home button
// back to a new main screen; run K > 1 writes its screenshots into DIR/run_K.
int runAutoplay(const std::string& dir, const gm::headless::Options& options,
                gm::headless::LaunchFn launch);
