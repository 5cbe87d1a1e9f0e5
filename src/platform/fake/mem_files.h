// An in-memory file system for tests: names ignore letter case as on the real
// one, and writes can be made to fail on purpose.
#pragma once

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
  std::optional<std::string> read_file(std::string_view path) override;
  bool write_file(std::string_view path, std::string_view data) override;
  bool replace_file(std::string_view path, std::string_view data,
                    Durability durability = Durability::durable) override;
  bool remove_file(std::string_view path) override;
  bool rename_file(std::string_view from, std::string_view to) override;
  std::unique_ptr<FileLock> lock_exclusive(std::string_view path, int timeout_ms) override;

  // Test access: the file under exactly this name (case ignored), or nothing.
  std::optional<std::string> contents(std::string_view path) const;
  bool exists(std::string_view path) const { return contents(path).has_value(); }

  bool fail_writes = false;           // every write, replace and rename fails
  std::set<std::string> held_locks;   // upper-cased names another holder keeps
  std::vector<std::string> journal;   // "write NAME", "remove NAME", ... in order

 private:
  static std::string key(std::string_view path);
  bool store(const char* verb, std::string_view path, std::string_view data);
  std::map<std::string, std::pair<std::string, std::string>> files_;  // key -> (name, data)
};


}  // namespace qw
