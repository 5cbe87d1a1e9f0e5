#include "platform/caller_key_decoder.h"

#include <utility>

#include "platform/key_codes.h"

namespace qw {

namespace {

constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
constexpr uint8_t kNul = 0;
constexpr uint8_t kDel = 0x7F;
constexpr uint8_t kBs = 8;

}  // namespace

void CallerKeyDecoder::feed(std::string_view bytes, int64_t now_ms) {
  reader_.feed(bytes, now_ms, *this);
}

void CallerKeyDecoder::expire(int64_t now_ms) { reader_.expire(now_ms, *this); }

int CallerKeyDecoder::ms_to_deadline(int64_t now_ms) const {
  return reader_.ms_to_deadline(now_ms);
}

std::optional<std::string> CallerKeyDecoder::take() {
  if (keys_.empty()) return std::nullopt;
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

std::optional<CallerKeyDecoder::Position> CallerKeyDecoder::take_position() {
  return std::exchange(position_, std::nullopt);
}

void CallerKeyDecoder::reset() {
  reader_.reset();
  after_cr_ = false;
  keys_.clear();
  position_.reset();
}

// Whatever byte comes next, a CR waits for no more; only an LF or NUL
// directly after it is the rest of the same Enter.
bool CallerKeyDecoder::ends_last_key(uint8_t b) {
  return std::exchange(after_cr_, false) && (b == kLf || b == kNul);
}

void CallerKeyDecoder::ground(uint8_t b) {
  if (b == kCr) {
    ordinary(b);
    after_cr_ = true;
  } else {
    ordinary(b == kDel ? kBs : b);
  }
}

void CallerKeyDecoder::ordinary(uint8_t b) {
  if (keys_.size() < kMaxQueuedKeys) keys_.emplace_back(1, static_cast<char>(b));
}

void CallerKeyDecoder::extended(uint8_t scan) {
  if (keys_.size() < kMaxQueuedKeys)
    keys_.push_back(std::string(1, '\0') + static_cast<char>(scan));
}

void CallerKeyDecoder::finish_csi(uint8_t final_byte, const SequenceParams& params) {
  if (final_byte == 'R' && !params.empty()) {
    position_ = Position{params.number(0), params.number(1)};
    return;
  }
  uint8_t scan = 0;
  if (final_byte == '~') {
    const int n = params.number(0);
    scan = n == 23 ? scan::kF11 : n == 24 ? scan::kF12 : scan::for_tilde_number(n);
  } else if (final_byte == 'K' && params.empty()) {
    scan = scan::kEnd;  // what ANSI-BBS terminals send for End
  } else {
    scan = scan::for_final_letter(final_byte);
  }
  if (scan != 0) extended(scan);
}

}  // namespace qw
