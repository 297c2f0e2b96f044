// Session recorder (see recorder.h).
#include "headless/recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "headless/write_guard.h"

#ifndef GLIMMORA_VERSION
#error "GLIMMORA_VERSION must be defined by the build"
#endif

namespace gm {
namespace headless {
namespace {

// Must agree with the options line that Recorder::begin() writes: an option written there but
// absent here would be refused when the recording is replayed.
const char* const kReplayable[] = {"--screen", "--language", "--seed", "--stand-ins"};

// gmtime_r fills a local struct instead of shared static storage, so another thread's time calls
// cannot disturb the result.
std::string utcNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm);
  return buf;
}

// write() may take only part of the data, so the loop advances by what was accepted until nothing
// is left. On failure the part already written stays in the file.
bool writeAll(int fd, const std::string& data, std::string& error) {
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 counts as failure too; retrying it could loop without end.
    if (n <= 0) {
      error = std::strerror(errno);
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string formatPoint(float v) {
  char buf[64];
  // Fixed notation with as few decimals as read back the same; the exponent form only for what
  // nine decimals cannot hold (a coordinate is a few thousand points at most).
  for (int decimals = 0; decimals <= 9; ++decimals) {
    std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(v));
    // Stops at the first text that reads back equal. For 511.5, no decimals gives "512", which
    // differs, and one decimal gives "511.5", which is returned.
    if (std::strtof(buf, nullptr) == v) {
      // Negative zero compares equal to zero and prints as "-0"; the sign is dropped to keep the
      // script plain.
      if (std::strcmp(buf, "-0") == 0) return "0";
      return buf;
    }
  }
  // Reached by values such as 1e-12, which nine decimals would flatten to zero. Nine significant
  // digits are enough to restore any finite float.
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  return buf;
}

bool isReplayableOption(const std::string& name) {
  for (const char* k : kReplayable) {
    if (name == k) return true;
  }
  return false;
}

// Returns null with a reason in `error` on failure. The store is compared before the file is
// opened, because opening empties it.
std::unique_ptr<Recorder> Recorder::toFile(const std::string& file, const std::string& storeFile,
                                           std::string& error) {
  const std::string target = canonicalFile(file);
  if (target.empty()) {
    error = "--record: the folder of '" + file + "' does not exist";
    return nullptr;
  }
  const std::string store = storeFile.empty() ? "" : canonicalFile(storeFile);
  // Names that continue the store's with a dot are refused as well. For a store "/d/store.txt",
  // "/d/store.txt.tmp" is turned down while "/d/store.txt2" is accepted.
  if (!store.empty() && (target == store || target.compare(0, store.size() + 1, store + ".") == 0)) {
    error = "--record: '" + file + "' is the store's file; the recording needs a file of its own";
    return nullptr;
  }
  // A symbolic link at the name is replaced, never followed (as the harness treats the files it
  // writes): the recording stays in the folder it was told.
  struct stat st;
  if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ::unlink(target.c_str());
  // Should a link appear again after the unlink, O_NOFOLLOW makes the open fail instead of writing
  // through it.
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "--record: cannot write '" + file + "': " + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<Recorder> r(new Recorder());
  // From here the recorder owns the descriptor, and its destructor closes it.
  r->fd_ = fd;
  const size_t slash = target.rfind('/');
  r->folder_ = target.substr(0, slash);
  std::string name = target.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // Only the last extension goes: "run.v2.txt" has the stem "run.v2", so its first picture is
  // "run.v2-mark-001.png". A leading dot is part of the name, so ".session" is kept whole.
  r->stem_ = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  return r;
}

std::unique_ptr<Recorder> Recorder::inMemory() {
  std::unique_ptr<Recorder> r(new Recorder());
  r->inMemory_ = true;
  return r;
}

// Writes out what is pending but adds no closing line and reports no error. finish() has to be
// called first for a complete recording.
Recorder::~Recorder() {
  if (fd_ >= 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    flushPending();
    ::close(fd_);
  }
}

// Call it once, before any input: the header goes straight into the pending text, without line(),
// and belongs at the very top.
void Recorder::begin(const RecordingSetup& s) {
  std::string h;
  h += std::string(kRecordingMagic) + ", made by glimmora " + GLIMMORA_VERSION + " in " + s.where +
       " on " + utcNow() + "\n";
  h += std::string(kRecordingOptions) + " --screen " + std::to_string(s.screenWidth) + "x" +
       std::to_string(s.screenHeight) + " --language " + s.language + " --seed " +
       std::to_string(s.seed) + " --stand-ins " + (s.standIns ? "on" : "off") + "\n";
  h += "# drawn there with the " + (s.renderer.empty() ? std::string("cpu") : s.renderer) +
       " renderer; replay: glimmora --replay THIS_FILE --shots DIR (the options above are taken"
       " over), or glimmora --script THIS_FILE with them\n";
  h += "# one line an input, at the frame it reached the engine; 'shot' lines are the marks\n";
  if (s.copyStore) {
    h += "# the store's starting content (" + std::to_string(s.store.size()) +
         " keys, --record-store), set before the first frame:\n";
    for (const auto& kv : s.store) {
      h += "set " + kv.first +
           (kv.second.type == StoreValue::Type::Bool
                ? std::string(" bool ") + (kv.second.boolValue ? "true" : "false")
                : " int " + std::to_string(kv.second.intValue)) +
           "\n";
    }
  } else {
    h += "# the store's starting content is left out (" + std::to_string(s.store.size()) +
         " keys; --record-store copies it): replay with --store a copy of the same store, or"
         " from a fresh one if it was empty\n";
  }
  std::lock_guard<std::mutex> lock(mutex_);
  pending_ += h;
  flushPending();
}

// Writes at most once a frame, taking all inputs gathered since the last step together; a frame
// without input touches no file.
void Recorder::frameDone() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++frames_;
  if (!pending_.empty()) flushPending();
}

uint64_t Recorder::frames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_;
}

