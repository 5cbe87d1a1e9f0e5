#include "net/net_link.h"

#include "door/sysop_log_writer.h"
#include "net/tosser.h"

namespace qw {

namespace {

// For a door without a log. Stateless, so one does for every door, and it
// outlives the wall's changes as the hook needs.
SysopLog& no_log() {
  static DiscardedLog none;
  return none;
}

}  // namespace

void NetLink::open(Door& door, WallFiles& wall) {
  SysopLog& log = door.log != nullptr ? *door.log : no_log();
  exports_.emplace(door.os.files, door.os.clock);
  exports_->join(wall, log);
  if (exports_->config() == nullptr) return;
  Tosser tosser(door.os.files, door.os.clock, wall, *exports_->config(), *exports_->paths(), log);
  TossCount count;
  const Status tossed = tosser.toss_for(kSessionTossMs, count);
  if (!tossed.ok() && !(tossed == StatusCode::busy))
    log_event(door, "not-imported", tossed.message());
}

void PostNetLink::join(WallFiles& wall, SysopLog& log) {
  auto read = read_net_config(files_, "");
  if (!read) return;
  if (!*read) {
    log.record("config", read->status().message() + "; the wall stays local");
    return;
  }
  config_ = std::move(**read);
  paths_.emplace("", *config_);
  exporter_ = std::make_unique<Exporter>(files_, clock_, *config_, *paths_);
  wall.set_after_add([this, &log](const WallRecord& added) {
    std::string msgid;
    const Status sent = exporter_->export_line(added.author, added.text, &msgid);
    if (sent.ok())
      log.record("exported", "msgid=" + msgid + " text=" + log_cp437(added.text));
    else
      log.record("not-exported", sent.message());
  });
}

}  // namespace qw
