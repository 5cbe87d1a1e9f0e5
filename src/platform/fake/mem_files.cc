#include "platform/fake/mem_files.h"

#include <cctype>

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

std::string MemFileSystem::resolve(std::string_view path) {
  auto it = files_.find(key(path));
  return it == files_.end() ? std::string(path) : it->second.first;
}

int MemFileSystem::count_matches(std::string_view spec) {
  auto slash = spec.rfind('/');
  std::string dir = slash == std::string_view::npos ? "" : key(spec.substr(0, slash + 1));
  std::string_view pattern = last_component(spec);
  int n = 0;
  for (const auto& [k, file] : files_) {
    if (k.compare(0, dir.size(), dir) != 0) continue;
    std::string_view rest = std::string_view(file.first).substr(dir.size());
    if (rest.find('/') != std::string_view::npos || rest.empty() || rest[0] == '.') continue;
    if (wildcard_match(pattern, rest)) ++n;
  }
  return n;
}

std::optional<std::string> MemFileSystem::read_file(std::string_view path) {
  return contents(path);
}

std::optional<std::string> MemFileSystem::contents(std::string_view path) const {
  auto it = files_.find(key(path));
  if (it == files_.end()) return std::nullopt;
  return it->second.second;
}

bool MemFileSystem::store(const char* verb, std::string_view path, std::string_view data) {
  if (fail_writes) return false;
  journal.push_back(verb + (" " + key(path)));
  auto& file = files_[key(path)];
  if (file.first.empty()) file.first = std::string(path);
  file.second = std::string(data);
  return true;
}

bool MemFileSystem::write_file(std::string_view path, std::string_view data) {
  return store("write", path, data);
}

bool MemFileSystem::replace_file(std::string_view path, std::string_view data, Durability) {
  return store("replace", path, data);
}

bool MemFileSystem::remove_file(std::string_view path) {
  journal.push_back("remove " + key(path));
  return files_.erase(key(path)) > 0;
}

bool MemFileSystem::rename_file(std::string_view from, std::string_view to) {
  if (fail_writes) return false;
  auto it = files_.find(key(from));
  if (it == files_.end()) return false;
  journal.push_back("rename " + key(from) + " " + key(to));
  std::string data = std::move(it->second.second);
  files_.erase(it);
  files_[key(to)] = {std::string(to), std::move(data)};
  return true;
}

std::unique_ptr<FileLock> MemFileSystem::lock_exclusive(std::string_view path, int) {
  if (held_locks.count(key(path)) != 0) return nullptr;
  return std::make_unique<MemLock>(held_locks, key(path));
}

}  // namespace qw
