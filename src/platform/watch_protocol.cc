#include "platform/watch_protocol.h"

#include <algorithm>
#include <charconv>

namespace qw::watch {

namespace {

std::optional<int> parse_int(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

}  // namespace

std::string encode(char type, std::string_view payload) {
  const size_t n = std::min(payload.size(), kMaxPayload);
  std::string out;
  out.reserve(kHeaderBytes + n);
  out += type;
  out += static_cast<char>(n >> 8);
  out += static_cast<char>(n & 0xFF);
  out.append(payload.substr(0, n));
  return out;
}

std::string encode_split(char type, std::string_view payload) {
  std::string out;
  do {
    const std::string_view part = payload.substr(0, kMaxPayload);
    out += encode(type, part);
    payload.remove_prefix(part.size());
  } while (!payload.empty());
  return out;
}

void MessageReader::feed(std::string_view bytes) {
  if (spoiled_) return;
  // What was handed out already goes before the buffer grows again.
  if (start_ > 0) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(bytes);
}

std::optional<Message> MessageReader::next() {
  if (spoiled_) return std::nullopt;
  const std::string_view rest = std::string_view(buffer_).substr(start_);
  if (rest.size() < kHeaderBytes) return std::nullopt;
  const char type = rest[0];
  const size_t length =
      (static_cast<size_t>(static_cast<uint8_t>(rest[1])) << 8) | static_cast<uint8_t>(rest[2]);
  if (allowed_.find(type) == std::string::npos || length > max_payload_) {
    spoiled_ = true;
    buffer_.clear();
    start_ = 0;
    return std::nullopt;
  }
  if (rest.size() < kHeaderBytes + length) return std::nullopt;
  Message m{type, std::string(rest.substr(kHeaderBytes, length))};
  start_ += kHeaderBytes + length;
  return m;
}

std::string hello_payload(Request request, int version, Palette palette) {
  return std::string(kHelloWord) + " " + std::to_string(version) + " " +
         (request == Request::list ? "list" : "watch") +
         (request == Request::watch && palette == Palette::monochrome ? " monochrome" : "");
}

std::optional<Hello> parse_hello(std::string_view payload) {
  const auto parts = split(payload, ' ');
  if (parts.size() < 2 || parts[0] != kHelloWord) return std::nullopt;
  const auto version = parse_int(parts[1]);
  if (!version) return std::nullopt;
  Hello hello{*version, Request::watch};
  if (*version != kVersion) return hello;
  if (parts.size() == 4 && parts[2] == "watch" && parts[3] == "monochrome") {
    hello.palette = Palette::monochrome;
    return hello;
  }
  if (parts.size() != 3) return std::nullopt;
  if (parts[2] == "list")
    hello.request = Request::list;
  else if (parts[2] != "watch")
    return std::nullopt;
  return hello;
}

std::string welcome_payload(int node) {
  return std::to_string(kVersion) + " " + std::to_string(node);
}

std::optional<Welcome> parse_welcome(std::string_view payload) {
  const auto parts = split(payload, ' ');
  if (parts.empty()) return std::nullopt;
  const auto version = parse_int(parts[0]);
  if (!version) return std::nullopt;
  Welcome welcome{*version, 0};
  if (*version != kVersion) return welcome;
  if (parts.size() != 2) return std::nullopt;
  const auto node = parse_int(parts[1]);
  if (!node) return std::nullopt;
  welcome.node = *node;
  return welcome;
}

std::string node_payload(const NodeState& s) {
  std::string caller = s.caller;
  std::replace(caller.begin(), caller.end(), '\t', ' ');
  return std::to_string(s.node) + "\t" + caller + "\t" + std::to_string(s.minutes_left) + "\t" +
         s.doing + "\t" + std::to_string(s.idle_seconds);
}

std::optional<NodeState> parse_node(std::string_view payload) {
  const auto parts = split(payload, '\t');
  if (parts.size() != 5) return std::nullopt;
  const auto node = parse_int(parts[0]);
  const auto minutes = parse_int(parts[2]);
  const auto idle = parse_int(parts[4]);
  if (!node || !minutes || !idle) return std::nullopt;
  return NodeState{*node, std::string(parts[1]), *minutes, std::string(parts[3]), *idle};
}

bool watcher_allowed(const PeerCredentials& peer, const WatchAccess& access) {
  if (peer.uid == access.door_uid || peer.uid == 0) return true;
  if (!access.shared_group) return false;
  const uint32_t group = *access.shared_group;
  return peer.gid == group ||
         std::find(peer.groups.begin(), peer.groups.end(), group) != peer.groups.end();
}

bool others_may_replace_sockets(uint32_t mode) {
  // The permission bits, as POSIX numbers them.
  constexpr uint32_t kSticky = 01000, kSetGroup = 02000, kGroupWrite = 020, kOtherWrite = 02;
  if ((mode & kSticky) != 0) return false;
  return (mode & kOtherWrite) != 0 || ((mode & kGroupWrite) != 0 && (mode & kSetGroup) == 0);
}

}  // namespace qw::watch
