#include "platform/cp437.h"

#include <array>
#include <cstring>

#include "platform/utf8.h"

namespace qw {

namespace {

// Written out rather than asked of iconv at run time: the table never
// changes, and the console must not depend on the locale it starts in.
constexpr char32_t kLowGlyphs[32] = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};

constexpr char32_t kHighGlyphs[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

constexpr char32_t code_point_of(int ch) {
  if (ch < 0x20) return kLowGlyphs[ch];
  if (ch == 0x7F) return U'\u2302';
  if (ch < 0x80) return static_cast<char32_t>(ch);
  return kHighGlyphs[ch - 0x80];
}

struct Utf8 {
  char bytes[4] = {};
  uint8_t size = 0;
};

constexpr Utf8 encode(char32_t cp) {
  Utf8 u;
  if (cp < 0x80) {
    u.bytes[0] = static_cast<char>(cp);
    u.size = 1;
  } else if (cp < 0x800) {
    u.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
    u.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
    u.size = 2;
  } else {  // every glyph of the code page lies in the basic plane
    u.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
    u.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    u.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
    u.size = 3;
  }
  return u;
}

// Each byte's glyph; with `ascii_as_is`, below 0x80 every byte as itself,
// control codes too, as a caller's line wants them.
constexpr std::array<Utf8, 256> utf8_table(bool ascii_as_is) {
  std::array<Utf8, 256> table{};
  for (int ch = 0; ch < 256; ++ch)
    table[ch] = encode(ascii_as_is && ch < 0x80 ? static_cast<char32_t>(ch) : code_point_of(ch));
  return table;
}

constexpr std::array<Utf8, 256> kUtf8 = utf8_table(false);
constexpr std::array<Utf8, 256> kLineUtf8 = utf8_table(true);

}  // namespace

std::string_view cp437_utf8(uint8_t ch) { return {kUtf8[ch].bytes, kUtf8[ch].size}; }

void cp437_to_utf8(std::string_view text, std::string& out) {
  // Room for the longest outcome, three bytes a byte; each glyph is copied
  // as its whole four-byte slot and the write moves on by its size.
  out.resize(text.size() * 3 + 1);
  char* o = out.data();
  for (const char c : text) {
    const Utf8& glyph = kLineUtf8[static_cast<uint8_t>(c)];
    std::memcpy(o, glyph.bytes, sizeof glyph.bytes);
    o += glyph.size;
  }
  out.resize(static_cast<size_t>(o - out.data()));
}

std::optional<uint8_t> cp437_from_unicode(char32_t code_point) {
  for (int i = 0; i < 128; ++i)
    if (kHighGlyphs[i] == code_point) return static_cast<uint8_t>(0x80 + i);
  return std::nullopt;
}

std::optional<uint8_t> cp437_cell_from_unicode(char32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<uint8_t>(code_point);
  if (code_point == U'\u2302') return 0x7F;
  for (int i = 1; i < 32; ++i)
    if (kLowGlyphs[i] == code_point) return static_cast<uint8_t>(i);
  return cp437_from_unicode(code_point);
}

std::optional<std::string> cp437_from_utf8(std::string_view utf8) {
  std::string out;
  Utf8Char ch;
  bool in_char = false;
  for (const char c : utf8) {
    const auto b = static_cast<uint8_t>(c);
    if (in_char) {
      if (!ch.add(b)) return std::nullopt;
      if (!ch.complete()) continue;
      in_char = false;
      const std::optional<uint8_t> byte =
          ch.well_formed() ? cp437_from_unicode(ch.code_point()) : std::nullopt;
      if (!byte) return std::nullopt;
      out.push_back(static_cast<char>(*byte));
    } else if (b < 0x80) {
      out.push_back(c);
    } else if (Utf8Char::starts(b)) {
      ch.start(b);
      in_char = true;
    } else {
      return std::nullopt;
    }
  }
  if (in_char) return std::nullopt;
  return out;
}

}  // namespace qw
