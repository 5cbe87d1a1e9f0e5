#include "net/net_config.h"

#include <array>

#include "door/text.h"
#include "wall/wall_colors.h"

namespace qw {

namespace {

// Far more than a configuration of a dozen keys needs.
constexpr size_t kMaxConfigBytes = 64 * 1024;
constexpr size_t kMaxPasswordBytes = 8;  // the packet header's field
constexpr size_t kMaxValueBytes = 255;
constexpr size_t kMaxSourceBytes = 40;

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// A value that goes into the mailer's configuration as one token.
bool is_safe_token(std::string_view v) {
  for (const char c : v) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 32 || b >= 127 || c == '"' || c == '\\' || c == '#' || c == ';') return false;
  }
  return true;
}

bool is_printable(std::string_view v) {
  for (const char c : v)
    if (static_cast<unsigned char>(c) < 32 || c == 127) return false;
  return true;
}

// host or host:port; a bracketed IPv6 address may carry a port too.
bool parse_host(std::string_view v, std::string& host, int& port) {
  std::string_view port_text;
  bool has_port = false;
  if (!v.empty() && v[0] == '[') {
    const size_t close = v.find(']');
    if (close == std::string_view::npos) return false;
    host = std::string(v.substr(0, close + 1));
    if (close + 1 < v.size()) {
      if (v[close + 1] != ':') return false;
      port_text = v.substr(close + 2);
      has_port = true;
    }
  } else {
    const size_t colon = v.find(':');
    host = std::string(v.substr(0, colon));
    if (colon != std::string_view::npos) {
      port_text = v.substr(colon + 1);
      has_port = true;
    }
  }
  if (host.empty()) return false;
  for (const char c : host)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
          c == '-' || c == '[' || c == ']' || c == ':'))
      return false;
  port = kDefaultBinkpPort;
  if (!has_port) return true;
  if (port_text.empty() || port_text.size() > 5) return false;
  int value = 0;
  for (const char c : port_text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return false;
  port = value;
  return true;
}

Status missing(std::string_view key) {
  return Status::error(std::string(kNetConfigName) + ": " + std::string(key) + " is missing");
}

Status bad(int line, std::string_view key, std::string_view why) {
  return Status::error(std::string(kNetConfigName) + " line " + std::to_string(line) + ": " +
                       std::string(key) + " " + std::string(why));
}

}  // namespace

Result<NetConfig> parse_net_config(std::string_view text) {
  NetConfig c;
  bool has_address = false, has_boss = false, has_host = false, has_source = false;
  const std::vector<std::string> lines = split_lines(text);
  for (size_t n = 0; n < lines.size(); ++n) {
    const int number = static_cast<int>(n + 1);
    const std::string_view line = trimmed(lines[n]);
    if (line.empty() || line[0] == '#') continue;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return bad(number, line, "has no '='");
    const std::string key = std::string(trimmed(line.substr(0, equals)));
    const std::string_view value = trimmed(line.substr(equals + 1));
    if (value.size() > kMaxValueBytes) return bad(number, key, "is too long");
    if (key == "address" || key == "boss") {
      const auto a = parse_ftn_address(value);
      if (!a) return bad(number, key, "is not an FTN address (zone:net/node.point)");
      if (key == "address") {
        if (a->point == 0) return bad(number, key, "must be a point (zone:net/node.point)");
        c.address = *a;
        has_address = true;
      } else {
        c.boss = *a;
        has_boss = true;
      }
    } else if (key == "boss_host") {
      if (!parse_host(value, c.boss_host, c.boss_port))
        return bad(number, key, "is not host or host:port");
      has_host = true;
    } else if (key == "password") {
      if (value.size() > kMaxPasswordBytes || !is_safe_token(value))
        return bad(number, key, "must be at most 8 printable characters, no blanks or quotes");
      c.password = std::string(value);
    } else if (key == "area") {
      if (value.empty() || !is_safe_token(value)) return bad(number, key, "is not an area tag");
      c.area = upper_case(value);
    } else if (key == "source") {
      if (value.empty() || value.size() > kMaxSourceBytes || !is_printable(value) ||
          value.find_first_of("\"\\") != std::string_view::npos)
        return bad(number, key, "must be 1 to 40 printable characters, no quotes or backslashes");
      c.source = std::string(value);
      has_source = true;
    } else if (key == "inbound" || key == "outbound" || key == "binkd") {
      if (value.empty() || !is_safe_token(value))
        return bad(number, key, "must be a path without blanks, quotes or backslashes");
      (key == "inbound"    ? c.inbound
       : key == "outbound" ? c.outbound
                           : c.binkd) = std::string(value);
    } else if (key == "domain") {
      if (value.empty() || value.size() > 8 || !is_safe_token(value) ||
          value.find_first_of("@.:/") != std::string_view::npos)
        return bad(number, key, "must be a word of at most 8 letters");
      c.domain = std::string(value);
    } else if (key == "colour" || key == "color") {
      const int code = parse_integer(value);
      bool known = false;
      for (const WallColor& w : kWallColors)
        known = known || (w.code == code && value == int_text(code));
      if (!known) return bad(number, key, "must be one of the wall's colours, 9 to 15");
      c.colour = code;
    } else {
      return bad(number, key, "is not a key of this file");
    }
  }
  if (!has_address) return missing("address");
  if (!has_boss) return missing("boss");
  if (!has_host) return missing("boss_host");
  if (!has_source) return missing("source");
  if (c.boss.point != 0)
    return Status::error(std::string(kNetConfigName) + ": boss must be a node, not a point");
  return c;
}

std::optional<Result<NetConfig>> read_net_config(FileSystem& files, const std::string& directory) {
  const std::string path = directory.empty() ? std::string(kNetConfigName)
                                             : directory + "/" + std::string(kNetConfigName);
  if (!files.exists(path)) return std::nullopt;
  Result<std::string> text = files.read_file(path, kMaxConfigBytes + 1);
  if (!text) return Result<NetConfig>(text.status());
  if (text->size() > kMaxConfigBytes)
    return Result<NetConfig>(Status::error(std::string(kNetConfigName) + ": larger than 64 KiB"));
  return parse_net_config(*text);
}

}  // namespace qw
