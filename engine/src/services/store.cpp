// The persistent key-value store: values in memory, its text file format, and the file backends
// (a real file replaced atomically, and memory for tests).
#include "glimmora/store.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "glimmora/engine.h"
#include "glimmora/log.h"
#include "glimmora/trace.h"
#include "services/store_writer.h"

namespace gm {

// ---- file format ----------------------------------------------------------------------------
// Text, one entry a line, keys length-prefixed so that they may hold any byte:
//   glimmora-store 1
//   count <n>
//   i <key length> <key> <decimal int>
//   b <key length> <key> <0|1>
//   crc32 <8 lowercase hex digits of everything above>
// The count and the checksum catch a cut or damaged file; nothing else is accepted.

namespace {
const char kMagic[] = "glimmora-store";
constexpr int kVersion = 1;
constexpr size_t kMaxFileSize = 16u << 20;  // far beyond any real store; refuses junk early

uint32_t checksum(const char* data, size_t n) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes uInt lengths; feed in chunks so that any size is covered.
  while (n > 0) {
    const uInt chunk = n > 0x40000000u ? 0x40000000u : static_cast<uInt>(n);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data), chunk);
    data += chunk;
    n -= chunk;
  }
  return static_cast<uint32_t>(crc);
}

// A strict reader over the bytes of the file.
class Reader {
 public:
  explicit Reader(const std::string& s) : s_(s) {}
  size_t pos() const { return pos_; }
  bool atEnd() const { return pos_ == s_.size(); }
  bool literal(const char* text) {
    const size_t n = std::strlen(text);
    if (s_.compare(pos_, n, text) != 0) return false;
    pos_ += n;
    return true;
  }
  bool ch(char c) {
    if (pos_ >= s_.size() || s_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  // Decimal digits with an optional leading minus, no leading zeros beyond "0".
  bool integer(long long& out, long long lo, long long hi) {
    const size_t begin = pos_;
    bool negative = false;
    if (pos_ < s_.size() && s_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    const size_t digits = pos_;
    unsigned long long v = 0;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
      v = v * 10 + static_cast<unsigned>(s_[pos_] - '0');
      if (v > 1ull << 62) return false;
      ++pos_;
    }
    const size_t n = pos_ - digits;
    if (n == 0 || (n > 1 && s_[digits] == '0') || (negative && n == 1 && s_[digits] == '0')) {
      pos_ = begin;
      return false;
    }
    const long long value = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
    if (value < lo || value > hi) return false;
    out = value;
    return true;
  }
  bool bytes(size_t n, std::string& out) {
    if (s_.size() - pos_ < n) return false;
    out.assign(s_, pos_, n);
    pos_ += n;
    return true;
  }

 private:
  const std::string& s_;
  size_t pos_ = 0;
};
}  // namespace

std::string Store::serialize(const std::map<std::string, StoreValue>& values) {
  std::string out;
  out.reserve(64 + values.size() * 32);
  out += kMagic;
  out += ' ';
  out += std::to_string(kVersion);
  out += "\ncount ";
  out += std::to_string(values.size());
  out += '\n';
  for (const auto& [key, value] : values) {
    out += value.type == StoreValue::Type::Bool ? 'b' : 'i';
    out += ' ';
    out += std::to_string(key.size());
    out += ' ';
    out += key;
    out += ' ';
    if (value.type == StoreValue::Type::Bool) {
      out += value.boolValue ? '1' : '0';
    } else {
      out += std::to_string(value.intValue);
    }
    out += '\n';
  }
  char crcLine[32];
  std::snprintf(crcLine, sizeof crcLine, "crc32 %08" PRIx32 "\n", checksum(out.data(), out.size()));
  out += crcLine;
  return out;
}

bool Store::parse(const std::string& data, std::map<std::string, StoreValue>& out,
                  std::string& error) {
  std::map<std::string, StoreValue> values;
  Reader r(data);
  long long version = 0;
  if (!r.literal(kMagic) || !r.ch(' ')) {
    error = "not a store file (bad header)";
    return false;
  }
  if (!r.integer(version, 0, INT_MAX) || !r.ch('\n')) {
    error = "bad version line";
    return false;
  }
  if (version != kVersion) {
    error = "unsupported version " + std::to_string(version);
    return false;
  }
  long long count = 0;
  if (!r.literal("count ") || !r.integer(count, 0, LLONG_MAX) || !r.ch('\n')) {
    error = "bad count line";
    return false;
  }
  for (long long i = 0; i < count; ++i) {
    const std::string where = "entry " + std::to_string(i + 1);
    StoreValue v;
    if (r.ch('i')) {
      v.type = StoreValue::Type::Int;
    } else if (r.ch('b')) {
      v.type = StoreValue::Type::Bool;
    } else {
      error = where + ": bad type (file cut short?)";
      return false;
    }
    long long length = 0;
    std::string key;
    if (!r.ch(' ') || !r.integer(length, 0, static_cast<long long>(kMaxFileSize)) || !r.ch(' ') ||
        !r.bytes(static_cast<size_t>(length), key) || !r.ch(' ')) {
      error = where + ": bad key";
      return false;
    }
    long long value = 0;
    const bool ok = v.type == StoreValue::Type::Bool ? r.integer(value, 0, 1)
                                                     : r.integer(value, INT_MIN, INT_MAX);
    if (!ok || !r.ch('\n')) {
      error = where + ": bad value";
      return false;
    }
    if (v.type == StoreValue::Type::Bool) {
      v.boolValue = value != 0;
    } else {
      v.intValue = static_cast<int>(value);
    }
    if (!values.emplace(std::move(key), v).second) {
      error = where + ": duplicate key";
      return false;
    }
  }
  const size_t bodyEnd = r.pos();
  std::string hex;
  if (!r.literal("crc32 ") || !r.bytes(8, hex) || !r.ch('\n')) {
    error = "missing checksum (file cut short?)";
    return false;
  }
  for (char c : hex) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      error = "bad checksum line";
      return false;
    }
  }
  if (!r.atEnd()) {
    error = "data after the checksum";
    return false;
  }
  const uint32_t stored = static_cast<uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
  if (stored != checksum(data.data(), bodyEnd)) {
    error = "checksum mismatch";
    return false;
  }
  out = std::move(values);
  return true;
}

