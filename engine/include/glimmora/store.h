// The persistent key-value store: integer and boolean values by string key, read from memory,
// written to a file by flush().
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace gm {

// Where the store's bytes live.
class StoreFile {
 public:
  enum class ReadResult { Ok, Missing, Error };
  virtual ~StoreFile() = default;
  virtual ReadResult read(std::string& data, std::string& error) = 0;
  // Must replace the content atomically: after a crash at any instant, read() gives either the
  // old or the new content.
  virtual bool write(const std::string& data, std::string& error) = 0;
  // Keeps a bad file aside (renamed, never overwritten); returns the new name or "".
  virtual std::string quarantine() = 0;
  // Claims the file for this process's writes for as long as this object lives. False when
  // another process holds it (`why` says so): this one may read the file but must not write it.
  virtual bool claim(std::string& why) {
    (void)why;
    return true;
  }
  virtual std::string describe() const = 0;
  // Writing takes real time (a disk): the engine's store then writes in the background.
  virtual bool onDisk() const { return false; }
};

namespace detail {
class StoreWriter;
}

// A real file, replaced through a temporary file of the writer's own, fsync and rename; one
// process at a time writes it (an advisory lock on "<path>.lock" beside it).
std::unique_ptr<StoreFile> makeFileStore(const std::string& path);
// In memory (unit tests); shares its bytes through `backing` when given.
std::unique_ptr<StoreFile> makeMemoryStore(std::string* backing = nullptr);

struct StoreValue {
  enum class Type { Int, Bool } type = Type::Int;
  int intValue = 0;
  bool boolValue = false;
};

class Store {
 public:
  explicit Store(std::unique_ptr<StoreFile> file);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Reads the file. Missing: empty store. Corrupt or unreadable: defaults, one error line, the
  // file kept aside under another name.
  void load();

  // Absent keys (or keys of the other type) read as the default.
  // Lookups by hash, without building a string: the game reads 120 keys every frame.
  int getInt(std::string_view key, int defaultValue = 0) const;
  bool getBool(std::string_view key, bool defaultValue = false) const;
  bool has(std::string_view key) const { return index_.count(key) != 0; }
  // Writes in memory (reported to the trace as `store`); flush() persists. Called from a thread
  // other than the engine's, a write or flush of the engine's store is handed to the engine
  // thread and happens at the start of the next frame (flush() then returns true; false when no
  // engine accepts it). Reads are for the engine thread. Other threads reach the engine's store
  // through gm::store() at each call and never keep a reference to it.
  void setInt(const std::string& key, int value);
  void setBool(const std::string& key, bool value);
  // Writes every value; on failure keeps them in memory, logs one error line for the stretch of
  // failures and tries again at the next flush. Reported to the trace as `flush` once the file
  // holds these values (file and folder synced). The engine's store on a disk file hands the
  // writing to a background thread, which keeps the atomic replace and the fsyncs: flush() then
  // returns at once (false only while the last write is known to have failed), the `flush`
  // line follows at the frame in which the write is seen done, a failure is reported at the
  // next flush or frame, and flushes faster than the disk write only the newest values. With
  // waitForWrites(true) flush() returns once the write has ended instead, and the line comes
  // before it returns (a driver whose trace must not depend on the disk's speed).
  // A store whose file another process holds (see StoreFile::claim) writes nothing and returns
  // false.
  bool flush();
  // Returns once every flush so far is in the file (at once for a store that writes in place);
  // a failed write is reported here, as flush() would have.
  void sync();
  // Values changed since the last content known to be in the file (a failed write keeps them
  // unsaved until a later one succeeds).
  bool unsaved() const { return generation_ != writtenGeneration_; }
  // Reports the background writes that ended (their `flush` lines, a failure); every frame.
  void poll();
  void waitForWrites(bool on) { waitsForWrites_ = on; }
  // Another process holds the file: this store reads it but never writes it.
  bool readOnly() const { return readOnly_; }

  const std::map<std::string, StoreValue>& values() const { return values_; }

  // The file format, exposed for tests and the fuzz target.
  static std::string serialize(const std::map<std::string, StoreValue>& values);
  static bool parse(const std::string& data, std::map<std::string, StoreValue>& out,
                    std::string& error);

 private:
  friend class Engine;
  friend Store& store();
  // A store of its own (tests, tools), the engine's, or the stand-in other threads are given.
  enum class Role { Own, Engine, StandIn };
  // True when the call must go to the engine thread instead; `accepted` tells whether it went.
  bool handedOver(std::function<void()> again, bool* accepted = nullptr);
  Role role_ = Role::Own;

  void writeInBackground();
  bool flushInBackground();
  void reportWrites();
  void noteWrite(bool ok, const std::string& error);

  std::unique_ptr<StoreFile> file_;
  std::unique_ptr<detail::StoreWriter> writer_;  // after file_: it goes first
  std::map<std::string, StoreValue> values_;
  // The same values by key view (map nodes never move, so the views stay valid).
  std::unordered_map<std::string_view, const StoreValue*> index_;
  void rebuildIndex();
  void put(const std::string& key, const StoreValue& v);
  // Every change makes a new generation; the writer reports the newest one it wrote.
  uint64_t generation_ = 0;
  uint64_t writtenGeneration_ = 0;
  uint64_t submittedGeneration_ = 0;
  uint64_t flushToTrace_ = 0;  // a flush whose `flush` line waits for its write (0: none)
  bool waitsForWrites_ = false;
  bool readOnly_ = false;
  void changed() { ++generation_; }
  bool lastFlushFailed_ = false;
  bool keepOff_ = false;  // a bad file could not be kept aside: never write over it
};

}  // namespace gm
