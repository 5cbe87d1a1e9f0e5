// Real ANSI art from the test corpus, for the benchmarks that show a screen.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qw::bench {

// The corpus's files one after another, repeated to `size` bytes. Their own
// SAUCE records and end-of-file bytes stay in: a caller's terminal meets them
// too.
inline std::string ansi_art(size_t size) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(QW_ANSI_CORPUS))
    files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::string art;
  while (art.size() < size)
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      art.append(std::istreambuf_iterator<char>(in), {});
    }
  art.resize(size);
  return art;
}

}  // namespace qw::bench
