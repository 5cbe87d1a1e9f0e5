// Drives the keyboard's byte-to-key decoder with arbitrary terminal input.
// Besides what the sanitizers catch, it checks the decoder's promises after
// every input: every key is a well-formed key string, the queue never holds
// more than its bound, no Alt key waits behind more than a few ordinary
// keys, nothing is left pending once the deadline has passed, and the keys
// are the same whether the bytes come in one read or in pieces at the same
// moment.
//
// Input layout: byte 0 the size of the pieces (0: one read), byte 1 the
// milliseconds between pieces for the timed run, byte 2 the queue bound
// (0: the default), the rest the bytes typed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/key_decoder.h"

namespace {

constexpr size_t kHeader = 3;
constexpr int kDeadlineMs = 40;

void check(bool ok) {
  if (!ok) std::abort();
}

// A stand-in character set: Latin-1 above 0x7F, and one answer out of range
// so that the decoder's own guard against control bytes is exercised.
std::optional<uint8_t> latin1(char32_t code_point) {
  if (code_point == U'\u2190') return 0x1B;
  if (code_point >= 0x80 && code_point <= 0xFF) return static_cast<uint8_t>(code_point);
  return std::nullopt;
}

void check_key(const qw::LocalKey& key) {
  if (key.text.size() == 1) {
    const auto b = static_cast<uint8_t>(key.text[0]);
    check(b != 0 && b != 0x7F && key.code == b && !key.alt);
  } else {
    check(key.text.size() == 2 && key.text[0] == '\0');
    const auto scan = static_cast<uint8_t>(key.text[1]);
    check(scan != 0 && key.code == -scan);
  }
}

// Takes every key, checking each and how far back the Alt keys wait.
std::vector<qw::LocalKey> drain(qw::KeyDecoder& decoder, size_t bound) {
  check(decoder.queued() <= bound);
  std::vector<qw::LocalKey> keys;
  size_t ordinary_ahead = 0;
  while (auto key = decoder.take()) {
    check_key(*key);
    if (key->alt)
      check(ordinary_ahead <= qw::KeyDecoder::kTypeAheadInOrder);
    else
      ++ordinary_ahead;
    keys.push_back(std::move(*key));
  }
  check(!decoder.has_key() && decoder.peek() == nullptr);
  return keys;
}

bool same(const std::vector<qw::LocalKey>& a, const std::vector<qw::LocalKey>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].text != b[i].text || a[i].code != b[i].code || a[i].alt != b[i].alt) return false;
  return true;
}

void settle(qw::KeyDecoder& decoder, int64_t now_ms) {
  decoder.expire(now_ms + kDeadlineMs);
  check(!decoder.pending() && decoder.ms_to_deadline(now_ms + kDeadlineMs) == -1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  const size_t piece = data[0];
  const int64_t step_ms = data[1];
  const size_t bound = data[2] == 0 ? qw::KeyDecoder::kMaxQueuedKeys : data[2];
  const std::string_view typed(reinterpret_cast<const char*>(data) + kHeader, size - kHeader);

  qw::KeyDecoder whole(kDeadlineMs, latin1, bound);
  whole.feed(typed, 0);
  settle(whole, 0);
  const std::vector<qw::LocalKey> keys = drain(whole, bound);

  if (piece != 0) {
    qw::KeyDecoder pieces(kDeadlineMs, latin1, bound);
    for (size_t at = 0; at < typed.size(); at += piece) pieces.feed(typed.substr(at, piece), 0);
    settle(pieces, 0);
    check(same(drain(pieces, bound), keys));
  }

  // Pieces spread over time, taking a key now and then as the door would:
  // any split is allowed here, so only the promises are checked.
  qw::KeyDecoder timed(kDeadlineMs, latin1, bound);
  int64_t now = 0;
  const size_t timed_piece = piece == 0 ? 1 : piece;
  for (size_t at = 0; at < typed.size(); at += timed_piece, now += step_ms) {
    timed.feed(typed.substr(at, timed_piece), now);
    check(timed.queued() <= bound);
    const int wait = timed.ms_to_deadline(now);
    check(wait <= kDeadlineMs && (wait >= 0) == timed.pending());
    if ((at / timed_piece) % 3 == 0) {
      if (const qw::LocalKey* next = timed.peek()) check_key(*next);
      timed.take();
    }
  }
  settle(timed, now);
  drain(timed, bound);
  return 0;
}
