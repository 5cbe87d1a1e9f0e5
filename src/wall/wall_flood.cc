#include "wall/wall_flood.h"

#include <optional>
#include <vector>

#include "door/text.h"
#include "wall/wall_file.h"

namespace qw {

namespace {

struct LedgerEntry {
  int64_t when = 0;
  std::string author;
};

std::optional<LedgerEntry> parse_entry(std::string_view line) {
  const size_t comma = line.find(',');
  if (comma == 0 || comma == std::string_view::npos || comma > 18) return std::nullopt;
  LedgerEntry e;
  for (char c : line.substr(0, comma)) {
    if (c < '0' || c > '9') return std::nullopt;
    e.when = e.when * 10 + (c - '0');
  }
  std::string_view author = line.substr(comma + 1);
  if (author.size() < 2 || author.front() != '"' || author.back() != '"') return std::nullopt;
  e.author = std::string(author.substr(1, author.size() - 2));
  return e;
}

bool counts(const LedgerEntry& e, int64_t now) {
  return e.when <= now && now - e.when < kFloodWindowSeconds;
}

}  // namespace

int additions_in_last_day(std::string_view ledger, std::string_view author, int64_t now) {
  const std::string name = clean_wall_field(author);
  int n = 0;
  for (std::string_view line : line_views(ledger)) {
    const std::optional<LedgerEntry> e = parse_entry(line);
    if (e && counts(*e, now) && e->author == name) ++n;
  }
  return n;
}

std::string ledger_with_addition(std::string_view ledger, std::string_view author, int64_t now) {
  std::string out;
  for (std::string_view line : line_views(ledger)) {
    const std::optional<LedgerEntry> e = parse_entry(line);
    if (e && counts(*e, now)) out.append(line).append("\r\n");
  }
  return out.append(std::to_string(now) + ",\"" + clean_wall_field(author) + "\"\r\n");
}

}  // namespace qw
