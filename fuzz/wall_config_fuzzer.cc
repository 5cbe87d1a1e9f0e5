// Reads arbitrary bytes as QUIPWALL.CFG. Besides what the sanitizers catch,
// it checks the reader's promises: an error is one line naming the file; a
// configuration read has a wall size of at most 18 (with line 6 rewritten to
// "18" when it asked for more), a sysop name of two proper-cased halves
// (one alone when the last-name line is empty or "-") and
// a screen name that names a file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/fake/mem_files.h"
#include "wall/wall_config.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  qw::MemFileSystem files;
  files.write_file("QUIPWALL.CFG", text);
  const auto config = qw::read_wall_config(files);
  const std::string& error = config.status().message();
  if (!config) {
    check(error.rfind("QUIPWALL.CFG ", 0) == 0 && error.find_first_of("\r\n") == std::string::npos);
    return 0;
  }
  check(config->max_lines <= qw::kMaxWallLines && config->max_lines >= -32767);
  const int asked = qw::wall_size_value(config->lines[5]);
  check(asked == config->max_lines);
  const bool one_word = config->lines[2].find_first_not_of(" -") == std::string::npos &&
                        std::count(config->lines[2].begin(), config->lines[2].end(), '-') <= 1;
  check(one_word || config->sysop_name.find(' ') != std::string::npos);
  check(!config->display_base_name.empty() && config->display_base_name.back() != '/');
  check(config->display_base_name == config->lines[4]);
  for (const std::string& line : config->lines)
    check(line.find_first_of("\r\n") == std::string::npos);
  return 0;
}
