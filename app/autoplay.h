// The headless autoplay: plays the whole treatment from the main screen to the completion view
// and writes milestone screenshots into a folder.
#pragma once

#include <cstdint>
#include <string>

#include "glimmora/texture.h"
#include "headless/driver.h"
#include "headless/options.h"

// What the autoplay plays on: the headless driver on its virtual clock, or another platform
// driven the way its system drives it (the Android platform through its Java side on the
// desktop host). Touches are window points, origin bottom-left.
class AutoplayDevice {
 public:
  virtual ~AutoplayDevice() = default;
  virtual gm::headless::WindowSize window() const = 0;
  // Creates the application if it is not there yet.
  virtual bool ensureApplication(std::string& error) = 0;
  virtual bool runFrames(uint64_t count, std::string& error) = 0;
  // 0 began, 1 moved, 2 ended, 3 cancelled; reaches the game at the next frame.
  virtual void queueTouch(int phase, double x, double y) = 0;
  // The app goes to the background (its GPU context with it where the platform does that) and
  // comes back.
  virtual bool background(std::string& error) = 0;
  virtual bool foreground(std::string& error) = 0;
  // One of the activity's native callbacks ("callCppMethod"), as the activity makes it.
  virtual bool callback(const std::string& name, std::string& error) = 0;
  // A screenshot of the window into `path`; with `frame`, the pixels drawn are kept there too.
  virtual bool writeShot(const std::string& path, gm::PixelBuffer* frame, std::string& error) = 0;
  // Where another file of the run (the contact sheet) may be written: false with a reason.
  virtual bool resolveOutput(const std::string& path, std::string& file, std::string& error) = 0;
};

// One play-through on `device` into DIR (which must exist), with the same milestones and exit
// status as runAutoplay's first. `roundTrip`: background and foreground half-way through the
// first paint stroke.
int playAutoplay(AutoplayDevice& device, const std::string& dir, bool roundTrip);

// Returns the process exit status: 0 when the completion view was reached (one summary line on
// standard error), 2 when DIR cannot be created, else 1 with one line on standard error saying
// where the play got stuck. `options` are resolved; `launch` creates the application at the
// first frame. DIR is created when missing. With options.autoplayRuns > 1 the play-throughs
// follow each other in the same process, each from the completion view through the home button
// back to a new main screen; run K > 1 writes its screenshots into DIR/run_K.
int runAutoplay(const std::string& dir, const gm::headless::Options& options,
                gm::headless::LaunchFn launch);
