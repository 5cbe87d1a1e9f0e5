// Lines added here, sent on to the boss: each as one echomail message in a
// packet of its own in the outbound, listed for the mailer in the boss's
// BSO file-attach list (FTS-5005), "^" so the mailer deletes it once sent.
//
// A packet is written beside its final name and renamed into place, so a
// mailer never sees half of one; the list is rewritten the same way. While
// a mailer has the boss busy (its .bsy or .csy flag is there) the list is left to
// it, and the packet is listed by the next export or poll: a packet never
// listed is never lost, only late.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "net/net_config.h"
#include "net/net_files.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/status.h"

namespace qw {

class Exporter {
 public:
  Exporter(FileSystem& files, Clock& clock, const NetConfig& config, const NetPaths& paths);

  // One line by `author` (code page 437) into a new packet for the boss.
  // Call it under the wall's lock: the serial is taken from QUIPWALL.SER
  // beside the lock. `msgid`, when given, receives the MSGID's value.
  Status export_line(std::string_view author, std::string_view text, std::string* msgid = nullptr);
  // Every packet in the outbound on the boss's attach list.
  Status attach_packets();

  // The boss's BSO names in the outbound: "00010064.flo"; and the flags a
  // mailer holds while it has the boss busy, ".bsy" for a session and
  // ".csy" for a call (binkd's client holds that one all through its own).
  std::string attach_list_path() const;
  std::vector<std::string> busy_flag_paths() const;

 private:
  Result<uint32_t> next_serial();

  FileSystem& files_;
  Clock& clock_;
  const NetConfig& config_;
  const NetPaths& paths_;
};

}  // namespace qw
