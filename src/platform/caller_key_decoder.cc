#include "platform/caller_key_decoder.h"

#include <algorithm>
#include <utility>

#include "platform/key_codes.h"

namespace qw {

namespace {

constexpr uint8_t kEsc = 0x1b;
constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
constexpr uint8_t kNul = 0;
constexpr uint8_t kDel = 0x7F;
constexpr uint8_t kBs = 8;

}  // namespace

void CallerKeyDecoder::feed(std::string_view bytes, int64_t now_ms) {
  if (bytes.empty()) return;
  // What waited past its deadline is settled before the new bytes, so an ESC
  // followed much later by "[" is ESC and then "[".
  expire(now_ms);
  for (char c : bytes) byte(static_cast<uint8_t>(c));
  last_byte_ms_ = now_ms;
}

bool CallerKeyDecoder::pending() const {
  return state_ != State::ground && state_ != State::after_cr;
}

void CallerKeyDecoder::expire(int64_t now_ms) {
  if (pending() && now_ms - last_byte_ms_ >= deadline_ms_) settle();
}

int CallerKeyDecoder::ms_to_deadline(int64_t now_ms) const {
  if (!pending()) return -1;
  return static_cast<int>(std::max<int64_t>(0, last_byte_ms_ + deadline_ms_ - now_ms));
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
  state_ = State::ground;
  keys_.clear();
  position_.reset();
}

void CallerKeyDecoder::byte(uint8_t b) {
  switch (state_) {
    case State::ground: return on_ground(b);
    case State::after_cr: return on_after_cr(b);
    case State::escape: return on_escape(b);
    case State::csi: return on_csi(b);
    case State::csi_bracket: return on_csi_bracket(b);
    case State::ss3: return on_ss3(b);
    case State::utf8: return on_utf8(b);
  }
}

void CallerKeyDecoder::on_ground(uint8_t b) {
  if (b == kEsc) {
    state_ = State::escape;
  } else if (b == kCr) {
    ordinary(b);
    state_ = State::after_cr;
  } else if (Utf8Char::starts(b)) {
    state_ = State::utf8;
    utf8_.start(b);
  } else {
    ordinary(b == kDel ? kBs : b);
  }
}

void CallerKeyDecoder::on_after_cr(uint8_t b) {
  state_ = State::ground;
  if (b != kLf && b != kNul) on_ground(b);
}

void CallerKeyDecoder::on_escape(uint8_t b) {
  if (b == '[' || b == 'O') {
    state_ = b == '[' ? State::csi : State::ss3;
    params_.clear();
    return;
  }
  state_ = State::ground;
  ordinary(kEsc);
  byte(b);
}

void CallerKeyDecoder::on_csi(uint8_t b) {
  if (params_.empty() && params_.ok() && b == '[') {
    state_ = State::csi_bracket;
  } else if (is_sequence_param(b)) {
    params_.add_csi(b);
  } else if (is_sequence_intermediate(b)) {
    params_.spoil();
  } else if (is_sequence_final(b)) {
    state_ = State::ground;
    finish_csi(b);
  } else {
    // A control byte (most likely the ESC of the next key) cuts the
    // sequence short: drop what there was and start over with it.
    state_ = State::ground;
    byte(b);
  }
}

void CallerKeyDecoder::on_csi_bracket(uint8_t b) {  // the Linux console's F1-F5
  state_ = State::ground;
  if (b >= 'A' && b <= 'E')
    extended(static_cast<uint8_t>(scan::kF1 + (b - 'A')));
  else if (!is_sequence_final(b))
    byte(b);
}

void CallerKeyDecoder::on_ss3(uint8_t b) {
  if (is_sequence_param(b)) {
    params_.add_ss3(b);
  } else if (is_sequence_final(b)) {
    state_ = State::ground;
    finish_ss3(b);
  } else {
    state_ = State::ground;
    byte(b);
  }
}

void CallerKeyDecoder::on_utf8(uint8_t b) {
  if (!utf8_.add(b)) {
    state_ = State::ground;
    for (char c : utf8_.bytes()) ordinary(static_cast<uint8_t>(c));
    byte(b);
    return;
  }
  if (!utf8_.complete()) return;
  state_ = State::ground;
  finish_utf8();
}

void CallerKeyDecoder::finish_utf8() {
  if (utf8_.overlong()) {  // not UTF-8 after all
    for (char c : utf8_.bytes()) ordinary(static_cast<uint8_t>(c));
    return;
  }
  if (from_unicode_ == nullptr) return;
  if (auto b = from_unicode_(utf8_.code_point()); b && *b >= 0x80) ordinary(*b);
}

void CallerKeyDecoder::ordinary(uint8_t b) {
  if (keys_.size() < kMaxQueuedKeys) keys_.emplace_back(1, static_cast<char>(b));
}

void CallerKeyDecoder::extended(uint8_t scan) {
  if (keys_.size() < kMaxQueuedKeys)
    keys_.push_back(std::string(1, '\0') + static_cast<char>(scan));
}

void CallerKeyDecoder::finish_csi(uint8_t final_byte) {
  if (!params_.ok()) return;
  if (final_byte == 'R' && !params_.empty()) {
    position_ = Position{params_.number(0), params_.number(1)};
    return;
  }
  uint8_t scan = 0;
  if (final_byte == '~') {
    const int n = params_.number(0);
    scan = n == 23 ? scan::kF11 : n == 24 ? scan::kF12 : scan::for_tilde_number(n);
  } else if (final_byte == 'K' && params_.empty()) {
    scan = scan::kEnd;  // what ANSI-BBS terminals send for End
  } else {
    scan = scan::for_final_letter(final_byte);
  }
  if (scan != 0) extended(scan);
}

void CallerKeyDecoder::finish_ss3(uint8_t final_byte) {
  if (!params_.ok()) return;
  if (uint8_t scan = scan::for_final_letter(final_byte)) {
    extended(scan);
  } else if (uint8_t ch = scan::keypad_character(final_byte); ch != 0 && params_.empty()) {
    ordinary(ch);
  }
}

void CallerKeyDecoder::settle() {
  const State was = state_;
  state_ = State::ground;
  switch (was) {
    case State::escape: ordinary(kEsc); break;
    case State::utf8:
      for (char c : utf8_.bytes()) ordinary(static_cast<uint8_t>(c));
      break;
    case State::csi:
    case State::csi_bracket:
    case State::ss3:
    case State::ground:
    case State::after_cr: break;  // an unfinished sequence is dropped
  }
}

}  // namespace qw