// ---- the store ------------------------------------------------------------------------------

Store::Store(std::unique_ptr<StoreFile> file) : file_(std::move(file)) {}
Store::~Store() = default;

void Store::rebuildIndex() {
  index_.clear();
  index_.reserve(values_.size());
  for (const auto& entry : values_) index_.emplace(std::string_view(entry.first), &entry.second);
}

void Store::put(const std::string& key, const StoreValue& v) {
  auto [it, added] = values_.insert_or_assign(key, v);
  if (added) index_.emplace(std::string_view(it->first), &it->second);
}

void Store::load() {
  values_.clear();
  index_.clear();
  writtenGeneration_ = submittedGeneration_ = generation_;
  flushToTrace_ = 0;
  lastFlushFailed_ = false;
  std::string data, error, why;
  // Another copy of the game writing the same file would replace its changes with ours and
  // ours with its: the second one reads the save and leaves it alone.
  readOnly_ = !file_->claim(why);
  const StoreFile::ReadResult result = file_->read(data, error);
  if (result == StoreFile::ReadResult::Missing ||
      (result == StoreFile::ReadResult::Ok && parse(data, values_, error))) {
    rebuildIndex();
    if (readOnly_)
      logWarning("store " + file_->describe() + " is " + why +
                 ": this one plays from it but will not save its changes");
    return;
  }
  values_.clear();
  const char* what = result == StoreFile::ReadResult::Ok ? "is corrupt" : "could not be read";
  if (readOnly_) {
    // The copy that holds it keeps it aside; this one must not move it under that one's feet.
    logError("store " + file_->describe() + " " + what + " (" + error + ") and is " + why +
             "; starting from defaults, changes will not be saved");
    return;
  }
  const std::string aside = file_->quarantine();
  if (aside.empty()) {
    // Nothing may overwrite a file we could not keep: flushes stay off for this run.
    keepOff_ = true;
    logError("store " + file_->describe() + " " + what + " (" + error +
             ") and could not be kept aside; starting from defaults, changes will not be saved");
  } else {
    logError("store " + file_->describe() + " " + what + " (" + error + "); kept as " + aside +
             ", starting from defaults");
  }
}

