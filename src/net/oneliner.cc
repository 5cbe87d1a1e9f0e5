#include "net/oneliner.h"

#include <cstdio>

#include "door/text.h"
#include "platform/cp437.h"

namespace qw {

namespace {

constexpr char kKludge = '\x01';
constexpr char kEsc = '\x1b';
constexpr size_t kMaxOriginLine = 79;  // FTS-0004
constexpr char kMissing = '?';
// No wall keeps more; a message with more lines than this is cut.
constexpr size_t kMaxTextsPerMessage = 8;
// The name keeps at least this much when the source is long.
constexpr size_t kShortestName = 8;

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The value after `prefix` when `line` starts with it, letter case aside.
std::optional<std::string_view> after(std::string_view line, std::string_view prefix) {
  if (line.size() < prefix.size()) return std::nullopt;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (upper(line[i]) != upper(prefix[i])) return std::nullopt;
  return trimmed(line.substr(prefix.size()));
}

std::vector<std::string_view> body_lines(std::string_view body) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i <= body.size(); ++i) {
    if (i < body.size() && body[i] != '\r' && body[i] != '\n') continue;
    lines.push_back(body.substr(start, i - start));
    if (i + 1 < body.size() && body[i] == '\r' && body[i + 1] == '\n') ++i;
    start = i + 1;
  }
  return lines;
}

enum class Charset { ascii, cp437, utf8, latin1 };

Charset charset_named(std::string_view name) {
  const std::string n = upper_case(name);
  if (n == "CP437" || n == "IBMPC" || n == "PC-8") return Charset::cp437;
  if (n == "UTF-8" || n == "UTF8") return Charset::utf8;
  if (n == "LATIN-1" || n == "LATIN1" || n == "ISO-8859-1" || n == "ISO8859-1")
    return Charset::latin1;
  return Charset::ascii;
}

void put_code_point(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (const auto b = cp437_from_unicode(cp)) {
    out.push_back(static_cast<char>(*b));
  } else {
    out.push_back(kMissing);
  }
}

