// Placeholder of the autoplay until the play-through driver lands: it refuses clearly rather
// than pretending to have played.
#include "app/autoplay.h"

#include <iostream>

int runAutoplay(const std::string& dir, const gm::headless::Options& /*options*/,
                gm::headless::LaunchFn /*launch*/) {
  std::cerr << "glimmora: autoplay not available in this build (asked to write into '" << dir
            << "')\n";
  return 1;
}