// The caller must hold `mutex_`. With 10 frames run and 4 accounted for, it first writes "frames
// 6", then the text. A second input before the next step finds nothing to add, so both land on the
// same frame.
void Recorder::line(const std::string& text) {
  if (finished_) return;
  if (frames_ > written_) {
    pending_ += "frames " + std::to_string(frames_ - written_) + "\n";
    written_ = frames_;
  }
  pending_ += text;
  pending_ += '\n';
}

// The caller must hold `mutex_`. After the first write error nothing more reaches the file, so no
// later lines follow a gap. The pending text is cleared even then, which keeps it from growing for
// the rest of the session.
void Recorder::flushPending() {
  if (pending_.empty()) return;
  if (inMemory_) {
    memory_ += pending_;
  } else if (fd_ >= 0 && error_.empty()) {
    std::string why;
    if (!writeAll(fd_, pending_, why)) error_ = "the recording could not be written: " + why;
  }
  pending_.clear();
}

void Recorder::touch(TouchPhase phase, const Vec2& p) {
  static const char* const kWords[] = {"down", "move", "up", "cancel"};
  // Any phase other than the first three is written as "cancel".
  const int i = phase == TouchPhase::Began ? 0 : phase == TouchPhase::Moved ? 1
              : phase == TouchPhase::Ended ? 2 : 3;
  std::lock_guard<std::mutex> lock(mutex_);
  line(std::string(kWords[i]) + " " + formatPoint(p.x) + " " + formatPoint(p.y));
}

void Recorder::backKey() {
  std::lock_guard<std::mutex> lock(mutex_);
  line("key back");
}

void Recorder::background() {
  std::lock_guard<std::mutex> lock(mutex_);
  line("background");
}

void Recorder::foreground() {
  std::lock_guard<std::mutex> lock(mutex_);
  line("foreground");
}

void Recorder::callback(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (standInsAnswering_) {
    line("# the stand-ins answer with " + name + " (replayed by them)");
  } else {
    line("callback " + name);
  }
}

void Recorder::command(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  line(text);
}

void Recorder::setStandInsAnswering(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  standInsAnswering_ = on;
}

// Works in two locked steps with the lock released between them, because `picture` is the
// platform's code: a call from it back into the recorder would otherwise deadlock on the
// non-recursive mutex.
bool Recorder::mark(const std::function<bool(std::vector<uint8_t>&)>& picture, std::string& error) {
  std::string name;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (finished_) return true;
    char buf[32];
    // The number is used up even if the picture fails, so the names stay unique and match their
    // `shot` lines.
    std::snprintf(buf, sizeof buf, "mark-%03d.png", ++markCount_);
    name = buf;
    line("shot " + name);
    flushPending();
  }
  std::vector<uint8_t> png;
  if (!picture || !picture(png)) {
    error = "the frame of " + name + " could not be drawn";
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (inMemory_) {
    marks_.push_back({name, std::move(png)});
    return true;
  }
  // The name is made here from the recording's own: the picture stays in its folder.
  return writeFileReplacing(folder_ + "/" + stem_ + "-" + name, png.data(), png.size(), error);
}

// Later inputs and marks are ignored once `finished_` is set, though frameDone() still counts.
bool Recorder::finish(std::string& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (finished_) return error_.empty();
  // The frames since the last input, then the total a replay checks itself against.
  if (frames_ > written_) pending_ += "frames " + std::to_string(frames_ - written_) + "\n";
  written_ = frames_;
  pending_ += std::string(kRecordingEnd) + std::to_string(frames_) + " frames\n";
  finished_ = true;
  flushPending();
  // fsync can report a disk error that the writes did not. It replaces no earlier error, so the
  // first cause is the one returned.
  if (fd_ >= 0 && ::fsync(fd_) != 0 && error_.empty()) {
    error_ = std::string("the recording could not be written: ") + std::strerror(errno);
  }
  error = error_;
  return error_.empty();
}

std::string Recorder::text() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return memory_;
}

// Builds the ending in a copy and leaves `written_` alone. With 90 frames run and 60 accounted
// for, the copy gains "frames 30" and the closing line, while the next real input still writes its
// own full count.
std::string Recorder::snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string out = memory_ + pending_;
  if (!finished_) {
    if (frames_ > written_) out += "frames " + std::to_string(frames_ - written_) + "\n";
    out += std::string(kRecordingEnd) + std::to_string(frames_) + " frames\n";
  }
  return out;
}

// Returns a copy, pictures included, so the caller can use it without the lock while recording
// goes on.
std::vector<Recorder::Mark> Recorder::marks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return marks_;
}

std::string Recorder::lastError() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

}  // namespace headless
}  // namespace gm