// Each sequence that is not well-formed UTF-8 (a stray continuation byte,
// a cut or overlong sequence, a surrogate) becomes one '?'.
void decode_utf8(std::string_view text, std::string& out) {
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<uint8_t>(text[i]);
    const size_t length = b < 0x80           ? 1
                          : (b >> 5) == 0x6  ? 2
                          : (b >> 4) == 0xE  ? 3
                          : (b >> 3) == 0x1E ? 4
                                             : 0;
    if (length == 0 || i + length > text.size()) {
      out.push_back(kMissing);
      ++i;
      continue;
    }
    char32_t cp = length == 1 ? b : b & (0x7F >> length);
    bool ok = true;
    for (size_t k = 1; k < length; ++k) {
      const auto c = static_cast<uint8_t>(text[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (!ok || cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(kMissing);
      ++i;
      continue;
    }
    put_code_point(out, cp);
    i += length;
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string oneliner_body(const OutgoingOneliner& o) {
  char serial[9];
  std::snprintf(serial, sizeof serial, "%08x", static_cast<unsigned>(o.serial));
  std::string body = "AREA:" + o.area + "\r";
  body += std::string(1, kKludge) + "MSGID: " + o.origin.text() + " " + serial + "\r";
  body += std::string(1, kKludge) + "CHRS: CP437 2\r";
  body += std::string(1, kKludge) + "PID: " + o.program + "\r";
  body += "Author: " + o.line.author + "\r";
  body += "Source: " + o.line.source + "\r";
  for (const std::string& text : o.line.texts) body += "Oneliner: " + text + "\r";
  body += "\r--- " + o.program + "\r";
  const std::string address = " (" + o.origin.text() + ")";
  std::string origin = " * Origin: " + o.line.source;
  if (origin.size() + address.size() > kMaxOriginLine)
    origin.resize(kMaxOriginLine > address.size() ? kMaxOriginLine - address.size() : 0);
  body += origin + address + "\r";
  return body;
}

ReceivedBody parse_oneliner_body(std::string_view body) {
  ReceivedBody r;
  const std::vector<std::string_view> lines = body_lines(body);
  Oneliner line;
  bool has_author = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view l = lines[i];
    // FTS-0004: the area line is the first line or there is none; an
    // "AREA:" further down is text.
    if (i == 0) {
      if (const auto area = after(l, "AREA:")) {
        r.area = upper_case(*area);
        continue;
      }
    }
    if (!l.empty() && l[0] == kKludge) {
      const std::string_view k = l.substr(1);
      if (const auto v = after(k, "MSGID:")) r.msgid = std::string(*v);
      if (auto v = after(k, "CHRS:")) r.charset = upper_case(v->substr(0, v->find(' ')));
      continue;
    }
    if (const auto v = after(l, "Author:"); v && !has_author) {
      line.author = std::string(*v);
      has_author = true;
    } else if (const auto s = after(l, "Source:"); s && line.source.empty()) {
      line.source = std::string(*s);
    } else if (const auto t = after(l, "Oneliner:"); t && line.texts.size() < kMaxTextsPerMessage) {
      line.texts.emplace_back(*t);
    }
  }
  if (has_author && !line.texts.empty()) r.line = std::move(line);
  return r;
}

std::string decode_to_cp437(std::string_view text, std::string_view charset) {
  std::string out;
  out.reserve(text.size());
  switch (charset_named(charset)) {
    case Charset::cp437: return std::string(text);
    case Charset::utf8: decode_utf8(text, out); break;
    case Charset::latin1:
      for (const char c : text) {
        const auto b = static_cast<uint8_t>(c);
        // 0x80-0x9F are control codes in Latin-1, not characters.
        if (b >= 0x80 && b < 0xA0)
          out.push_back(kMissing);
        else
          put_code_point(out, b);
      }
      break;
    case Charset::ascii:
      for (const char c : text) out.push_back(static_cast<uint8_t>(c) < 0x80 ? c : kMissing);
      break;
  }
  return out;
}

std::string clean_imported_text(std::string_view text) {
  enum class State { text, escape, csi } state = State::text;
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    switch (state) {
      case State::text:
        if (c == kEsc) {
          state = State::escape;
        } else if (c == '|' && i + 2 < text.size() && is_digit(text[i + 1]) &&
                   is_digit(text[i + 2])) {
          i += 2;
        } else if (c >= 32 && c != 127 && c != '"') {
          out.push_back(static_cast<char>(c));
        }
        break;
      case State::escape:
        // ESC [ opens a control sequence; any other byte ends a two-byte one.
        state = c == '[' ? State::csi : State::text;
        break;
      case State::csi:
        if (c >= 0x40 && c <= 0x7E)
          state = State::text;
        else if (c < 0x20 || c > 0x3F)
          state = State::text;  // not a sequence after all
        break;
    }
  }
  // Taking a code out can join what was around it into another ("|0|123"
  // leaves "|03"): out with those too, until none is left.
  for (size_t at = 0; (at = out.find('|', at)) != std::string::npos;) {
    if (at + 2 < out.size() && is_digit(out[at + 1]) && is_digit(out[at + 2])) {
      out.erase(at, 3);
      at = at >= 2 ? at - 2 : 0;
    } else {
      ++at;
    }
  }
  return std::string(trimmed(out));
}

std::vector<std::string> split_at_words(std::string_view text, size_t width) {
  std::vector<std::string> pieces;
  text = trimmed(text);
  while (!text.empty()) {
    if (text.size() <= width) {
      pieces.emplace_back(text);
      break;
    }
    size_t cut = text.rfind(' ', width);
    if (cut == std::string_view::npos || cut == 0) cut = width;
    pieces.emplace_back(trimmed(text.substr(0, cut)));
    text = trimmed(text.substr(cut));
  }
  return pieces;
}

std::string author_with_source(std::string_view name, std::string_view source, size_t width) {
  std::string full = std::string(name) + "@" + std::string(source);
  if (full.size() <= width) return full;
  const size_t room = width > source.size() + 1 ? width - source.size() - 1 : 0;
  const size_t keep = std::min(name.size(), std::max(room, kShortestName));
  full = std::string(name.substr(0, keep)) + "@" + std::string(source);
  full.resize(std::min(full.size(), width));
  return full;
}

std::string content_id(const Oneliner& line) {
  // FNV-1a, 64 bits: enough to tell recent messages apart, and stable
  // across versions of the door.
  uint64_t h = 0xcbf29ce484222325ull;
  const auto mix = [&h](std::string_view s) {
    for (const char c : s) {
      h ^= static_cast<uint8_t>(c);
      h *= 0x100000001b3ull;
    }
    h ^= 0xFF;  // a separator no text holds
    h *= 0x100000001b3ull;
  };
  mix(line.author);
  mix(line.source);
  for (const std::string& t : line.texts) mix(t);
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return std::string("hash ") + buf;
}

std::optional<FtnAddress> msgid_origin(std::string_view msgid) {
  return parse_ftn_address(msgid.substr(0, msgid.find(' ')));
}

}  // namespace qw
