// A running node's screen and keyboard, shared with the sysop's watchers:
// the door listens on a Unix-domain socket in the wall's directory, named
// for its node, and every watcher that attaches sees the sysop's screen and
// types on the sysop's keyboard. It is the console and the keyboard the
// door already has, fanned out, not a second door.
//
// Single-threaded: the watchers are served from the door's own wait (as a
// WaitSource of the PosixWaiter) and, while the door is busy, from its
// presents and key polls, once every kFrameIntervalMs at most. The state
// source and the reporter are called only until end_session().
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "platform/posix/posix_waiter.h"
#include "platform/status.h"
#include "platform/text_screen.h"
#include "platform/watch_protocol.h"

namespace qw {

// The socket's name for a node, in the wall's directory.
std::string watch_socket_name(int node);

// Who may watch nodes of the wall in `dir`: the door's user, root, and in a
// group-shared (set-group-ID) directory the members of its group.
watch::WatchAccess watch_access_for(const std::string& dir);
// The same from the directory's mode and group.
watch::WatchAccess watch_access_for(uint32_t dir_mode, uint32_t dir_gid);

// The process at the other end of a connected Unix-domain socket, as the
// kernel vouches for it (for a connection made to a listening socket: whoever
// called listen()). Nothing when the kernel will not say.
std::optional<watch::PeerCredentials> socket_peer(int fd);
// A user's name for messages and the log; "uid N" when it has none.
std::string user_name(uint32_t uid);

class WatchServer : public SysopConsole, public LocalKeyboard, public WaitSource {
 public:
  // How often, at most, a busy door sends its changes to the watchers.
  static constexpr int kFrameIntervalMs = 25;
  static constexpr size_t kMaxWatchers = 8;
  // Connections of any kind (watching, yet to say hello, being told why
  // they are refused): past this a new one is closed without an answer, so
  // a flood cannot grow the door's lists.
  static constexpr size_t kMaxConnections = 2 * kMaxWatchers;
  // A connection that has not said its hello by then is told so and closed,
  // as is a refused one that has not taken its answer: a stuck or silent
  // client holds no place for long.
  static constexpr int kHelloMs = 2000;
  // Presents and key polls between two looks at the clock while busy.
  static constexpr int kCallsPerClockReading = 32;

  // Listens as node `node` in the current directory (the wall's). A socket
  // left by a node that is gone (nobody answers on it) is replaced; one a
  // running door answers on is left alone, and an error returned. In a
  // directory where others may replace sockets (see
  // others_may_replace_sockets()) nothing listens: an error says why. `console`
  // and `keyboard` are the door's own; they must outlive the server.
  static Result<std::unique_ptr<WatchServer>> listen(int node, SysopConsole& console,
                                                     LocalKeyboard& keyboard);
  // Tells the watchers the session has ended, closes them and removes the
  // socket.
  ~WatchServer() override;
  WatchServer(const WatchServer&) = delete;
  WatchServer& operator=(const WatchServer&) = delete;

  // What a listing shows of this node, asked for when a listing asks.
  void set_state_source(std::function<watch::NodeState()> source) { state_ = std::move(source); }
  // Called with a line for the sysop's log when a watcher attaches, leaves
  // or is refused.
  void set_reporter(std::function<void(std::string_view)> report) { report_ = std::move(report); }
  // The door's words to its watchers; none until they are given.
  void set_words(watch::WatcherWords words) { words_ = std::move(words); }
  // The check a peer must pass; by default watch_access_for(".").
  void set_access(const watch::WatchAccess& access) { access_ = access; }
  // The last screen goes out and the watchers are told the session is over,
  // within a short bounded time; the socket is removed. Later presents are
  // not sent.
  void end_session();

  const std::string& path() const { return path_; }
  int listen_fd() const { return listen_fd_; }
  size_t watcher_count() const;

  // SysopConsole
  void present(const TextScreen& screen) override;
  void suspend() override { console_.suspend(); }
  void resume() override { console_.resume(); }
  bool is_terminal() const override { return console_.is_terminal(); }
  // The door's own terminal's; each watcher is drawn in its own.
  void set_palette(Palette palette) override { console_.set_palette(palette); }
  bool watched() const override { return watcher_count() > 0; }

  // LocalKeyboard: the door's own keyboard first, then the watchers' keys
  // in the order they attached.
  bool key_waiting() override;
  bool alt_held() override;
  std::optional<LocalKey> read_key() override;

  // WaitSource. The deadline is a watcher's pending ESC or a connection's
  // time to greet (kHelloMs), whichever comes first.
  bool keys_ready() override;
  int ms_to_deadline() override;
  void before_sleep() override;
  void add_pollfds(std::vector<pollfd>& fds) override;
  bool after_poll(const pollfd* fds, size_t count) override;

  // Peer check, answer and hello of a connection; exposed for tests that
  // hand the server a socket of their own with made-up credentials.
  void take_connection(int fd, const watch::PeerCredentials& peer);

 private:
  struct Watcher;

  WatchServer(int node, int listen_fd, std::string path, SysopConsole& console,
              LocalKeyboard& keyboard);

  void accept_all();
  void stop_listening();
  void read_from(Watcher& w);
  void handle(Watcher& w, const watch::Message& m);
  void write_to(Watcher& w);
  void queue_frame(Watcher& w);
  void send_frames();
  void close_watcher(Watcher& w, std::string_view why);
  // Tells `w` why it may not stay, closing it once that has gone out.
  void refuse(Watcher& w, std::string_view why);
  // Closes the connections whose time to greet or to leave has run out.
  void expire(int64_t now_ms);
  void sweep();
  // Throttled service while the door is busy: accept, read, send.
  void serve_if_due();
  Watcher* watcher_with_key();

  int node_;
  int listen_fd_;
  std::string path_;
  SysopConsole& console_;
  LocalKeyboard& keyboard_;
  watch::WatchAccess access_;
  std::function<watch::NodeState()> state_;
  std::function<void(std::string_view)> report_;
  watch::WatcherWords words_;
  std::vector<std::unique_ptr<Watcher>> watchers_;
  std::vector<int> polled_;  // the descriptors of the last add_pollfds()
  const TextScreen* screen_ = nullptr;
  uint64_t screen_version_ = 0;
  int64_t last_serve_ms_ = 0;
  int calls_since_serve_ = 0;
  bool ended_ = false;
};

}  // namespace qw
