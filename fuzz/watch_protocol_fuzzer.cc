// Drives the watch protocol's reader with what a hostile watcher could send.
// Besides what the sanitizers catch, it checks that the messages are the same
// however the stream is cut into reads, that none is longer than the limit or
// of a type a watcher may not send, that a spoiled stream stays spoiled, and
// that every payload parses (or not) without harm.
//
// Input layout: byte 0 the size of the pieces (0: one byte each), the rest
// the bytes received.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/watch_protocol.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

struct Heard {
  std::vector<qw::watch::Message> messages;
  bool spoiled = false;
};

Heard read_in_pieces(std::string_view bytes, size_t piece) {
  qw::watch::MessageReader reader(qw::watch::kMaxWatcherPayload, "HKF");
  Heard heard;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    reader.feed(bytes.substr(at, piece));
    while (auto m = reader.next()) heard.messages.push_back(*m);
  }
  heard.spoiled = reader.spoiled();
  return heard;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = std::max<size_t>(data[0], 1);
  const std::string_view wire(reinterpret_cast<const char*>(data) + 1, size - 1);

  const Heard whole = read_in_pieces(wire, wire.size() + 1);
  const Heard cut = read_in_pieces(wire, piece);
  check(whole.spoiled == cut.spoiled);
  check(whole.messages.size() == cut.messages.size());
  size_t used = 0;
  for (size_t i = 0; i < whole.messages.size(); ++i) {
    const auto& m = whole.messages[i];
    check(m == cut.messages[i]);
    check(m.payload.size() <= qw::watch::kMaxWatcherPayload);
    check(m.type == 'H' || m.type == 'K' || m.type == 'F');
    check(qw::watch::encode(m.type, m.payload) == wire.substr(used, 3 + m.payload.size()));
    used += 3 + m.payload.size();
    if (auto hello = qw::watch::parse_hello(m.payload); hello && hello->version == 1) {
      const auto again = qw::watch::parse_hello(
          qw::watch::hello_payload(hello->request, hello->version, hello->palette));
      check(again.has_value() && again->palette == hello->palette);
    }
    (void)qw::watch::parse_welcome(m.payload);
    (void)qw::watch::parse_node(m.payload);
  }
  return 0;
}
