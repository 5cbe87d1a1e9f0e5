#include "net/seen_ids.h"

#include <cstdint>
#include <cstdio>

#include "door/text.h"

namespace qw {

namespace {

constexpr size_t kMaxIdBytes = 128;

std::string kept_form(std::string_view id) {
  if (id.size() <= kMaxIdBytes) return std::string(id);
  uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
  for (const char c : id) {
    h ^= static_cast<uint8_t>(c);
    h *= 0x100000001b3ull;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "long %016llx", static_cast<unsigned long long>(h));
  return buf;
}

}  // namespace

SeenIds SeenIds::load(FileSystem& files, const std::string& path) {
  SeenIds ids;
  const Result<std::string> text = files.read_file(path, kKept * (kMaxIdBytes + 2));
  if (!text) return ids;
  for (const std::string& line : split_lines(*text))
    if (!line.empty() && line.size() <= kMaxIdBytes) ids.add(line);
  return ids;
}

bool SeenIds::contains(std::string_view id) const { return set_.count(kept_form(id)) != 0; }

void SeenIds::add(std::string_view id) {
  if (id.empty() || contains(id)) return;
  order_.push_back(kept_form(id));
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
