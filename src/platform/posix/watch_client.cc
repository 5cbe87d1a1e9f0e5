#include "platform/posix/watch_client.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <cstring>
#include <optional>

#include "platform/posix/posix_console.h"
#include "platform/posix/posix_terminal.h"
#include "platform/posix/watch_server.h"
#include "platform/watch_protocol.h"

namespace qw {

namespace {

constexpr char kDetachKey = 0x1D;  // Ctrl-]
constexpr int kAnswerMs = 5000;

int64_t monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

// Names in the wall's directory are taken from inside it: a socket's path
// has room for about a hundred bytes only, and a BBS's directory may be
// longer than that.
bool enter(const std::string& dir, WatchOutcome& outcome) {
  if (dir == "." || chdir(dir.c_str()) == 0) return true;
  outcome.exit_status = 2;
  outcome.error = "quipwall: cannot enter " + dir + ": " + std::strerror(errno) + "\n";
  return false;
}

enum class Reach { connected, missing, stale, forbidden, failed };

struct Connection {
  Reach reach = Reach::failed;
  int fd = -1;
  std::string error;
};

Connection connect_to(const std::string& path) {
  Connection c;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) {
    c.error = "the path is too long for a socket: " + path;
    return c;
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    c.reach = Reach::missing;
    return c;
  }
  path.copy(addr.sun_path, path.size());
  c.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (c.fd < 0) {
    c.error = std::string("socket: ") + std::strerror(errno);
    return c;
  }
  if (connect(c.fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
    c.reach = Reach::connected;
    return c;
  }
  const int err = errno;
  close(c.fd);
  c.fd = -1;
  c.reach = err == ECONNREFUSED             ? Reach::stale
            : err == EACCES || err == EPERM ? Reach::forbidden
            : err == ENOENT                 ? Reach::missing
                                            : Reach::failed;
  c.error = std::strerror(err);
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

std::string row_for(const watch::NodeState& s) {
  char line[256];
  std::snprintf(line, sizeof line, "%4d  %-25s %4d min  %-17s %5d s\n", s.node, s.caller.c_str(),
                s.minutes_left, s.doing.c_str(), s.idle_seconds);
  return line;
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

WatchOutcome list_nodes(const std::string& dir) {
  WatchOutcome outcome;
  if (!enter(dir, outcome)) return outcome;
  DIR* d = opendir(".");
  if (d == nullptr) {
    outcome.exit_status = 2;
    outcome.error = "quipwall: cannot read " + dir + ": " + std::strerror(errno) + "\n";
    return outcome;
  }
  std::map<int, std::string> rows;
  std::vector<int> nodes;
  while (const dirent* e = readdir(d))
    if (auto node = node_of(e->d_name)) nodes.push_back(*node);
  closedir(d);
  std::sort(nodes.begin(), nodes.end());
  for (int node : nodes) {
    Connection c = connect_to(watch_socket_name(node));
    if (c.reach == Reach::forbidden) rows[node] = "";
    if (c.reach != Reach::connected) continue;  // a node gone is not running
    watch::MessageReader reader = door_reader();
    std::optional<watch::Message> m;
    if (send_all(c.fd, watch::encode(watch::hello, watch::hello_payload(watch::Request::list))))
      m = next_message(c.fd, reader, monotonic_ms() + kAnswerMs);
    close(c.fd);
    if (!m) continue;
    if (m->type == watch::node) {
      if (auto state = watch::parse_node(m->payload)) rows[node] = row_for(*state);
    } else if (m->type == watch::refused) {
      rows[node] = "";
    }
  }
  if (rows.empty()) {
    outcome.output = "No nodes are running.\n";
    return outcome;
  }
  char header[128];
  std::snprintf(header, sizeof header, "%4s  %-25s %8s  %-17s %7s\n", "Node", "Caller", "Left",
                "Doing", "Idle");
  outcome.output = header;
  for (const auto& [node, row] : rows) {
    char refused[128];
    std::snprintf(refused, sizeof refused, "%4d  (another user's node: not yours to watch)\n",
                  node);
    outcome.output += row.empty() ? refused : row;
  }
  return outcome;
}

WatchOutcome watch_node(const std::string& dir, int node, Palette palette) {
  WatchOutcome outcome;
  if (!enter(dir, outcome)) return outcome;
  outcome.exit_status = 2;
  const std::string name =
      dir == "." ? watch_socket_name(node) : dir + "/" + watch_socket_name(node);
  const std::string n = std::to_string(node);
  Connection c = connect_to(watch_socket_name(node));
  switch (c.reach) {
    case Reach::connected: break;
    case Reach::missing:
      outcome.error = "quipwall: node " + n + " is not running here (no " + name + ").\n";
      return outcome;
    case Reach::stale:
      outcome.error = "quipwall: node " + n + " has ended (" + name + " is stale).\n";
      return outcome;
    case Reach::forbidden:
      outcome.error = "quipwall: you may not watch node " + n + " (" + c.error + ").\n";
      return outcome;
    case Reach::failed:
      outcome.error = "quipwall: cannot reach node " + n + ": " + c.error + "\n";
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
  // A door that refuses may answer and close before the hello is through:
  // its answer is what counts.
  send_all(c.fd, watch::encode(watch::hello, watch::hello_payload(watch::Request::watch,
                                                                  watch::kVersion, palette)));
  const auto answer = next_message(c.fd, reader, monotonic_ms() + kAnswerMs);
  if (!answer) return fail("quipwall: node " + n + " did not answer.\n");
  if (answer->type == watch::refused) return fail("quipwall: " + answer->payload + "\n");
  if (answer->type == watch::ended) return fail("quipwall: " + answer->payload + "\n");
  const auto welcome =
      answer->type == watch::welcome ? watch::parse_welcome(answer->payload) : std::nullopt;
  if (!welcome) return fail("quipwall: node " + n + " answered in no way this quipwall knows.\n");
  if (welcome->version != watch::kVersion) return fail(version_mismatch(node, welcome->version));

  auto terminal = PosixTerminal::open();
  if (!terminal) return fail("quipwall: cannot take the terminal.\n");
  struct sigaction winch = {};
  struct sigaction old_winch = {};
  winch.sa_handler = note_resize;
  sigemptyset(&winch.sa_mask);
  sigaction(SIGWINCH, &winch, &old_winch);
  g_resized = 0;

  outcome.exit_status = 0;
  std::string farewell = "Detached from node " + n + ".\n";
  bool running = true;
  while (running) {
    // What came with the welcome is drawn before anything is waited for.
    while (auto m = reader.next()) {
      if (m->type == watch::screen) {
        terminal->write_all(m->payload);
      } else if (m->type == watch::ended || m->type == watch::refused) {
        farewell = m->payload + "\n";
        running = false;
        break;
      }
    }
    if (!running) break;
    if (reader.spoiled()) {
      farewell = "quipwall: node " + n + " sent something this quipwall cannot read.\n";
      outcome.exit_status = 2;
      break;
    }
    if (g_resized != 0) {
      g_resized = 0;
      if (!send_all(c.fd, watch::encode(watch::redraw, ""))) break;
    }
    pollfd fds[2] = {{terminal->fd(), POLLIN, 0}, {c.fd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;  // a resize, most likely
    if (fds[0].revents != 0) {
      char buf[watch::kMaxWatcherPayload];
      const ssize_t got = read(terminal->fd(), buf, sizeof buf);
      if (got <= 0 && (fds[0].revents & (POLLHUP | POLLERR)) != 0) break;  // terminal gone
      std::string_view typed(buf, got > 0 ? static_cast<size_t>(got) : 0);
      const size_t detach = typed.find(kDetachKey);
      const std::string_view keys = typed.substr(0, detach);
      if (!keys.empty() && !send_all(c.fd, watch::encode(watch::keys, keys))) {
        farewell = "The session on node " + n + " has ended.\n";
        break;
      }
      if (detach != std::string_view::npos) break;
    }
    if (fds[1].revents != 0) {
      char buf[16384];
      const ssize_t got = recv(c.fd, buf, sizeof buf, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        farewell = "The session on node " + n + " has ended.\n";
        break;
      }
      reader.feed(std::string_view(buf, static_cast<size_t>(got)));
    }
  }
  close(c.fd);
  terminal.reset();  // the terminal as it was found, before the farewell
  sigaction(SIGWINCH, &old_winch, nullptr);
  outcome.output = farewell;
  return outcome;
}

}  // namespace qw
