#include "platform/key_decoder.h"

#include <algorithm>

#include "platform/key_codes.h"

namespace qw {

namespace {

constexpr uint8_t kEsc = 0x1b;

}  // namespace

void KeyDecoder::feed(std::string_view bytes, int64_t now_ms) {
  if (bytes.empty()) return;
  // What waited past its deadline is settled before the new bytes, so an ESC
  // followed much later by "x" is ESC and x, not Alt-X.
  expire(now_ms);
  for (char c : bytes) byte(static_cast<uint8_t>(c));
  last_byte_ms_ = now_ms;
}

void KeyDecoder::expire(int64_t now_ms) {
  if (state_ != State::ground && now_ms - last_byte_ms_ >= deadline_ms_) settle();
}

int KeyDecoder::ms_to_deadline(int64_t now_ms) const {
  if (state_ == State::ground) return -1;
  return static_cast<int>(std::max<int64_t>(0, last_byte_ms_ + deadline_ms_ - now_ms));
}

std::optional<LocalKey> KeyDecoder::take() {
  if (keys_.empty()) return std::nullopt;
  LocalKey key = std::move(keys_.front());
  keys_.pop_front();
  if (alt_end_ > 0) --alt_end_;
  return key;
}

void KeyDecoder::byte(uint8_t b) {
  switch (state_) {
    case State::ground: return on_ground(b);
    case State::escape: return on_escape(b);
    case State::csi: return on_csi(b);
    case State::csi_bracket: return on_csi_bracket(b);
    case State::ss3: return on_ss3(b);
    case State::utf8: return on_utf8(b);
  }
}

void KeyDecoder::on_ground(uint8_t b) {
  if (b == kEsc) {
    state_ = State::escape;
  } else if (Utf8Char::starts(b)) {
    state_ = State::utf8;
    utf8_.start(b);
  } else {
    ordinary(b);
  }
}

void KeyDecoder::on_escape(uint8_t b) {
  if (b == '[' || b == 'O') {
    state_ = b == '[' ? State::csi : State::ss3;
    params_.clear();
    return;
  }
  state_ = State::ground;
  if (b < 0x80 && scan::alt_scan_code(b) != 0) {
    extended(scan::alt_scan_code(b), true);
    return;
  }
  ordinary(kEsc);
  byte(b);
}

void KeyDecoder::on_csi(uint8_t b) {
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

void KeyDecoder::on_csi_bracket(uint8_t b) {  // the Linux console's F1-F5: ESC [ [ A..E
  state_ = State::ground;
  if (b >= 'A' && b <= 'E')
    extended(static_cast<uint8_t>(scan::kF1 + (b - 'A')));
  else if (!is_sequence_final(b))
    byte(b);
}

void KeyDecoder::on_ss3(uint8_t b) {
  if (is_sequence_param(b)) {
    params_.add_ss3(b);
  } else if (is_sequence_final(b)) {
    state_ = State::ground;
    finish_ss3(b);
  } else {
    state_ = State::ground;
    if (params_.empty()) extended(scan::alt_scan_code('O'), true);  // it was Alt-O
    byte(b);
  }
}

void KeyDecoder::on_utf8(uint8_t b) {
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

void KeyDecoder::finish_utf8() {
  if (utf8_.overlong()) {  // not UTF-8 after all
    for (char c : utf8_.bytes()) ordinary(static_cast<uint8_t>(c));
    return;
  }
  // A character the console's character set cannot show is dropped.
  if (from_unicode_ == nullptr) return;
  if (auto b = from_unicode_(utf8_.code_point()); b && *b >= 0x80) ordinary(*b);
}

void KeyDecoder::ordinary(uint8_t b) {
  if (b == 0) return;
  if (b == 0x7F) b = 8;
  queue(LocalKey{std::string(1, static_cast<char>(b)), b, false});
}

void KeyDecoder::extended(uint8_t scan, bool alt) {
  queue(LocalKey{std::string(1, '\0') + static_cast<char>(scan), static_cast<int16_t>(-scan), alt});
}

void KeyDecoder::queue(LocalKey key) {
  if (!key.alt) {
    if (keys_.size() < max_keys_) keys_.push_back(std::move(key));
    return;
  }
  if (keys_.size() >= max_keys_) {
    if (alt_end_ >= keys_.size()) return;  // every key waiting is due before this one
    keys_.pop_back();
  }
  // Behind the Alt keys already waiting, and behind as many ordinary keys as
  // may keep their order, where there are that many.
  size_t ordinary = 0;
  for (size_t i = 0; i < alt_end_; ++i) ordinary += keys_[i].alt ? 0 : 1;
  size_t at = alt_end_;
  for (; at < keys_.size() && ordinary < kTypeAheadInOrder; ++at) ++ordinary;
  keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(at), std::move(key));
  alt_end_ = at + 1;
}

void KeyDecoder::finish_csi(uint8_t final_byte) {
  if (!params_.ok()) return;
  uint8_t scan = 0;
  if (final_byte == '~') {
    scan = scan::for_tilde_number(params_.number(0));
  } else {
    scan = scan::for_final_letter(final_byte);
  }
  if (scan != 0) extended(scan);
}

void KeyDecoder::finish_ss3(uint8_t final_byte) {
  if (!params_.ok()) return;
  if (uint8_t scan = scan::for_final_letter(final_byte)) {
    extended(scan);
  } else if (uint8_t ch = scan::keypad_character(final_byte); ch != 0 && params_.empty()) {
    ordinary(ch);
  }
}

void KeyDecoder::settle() {
  const State was = state_;
  state_ = State::ground;
  switch (was) {
    case State::escape: ordinary(kEsc); break;
    case State::ss3:
      if (params_.empty()) extended(scan::alt_scan_code('O'), true);
      break;
    case State::utf8:
      for (char c : utf8_.bytes()) ordinary(static_cast<uint8_t>(c));
      break;
    case State::csi:
    case State::csi_bracket:
    case State::ground: break;  // an unfinished sequence is dropped
  }
}

}  // namespace qw
