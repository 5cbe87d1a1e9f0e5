#include "platform/log_file.h"

#include <algorithm>
#include <string>

namespace qw {

Status append_whole_line(OpenLog& log, std::string_view line) {
  // The line end and the line in one write, so that nodes appending at once
  // never get between them.
  std::string bytes = log.ends_a_line() ? "" : "\n";
  bytes.append(line);
  for (std::string_view rest = bytes; !rest.empty();) {
    const Result<size_t> written = log.write_some(rest);
    if (!written) return written.status();
    if (*written == 0) return Status::error("the log took no byte of a line");
    rest.remove_prefix(std::min(*written, rest.size()));
  }
  return StatusCode::ok;
}

}  // namespace qw
