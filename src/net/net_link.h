// The wall as a point of an FTN network, for one caller's session: lines
// the caller adds go out through the exporter, and packets waiting in the
// inbound are taken in before the menu, for no longer than a caller should
// wait.
#pragma once

#include <memory>
#include <optional>

#include "net/exporter.h"
#include "net/net_config.h"
#include "net/net_files.h"
#include "wall/wall_commands.h"
#include "wall/wall_program.h"

namespace qw {

inline constexpr int kSessionTossMs = 100;

// Has a wall export each line added to it, as QUIPWALL.NET says; a sysop's
// --post goes out through this too. Nothing is taken in here.
class PostNetLink : public PostLink {
 public:
  PostNetLink(FileSystem& files, Clock& clock) : files_(files), clock_(clock) {}
  // Reads QUIPWALL.NET from the door's directory: without it, or with a
  // value that cannot be used (a "config" line in `log`), the wall stays
  // local. `log` must outlive the wall's changes.
  void join(WallFiles& wall, SysopLog& log) override;
  // The configuration join() took; none while the wall is local.
  const NetConfig* config() const { return config_ ? &*config_ : nullptr; }
  const NetPaths* paths() const { return paths_ ? &*paths_ : nullptr; }

 private:
  FileSystem& files_;
  Clock& clock_;
  std::optional<NetConfig> config_;
  std::optional<NetPaths> paths_;
  std::unique_ptr<Exporter> exporter_;
};

class NetLink : public WallLink {
 public:
  void open(Door& door, WallFiles& wall) override;

 private:
  std::optional<PostNetLink> exports_;
};

}  // namespace qw
