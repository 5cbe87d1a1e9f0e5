// Packets in the inbound, onto the wall: every message of the area that is
// addressed to the one-liner recipient and in its format becomes wall
// records, in the order of the packets (by name) and of their messages.
//
// A packet is taken whole or not at all: a malformed one, or one not
// addressed to this wall or without its packet password, is renamed
// "<name>.bad" and nothing of it is stored. A good one is removed only once
// its lines are durably in the wall and its ids in the list of seen ones,
// so a crash at any point leaves it to be tossed again, its lines found
// there already by their ids. Messages of other areas or for other
// recipients are left alone, as are this wall's own coming back.
#pragma once

#include <cstdint>
#include <string>

#include "door/sysop_log.h"
#include "net/net_config.h"
#include "net/net_files.h"
#include "net/seen_ids.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/status.h"
#include "wall/wall_file.h"

namespace qw {

// Fits "Ann@Some BBS says: " and a whole line into the screens' 80 columns
// where names are shown, and the sysop's deletion list's author column.
inline constexpr size_t kImportedAuthorWidth = 20;

struct TossCount {
  int packets = 0;     // tossed and removed
  int imported = 0;    // wall records added
  int duplicates = 0;  // messages seen before (this wall's own among them)
  int bad = 0;         // packets set aside
  bool all = true;     // false when the deadline or a failure left packets
};

class Tosser {
 public:
  Tosser(FileSystem& files, Clock& clock, WallFiles& wall, const NetConfig& config,
         const NetPaths& paths, SysopLog& log);

  // Whether the inbound holds a packet: a look at one directory.
  bool has_packets();
  // A session's toss before its menu: what the inbound holds, for at most
  // `budget_ms` from now, the look at the inbound included.
  Status toss_for(int budget_ms, TossCount& count);
  // Tosses until the inbound is empty or clock.milliseconds() reaches
  // `deadline_ms` (checked before each packet; 0 for none). Busy when
  // another toss is running; failed when the wall could not be written
  // (the packet then stays).
  Status toss(TossCount& count, int64_t deadline_ms = 0);

 private:
  Status toss_packet(const std::string& name, SeenIds& seen, TossCount& count);
  void set_aside(const std::string& path, const std::string& why, TossCount& count);

  FileSystem& files_;
  Clock& clock_;
  WallFiles& wall_;
  const NetConfig& config_;
  const NetPaths& paths_;
  SysopLog& log_;
};

}  // namespace qw
