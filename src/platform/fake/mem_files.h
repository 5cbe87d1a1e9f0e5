// An in-memory file system for tests: names ignore letter case as on the real
// one, and reads, writes and locks can be made to fail on purpose.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"

namespace qw {

class MemFileSystem : public FileSystem {
 public:
  std::string resolve(std::string_view path) override;
  int count_matches(std::string_view spec) override;
  std::vector<std::string> list_matches(std::string_view spec) override;
  std::string program_directory() override { return program_dir; }
  std::string program_dir = "/door/";
  bool exists(std::string_view path) override;
  Result<std::string> read_file(std::string_view path,
                                size_t max_bytes = kDefaultReadLimit) override;
  // Reads the contents as they were when it was opened.
  Result<std::unique_ptr<FileReader>> open_reader(std::string_view path) override;
  Status write_file(std::string_view path, std::string_view data) override;
  Status replace_file(std::string_view path, std::string_view data,
                      Durability durability = Durability::durable) override;
  void remove_stale_temporaries(const std::vector<std::string>&) override {}
  // Recorded as "private NAME" in the journal; private_files lists them.
  Status replace_private_file(std::string_view path, std::string_view data) override;
  std::set<std::string> private_files;  // upper-cased
  // Directories exist by what lies in them; nothing to make.
  Status make_directory(std::string_view) override { return StatusCode::ok; }
  Status remove_file(std::string_view path) override;
  Status rename_file(std::string_view from, std::string_view to) override;
  std::string real_path(std::string_view path) override { return resolve(path); }
  std::string absolute_path(std::string_view path) override {
    return !path.empty() && path[0] == '/' ? resolve(path) : "/door/" + resolve(path);
  }
  // Busy while the name is in held_locks; failed for a name in fail_paths.
  // A wait for a held lock calls on_lock_wait once (when set), which may
  // let time pass or let the other holder go, and looks again.
  Result<std::unique_ptr<FileLock>> lock_exclusive(std::string_view path, int wait_ms = 0) override;
  std::function<void(int wait_ms)> on_lock_wait;
  // Called with the name of every file read, before it is read: a test
  // lets time pass there, as reading a real disk takes it.
  std::function<void(std::string_view path)> on_read;

  // Test access: the file under exactly this name (case ignored), or nothing.
  std::optional<std::string> contents(std::string_view path) const;
  // Something that is there but is no regular file (a pipe, a device): it
  // exists, is never counted and never read.
  void make_special(std::string_view path);

  // Fault knobs. A failing write, replace, rename or lock changes nothing;
  // its status says "<name>: Input/output error", as a failing disk would.
  // Names are upper-cased, as key() makes them.
  bool fail_writes = false;          // every write, replace and rename fails
  std::set<std::string> unreadable;  // reads of these fail
  std::set<std::string> fail_paths;  // writes, replaces, renames (either name) and locks of these
  // The n-th write, replace, remove or rename from now on fails (1-based).
  void fail_nth_operation(int n) { fail_at_ = operations_ + n; }

  std::set<std::string> held_locks;  // upper-cased names another holder keeps
  std::vector<std::string> journal;  // "write NAME", "remove NAME", ... in order

 private:
  static std::string key(std::string_view path);
  Result<std::string> readable_contents(std::string_view path);
  bool faulty(std::string_view path);
  Status store(const char* verb, std::string_view path, std::string_view data);
  std::map<std::string, std::pair<std::string, std::string>> files_;  // key -> (name, data)
  std::set<std::string> special_;                                     // keys
  int operations_ = 0, fail_at_ = 0;
};

}  // namespace qw
