// What a running door and a sysop's watcher say to each other over the
// node's socket. Pure: bytes in, messages out, so a test or a fuzzer drives
// it without a socket.
//
// Every message is a type byte, a payload length (two bytes, high first) and
// the payload. That header and the hello never change between versions, so
// a door and a watcher of different versions can always tell each other so.
//
//   watcher -> door   'H' hello    "QUIPWALL-WATCH <version> watch|list",
//                                  "... watch monochrome" from a terminal
//                                  without colour
//                     'K' keys     the sysop's terminal bytes, as typed
//                     'F' redraw   empty: the terminal lost what it showed
//   door -> watcher   'W' welcome  "<version> <node>"
//                     'N' refused  why, as a line of text; the door closes
//                     'S' screen   terminal bytes (UTF-8 and ANSI) to write
//                     'T' node     one node's state (the answer to list)
//                     'E' ended    why the session ended; the door closes
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/palette.h"

namespace qw::watch {

inline constexpr int kVersion = 1;
inline constexpr std::string_view kHelloWord = "QUIPWALL-WATCH";
inline constexpr size_t kHeaderBytes = 3;
// A watcher's messages are keys and a hello: anything longer is no watcher.
inline constexpr size_t kMaxWatcherPayload = 1024;
inline constexpr size_t kMaxPayload = 65535;

enum Type : char {
  hello = 'H',
  keys = 'K',
  redraw = 'F',
  welcome = 'W',
  refused = 'N',
  screen = 'S',
  node = 'T',
  ended = 'E',
};

struct Message {
  char type = 0;
  std::string payload;
  bool operator==(const Message&) const = default;
};

// One message as bytes; a payload over kMaxPayload is cut there.
std::string encode(char type, std::string_view payload);
// A payload of any size as messages of at most kMaxPayload bytes each.
std::string encode_split(char type, std::string_view payload);

// Gathers bytes as they come and hands out whole messages. A length over
// `max_payload` or a type not in `allowed` spoils the stream for good: the
// peer is broken or hostile, and nothing after it can be trusted.
class MessageReader {
 public:
  MessageReader(size_t max_payload, std::string_view allowed)
      : max_payload_(max_payload), allowed_(allowed) {}
  void feed(std::string_view bytes);
  // The next whole message, or nothing (not yet, or spoiled).
  std::optional<Message> next();
  bool spoiled() const { return spoiled_; }

 private:
  size_t max_payload_;
  std::string allowed_;
  std::string buffer_;
  size_t start_ = 0;
  bool spoiled_ = false;
};

enum class Request { watch, list };

struct Hello {
  int version = 0;
  Request request = Request::watch;
  Palette palette = Palette::colour;  // the watcher's terminal's
};

std::string hello_payload(Request request, int version = kVersion,
                          Palette palette = Palette::colour);
// Nothing when the payload is no hello at all. A hello of another version
// parses (its request may not), so the door can say why it refuses.
std::optional<Hello> parse_hello(std::string_view payload);

struct Welcome {
  int version = 0;
  int node = 0;
};
std::string welcome_payload(int node);
std::optional<Welcome> parse_welcome(std::string_view payload);

// What the door says to its watchers in words: the notice over the bottom
// row until the watcher's first key, and the session's end.
struct WatcherWords {
  std::string notice;
  std::string ended;
};

// What the listing shows of a node.
struct NodeState {
  int node = 0;
  std::string caller;  // UTF-8 on the wire; the door's source gives CP437
  int minutes_left = 0;
  std::string doing;  // "menu", "entering a line", "reading the wall", "in chat"
  int idle_seconds = 0;
  bool operator==(const NodeState&) const = default;
};
std::string node_payload(const NodeState& state);
std::optional<NodeState> parse_node(std::string_view payload);

// Who is asking to watch, as the kernel vouches for the socket's peer.
struct PeerCredentials {
  uint32_t uid = 0;
  uint32_t gid = 0;
  std::vector<uint32_t> groups;  // supplementary groups
};

struct WatchAccess {
  uint32_t door_uid = 0;
  // The wall directory's group when the directory is group-shared.
  std::optional<uint32_t> shared_group;
};

// The door's own user, root, or in a group-shared directory a member of its
// group. A watcher can hang the caller up, so nobody else. The watcher holds
// the door to the same rule, with itself as `door_uid`: a socket's owner and
// the process listening on it must be its own user, root or such a member.
bool watcher_allowed(const PeerCredentials& peer, const WatchAccess& access);

// Whether users other than the wall directory's owner (and its group, when
// it is group-shared, set-group-ID) may rename or replace the sockets in it:
// they may write to it, and no sticky bit stops them. A door does not listen
// there and a watcher does not connect: any socket there may be anyone's.
// `mode` is the directory's st_mode.
bool others_may_replace_sockets(uint32_t mode);

}  // namespace qw::watch
