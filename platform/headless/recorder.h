// A real-time session (the window, the browser) written down as a harness script: every input at
// the frame it reached the engine, so that the headless driver plays the same session again,
// frame for frame. The platform counts its fixed steps into the recorder and hands it each input
// as it queues it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "glimmora/input.h"
#include "glimmora/math.h"
#include "glimmora/store.h"

namespace gm {
namespace headless {

// The first line of every recording, and the last one (followed by the frame count).
constexpr const char* kRecordingMagic = "# glimmora recording 1";
constexpr const char* kRecordingEnd = "# end of recording after ";
constexpr const char* kRecordingOptions = "# options:";

struct RecordingSetup {
  std::string where;  // "the window", "the browser"
  int screenWidth = 768;
  int screenHeight = 1024;
  std::string language;
  uint32_t seed = 1;
  bool standIns = false;  // the engine's stand-ins drew over the game and took input first
  std::string renderer;   // said in the header; the replay draws with the CPU unless asked
  bool copyStore = false;  // --record-store: the starting content as `set` lines
  std::map<std::string, StoreValue> store;  // the store as the session found it
};

class Recorder {
 public:
  struct Mark {
    std::string name;  // the file name the replay writes ("mark-001.png")
    std::vector<uint8_t> png;  // the platform's own picture (kept in memory recordings only)
  };

  // Writes into FILE (created or emptied; a symbolic link there is replaced, not followed, so
  // that the recording goes where it was told). The platform's pictures of the marks go beside it, as
  // "STEM-mark-NNN.png". `storeFile` is the session's store, which the recording may not replace.
  static std::unique_ptr<Recorder> toFile(const std::string& file, const std::string& storeFile,
                                          std::string& error);
  // Keeps the recording and the marks' pictures in memory (the browser hands them to the page).
  static std::unique_ptr<Recorder> inMemory();
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // The header: how it was recorded, the options a replay needs, the store or a note of it.
  void begin(const RecordingSetup& setup);

  // One fixed step has run. Inputs recorded from here on reach the engine in the next one.
  void frameDone();
  uint64_t frames() const;

  void touch(TouchPhase phase, const Vec2& windowPoint);
  // The back key, written at its release (the press and release go in together on replay; the
  // game and the stand-ins act on the release).
  void backKey();
  void background();
  void foreground();
  // A native callback about to run. Inside answeringStandIns() it follows from recorded input
  // (the stand-ins' own answer) and is only noted; otherwise it is a `callback` line.
  void callback(const std::string& name);
  void setStandInsAnswering(bool on);
  // A command written as it stands (`set`, `test` from a window's start script).
  void command(const std::string& text);

  // A screenshot point: a `shot` line, and `picture` (the platform's own frame, PNG) kept beside
  // the recording. Returns false with a reason when the picture could not be written (the
  // `shot` line is written all the same).
  bool mark(const std::function<bool(std::vector<uint8_t>&)>& picture, std::string& error);

  // The closing line; nothing is recorded after it. False when the file could not be written.
  bool finish(std::string& error);

  // Memory recordings: the text so far and the marks with their pictures.
  std::string text() const;
  // The text so far as a whole recording, closed at the frames run until now (the recording
  // itself goes on): what the page offers for saving at any moment.
  std::string snapshot() const;
  std::vector<Mark> marks() const;
  // File recordings: the first write error, "" while all went well.
  std::string lastError() const;

 private:
  Recorder() = default;
  void line(const std::string& text);  // after the frames since the last line
  void flushPending();

  mutable std::mutex mutex_;
  int fd_ = -1;
  std::string folder_, stem_;  // file recordings: where the marks' pictures go
  std::string pending_;        // lines not yet written to the file
  std::string memory_;         // memory recordings: the whole text
  bool inMemory_ = false;
  bool finished_ = false;
  bool standInsAnswering_ = false;
  uint64_t frames_ = 0;
  uint64_t written_ = 0;  // frames already accounted for by `frames` lines
  int markCount_ = 0;
  std::vector<Mark> marks_;
  std::string error_;
};

// The shortest decimal that reads back as the same float (a touch point is a float in the
// engine): "384", "511.5", "12.3456707".
std::string formatPoint(float v);

// The options written into a recording's "# options:" line, which a replay takes over; any
// other option there is refused (a recording is outside input and must not choose files).
bool isReplayableOption(const std::string& name);

}  // namespace headless
}  // namespace gm
