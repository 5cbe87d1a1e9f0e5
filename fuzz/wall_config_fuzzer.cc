// Reads arbitrary bytes as QUIPWALL.CFG. Besides what the sanitizers catch,
// it checks the reader's promises: an error is one line naming the file; a
// configuration read has a wall size of at most 18 (with line 6 rewritten to
// "18" when it asked for more), a sysop name with no blank at either end
// and none doubled, notes of one line each and a screen name that names a
// file.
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
  const std::string& sysop = config->sysop_name;
  check(sysop.empty() || (sysop.front() != ' ' && sysop.back() != ' '));
  check(sysop.find("  ") == std::string::npos);
  for (const std::string& note : config->notes)
    check(note.rfind("QUIPWALL.CFG line 6 ", 0) == 0 &&
          note.find_first_of("\r\n") == std::string::npos);
  check(!config->display_base_name.empty() && config->display_base_name.back() != '/');
  check(config->display_base_name == config->lines[4]);
  for (const std::string& line : config->lines)
    check(line.find_first_of("\r\n") == std::string::npos);
  return 0;
}
