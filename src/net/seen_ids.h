// The ids of recent messages (a MSGID's value, or a hash of what a message
// without one says), one a line, newest last, so that a message that comes
// twice (by two routes, or a packet sent again) is added once. Bounded: the
// oldest ids go first.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/files.h"
#include "platform/status.h"

namespace qw {

class SeenIds {
 public:
  static constexpr size_t kKept = 5000;

  // What the file holds; a missing file is an empty list. Lines that are
  // empty or too long to be an id are skipped.
  static SeenIds load(FileSystem& files, const std::string& path);

  // An id longer than a line of the file holds (a MSGID is free text) is
  // kept as a hash of it, so that it is known again when it comes back.
  bool contains(std::string_view id) const;
  void add(std::string_view id);
  // The list, durably, in place of the file.
  Status store(FileSystem& files, const std::string& path) const;
  size_t size() const { return order_.size(); }

 private:
  std::deque<std::string> order_;
  std::unordered_set<std::string> set_;
};

}  // namespace qw