int Store::getInt(std::string_view key, int defaultValue) const {
  auto it = index_.find(key);
  if (it == index_.end() || it->second->type != StoreValue::Type::Int) return defaultValue;
  return it->second->intValue;
}

bool Store::getBool(std::string_view key, bool defaultValue) const {
  auto it = index_.find(key);
  if (it == index_.end() || it->second->type != StoreValue::Type::Bool) return defaultValue;
  return it->second->boolValue;
}

// The engine's store is touched by the engine thread only. A platform callback that writes it
// from its own thread has the write (or flush) handed over, and it happens at the next frame,
// on whichever store the engine has then (the repeat goes through gm::store(), never `this`).
bool Store::handedOver(std::function<void()> again, bool* accepted) {
  if (role_ == Role::Own || (role_ == Role::Engine && onEngineThread())) return false;
  const Handover h = handToEngineThread(std::move(again));
  if (accepted != nullptr) *accepted = h != Handover::Dropped;
  return true;
}

void Store::setInt(const std::string& key, int value) {
  if (handedOver([key, value] { store().setInt(key, value); })) return;
  StoreValue v;
  v.type = StoreValue::Type::Int;
  v.intValue = value;
  put(key, v);
  changed();
  trace("store", TraceFields().str("key", key).str("type", "int").integer("value", value));
}

void Store::setBool(const std::string& key, bool value) {
  if (handedOver([key, value] { store().setBool(key, value); })) return;
  StoreValue v;
  v.type = StoreValue::Type::Bool;
  v.boolValue = value;
  put(key, v);
  changed();
  trace("store", TraceFields().str("key", key).str("type", "bool").boolean("value", value));
}

bool Store::flush() {
  bool accepted = false;
  if (handedOver([] { store().flush(); }, &accepted)) return accepted;
  if (readOnly_) return false;  // said once, at load
  if (keepOff_) {
    if (!lastFlushFailed_)
      logError("store " + file_->describe() +
               " not written: the unreadable file is still in its place");
    lastFlushFailed_ = true;
    return false;
  }
  if (writer_) return flushInBackground();
  // Unchanged since the last good write: the file already holds these values.
  if (unsaved()) {
    std::string error;
    if (!file_->write(serialize(values_), error)) {
      noteWrite(false, error);
      return false;
    }
    writtenGeneration_ = generation_;
    noteWrite(true, error);
  }
  trace("flush");
  return true;
}

void Store::writeInBackground() {
  if (detail::kStoreWriterThreads && file_->onDisk() && !writer_)
    writer_ = std::make_unique<detail::StoreWriter>(*file_);
}

// One line per stretch of failures, not one per retry; one more when a write gets through.
void Store::noteWrite(bool ok, const std::string& error) {
  if (!ok) {
    if (!lastFlushFailed_) logError("store " + file_->describe() + " could not be written: " + error);
    lastFlushFailed_ = true;
  } else if (lastFlushFailed_) {
    logWarning("store " + file_->describe() + " written again");
    lastFlushFailed_ = false;
  }
}

