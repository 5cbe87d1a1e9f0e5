#include "platform/posix/watch_client.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_console.h"
#include "platform/posix/posix_terminal.h"
#include "platform/posix/watch_server.h"
#include "platform/watch_protocol.h"
#include "platform/watch_screen.h"

namespace qw {

namespace {

constexpr char kDetachKey = 0x1D;  // Ctrl-]
constexpr int kAnswerMs = 5000;

// The wall's directory, entered through a descriptor of its own: names in
// it are taken from inside it (a socket's path has room for about a hundred
// bytes only, and a BBS's directory may be longer), and what is checked of
// it is the directory the names are looked up in.
struct Wall {
  int fd = -1;
  watch::WatchAccess access;  // who the watcher takes a door's socket from
  Wall() = default;
  Wall(const Wall&) = delete;
  Wall& operator=(const Wall&) = delete;
  ~Wall() {
    if (fd >= 0) close(fd);
  }
};

bool enter(const std::string& dir, Wall& wall, WatchOutcome& outcome) {
  outcome.exit_status = 2;
  wall.fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st {};
  if (wall.fd < 0 || fstat(wall.fd, &st) != 0 || fchdir(wall.fd) != 0) {
    outcome.error = "quipwall: cannot enter " + dir + ": " + errno_text(errno) + "\n";
    return false;
  }
  if (watch::others_may_replace_sockets(st.st_mode)) {
    outcome.error = "quipwall: not watching in " + dir +
                    ": users other than its owner may write to it and it has no sticky bit, so "
                    "a socket there may be anyone's.\n";
    return false;
  }
  wall.access = watch_access_for(st.st_mode, st.st_gid);
  outcome.exit_status = 0;
  return true;
}

enum class Reach { connected, missing, stale, forbidden, busy, untrusted, failed };

struct Connection {
  Reach reach = Reach::failed;
  int fd = -1;
  std::string error;  // why, for every reach but connected and missing
};

// A user as the door's rule sees one: its groups as the system lists them.
// Only needed in a group-shared directory, where membership counts.
watch::PeerCredentials credentials_of(uid_t uid, const watch::WatchAccess& access) {
  watch::PeerCredentials user{uid, static_cast<uint32_t>(-1), {}};
  if (!access.shared_group) return user;
  passwd entry{};
  passwd* found = nullptr;
  char buf[4096];
  if (getpwuid_r(uid, &entry, buf, sizeof buf, &found) != 0 || found == nullptr) return user;
  user.gid = found->pw_gid;
  std::vector<gid_t> groups(64);
  int count = static_cast<int>(groups.size());
  if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count));
    if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) count = 0;
  }
  user.groups.assign(groups.begin(), groups.begin() + count);
  return user;
}

std::string trusted_users(const watch::WatchAccess& access) {
  return access.shared_group ? "you, root or a member of the directory's group" : "you or root";
}

