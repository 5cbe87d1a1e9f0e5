#include "platform/posix/watch_server.h"

#include <errno.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>

#include "platform/cp437.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_console.h"
#include "platform/posix/posix_signals.h"

namespace qw {

namespace {

// Good to a few milliseconds, and cheaper: enough to pace frames.
int64_t coarse_ms() { return coarse_monotonic_us() / 1000; }

bool make_address(const std::string& name, sockaddr_un& addr) {
  addr = sockaddr_un{};
  addr.sun_family = AF_UNIX;
  if (name.size() >= sizeof addr.sun_path) return false;
  name.copy(addr.sun_path, name.size());
  return true;
}

// Whether a door answers on the socket at `name`: a stale socket of a node
// that died without removing it refuses connections.
bool someone_listens(const sockaddr_un& addr) {
  const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  const bool answered =
      connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 ||
      errno != ECONNREFUSED;
  close(probe);
  return answered;
}

// Whatever the socket would take without blocking; false when the peer is
// gone.
bool send_some(int fd, std::string& out) {
  while (!out.empty()) {
    const ssize_t n = send(fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      out.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  return true;
}

// `text` at the left of `row`, in the row's colours, with a blank after it:
// what the row shows there (the title) moves right just as far as it must.
void put_notice(TextScreen& view, int row, std::string_view text) {
  TextScreen::Row& cells = view.row_cells(row);
  const auto blank = [](Cell c) { return c.ch == ' ' || c.ch == 0; };
  const size_t lead = static_cast<size_t>(
      std::find_if_not(cells.begin(), cells.end(), blank) - cells.begin());
  const size_t room = std::min(text.size() + 1, cells.size());
  if (lead < room) {
    const size_t shift = room - lead;
    std::copy_backward(cells.begin(), cells.end() - static_cast<long>(shift), cells.end());
  }
  const uint8_t attr = cells[0].attr;
  for (size_t i = 0; i < room; ++i)
    cells[i] = Cell{i < text.size() ? static_cast<uint8_t>(text[i]) : uint8_t{' '}, attr};
}

}  // namespace

struct WatchServer::Watcher {
  int fd = -1;
  uid_t uid = 0;
  std::string user;
  bool watching = false;
  bool closing = false;  // close once `out` has gone
  bool dead = false;
  int64_t deadline_ms = 0;  // until its hello, or its refusal, has gone
  watch::MessageReader reader{watch::kMaxWatcherPayload, "HKF"};
  KeyDecoder decoder{KeyDecoder::kDefaultDeadlineMs, cp437_from_unicode};
  std::string out;   // bytes the socket has not taken yet
  TextScreen shown;  // what the watcher shows once `out` is through
  uint64_t version = 0;
  bool full = true;    // the next frame draws everything
  bool notice = true;  // the detach notice is over the title row
  bool notice_changed = false;
  Palette palette = Palette::colour;  // its terminal's, as its hello says
};

std::string watch_socket_name(int node) { return "QUIPWALL" + std::to_string(node) + ".SCK"; }

watch::WatchAccess watch_access_for(uint32_t dir_mode, uint32_t dir_gid) {
  watch::WatchAccess access;
  access.door_uid = geteuid();
  if ((dir_mode & S_ISGID) != 0) access.shared_group = dir_gid;
  return access;
}

watch::WatchAccess watch_access_for(const std::string& dir) {
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) return watch_access_for(0, 0);
  return watch_access_for(st.st_mode, st.st_gid);
}

std::optional<watch::PeerCredentials> socket_peer(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return std::nullopt;
  watch::PeerCredentials peer;
  peer.uid = cred.uid;
  peer.gid = cred.gid;
  std::vector<gid_t> groups(64);
  for (int attempt = 0; attempt < 2; ++attempt) {
    socklen_t size = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
    if (getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &size) == 0) {
      groups.resize(size / sizeof(gid_t));
      peer.groups.assign(groups.begin(), groups.end());
      break;
    }
    if (errno != ERANGE) break;  // no supplementary groups known: the gid alone
    groups.resize(size / sizeof(gid_t) + 1);
  }
  return peer;
}

std::string user_name(uint32_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  char buf[1024];
  if (getpwuid_r(uid, &entry, buf, sizeof buf, &found) == 0 && found != nullptr)
    return found->pw_name;
  return "uid " + std::to_string(uid);
}

Result<std::unique_ptr<WatchServer>> WatchServer::listen(int node, SysopConsole& console,
                                                         LocalKeyboard& keyboard) {
  const std::string name = watch_socket_name(node);
  sockaddr_un addr{};
  if (!make_address(name, addr)) return Status::error("socket name too long: " + name);
  struct stat dir {};
  if (stat(".", &dir) == 0 && watch::others_may_replace_sockets(dir.st_mode))
    return Status::error(
        "the wall's directory is writable by other users and has no sticky bit, so anyone "
        "could put a socket in " + name + "'s place: not listening");
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Status::error("socket: " + errno_text(errno));
  const auto fail = [fd, &name](const std::string& what) {
    const int err = errno;
    close(fd);
    return Status::error(what + " " + name + ": " + errno_text(err));
  };
  // Created owner-only from the first instant; widened below for a shared
  // directory once it is there.
  const auto bind_it = [&] {
    const mode_t old = umask(0177);
    const int r = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    umask(old);
    return r == 0;
  };
  if (!bind_it()) {
    if (errno != EADDRINUSE) return fail("bind");
    struct stat st {};
    // Only a socket is ever removed, and only one nobody answers on.
    if (lstat(name.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
      errno = EEXIST;
      return fail("not a socket:");
    }
    if (someone_listens(addr)) {
      errno = EADDRINUSE;
      return fail("a running door already listens on");
    }
    unlink(name.c_str());
    if (!bind_it()) return fail("bind");
  }
  const watch::WatchAccess access = watch_access_for(".");
  if (access.shared_group) {
    // Follow the directory's group, so its members may connect.
    if (chown(name.c_str(), static_cast<uid_t>(-1), *access.shared_group) != 0 ||
        chmod(name.c_str(), 0660) != 0) {
      const int err = errno;
      unlink(name.c_str());
      errno = err;
      return fail("cannot share");
    }
  }
  if (::listen(fd, static_cast<int>(kMaxConnections)) != 0) {
    const int err = errno;
    unlink(name.c_str());
    errno = err;
    return fail("listen on");
  }
  char cwd[4096];
  std::string path = getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) + "/" + name : name;
  set_remove_at_exit(path);
  std::unique_ptr<WatchServer> server(new WatchServer(node, fd, path, console, keyboard));
  server->access_ = access;
  return server;
}

WatchServer::WatchServer(int node, int listen_fd, std::string path, SysopConsole& console,
                         LocalKeyboard& keyboard)
    : node_(node),
      listen_fd_(listen_fd),
      path_(std::move(path)),
      console_(console),
      keyboard_(keyboard) {}

WatchServer::~WatchServer() {
  // The door's screen and log may be gone already.
  screen_ = nullptr;
  report_ = nullptr;
  for (auto& w : watchers_) {
    if (!w->dead && w->watching) {
      w->out += watch::encode(watch::ended, words_.ended);
      send_some(w->fd, w->out);
    }
    if (!w->dead) close_watcher(*w, "the session ended");
  }
  stop_listening();
}

void WatchServer::stop_listening() {
  if (listen_fd_ < 0) return;
  close(listen_fd_);
  listen_fd_ = -1;
  unlink(path_.c_str());
  set_remove_at_exit("");
}

size_t WatchServer::watcher_count() const {
  return static_cast<size_t>(std::count_if(watchers_.begin(), watchers_.end(),
                                           [](const auto& w) { return w->watching && !w->dead; }));
}

void WatchServer::end_session() {
  if (ended_) return;
  send_frames();
  for (auto& w : watchers_)
    if (w->watching && !w->dead) w->out += watch::encode(watch::ended, words_.ended);
  // Bounded: a watcher that takes nothing must not hold the door's exit.
  const int64_t end = monotonic_ms() + 500;
  for (;;) {
    std::vector<pollfd> fds;
    for (auto& w : watchers_) {
      if (w->dead) continue;
      if (!send_some(w->fd, w->out)) close_watcher(*w, "gone");
      if (!w->dead && !w->out.empty()) fds.push_back(pollfd{w->fd, POLLOUT, 0});
    }
    const int64_t left = end - monotonic_ms();
    if (fds.empty() || left <= 0) break;
    poll(fds.data(), fds.size(), static_cast<int>(left));
  }
  for (auto& w : watchers_) close_watcher(*w, "the session ended");
  sweep();
  ended_ = true;
  screen_ = nullptr;
  // Gone at once: a listing from now on must not wait on a node that no
  // longer answers.
  stop_listening();
}

void WatchServer::present(const TextScreen& screen) {
  console_.present(screen);
  if (ended_) return;
  screen_ = &screen;
  ++screen_version_;
  // A clock reading when nothing is due: a busy door presents after every
  // few bytes it sends.
  serve_if_due();
}

void WatchServer::serve_if_due() {
  // A busy door presents and polls its keys several times for every 12
  // bytes it sends: even a clock reading each time shows in its rate.
  if (++calls_since_serve_ < kCallsPerClockReading) return;
  calls_since_serve_ = 0;
  const int64_t now = coarse_ms();
  if (now - last_serve_ms_ < kFrameIntervalMs) return;
  last_serve_ms_ = now;
  accept_all();
  for (auto& w : watchers_)
    if (!w->dead) read_from(*w);
  expire(now);
  send_frames();
  sweep();
}

void WatchServer::accept_all() {
  while (listen_fd_ >= 0) {
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    const auto peer = socket_peer(fd);
    if (!peer) {
      close(fd);
      continue;
    }
    take_connection(fd, *peer);
  }
}

void WatchServer::take_connection(int fd, const watch::PeerCredentials& peer) {
  const auto live =
      std::count_if(watchers_.begin(), watchers_.end(), [](const auto& x) { return !x->dead; });
  // A flood of connections must not grow the door's lists: not even an
  // answer past the limit.
  if (static_cast<size_t>(live) >= kMaxConnections) {
    close(fd);
    return;
  }
  auto w = std::make_unique<Watcher>();
  w->fd = fd;
  w->uid = peer.uid;
  w->user = user_name(peer.uid);
  w->deadline_ms = monotonic_ms() + kHelloMs;
  Watcher& added = *watchers_.emplace_back(std::move(w));
  if (watch::watcher_allowed(peer, access_)) return;
  const std::string refusal = "You may not watch this node: it belongs to another user.";
  if (report_) report_("refused " + added.user + ": " + refusal);
  refuse(added, refusal);
  read_from(added);
  write_to(added);
}

void WatchServer::refuse(Watcher& w, std::string_view why) {
  // Told why in one message, and closed once it has gone (see write_to()).
  // What it says meanwhile is read and dropped, since closing on unread
  // bytes would reset the connection and lose the answer; so the answer is
  // only queued here, and sent after the next read.
  w.out += watch::encode(watch::refused, why);
  w.closing = true;
  w.deadline_ms = monotonic_ms() + kHelloMs;
}

void WatchServer::expire(int64_t now_ms) {
  for (auto& w : watchers_) {
    if (w->dead || w->watching || now_ms < w->deadline_ms) continue;
    if (w->closing) {
      close_watcher(*w, "");  // its answer was not taken in time
    } else {
      refuse(*w, "No hello within " + std::to_string(kHelloMs / 1000) + " s: closed.");
      read_from(*w);
      write_to(*w);
      if (!w->dead) w->deadline_ms = now_ms;  // one look more to send it, no longer
    }
  }
}

void WatchServer::read_from(Watcher& w) {
  char buf[2048];
  // Bounded, so a watcher that never stops typing cannot keep the door
  // from its caller; what is left waits for the next look.
  for (int reads = 0; reads < 16; ++reads) {
    const ssize_t n = recv(w.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      w.reader.feed(std::string_view(buf, static_cast<size_t>(n)));
      while (auto m = w.reader.next()) {
        handle(w, *m);
        if (w.dead) return;
      }
      if (w.reader.spoiled()) return close_watcher(w, "sent a malformed message");
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    return close_watcher(w, "left");
  }
}

void WatchServer::handle(Watcher& w, const watch::Message& m) {
  if (w.closing) return;  // refused already: nothing it says counts
  if (m.type == watch::hello) {
    if (w.watching) return close_watcher(w, "sent a second hello");
    const auto hello = watch::parse_hello(m.payload);
    if (!hello) return close_watcher(w, "sent no hello");
    if (hello->version != watch::kVersion)
      return refuse(w, "This door speaks watch protocol version " +
                           std::to_string(watch::kVersion) + "; the watcher speaks version " +
                           std::to_string(hello->version) + ".");
    if (hello->request == watch::Request::list) {
      watch::NodeState state;
      if (state_) state = state_();
      state.node = node_;
      std::string name;
      for (unsigned char ch : state.caller) name += cp437_utf8(ch);
      state.caller = name;
      w.out += watch::encode(watch::node, watch::node_payload(state));
      w.closing = true;
      return write_to(w);
    }
    if (watcher_count() >= kMaxWatchers) {
      if (report_)
        report_("refused " + w.user + ": " + std::to_string(kMaxWatchers) + " watchers already");
      return refuse(w, "Node " + std::to_string(node_) + " has " + std::to_string(kMaxWatchers) +
                           " watchers already: no more may attach.");
    }
    w.watching = true;
    w.palette = hello->palette;
    w.out += watch::encode(watch::welcome, watch::welcome_payload(node_));
    if (report_) report_("attached: " + w.user);
    queue_frame(w);
    return write_to(w);
  }
  if (!w.watching) return close_watcher(w, "spoke before its hello");
  if (m.type == watch::keys) {
    w.decoder.feed(m.payload, monotonic_ms());
    // The first key takes the detach notice away: the watcher has read it.
    if (w.notice) w.notice_changed = true;
    w.notice = false;
  } else if (m.type == watch::redraw) {
    w.full = true;
  }
}

void WatchServer::queue_frame(Watcher& w) {
  if (screen_ == nullptr || !w.watching || w.dead || w.closing || !w.out.empty()) return;
  // Nothing presented since its last frame, and nothing of its own changed.
  if (!w.full && !w.notice_changed && w.version == screen_version_) return;
  w.notice_changed = false;
  TextScreen view = *screen_;
  if (w.notice && !words_.notice.empty()) put_notice(view, TextScreen::kRows - 1, words_.notice);
  std::string bytes(w.full ? kClearScreen : "");
  bytes += render_frame(w.shown, view, w.full, TextScreen::kRows, TextScreen::kCols, w.palette);
  if (!bytes.empty()) w.out += watch::encode_split(watch::screen, bytes);
  w.shown = view;
  w.full = false;
  w.version = screen_version_;
}

void WatchServer::send_frames() {
  for (auto& w : watchers_) {
    if (w->dead) continue;
    if (w->out.empty() && w->watching) queue_frame(*w);
    write_to(*w);
  }
}

void WatchServer::write_to(Watcher& w) {
  if (w.dead) return;
  if (!send_some(w.fd, w.out)) return close_watcher(w, "left");
  if (w.closing && w.out.empty()) close_watcher(w, "");
}

void WatchServer::close_watcher(Watcher& w, std::string_view why) {
  if (w.dead) return;
  if (w.watching && report_)
    report_("detached: " + w.user + (why.empty() ? "" : " (" + std::string(why) + ")"));
  close(w.fd);
  w.dead = true;
  w.watching = false;
}

void WatchServer::sweep() {
  std::erase_if(watchers_, [](const auto& w) { return w->dead; });
}

WatchServer::Watcher* WatchServer::watcher_with_key() {
  int64_t now = -1;  // read only for a pending ESC, which is rare
  for (auto& w : watchers_) {
    if (w->dead) continue;
    if (!w->decoder.has_key() && w->decoder.pending()) {
      if (now < 0) now = monotonic_ms();
      w->decoder.expire(now);
    }
    if (w->decoder.has_key()) return w.get();
  }
  return nullptr;
}

bool WatchServer::key_waiting() {
  if (keyboard_.key_waiting()) return true;
  // Nobody watches: only the listening socket to look at, and every wait
  // and present looks at that.
  if (watchers_.empty()) return false;
  serve_if_due();
  return watcher_with_key() != nullptr;
}

bool WatchServer::alt_held() {
  if (keyboard_.key_waiting()) return keyboard_.alt_held();
  const Watcher* w = watcher_with_key();
  return w != nullptr && w->decoder.peek()->alt;
}

std::optional<LocalKey> WatchServer::read_key() {
  if (keyboard_.key_waiting()) return keyboard_.read_key();
  Watcher* w = watcher_with_key();
  if (w == nullptr) return std::nullopt;
  return w->decoder.take();
}

bool WatchServer::keys_ready() { return watcher_with_key() != nullptr; }

int WatchServer::ms_to_deadline() {
  int due = -1;
  const int64_t now = monotonic_ms();
  for (auto& w : watchers_) {
    if (w->dead) continue;
    int ms = w->decoder.ms_to_deadline(now);
    // A connection's time to greet or leave: the wait wakes to close it.
    if (!w->watching) ms = static_cast<int>(std::max<int64_t>(w->deadline_ms - now, 0));
    if (ms >= 0 && (due < 0 || ms < due)) due = ms;
  }
  return due;
}

void WatchServer::before_sleep() {
  if (ended_ || watchers_.empty()) return;
  last_serve_ms_ = coarse_ms();
  send_frames();
  sweep();
}

void WatchServer::add_pollfds(std::vector<pollfd>& fds) {
  polled_.clear();
  if (ended_) return;
  fds.push_back(pollfd{listen_fd_, POLLIN, 0});
  polled_.push_back(listen_fd_);
  for (auto& w : watchers_) {
    if (w->dead) continue;
    const short events = static_cast<short>(POLLIN | (w->out.empty() ? 0 : POLLOUT));
    fds.push_back(pollfd{w->fd, events, 0});
    polled_.push_back(w->fd);
  }
}

bool WatchServer::after_poll(const pollfd* fds, size_t count) {
  for (size_t i = 0; i < count && i < polled_.size(); ++i) {
    if (fds[i].revents == 0) continue;
    if (polled_[i] == listen_fd_) {
      accept_all();
      continue;
    }
    for (auto& w : watchers_) {
      if (w->dead || w->fd != polled_[i]) continue;
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) read_from(*w);
      if (!w->dead && (fds[i].revents & POLLOUT) != 0) write_to(*w);
    }
  }
  expire(monotonic_ms());
  // New watchers get their first frame at once, not at the door's next
  // present.
  send_frames();
  sweep();
  return watcher_with_key() != nullptr;
}

}  // namespace qw
