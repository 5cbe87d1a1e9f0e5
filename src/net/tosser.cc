#include "net/tosser.h"

#include <vector>

#include "door/sysop_log_writer.h"
#include "door/text.h"
#include "net/ftn_packet.h"
#include "net/oneliner.h"

namespace qw {

namespace {

constexpr size_t kMaxNameBytes = 36;
constexpr size_t kMaxSourceBytes = 40;
constexpr size_t kWallTextWidth = 56;
// However its texts are split, one message gives no more lines than this:
// a single message from elsewhere must not push a whole wall off.
constexpr size_t kMaxLinesPerMessage = 8;

std::string cut(std::string s, size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

// What one message gives the wall, or why it gives nothing.
struct Taken {
  std::vector<WallFiles::NewLine> lines;
  std::string id;
  std::string origin;
  enum class Kind { lines, left_alone, own, duplicate } kind = Kind::left_alone;
};

}  // namespace

Tosser::Tosser(FileSystem& files, Clock& clock, WallFiles& wall, const NetConfig& config,
               const NetPaths& paths, SysopLog& log)
    : files_(files), clock_(clock), wall_(wall), config_(config), paths_(paths), log_(log) {}

bool Tosser::has_packets() { return files_.has_match(paths_.inbound + "/*.pkt"); }

Status Tosser::toss_for(int budget_ms, TossCount& count) {
  const int64_t deadline = clock_.milliseconds() + budget_ms;
  if (!has_packets()) return StatusCode::ok;
  return toss(count, deadline);
}

Status Tosser::toss(TossCount& count, int64_t deadline_ms) {
  Result<std::unique_ptr<FileLock>> lock = files_.lock_exclusive(paths_.toss_lock, 0);
  if (!lock) return lock.status();
  SeenIds seen = SeenIds::load(files_, paths_.seen_ids);
  for (const std::string& name : files_.list_matches(paths_.inbound + "/*.pkt")) {
    if (deadline_ms != 0 && clock_.milliseconds() >= deadline_ms) {
      count.all = false;
      return StatusCode::ok;
    }
    if (Status tossed = toss_packet(name, seen, count); !tossed.ok()) {
      count.all = false;
      return tossed;
    }
  }
  return StatusCode::ok;
}

void Tosser::set_aside(const std::string& path, const std::string& why, TossCount& count) {
  ++count.bad;
  const Status moved = files_.rename_file(path, path + ".bad");
  log_.record("bad-packet", log_cp437(path) + ": " + why +
                                (moved.ok() ? "; set aside as .bad" : "; " + moved.message()));
}

Status Tosser::toss_packet(const std::string& name, SeenIds& seen, TossCount& count) {
  const std::string path = paths_.inbound + "/" + name;
  const Result<std::string> bytes = files_.read_file(path, kMaxPacketBytes + 1);
  if (!bytes) {
    // One packet the door may not read must not hold up the others.
    count.all = false;
    log_.record("bad-packet", bytes.status().message() + "; left where it is");
    return StatusCode::ok;
  }
  const Result<Packet> packet = read_packet(*bytes);
  if (!packet) {
    set_aside(path, packet.status().message(), count);
    return StatusCode::ok;
  }
  // As any tosser checks: the packet is for this wall, and carries the
  // password the boss and the wall share.
  if (!(packet->to == config_.address)) {
    set_aside(path, "addressed to " + packet->to.text() + ", not to this wall", count);
    return StatusCode::ok;
  }
  if (!config_.password.empty() && upper_case(packet->password) != upper_case(config_.password)) {
    set_aside(path, "from " + packet->from.text() + " without this wall's packet password", count);
    return StatusCode::ok;
  }
  std::vector<WallFiles::NewLine> lines;
  std::vector<std::string> new_ids, notes;
  for (const PackedMessage& m : packet->messages) {
    if (upper_case(m.to_user) != kOnelinerRecipient) continue;
    const ReceivedBody body = parse_oneliner_body(m.text);
    if (body.area != config_.area || !body.line) continue;
    const std::string msgid = clean_imported_text(body.msgid);
    const auto origin = msgid_origin(msgid);
    const std::string from = origin ? origin->text() : packet->from.text();
    if (origin && *origin == config_.address) continue;  // this wall's own, back again
    const auto decoded = [&](std::string_view s) {
      return clean_imported_text(decode_to_cp437(s, body.charset));
    };
    Oneliner said{cut(decoded(body.line->author), kMaxNameBytes),
                  cut(decoded(body.line->source), kMaxSourceBytes),
                  {}};
    for (const std::string& t : body.line->texts)
      if (std::string text = decoded(t); !text.empty()) said.texts.push_back(std::move(text));
    if (said.author.empty() || said.texts.empty()) continue;
    if (said.source.empty()) said.source = from;
    const std::string id = msgid.empty() ? content_id(said) : msgid;
    if (seen.contains(id)) {
      ++count.duplicates;
      log_.record("duplicate", "id=" + log_cp437(id) + " origin=" + from);
      continue;
    }
    seen.add(id);
    new_ids.push_back(id);
    const std::string author = author_with_source(said.author, said.source, kImportedAuthorWidth);
    size_t given = 0;
    for (const std::string& text : said.texts) {
      for (std::string& piece : split_at_words(text, kWallTextWidth)) {
        if (given == kMaxLinesPerMessage) break;
        ++given;
        notes.push_back("origin=" + from + " author=" + log_cp437(author) +
                        " text=" + log_cp437(piece));
        lines.push_back({author, config_.colour, std::move(piece)});
      }
    }
  }
  const Status stored = wall_.add_lines(lines);
  if (!stored.ok() && !(stored == StatusCode::incomplete)) return stored;
  count.imported += static_cast<int>(lines.size());
  for (const std::string& note : notes) log_.record("imported", note);
  if (!new_ids.empty())
    if (Status kept = seen.store(files_, paths_.seen_ids); !kept.ok()) return kept;
  if (Status removed = files_.remove_file(path); !removed.ok()) return removed;
  ++count.packets;
  return StatusCode::ok;
}

}  // namespace qw
