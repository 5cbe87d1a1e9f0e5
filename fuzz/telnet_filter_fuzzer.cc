// Drives the telnet filter with arbitrary received bytes. Besides what the
// sanitizers catch, it checks that no read comes out longer than it went in,
// that the caller's bytes are the same however the stream is cut into reads,
// and that the caller's own bytes (CR aside, which takes a following LF or
// NUL with it) come back whole from the encoder through the decoder.
//
// Input layout: byte 0 the size of the pieces (0: one byte each), byte 1
// where a second run cuts the stream in two, the rest the bytes received.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/telnet_filter.h"

namespace {

constexpr size_t kHeader = 2;

void check(bool ok) {
  if (!ok) std::abort();
}

std::string decode(qw::TelnetFilter& filter, std::string_view bytes) {
  std::string copy(bytes);
  const size_t kept = filter.decode(reinterpret_cast<uint8_t*>(copy.data()), copy.size());
  check(kept <= copy.size());
  copy.resize(kept);
  return copy;
}

std::string decode_in_pieces(std::string_view bytes, size_t piece) {
  qw::TelnetFilter filter;
  std::string out;
  for (size_t at = 0; at < bytes.size(); at += piece)
    out += decode(filter, bytes.substr(at, piece));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  const size_t piece = std::max<size_t>(data[0], 1);
  const std::string_view wire(reinterpret_cast<const char*>(data) + kHeader, size - kHeader);

  qw::TelnetFilter whole_filter;
  const std::string whole = decode(whole_filter, wire);
  check(decode_in_pieces(wire, piece) == whole);

  const size_t cut = data[1] % (wire.size() + 1);
  qw::TelnetFilter halves;
  const std::string first = decode(halves, wire.substr(0, cut));
  check(first + decode(halves, wire.substr(cut)) == whole);

  std::string typed(wire);
  typed.erase(std::remove(typed.begin(), typed.end(), '\r'), typed.end());
  std::string sent;
  qw::TelnetFilter::encode(typed, sent);
  check(sent.size() == typed.size() + std::count(typed.begin(), typed.end(), '\xFF'));
  check(decode_in_pieces(sent, piece) == typed);
  return 0;
}