// The same lines and retries as writing in place, told when the write is seen ended (the next
// flush, frame or sync); a flush's line once its values, or newer ones, are in the file.
void Store::reportWrites() {
  if (!writer_ || !writer_->hasOutcome()) return;
  std::string error;
  uint64_t written = 0;
  const auto outcome = writer_->takeOutcome(error, written);
  if (written > writtenGeneration_) writtenGeneration_ = written;
  if (outcome != detail::StoreWriter::Outcome::None)
    noteWrite(outcome == detail::StoreWriter::Outcome::Written, error);
  if (flushToTrace_ != 0 && writtenGeneration_ >= flushToTrace_) {
    flushToTrace_ = 0;
    trace("flush");
  }
}

bool Store::flushInBackground() {
  reportWrites();
  if (!unsaved()) {
    trace("flush");
    return true;
  }
  // A failed write is handed over again; one still on its way is not.
  if (submittedGeneration_ != generation_ || lastFlushFailed_) {
    writer_->submit(serialize(values_), generation_);
    submittedGeneration_ = generation_;
  }
  flushToTrace_ = generation_;
  if (waitsForWrites_) {
    writer_->sync();
    reportWrites();
    return !unsaved();
  }
  return !lastFlushFailed_;
}

void Store::poll() { reportWrites(); }

void Store::sync() {
  if (!writer_) return;
  writer_->sync();
  reportWrites();
}

// ---- a real file ----------------------------------------------------------------------------

namespace {

std::string errnoText(const char* what, int err) {
  return std::string(what) + ": " + std::strerror(err);
}

bool writeAll(int fd, const std::string& data, std::string& error) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errnoText("write", errno);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string parentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Makes a rename or a new name in `dir` durable. Some file systems cannot sync a folder; the
// change is in place either way.
void syncFolder(const std::string& dir) {
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

// mkdir -p for the store's folder (a first run may find the per-user folder missing); a folder
// made here is synced into its parent, or a crash could take it and the file in it away.
bool makeDirs(const std::string& dir, std::string& error) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    error = dir + " is not a folder";
    return false;
  }
  const std::string up = parentOf(dir);
  if (up != dir && !makeDirs(up, error)) return false;
  if (::mkdir(dir.c_str(), 0700) != 0) {
    if (errno == EEXIST) return true;
    error = errnoText(("mkdir " + dir).c_str(), errno);
    return false;
  }
  syncFolder(up);
  return true;
}

std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

class FileStore final : public StoreFile {
 public:
  explicit FileStore(std::string path) : path_(std::move(path)) {}

