// The door's file system on Linux. Names are matched without regard to
// letter case in every path component, so a drop file or a configuration
// written for DOS (DOOR.SYS, QUIPWALL.DAT) finds door.sys and quipwall.dat.
#pragma once

#include <string_view>

#include "platform/files.h"
#include "platform/status.h"

namespace qw {

class PosixFileSystem : public FileSystem {
 public:
  // Walks the path one component at a time: an entry of exactly that name is
  // taken first, else the first (in byte order) whose name differs only in
  // ASCII letter case. From the first component that matches nothing on, the
  // rest of the path keeps the spelling given.
  std::string resolve(std::string_view path) override;
  // A spec with * or ? in its last component searches the (resolved)
  // directory. One without wildcards names one file as resolve() finds it, so
  // it counts 1 even beside a second file whose name differs only in case.
  // Directories, other non-regular files and names starting with "." are
  // never counted; a symbolic link counts as what it points to.
  int count_matches(std::string_view spec) override;
  std::vector<std::string> list_matches(std::string_view spec) override;
  std::string program_directory() override;
  bool exists(std::string_view path) override;
  // Opened without waiting (a pipe's writer is never waited for) and
  // checked to be a regular file before a byte is read. Links are followed.
  Result<std::string> read_file(std::string_view path,
                                size_t max_bytes = kDefaultReadLimit) override;
  // Opened and checked as read_file opens it; the descriptor is held until
  // the reader goes, so a file replaced meanwhile is read on as it was.
  Result<std::unique_ptr<FileReader>> open_reader(std::string_view path) override;
  // Unlinks the old name, then creates the file exclusively and without
  // following a link, so nothing planted under the name is written through.
  Status write_file(std::string_view path, std::string_view data) override;
  // The new contents go to ".<name>.tmp.<pid>.<random>" beside the link's
  // target (or the file), created exclusively; they take the old file's
  // permissions and are renamed over it. A durable replacement flushes the
  // contents before the rename and the directory after it, so the rename
  // itself survives a power cut. An existing target that is not a regular
  // file, that the door may not write, or that nobody may write (root
  // included), is left alone.
  Status replace_file(std::string_view path, std::string_view data,
                      Durability durability = Durability::durable) override;
  // Removes ".<name>.tmp.<pid>..." files whose process no longer runs.
  void remove_stale_temporaries(const std::vector<std::string>& paths) override;
  // Written beside as replace_file does, created with mode 0600 and
  // flushed before the rename.
  Status replace_private_file(std::string_view path, std::string_view data) override;
  Status make_directory(std::string_view path) override;
  Status remove_file(std::string_view path) override;
  Status rename_file(std::string_view from, std::string_view to) override;
  bool has_match(std::string_view spec) override;
  std::string real_path(std::string_view path) override;
  std::string absolute_path(std::string_view path) override;
  // A write lock on the whole of `path`. The lock belongs to the open file,
  // not to the process, so it also excludes a second lock taken by the same
  // process, and closing some other descriptor of the file does not drop it.
  // The holder's death releases it. A link under the lock file's name is not
  // followed. A waiter looks again every half millisecond at most.
  Result<std::unique_ptr<FileLock>> lock_exclusive(std::string_view path, int wait_ms = 0) override;

  // Makes the directory that `path` names, spelt exactly (the sysop's log
  // is found under the same spelling), the working directory, where the door
  // keeps its files. An error naming the path and the reason when it cannot.
  Status enter_directory(std::string_view path);
};

}  // namespace qw
