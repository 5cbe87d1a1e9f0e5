// Drives the caller's byte-to-key decoder with arbitrary line input. Besides
// what the sanitizers catch, it checks the decoder's promises after every
// input: every key is one byte (never DEL) or byte 0 and a scan code,
// nothing is left pending once the deadline has passed, and the keys and the last position report are the
// same whether the bytes come in one read or in pieces at the same moment.
//
// Input layout: byte 0 the size of the pieces (0: one read), byte 1 the
// milliseconds between pieces for the timed run, the rest the bytes typed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/caller_key_decoder.h"
#include "platform/cp437.h"

namespace {

constexpr size_t kHeader = 2;
constexpr int kDeadlineMs = 50;

void check(bool ok) {
  if (!ok) std::abort();
}

void check_key(const std::string& key) {
  if (key.size() == 1) {
    check(static_cast<uint8_t>(key[0]) != 0x7F);
  } else {
    check(key.size() == 2 && key[0] == '\0' && key[1] != '\0');
  }
}

std::vector<std::string> drain(qw::CallerKeyDecoder& decoder) {
  std::vector<std::string> keys;
  while (auto key = decoder.take()) {
    check_key(*key);
    keys.push_back(std::move(*key));
  }
  check(!decoder.has_key());
  return keys;
}

void settle(qw::CallerKeyDecoder& decoder, int64_t now_ms) {
  decoder.expire(now_ms + kDeadlineMs);
  check(!decoder.pending() && decoder.ms_to_deadline(now_ms + kDeadlineMs) == -1);
}

struct Outcome {
  std::vector<std::string> keys;
  std::optional<qw::CallerKeyDecoder::Position> position;
};

Outcome decode(std::string_view typed, size_t piece) {
  qw::CallerKeyDecoder d(qw::cp437_from_unicode, kDeadlineMs);
  if (piece == 0) {
    d.feed(typed, 0);
  } else {
    for (size_t at = 0; at < typed.size(); at += piece) d.feed(typed.substr(at, piece), 0);
  }
  settle(d, 0);
  return {drain(d), d.take_position()};
}

bool same(const Outcome& a, const Outcome& b) {
  if (a.keys != b.keys || a.position.has_value() != b.position.has_value()) return false;
  return !a.position || (a.position->row == b.position->row && a.position->col == b.position->col);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  const size_t piece = data[0];
  const int64_t step_ms = data[1];
  const std::string_view typed(reinterpret_cast<const char*>(data) + kHeader, size - kHeader);

  const Outcome whole = decode(typed, 0);
  if (piece != 0) check(same(decode(typed, piece), whole));

  // Pieces spread over time, taking a key now and then as the door would:
  // any split is allowed here, so only the promises are checked.
  qw::CallerKeyDecoder timed(qw::cp437_from_unicode, kDeadlineMs);
  int64_t now = 0;
  const size_t timed_piece = piece == 0 ? 1 : piece;
  for (size_t at = 0; at < typed.size(); at += timed_piece, now += step_ms) {
    timed.feed(typed.substr(at, timed_piece), now);
    const int wait = timed.ms_to_deadline(now);
    check(wait <= kDeadlineMs && (wait >= 0) == timed.pending());
    if ((at / timed_piece) % 3 == 0) {
      if (auto key = timed.take()) check_key(*key);
    }
  }
  settle(timed, now);
  drain(timed);
  return 0;
}