// The socket `name` checked before anything is sent on it: a socket and no
// link, its owner the watcher's own user, root or (in a group-shared
// directory) one of the group; then, connected, the process listening on it
// the same. The check on the connection is the one that counts, since the
// name may change hands between the look and the connect; the look spares a
// connection to what plainly is no door.
Connection connect_to(const std::string& name, const watch::WatchAccess& access) {
  Connection c;
  struct stat st {};
  if (lstat(name.c_str(), &st) != 0) {
    c.reach = errno == ENOENT ? Reach::missing : Reach::failed;
    c.error = errno_text(errno);
    return c;
  }
  c.reach = Reach::untrusted;
  if (S_ISLNK(st.st_mode)) {
    c.error = name + " is a symbolic link, not a door's socket";
    return c;
  }
  if (!S_ISSOCK(st.st_mode)) {
    c.error = name + " is not a socket";
    return c;
  }
  if (!watch::watcher_allowed(credentials_of(st.st_uid, access), access)) {
    c.error = name + " belongs to " + user_name(st.st_uid) + ", not to " + trusted_users(access);
    return c;
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (name.size() >= sizeof addr.sun_path) {
    c.reach = Reach::failed;
    c.error = "the name is too long for a socket: " + name;
    return c;
  }
  name.copy(addr.sun_path, name.size());
  c.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (c.fd < 0) {
    c.reach = Reach::failed;
    c.error = std::string("socket: ") + errno_text(errno);
    return c;
  }
  // A listener that accepts nobody must not hold the watcher for ever.
  const timeval patience{kAnswerMs / 1000, 0};
  setsockopt(c.fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
  if (connect(c.fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    const int err = errno;
    close(c.fd);
    c.fd = -1;
    c.reach = err == ECONNREFUSED                    ? Reach::stale
              : err == EACCES || err == EPERM        ? Reach::forbidden
              : err == ENOENT                        ? Reach::missing
              : err == EAGAIN || err == EINPROGRESS ? Reach::busy
                                                     : Reach::failed;
    c.error = errno_text(err);
    return c;
  }
  const auto peer = socket_peer(c.fd);
  if (!peer || !watch::watcher_allowed(*peer, access)) {
    close(c.fd);
    c.fd = -1;
    c.error = peer ? "the program listening on " + name + " runs as " + user_name(peer->uid) +
                         ", not as " + trusted_users(access)
                   : "nobody can say who listens on " + name;
    return c;
  }
  c.reach = Reach::connected;
  return c;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Reads from `fd` into `reader` until a message is whole or `until_ms`
// (monotonic) has passed. Nothing on time-out, end of file or a spoiled
// stream.
std::optional<watch::Message> next_message(int fd, watch::MessageReader& reader, int64_t until_ms) {
  for (;;) {
    if (auto m = reader.next()) return m;
    if (reader.spoiled()) return std::nullopt;
    const int64_t left = until_ms - monotonic_ms();
    if (left <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char buf[8192];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    reader.feed(std::string_view(buf, static_cast<size_t>(n)));
  }
}

// What the door sends, of any version: its header never changes.
watch::MessageReader door_reader() { return watch::MessageReader(watch::kMaxPayload, "WNSTE"); }

std::string version_mismatch(int node, int version) {
  return "quipwall: node " + std::to_string(node) + " speaks watch protocol version " +
         std::to_string(version) + "; this quipwall speaks version " +
         std::to_string(watch::kVersion) + ". Use the quipwall the node runs.\n";
}

// What a listing says of a node that shows no state: the truth, in a line.
std::string note_for(int node, std::string_view what) {
  char line[32];
  std::snprintf(line, sizeof line, "%4d  (", node);
  return line + watch::plain_text(what) + ")\n";
}

// One node's row of a listing; empty when the node is not running.
std::string listing_row(int node, const watch::WatchAccess& access) {
  Connection c = connect_to(watch_socket_name(node), access);
  switch (c.reach) {
    case Reach::connected: break;
    case Reach::missing: case Reach::stale: return "";  // a node gone is not running
    case Reach::forbidden: return note_for(node, "another user's node: not yours to watch");
    case Reach::busy: return note_for(node, "busy: it takes no connection now");
    case Reach::untrusted: return note_for(node, "not listed: " + c.error);
    case Reach::failed: return note_for(node, "cannot reach it: " + c.error);
  }
  watch::MessageReader reader = door_reader();
  std::optional<watch::Message> m;
  if (send_all(c.fd, watch::encode(watch::hello, watch::hello_payload(watch::Request::list))))
    m = next_message(c.fd, reader, monotonic_ms() + kAnswerMs);
  close(c.fd);
  if (!m) return note_for(node, "busy: no answer");
  if (m->type == watch::refused) return note_for(node, "refused: " + m->payload);
  if (m->type == watch::ended) return note_for(node, "ended");
  if (m->type == watch::node)
    if (auto state = watch::parse_node(m->payload)) return node_row(*state);
  return note_for(node, "answered in no way this quipwall knows");
}

std::optional<int> node_of(std::string_view name) {
  constexpr std::string_view kHead = "QUIPWALL", kTail = ".SCK";
  if (name.size() <= kHead.size() + kTail.size() || !name.starts_with(kHead) ||
      !name.ends_with(kTail))
    return std::nullopt;
  const std::string_view digits =
      name.substr(kHead.size(), name.size() - kHead.size() - kTail.size());
  if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  const int node = std::stoi(std::string(digits));
  return node > 0 ? std::optional<int>(node) : std::nullopt;
}

volatile sig_atomic_t g_resized = 0;
void note_resize(int) { g_resized = 1; }

}  // namespace

std::string node_row(const watch::NodeState& s) {
  char line[256];
  std::snprintf(line, sizeof line, "%4d  %s %4d min  %s %5d s\n", s.node,
                watch::plain_text(s.caller, 25).c_str(), s.minutes_left,
                watch::plain_text(s.doing, 17).c_str(), s.idle_seconds);
  return line;
}

WatchOutcome list_nodes(const std::string& dir) {
  WatchOutcome outcome;
  Wall wall;
  if (!enter(dir, wall, outcome)) return outcome;
  DIR* d = opendir(".");
  if (d == nullptr) {
    outcome.exit_status = 2;
    outcome.error = "quipwall: cannot read " + dir + ": " + errno_text(errno) + "\n";
    return outcome;
  }
  std::vector<int> nodes;
  while (const dirent* e = readdir(d))
    if (auto node = node_of(e->d_name)) nodes.push_back(*node);
  closedir(d);
  std::sort(nodes.begin(), nodes.end());
  std::string rows;
  for (int node : nodes) rows += listing_row(node, wall.access);
  if (rows.empty()) {
    outcome.output = "No nodes are running.\n";
    return outcome;
  }
  char header[128];
  std::snprintf(header, sizeof header, "%4s  %-25s %8s  %-17s %7s\n", "Node", "Caller", "Left",
                "Doing", "Idle");
  outcome.output = header + rows;
  return outcome;
}

namespace {

// Why node `node` cannot be watched, as the watcher says it.
std::string unreachable(const Connection& c, int node, const std::string& path) {
  const std::string n = std::to_string(node);
  switch (c.reach) {
    case Reach::missing: return "quipwall: node " + n + " is not running here (no " + path + ").\n";
    case Reach::stale: return "quipwall: node " + n + " has ended (" + path + " is stale).\n";
    case Reach::forbidden: return "quipwall: you may not watch node " + n + " (" + c.error + ").\n";
    case Reach::busy: return "quipwall: node " + n + " takes no connection now (" + c.error + ").\n";
    case Reach::untrusted: return "quipwall: not watching node " + n + ": " + c.error + ".\n";
    case Reach::connected: case Reach::failed: break;
  }
  return "quipwall: cannot reach node " + n + ": " + c.error + "\n";
}

// The hello and the door's answer: empty when it welcomes the watcher,
// else what the watcher says before it gives up.
std::string greet(int fd, watch::MessageReader& reader, int node) {
  const std::string n = std::to_string(node);
  // A door that refuses may answer and close before the hello is through:
  // its answer is what counts.
  send_all(fd, watch::encode(watch::hello, watch::hello_payload(watch::Request::watch)));
  const auto answer = next_message(fd, reader, monotonic_ms() + kAnswerMs);
  if (!answer) return "quipwall: node " + n + " did not answer.\n";
  if (answer->type == watch::refused || answer->type == watch::ended)
    return "quipwall: " + watch::plain_text(answer->payload) + "\n";
  const auto welcome =
      answer->type == watch::welcome ? watch::parse_welcome(answer->payload) : std::nullopt;
  if (!welcome) return "quipwall: node " + n + " answered in no way this quipwall knows.\n";
  if (welcome->version != watch::kVersion) return version_mismatch(node, welcome->version);
  return "";
}

struct Farewell {
  std::string text;
  int exit_status = 0;
};

// The attached watcher: the door's screen, rebuilt from what it sends, drawn
// on the sysop's terminal by the console's own renderer at the terminal's
// size (clipped, with the "too small" notice, on one shrunk below 80x25)
// in the terminal's own palette, and the sysop's keys sent on. The door is
// asked for colour whatever the palette: the cells are rebuilt here from
// colours, and a door that knows no palette word still answers.
Farewell run_watch(int fd, watch::MessageReader& reader, int node, PosixTerminal& terminal,
                   Palette palette) {
  const std::string n = std::to_string(node);
  Farewell farewell{"Detached from node " + n + ".\n"};
  const std::string gone = "The session on node " + n + " has ended.\n";
  watch::WatchedScreen view;
  TextScreen shown;
  Redraw redraw = Redraw::all;
  TerminalSize size = terminal_size(terminal.fd());
  for (;;) {
    // What came with the welcome is drawn before anything is waited for.
    bool changed = redraw != Redraw::changes;
    std::optional<std::string> last_word;
    while (auto m = reader.next()) {
      if (m->type == watch::screen) {
        view.feed(m->payload);
        changed = true;
      } else if (m->type == watch::ended || m->type == watch::refused) {
        last_word = watch::plain_text(m->payload) + "\n";
        break;
      }
    }
    if (g_resized != 0) {
      g_resized = 0;
      size = terminal_size(terminal.fd());
      redraw = Redraw::fresh;
      changed = true;
    }
    if (changed) {
      const std::string bytes = console_frame(shown, view.screen(), redraw, size, palette);
      if (!bytes.empty()) terminal.write_all(bytes);
      shown = view.screen();
      redraw = Redraw::changes;
    }
    if (last_word) return {*last_word, 0};
    if (reader.spoiled())
      return {"quipwall: node " + n + " sent something this quipwall cannot read.\n", 2};
    pollfd fds[2] = {{terminal.fd(), POLLIN, 0}, {fd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;  // a resize, most likely
    if (fds[0].revents != 0) {
      char buf[watch::kMaxWatcherPayload];
      const ssize_t got = read(terminal.fd(), buf, sizeof buf);
      if (got <= 0 && (fds[0].revents & (POLLHUP | POLLERR)) != 0) return farewell;  // gone
      std::string_view typed(buf, got > 0 ? static_cast<size_t>(got) : 0);
      // Ctrl-] is the watcher's own: neither it nor what follows it goes on.
      const size_t detach = typed.find(kDetachKey);
      const std::string_view keys = typed.substr(0, detach);
      if (!keys.empty() && !send_all(fd, watch::encode(watch::keys, keys))) return {gone, 0};
      if (detach != std::string_view::npos) return farewell;
    }
    if (fds[1].revents != 0) {
      char buf[16384];
      const ssize_t got = recv(fd, buf, sizeof buf, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return {gone, 0};
      reader.feed(std::string_view(buf, static_cast<size_t>(got)));
    }
  }
}

}  // namespace

WatchOutcome watch_node(const std::string& dir, int node, Palette palette) {
  WatchOutcome outcome;
  Wall wall;
  if (!enter(dir, wall, outcome)) return outcome;
  outcome.exit_status = 2;
  const std::string name = watch_socket_name(node);
  Connection c = connect_to(name, wall.access);
  if (c.reach != Reach::connected) {
    outcome.error = unreachable(c, node, dir == "." ? name : dir + "/" + name);
    return outcome;
  }
  const auto fail = [&](std::string error) {
    close(c.fd);
    outcome.error = std::move(error);
    return outcome;
  };
  // The terminal is looked at before the door hears of the watcher, so a
  // sysop at a small one never shows up as attached.
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return fail("quipwall: watching needs a terminal.\n");
  const TerminalSize size = terminal_size(tty);
  close(tty);
  if (!size.fits())
    return fail("quipwall: the terminal is " + std::to_string(size.cols) + "x" +
                std::to_string(size.rows) + "; watching needs 80x25 or larger.\n");
  watch::MessageReader reader = door_reader();
  if (std::string refused = greet(c.fd, reader, node); !refused.empty()) return fail(refused);

  auto terminal = PosixTerminal::open("/dev/tty", PosixTerminal::AltKeys::escape);
  if (!terminal) return fail("quipwall: cannot take the terminal.\n");
  struct sigaction winch = {};
  struct sigaction old_winch = {};
  winch.sa_handler = note_resize;
  sigemptyset(&winch.sa_mask);
  sigaction(SIGWINCH, &winch, &old_winch);
  g_resized = 0;
  const Farewell farewell = run_watch(c.fd, reader, node, *terminal, palette);
  close(c.fd);
  terminal.reset();  // the terminal as it was found, before the farewell
  sigaction(SIGWINCH, &old_winch, nullptr);
  outcome.exit_status = farewell.exit_status;
  outcome.output = farewell.text;
  return outcome;
}

}  // namespace qw
