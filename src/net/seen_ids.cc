#include "net/seen_ids.h"

#include "door/text.h"

namespace qw {

namespace {

constexpr size_t kMaxIdBytes = 128;

}  // namespace

SeenIds SeenIds::load(FileSystem& files, const std::string& path) {
  SeenIds ids;
  const Result<std::string> text = files.read_file(path, kKept * (kMaxIdBytes + 2));
  if (!text) return ids;
  for (const std::string& line : split_lines(*text))
    if (!line.empty() && line.size() <= kMaxIdBytes) ids.add(line);
  return ids;
}

void SeenIds::add(std::string_view id) {
  if (id.empty() || id.size() > kMaxIdBytes || contains(id)) return;
  order_.emplace_back(id);
  set_.insert(order_.back());
  while (order_.size() > kKept) {
    set_.erase(order_.front());
    order_.pop_front();
  }
}

Status SeenIds::store(FileSystem& files, const std::string& path) const {
  std::string text;
  for (const std::string& id : order_) text.append(id).append("\r\n");
  return files.replace_file(path, text);
}

}  // namespace qw
