#include "net/net_link.h"

#include "door/sysop_log_writer.h"
#include "net/tosser.h"

namespace qw {

namespace {

// For a door without a log: the notes go nowhere.
class NoLog : public SysopLog {
 public:
  void record(std::string_view, std::string_view) override {}
};

}  // namespace

void NetLink::open(Door& door, WallFiles& wall) {
  auto read = read_net_config(door.os.files, "");
  if (!read) return;
  if (!*read) {
    log_event(door, "config", read->status().message() + "; the wall stays local");
    return;
  }
  config_ = std::move(**read);
  paths_.emplace("", *config_);
  exporter_ = std::make_unique<Exporter>(door.os.files, door.os.clock, *config_, *paths_);
  wall.set_after_add([this, &door](const WallRecord& added) {
    std::string msgid;
    const Status sent = exporter_->export_line(added.author, added.text, &msgid);
    if (sent.ok())
      log_event(door, "exported", "msgid=" + msgid + " text=" + log_cp437(added.text));
    else
      log_event(door, "not-exported", sent.message());
  });
  NoLog no_log;
  SysopLog& log = door.log != nullptr ? *door.log : no_log;
  Tosser tosser(door.os.files, door.os.clock, wall, *config_, *paths_, log);
  if (!tosser.has_packets()) return;
  TossCount count;
  const Status tossed = tosser.toss(count, door.os.clock.milliseconds() + kSessionTossMs);
  if (!tossed.ok() && !(tossed == StatusCode::busy))
    log_event(door, "not-imported", tossed.message());
}

}  // namespace qw