  ReadResult read(std::string& data, std::string& error) override {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) return ReadResult::Missing;
      error = errnoText("open", errno);
      return ReadResult::Error;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      error = "not a regular file";
      ::close(fd);
      return ReadResult::Error;
    }
    data.clear();
    char buf[8192];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        error = errnoText("read", errno);
        ::close(fd);
        return ReadResult::Error;
      }
      if (n == 0) break;
      data.append(buf, static_cast<size_t>(n));
      if (data.size() > kMaxFileSize) {
        error = "file too large";
        ::close(fd);
        return ReadResult::Error;
      }
    }
    ::close(fd);
    return ReadResult::Ok;
  }

  bool write(const std::string& data, std::string& error) override {
    const std::string dir = parentOf(path_);
    if (!makeDirs(dir, error)) return false;
    std::string why;
    if (lock(why) == Lock::HeldElsewhere) {
      error = why;
      return false;
    }
    // Same folder as the file, so that rename() replaces it in one step; a name of this
    // writer's own, so that no other writer's bytes can end up in it.
    std::string tmp = path_ + ".tmp-XXXXXX";
    const int fd = ::mkstemp(&tmp[0]);
    if (fd < 0) {
      error = errnoText(("create " + tmp).c_str(), errno);
      return false;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    bool ok = writeAll(fd, data, error);
    if (ok && ::fsync(fd) != 0) {
      error = errnoText("fsync", errno);
      ok = false;
    }
    if (::close(fd) != 0 && ok) {
      error = errnoText("close", errno);
      ok = false;
    }
    if (ok && ::rename(tmp.c_str(), path_.c_str()) != 0) {
      error = errnoText("rename", errno);
      ok = false;
    }
    if (!ok) {
      ::unlink(tmp.c_str());
      return false;
    }
    syncFolder(dir);  // the rename itself
    return true;
  }

  // flock() rather than fcntl() locks: those belong to the process, so a second store on the
  // same file in one process would share them, and closing either descriptor would drop them.
  // A folder that does not exist yet is claimed by the first write, which makes it. A place or
  // file system that cannot hold the lock file is no reason to refuse the save: the write says
  // what is wrong with the place, if anything.
  bool claim(std::string& why) override {
    struct stat st {};
    if (::stat(parentOf(path_).c_str(), &st) != 0) return true;
    return lock(why) != Lock::HeldElsewhere;
  }

  ~FileStore() override {
    if (lock_ >= 0) ::close(lock_);
  }

  std::string quarantine() override {
    for (int n = 1; n < 10000; ++n) {
      std::string aside = path_ + ".corrupt-" + std::to_string(n);
      // link() never replaces an existing name, unlike rename().
      if (::link(path_.c_str(), aside.c_str()) == 0) {
        ::unlink(path_.c_str());
        return aside;
      }
      if (errno == EEXIST) continue;
      // File systems without hard links: rename, after checking the name is free.
      struct stat st {};
      if (::lstat(aside.c_str(), &st) == 0) continue;
      if (::rename(path_.c_str(), aside.c_str()) == 0) return aside;
      return "";
    }
    return "";
  }

  std::string describe() const override { return "'" + path_ + "'"; }
  bool onDisk() const override { return true; }

 private:
  enum class Lock { Held, HeldElsewhere, Unavailable };
  Lock lock(std::string& why) {
    if (lock_ >= 0) return Lock::Held;
    const std::string name = path_ + ".lock";
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Lock::Unavailable;
    int r;
    do {
      r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
      const bool held = errno == EWOULDBLOCK;
      ::close(fd);
      if (!held) return Lock::Unavailable;
      why = "in use by another copy of the game";
      return Lock::HeldElsewhere;
    }
    lock_ = fd;
    removeStaleTemporaries();
    return Lock::Held;
  }

  // Temporary files of writers killed mid-write (and the fixed name older builds used). Only
  // the holder of the lock may remove them: another copy's could be in use.
  void removeStaleTemporaries() {
    const std::string dir = parentOf(path_);
    const std::string prefix = baseName(path_) + ".tmp";
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name == prefix || name.compare(0, prefix.size() + 1, prefix + "-") == 0)
        ::unlink((dir + "/" + name).c_str());
    }
    ::closedir(d);
  }

  std::string path_;
  int lock_ = -1;
};

class MemoryStore final : public StoreFile {
 public:
  explicit MemoryStore(std::string* backing) : backing_(backing != nullptr ? backing : &own_) {}

  ReadResult read(std::string& data, std::string& error) override {
    (void)error;
    if (backing_->empty()) return ReadResult::Missing;
    data = *backing_;
    return ReadResult::Ok;
  }

  bool write(const std::string& data, std::string& error) override {
    (void)error;
    *backing_ = data;
    return true;
  }

  std::string quarantine() override {
    aside_.push_back(std::move(*backing_));
    backing_->clear();
    return "memory.corrupt-" + std::to_string(aside_.size());
  }

  std::string describe() const override { return "(memory)"; }

 private:
  std::string own_;
  std::string* backing_;
  std::vector<std::string> aside_;
};

}  // namespace

std::unique_ptr<StoreFile> makeFileStore(const std::string& path) {
  return std::make_unique<FileStore>(path);
}

std::unique_ptr<StoreFile> makeMemoryStore(std::string* backing) {
  return std::make_unique<MemoryStore>(backing);
}

}  // namespace gm
