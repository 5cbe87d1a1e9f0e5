// The file system as the door sees it: names are not case-sensitive, in every
// path component, as the BBS world expects; files are small and read whole.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qw {

// Held for as long as the object lives; released by its destructor.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The path of the existing file or directory that `path` names, matching
  // every component without regard to letter case. A last component that does
  // not exist keeps the spelling given, so a new file is created under the
  // name the door asked for. An exact match is preferred over a case-folded one.
  virtual std::string resolve(std::string_view path) = 0;

  // How many files a directory search for `spec` finds. The last component may
  // hold the wildcards * and ?; matching ignores letter case and finds regular
  // files only: never directories, never hidden dot files.
  virtual int count_matches(std::string_view spec) = 0;

  // The whole file, or nothing when it cannot be read.
  virtual std::optional<std::string> read_file(std::string_view path) = 0;
  // Creates or truncates the file and writes `data`.
  virtual bool write_file(std::string_view path, std::string_view data) = 0;
  // Writes `data` beside the file and renames it over the old one, so that a
  // reader, a crash or a killed process sees the old file or the new one,
  // never a half-written one. Only a durable replacement is flushed to disk
  // before the rename; files that are regenerated anyway need not pay for it.
  enum class Durability { durable, regenerated };
  virtual bool replace_file(std::string_view path, std::string_view data,
                            Durability durability = Durability::durable) = 0;
  virtual bool remove_file(std::string_view path) = 0;
  virtual bool rename_file(std::string_view from, std::string_view to) = 0;

  // An exclusive advisory lock on `path` (created when missing), shared by
  // every process on this machine that locks the same file. Waits up to
  // `timeout_ms` for another holder; nullptr when the lock cannot be had.
  virtual std::unique_ptr<FileLock> lock_exclusive(std::string_view path,
                                                   int timeout_ms) = 0;
};

}  // namespace qw
