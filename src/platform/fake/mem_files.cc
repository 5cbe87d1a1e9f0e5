#include "platform/fake/mem_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "platform/wildcard.h"

namespace qw {

namespace {

class MemLock : public FileLock {
 public:
  MemLock(std::set<std::string>& held, std::string key) : held_(held), key_(std::move(key)) {
    held_.insert(key_);
  }
  ~MemLock() override { held_.erase(key_); }

 private:
  std::set<std::string>& held_;
  std::string key_;
};

// As the real file system words it: the name and the system's text.
Status failure(std::string_view path, int error) {
  return Status(StatusCode::failed, std::string(path) + ": " + errno_text(error));
}

std::string_view last_component(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string MemFileSystem::key(std::string_view path) {
  std::string k(path);
  for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return k;
}

// Counts the operation against fail_nth_operation too, so call it once per
// operation.
bool MemFileSystem::faulty(std::string_view path) {
  const bool nth = ++operations_ == fail_at_;
  return nth || fail_paths.count(key(path)) != 0;
}

std::string MemFileSystem::resolve(std::string_view path) {
  auto it = files_.find(key(path));
  return it == files_.end() ? std::string(path) : it->second.first;
}

int MemFileSystem::count_matches(std::string_view spec) {
  return static_cast<int>(list_matches(spec).size());
}

std::vector<std::string> MemFileSystem::list_matches(std::string_view spec) {
  auto slash = spec.rfind('/');
  const std::string_view given_dir =
      spec.substr(0, slash == std::string_view::npos ? 0 : slash + 1);
  const std::string dir = key(given_dir);
  std::string_view pattern = last_component(spec);
  std::vector<std::string> names;
  for (const auto& [k, file] : files_) {
    if (k.compare(0, dir.size(), dir) != 0) continue;
    std::string_view rest = std::string_view(file.first).substr(dir.size());
    if (rest.find('/') != std::string_view::npos || rest.empty() || rest[0] == '.') continue;
    if (wildcard_match(pattern, rest)) names.emplace_back(rest);
  }
  std::sort(names.begin(), names.end());
  return names;
}

Status MemFileSystem::replace_private_file(std::string_view path, std::string_view data) {
  Status stored = store("private", path, data);
  if (stored.ok()) private_files.insert(key(path));
  return stored;
}

bool MemFileSystem::exists(std::string_view path) {
  if (files_.count(key(path)) != 0 || special_.count(key(path)) != 0) return true;
  // A directory is there when something lies in it.
  std::string dir = key(path);
  if (dir.empty() || dir.back() != '/') dir.push_back('/');
  const auto next = files_.lower_bound(dir);
  return next != files_.end() && next->first.compare(0, dir.size(), dir) == 0;
}

void MemFileSystem::make_special(std::string_view path) {
  files_.erase(key(path));
  special_.insert(key(path));
}

Result<std::string> MemFileSystem::readable_contents(std::string_view path) {
  if (on_read) on_read(path);
  if (unreadable.count(key(path)) != 0) return failure(path, EIO);
  if (special_.count(key(path)) != 0)
    return Status(StatusCode::failed, std::string(path) + ": not a regular file");
  std::optional<std::string> data = contents(path);
  if (!data) return failure(path, ENOENT);
  return std::move(*data);
}

Result<std::string> MemFileSystem::read_file(std::string_view path, size_t max_bytes) {
  Result<std::string> data = readable_contents(path);
  if (data && data->size() > max_bytes) data->resize(max_bytes);
  return data;
}

namespace {

class MemFileReader : public FileReader {
 public:
  explicit MemFileReader(std::string data) : data_(std::move(data)) {}
  Status read_next(std::string& part, size_t max_bytes) override {
    part.assign(data_, std::min(at_, data_.size()), max_bytes);
    at_ += part.size();
    return StatusCode::ok;
  }

 private:
  std::string data_;
  size_t at_ = 0;
};

}  // namespace

Result<std::unique_ptr<FileReader>> MemFileSystem::open_reader(std::string_view path) {
  Result<std::string> data = readable_contents(path);
  if (!data) return data.status();
  return std::unique_ptr<FileReader>(new MemFileReader(std::move(*data)));
}

std::optional<std::string> MemFileSystem::contents(std::string_view path) const {
  auto it = files_.find(key(path));
  if (it == files_.end()) return std::nullopt;
  return it->second.second;
}

Status MemFileSystem::store(const char* verb, std::string_view path, std::string_view data) {
  if (faulty(path) || fail_writes || special_.count(key(path)) != 0) return failure(path, EIO);
  journal.push_back(verb + (" " + key(path)));
  auto& file = files_[key(path)];
  if (file.first.empty()) file.first = std::string(path);
  file.second = std::string(data);
  return StatusCode::ok;
}

Status MemFileSystem::write_file(std::string_view path, std::string_view data) {
  return store("write", path, data);
}

Status MemFileSystem::replace_file(std::string_view path, std::string_view data, Durability) {
  return store("replace", path, data);
}

Status MemFileSystem::remove_file(std::string_view path) {
  if (++operations_ == fail_at_) return failure(path, EIO);
  journal.push_back("remove " + key(path));
  if (files_.erase(key(path)) == 0) return failure(path, ENOENT);
  return StatusCode::ok;
}

Status MemFileSystem::rename_file(std::string_view from, std::string_view to) {
  if (faulty(from) || fail_paths.count(key(to)) != 0 || fail_writes) return failure(from, EIO);
  auto it = files_.find(key(from));
  if (it == files_.end()) return failure(from, ENOENT);
  journal.push_back("rename " + key(from) + " " + key(to));
  std::string data = std::move(it->second.second);
  files_.erase(it);
  files_[key(to)] = {std::string(to), std::move(data)};
  return StatusCode::ok;
}

Result<std::unique_ptr<FileLock>> MemFileSystem::lock_exclusive(std::string_view path,
                                                                int wait_ms) {
  if (fail_paths.count(key(path)) != 0) return failure(path, EIO);
  if (held_locks.count(key(path)) != 0 && wait_ms > 0 && on_lock_wait) on_lock_wait(wait_ms);
  if (held_locks.count(key(path)) != 0)
    return Status(StatusCode::busy, std::string(path) + ": held by another process");
  return std::unique_ptr<FileLock>(std::make_unique<MemLock>(held_locks, key(path)));
}

}  // namespace qw
