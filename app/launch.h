// Creating the game's application and running its launch callbacks: shared by every main().
#pragma once

#include "headless/options.h"

// Runs the native entry point, reports the launch to the trace and runs the application's GL
// context and launching-finished callbacks. False (with one log line) when no application came
// of it or it did not finish launching.
bool launchGameApp(const gm::headless::Options& options);
