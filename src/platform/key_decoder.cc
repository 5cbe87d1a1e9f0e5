#include "platform/key_decoder.h"

#include "platform/key_codes.h"

namespace qw {

void KeyDecoder::feed(std::string_view bytes, int64_t now_ms) {
  reader_.feed(bytes, now_ms, *this);
}

void KeyDecoder::expire(int64_t now_ms) { reader_.expire(now_ms, *this); }

int KeyDecoder::ms_to_deadline(int64_t now_ms) const { return reader_.ms_to_deadline(now_ms); }

std::optional<LocalKey> KeyDecoder::take() {
  if (keys_.empty()) return std::nullopt;
  LocalKey key = std::move(keys_.front());
  keys_.pop_front();
  if (alt_end_ > 0) --alt_end_;
  return key;
}

// ESC and a key that has an Alt scan code is that key typed with Alt; a byte
// with the eighth bit set is text on a UTF-8 or 8-bit terminal, never Alt.
bool KeyDecoder::alt_key(uint8_t b) {
  if (b >= 0x80 || scan::alt_scan_code(b) == 0) return false;
  extended(scan::alt_scan_code(b), true);
  return true;
}

void KeyDecoder::lone_esc_o() { extended(scan::alt_scan_code('O'), true); }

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

void KeyDecoder::finish_csi(uint8_t final_byte, const SequenceParams& params) {
  const uint8_t scan = final_byte == '~' ? scan::for_tilde_number(params.number(0))
                                         : scan::for_final_letter(final_byte);
  if (scan != 0) extended(scan);
}

}  // namespace qw
