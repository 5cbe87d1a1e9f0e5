#include "platform/posix/watch_client.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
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

// Into the wall's directory, when it is one whose sockets can be trusted.
bool enter(const std::string& dir, Wall& wall, watch::Directory& found) {
  wall.fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st {};
  if (wall.fd < 0 || fstat(wall.fd, &st) != 0 || fchdir(wall.fd) != 0) {
    found = {watch::DirectoryProblem::cannot_enter, errno_text(errno)};
    return false;
  }
  if (watch::others_may_replace_sockets(st.st_mode)) {
    found = {watch::DirectoryProblem::others_may_write, ""};
    return false;
  }
  wall.access = watch_access_for(st.st_mode, st.st_gid);
  return true;
}

using watch::Doubt;
using watch::Reach;

// A connection to a node's socket, closed with it.
struct Connection {
  watch::Reached reached;
  int fd = -1;
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { hang_up(); }
  void hang_up() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  void doubt(Reach reach, Doubt why, std::string system_error = {}) {
    hang_up();
    reached.reach = reach;
    reached.doubt = why;
    reached.system_error = std::move(system_error);
  }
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

// Where connect() failed: how that leaves the node.
Reach reach_after(int err) {
  return err == ECONNREFUSED                   ? Reach::stale
         : err == EACCES || err == EPERM       ? Reach::forbidden
         : err == ENOENT                       ? Reach::missing
         : err == EAGAIN || err == EINPROGRESS ? Reach::busy
                                               : Reach::failed;
}

// The socket `name` as it lies in the directory: a socket and no link, its
// owner one the watcher trusts. False, with the doubt noted, otherwise.
bool looks_like_a_door(const std::string& name, const watch::WatchAccess& access, Connection& c) {
  struct stat st {};
  if (lstat(name.c_str(), &st) != 0) {
    const int err = errno;
    c.doubt(err == ENOENT ? Reach::missing : Reach::failed, Doubt::system, errno_text(err));
    return false;
  }
  if (S_ISLNK(st.st_mode)) {
    c.doubt(Reach::untrusted, Doubt::symbolic_link);
  } else if (!S_ISSOCK(st.st_mode)) {
    c.doubt(Reach::untrusted, Doubt::not_a_socket);
  } else if (!watch::watcher_allowed(credentials_of(st.st_uid, access), access)) {
    c.reached.user = user_name(st.st_uid);
    c.doubt(Reach::untrusted, Doubt::owner);
  } else {
    return true;
  }
  return false;
}

// Connects to `name`; false, with the doubt noted, when that fails.
bool connect_socket(const std::string& name, Connection& c) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (name.size() >= sizeof addr.sun_path) {
    c.doubt(Reach::failed, Doubt::name_too_long);
    return false;
  }
  name.copy(addr.sun_path, name.size());
  c.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (c.fd < 0) {
    c.doubt(Reach::failed, Doubt::socket_call, errno_text(errno));
    return false;
  }
  // A listener that accepts nobody must not hold the watcher for ever.
  const timeval patience{kAnswerMs / 1000, 0};
  setsockopt(c.fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
  if (connect(c.fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    const int err = errno;
    c.doubt(reach_after(err), Doubt::system, errno_text(err));
    return false;
  }
  return true;
}

// The socket `name` checked before anything is sent on it: a socket and no
// link, its owner the watcher's own user, root or (in a group-shared
// directory) one of the group; then, connected, the process listening on it
// the same. The check on the connection is the one that counts, since the
// name may change hands between the look and the connect; the look spares a
// connection to what plainly is no door.
void connect_to(const std::string& name, const watch::WatchAccess& access, Connection& c) {
  c.reached.name = name;
  c.reached.group_trusted = access.shared_group.has_value();
  if (!looks_like_a_door(name, access, c) || !connect_socket(name, c)) return;
  const auto peer = socket_peer(c.fd);
  if (!peer || !watch::watcher_allowed(*peer, access)) {
    if (peer) c.reached.user = user_name(peer->uid);
    c.doubt(Reach::untrusted, peer ? Doubt::listener : Doubt::listener_unknown);
    return;
  }
  c.reached.reach = Reach::connected;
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

// One node of a listing: how its socket was reached and, when it was, what
// the door answered.
watch::ListedNode listed(int node, const watch::WatchAccess& access) {
  watch::ListedNode entry{node};
  Connection c;
  connect_to(watch_socket_name(node), access, c);
  entry.reached = c.reached;
  if (c.reached.reach != Reach::connected) return entry;
  watch::MessageReader reader = door_reader();
  std::optional<watch::Message> m;
  if (send_all(c.fd, watch::encode(watch::hello, watch::hello_payload(watch::Request::list))))
    m = next_message(c.fd, reader, monotonic_ms() + kAnswerMs);
  c.hang_up();
  if (!m) return entry;
  entry.answer = watch::Answer::unknown;
  if (m->type == watch::refused) {
    entry.answer = watch::Answer::refused;
    entry.refusal = m->payload;
  } else if (m->type == watch::ended) {
    entry.answer = watch::Answer::ended;
  } else if (m->type == watch::node) {
    if (auto state = watch::parse_node(m->payload)) {
      entry.answer = watch::Answer::state;
      entry.state = *state;
    }
  }
  return entry;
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

}  // namespace

watch::Listing list_nodes(const std::string& dir) {
  watch::Listing listing;
  Wall wall;
  if (!enter(dir, wall, listing.directory)) return listing;
  DIR* d = opendir(".");
  if (d == nullptr) {
    listing.directory = {watch::DirectoryProblem::cannot_read, errno_text(errno)};
    return listing;
  }
  std::vector<int> nodes;
  while (const dirent* e = readdir(d))
    if (auto node = node_of(e->d_name)) nodes.push_back(*node);
  closedir(d);
  std::sort(nodes.begin(), nodes.end());
  for (int node : nodes) listing.nodes.push_back(listed(node, wall.access));
  return listing;
}

namespace {

using watch::WatchEnd;

// The hello and the door's answer: true when it welcomes the watcher, else
// false with what it said.
bool greet(int fd, watch::MessageReader& reader, watch::Watched& result) {
  // A door that refuses may answer and close before the hello is through:
  // its answer is what counts.
  send_all(fd, watch::encode(watch::hello, watch::hello_payload(watch::Request::watch)));
  const auto answer = next_message(fd, reader, monotonic_ms() + kAnswerMs);
  if (!answer) {
    result.end = WatchEnd::no_answer;
    return false;
  }
  if (answer->type == watch::refused || answer->type == watch::ended) {
    result.end = WatchEnd::refused;
    result.door_words = answer->payload;
    return false;
  }
  const auto welcome =
      answer->type == watch::welcome ? watch::parse_welcome(answer->payload) : std::nullopt;
  if (!welcome) {
    result.end = WatchEnd::unknown_answer;
    return false;
  }
  if (welcome->version != watch::kVersion) {
    result.end = WatchEnd::other_version;
    result.version = welcome->version;
    return false;
  }
  return true;
}

// The terminal is looked at before the door hears of the watcher, so a
// sysop at a small one never shows up as attached.
bool terminal_will_do(watch::Watched& result) {
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) {
    result.end = WatchEnd::no_terminal;
    return false;
  }
  const TerminalSize size = terminal_size(tty);
  close(tty);
  if (size.fits()) return true;
  result.end = WatchEnd::terminal_too_small;
  result.cols = size.cols;
  result.rows = size.rows;
  return false;
}

// The watcher's screen: the door's cells as last drawn, and how the next
// frame must be drawn.
struct View {
  watch::WatchedScreen door;
  TextScreen shown;
  Redraw redraw = Redraw::all;
  TerminalSize size;
};

// What has come from the door, taken in; the door's last word when it has
// ended or turned the watcher away. `changed` is set when the screen moved.
std::optional<std::string> take_in(watch::MessageReader& reader, View& view, bool& changed) {
  while (auto m = reader.next()) {
    if (m->type == watch::screen) {
      view.door.feed(m->payload);
      changed = true;
    } else if (m->type == watch::ended || m->type == watch::refused) {
      return m->payload;
    }
  }
  return std::nullopt;
}

void draw(View& view, PosixTerminal& terminal, Palette palette) {
  const std::string bytes =
      console_frame(view.shown, view.door.screen(), view.redraw, view.size, palette);
  if (!bytes.empty()) terminal.write_all(bytes);
  view.shown = view.door.screen();
  view.redraw = Redraw::changes;
}

enum class Typed { sent, detach, terminal_gone, door_gone };

// The sysop's keys sent on; Ctrl-] is the watcher's own: neither it nor
// what follows it goes on.
Typed pass_keys(int fd, PosixTerminal& terminal, short revents) {
  char buf[watch::kMaxWatcherPayload];
  const ssize_t got = read(terminal.fd(), buf, sizeof buf);
  if (got <= 0 && (revents & (POLLHUP | POLLERR)) != 0) return Typed::terminal_gone;
  std::string_view typed(buf, got > 0 ? static_cast<size_t>(got) : 0);
  const size_t detach = typed.find(kDetachKey);
  const std::string_view keys = typed.substr(0, detach);
  if (!keys.empty() && !send_all(fd, watch::encode(watch::keys, keys))) return Typed::door_gone;
  return detach != std::string_view::npos ? Typed::detach : Typed::sent;
}

// The attached watcher: the door's screen, rebuilt from what it sends, drawn
// on the sysop's terminal by the console's own renderer at the terminal's
// size (clipped, with the "too small" notice, on one shrunk below 80x25)
// in the terminal's own palette, and the sysop's keys sent on. The door is
// asked for colour whatever the palette: the cells are rebuilt here from
// colours, and a door that knows no palette word still answers.
void run_watch(int fd, watch::MessageReader& reader, PosixTerminal& terminal, Palette palette,
               ResizeNotice& resizes, watch::Watched& result) {
  View view;
  view.size = terminal_size(terminal.fd());
  for (;;) {
    // What came with the welcome is drawn before anything is waited for.
    bool changed = view.redraw != Redraw::changes;
    const std::optional<std::string> last_word = take_in(reader, view, changed);
    if (resizes.taken()) {
      view.size = terminal_size(terminal.fd());
      view.redraw = Redraw::fresh;
      changed = true;
    }
    if (changed) draw(view, terminal, palette);
    if (last_word) {
      result.end = WatchEnd::last_word;
      result.door_words = *last_word;
      return;
    }
    if (reader.spoiled()) {
      result.end = WatchEnd::unreadable;
      return;
    }
    pollfd fds[2] = {{terminal.fd(), POLLIN, 0}, {fd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;  // a resize, most likely
    if (fds[0].revents != 0) {
      const Typed typed = pass_keys(fd, terminal, fds[0].revents);
      if (typed == Typed::door_gone) result.end = WatchEnd::session_ended;
      if (typed == Typed::detach || typed == Typed::terminal_gone) result.end = WatchEnd::detached;
      if (typed != Typed::sent) return;
    }
    if (fds[1].revents != 0) {
      char buf[16384];
      const ssize_t got = recv(fd, buf, sizeof buf, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        result.end = WatchEnd::session_ended;
        return;
      }
      reader.feed(std::string_view(buf, static_cast<size_t>(got)));
    }
  }
}

// Watching on the sysop's own terminal, taken for it and handed back as it
// was found before the result is told.
void attach(Connection& c, watch::MessageReader& reader, Palette palette, watch::Watched& result) {
  auto terminal = PosixTerminal::open("/dev/tty", PosixTerminal::AltKeys::escape);
  if (!terminal) {
    result.end = WatchEnd::cannot_take_terminal;
    return;
  }
  ResizeNotice resizes;
  run_watch(c.fd, reader, *terminal, palette, resizes, result);
  c.hang_up();
  terminal.reset();  // the terminal as it was found, before the farewell
}

}  // namespace

watch::Watched watch_node(const std::string& dir, int node, Palette palette) {
  watch::Watched result;
  Wall wall;
  if (!enter(dir, wall, result.directory)) return result;
  Connection c;
  connect_to(watch_socket_name(node), wall.access, c);
  result.reached = c.reached;
  result.end = WatchEnd::unreachable;
  if (c.reached.reach != Reach::connected || !terminal_will_do(result)) return result;
  watch::MessageReader reader = door_reader();
  if (greet(c.fd, reader, result)) attach(c, reader, palette, result);
  return result;
}

}  // namespace qw
