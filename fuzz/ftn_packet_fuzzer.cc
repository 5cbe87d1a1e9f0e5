// Drives the packet reader and the one-liner body's decoding and cleaning
// with arbitrary bytes, as a packet from the network may hold. Besides what
// the sanitizers catch, it checks their promises: a packet that reads is
// written back to bytes that read the same, and what cleaning leaves holds
// no control byte, no ESC, no pipe colour code and no double quote.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/ftn_packet.h"
#include "net/oneliner.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

void check_clean(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    check(c >= 32 && c != 127 && c != '"');
    check(!(c == '|' && i + 2 < text.size() && is_digit(text[i + 1]) && is_digit(text[i + 2])));
  }
}

bool same(const qw::Packet& a, const qw::Packet& b) {
  if (!(a.from == b.from && a.to == b.to && a.password == b.password &&
        a.messages.size() == b.messages.size()))
    return false;
  for (size_t i = 0; i < a.messages.size(); ++i) {
    const qw::PackedMessage &x = a.messages[i], &y = b.messages[i];
    if (x.to_user != y.to_user || x.from_user != y.from_user || x.subject != y.subject ||
        x.text != y.text || x.date_time != y.date_time)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const qw::Result<qw::Packet> packet = qw::read_packet(bytes);
  if (packet.ok()) {
    const qw::Result<qw::Packet> again = qw::read_packet(qw::write_packet(*packet));
    check(again.ok() && same(*packet, *again));
    for (const qw::PackedMessage& m : packet->messages) {
      const qw::ReceivedBody body = qw::parse_oneliner_body(m.text);
      if (!body.line) continue;
      check_clean(qw::clean_imported_text(qw::decode_to_cp437(body.line->author, body.charset)));
      for (const std::string& t : body.line->texts)
        check_clean(qw::clean_imported_text(qw::decode_to_cp437(t, body.charset)));
    }
  }
  // Any bytes as a body, too, in each of the character sets.
  for (const char* charset : {"CP437", "UTF-8", "LATIN-1", ""})
    check_clean(qw::clean_imported_text(qw::decode_to_cp437(bytes, charset)));
  return 0;
}
