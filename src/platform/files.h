// The file system as the door sees it: names are not case-sensitive, in every
// path component, as the BBS world expects; files are small and read whole.
// What fails says why: the status's message names the path and the system's
// own words for the error ("QUIPWALL.DAT: Permission denied").
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace qw {

// A file opened to be read from its start on, part by part.
class FileReader {
 public:
  virtual ~FileReader() = default;
  // The next `max_bytes` bytes in place of what `part` held, fewer only at
  // the file's end (none after it). Fails when the file cannot be read.
  virtual Status read_next(std::string& part, size_t max_bytes) = 0;
};

// Held for as long as the object lives; released by its destructor.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // More than any text file the door reads (drop files, the configuration,
  // the wall, its screens) can sensibly hold.
  static constexpr size_t kDefaultReadLimit = size_t{1} << 20;

  // The path of the existing file or directory that `path` names, matching
  // every component without regard to letter case. A last component that does
  // not exist keeps the spelling given, so a new file is created under the
  // name the door asked for. An exact match is preferred over a case-folded one.
  virtual std::string resolve(std::string_view path) = 0;

  // How many files a directory search for `spec` finds. The last component may
  // hold the wildcards * and ?; matching ignores letter case and finds regular
  // files only: never directories, never hidden dot files.
  virtual int count_matches(std::string_view spec) = 0;
  // The names (last component only) of the regular files a search for
  // `spec` finds, as count_matches counts them, in byte order.
  virtual std::vector<std::string> list_matches(std::string_view spec) = 0;
  // Whether the search finds anything: a directory of many thousands of
  // files need not be read to its end for it.
  virtual bool has_match(std::string_view spec) { return count_matches(spec) > 0; }

  // Whether anything at all stands under the name: a file of any kind, a
  // directory, or a link (even one that leads nowhere).
  virtual bool exists(std::string_view path) = 0;

  // The file's first `max_bytes` bytes (all of it when it is shorter); it
  // fails when the file cannot be read or is not a regular file: a pipe, a
  // device or a directory under a file's name is never read, so it can
  // neither stall the door nor feed it without end. A caller that must not
  // work on a cut file asks for one byte more than it accepts.
  virtual Result<std::string> read_file(std::string_view path,
                                        size_t max_bytes = kDefaultReadLimit) = 0;
  // The file opened to be read in parts, checked as read_file checks it:
  // for a file too large to want whole in memory (a screen of megabytes),
  // which then passes through one small buffer.
  virtual Result<std::unique_ptr<FileReader>> open_reader(std::string_view path) = 0;
  // Creates the file anew and writes `data`. Whatever stood under the name
  // before, a link included, is removed first, never written through, so a
  // link planted under a working copy's name leads nowhere.
  virtual Status write_file(std::string_view path, std::string_view data) = 0;
  // Writes `data` beside the file and renames it over the old one, so that a
  // reader, a crash or a killed process sees the old file or the new one,
  // never a half-written one. A name that is a link is followed: the link's
  // target is replaced and the link stays. A file the door may not write is
  // not replaced. Only a durable replacement is flushed to disk (contents and
  // the rename); files that are regenerated anyway need not pay for it.
  enum class Durability { durable, regenerated };
  virtual Status replace_file(std::string_view path, std::string_view data,
                              Durability durability = Durability::durable) = 0;
  // Takes away the files that replace_file left beside any of `paths` in
  // processes that died while writing; each directory is read once. Call it
  // while holding the lock that every writer of those files holds.
  virtual void remove_stale_temporaries(const std::vector<std::string>& paths) = 0;
  // As replace_file, but the new file may be read and written by its owner
  // alone, whatever stood there before: for files that hold a password.
  virtual Status replace_private_file(std::string_view path, std::string_view data) = 0;
  // Makes the directory (not its parents) unless it is there.
  virtual Status make_directory(std::string_view path) = 0;
  virtual Status remove_file(std::string_view path) = 0;
  virtual Status rename_file(std::string_view from, std::string_view to) = 0;

  // The path that `path` leads to once the links under its name are
  // followed; `path` itself (resolved) when it is no link, nothing stands
  // there yet or the link leads nowhere. Files that belong beside a linked
  // file go beside its target.
  virtual std::string real_path(std::string_view path) = 0;
  // The resolved path from the root, for names handed to other programs
  // that run elsewhere.
  virtual std::string absolute_path(std::string_view path) = 0;

  // An exclusive advisory lock on `path` (created when missing, with the
  // same permissions as the door's other files), shared by every process on
  // this machine that locks the same file. It waits up to `wait_ms` for
  // another holder to let go, and takes the lock as soon as it is free; 0
  // tries once. The status is busy when another holder kept it all along,
  // failed when the lock file cannot be created, opened or locked.
  virtual Result<std::unique_ptr<FileLock>> lock_exclusive(std::string_view path,
                                                           int wait_ms = 0) = 0;

  // The directory the program was started from, ending in "/"; empty when
  // it cannot be told.
  virtual std::string program_directory() = 0;
};

}  // namespace qw
