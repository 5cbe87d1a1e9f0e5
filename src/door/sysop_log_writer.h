// The sysop's log as the door writes it: one line per event,
//   2026-12-24T21:03:05+01:00 node 1 added author="John Smith" colour=yellow text="Hi"
// the local time, the node ("-" until start-up knows it), the event and its
// details, in UTF-8. A line is always one line: any control in the details
// (C0, DEL, or C1 such as U+009B) is written as \xNN for each of its bytes,
// and bytes that are not UTF-8 the same way.
#pragma once

#include <string>
#include <string_view>

#include "door/sysop_log.h"
#include "platform/log_file.h"
#include "platform/status.h"

namespace qw {

class SysopLogWriter : public SysopLog {
 public:
  // `file` must outlive the writer.
  explicit SysopLogWriter(LogFile& file);

  // The node's number once start-up knows it ("0" for a local session whose
  // drop file names no node); a signal that ends the door from then on is
  // logged under it too.
  void set_node(std::string_view node);
  const std::string& node() const { return node_; }
  void record(std::string_view event, std::string_view details) override;
  // Why the last line could not be written; ok when it was.
  const Status& last_status() const { return last_; }

 private:
  LogFile& file_;
  std::string node_ = "-";
  Status last_;
};

// The line as written, without the time: `node`, `event`, `details` joined
// by blanks and made safe, ending in "\n".
std::string log_line_body(std::string_view node, std::string_view event, std::string_view details);

// A value for the details, double-quoted with \" and \\ escaped: a path, a
// system error, any UTF-8 text.
std::string log_quoted(std::string_view utf8);
// The same for a text of the door's own (a caller's name, a wall line),
// which is code page 437: each byte becomes its glyph in UTF-8.
std::string log_cp437(std::string_view cp437);

}  // namespace qw
