#include "wall/wall_file.h"

#include <algorithm>
#include <tuple>

#include "door/text.h"
#include "wall/wall_colors.h"
#include "wall/wall_flood.h"
#include "wall/wall_web.h"

namespace qw {

std::string clean_wall_field(std::string_view text) {
  std::string out;
  for (unsigned char c : text)
    if (c != '"' && c >= 32 && c != 127) out.push_back(static_cast<char>(c));
  return out;
}

std::string shown_wall_field(std::string_view field) {
  std::string out;
  for (unsigned char c : field)
    if (c >= 32 && c != 127) out.push_back(static_cast<char>(c));
  return out;
}

namespace {

constexpr int kFirstRunColor = 10;
constexpr std::string_view kFirstRunText = "I hope you Enjoy This fine Door!!";
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kAnsiHeader = "\x1b[1;33;40mQuipWall v.1\x1b[0m\r\n\r\n";
constexpr std::string_view kPlainHeader = "QuipWall v.1\r\n\r\n";
constexpr std::string_view kDefaultColor = "[0m";
// Far more than any wall of 18 records; a larger file is not a wall this
// door wrote, and is left alone rather than cut.
constexpr size_t kMaxWallBytes = size_t{1} << 20;
// How long one try for the lock waits for its holder: a tick, so the
// sysop's keys and the carrier are served between tries as often as in any
// other wait.
constexpr int kLockWaitMs = 55;

std::string quoted(std::string_view field) {
  std::string out;
  out.reserve(field.size() + 2);
  out.append(1, '"').append(field).append(1, '"');
  return out;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out.append(line).append(kCrLf);
  return out;
}

// The same record, whichever way its fields were quoted: a trim rewrites
// every record it keeps with its colour code quoted.
bool same_record(std::string_view a, std::string_view b) {
  if (a == b) return true;
  const WallRecord x = parse_wall_record(a), y = parse_wall_record(b);
  return x.complete() && y.complete() && x.date == y.date && x.author == y.author &&
         x.color == y.color && x.text == y.text;
}

std::string in_directory(const std::string& directory, const std::string& name) {
  if (directory.empty() || (!name.empty() && name[0] == '/')) return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

std::string beside(const std::string& path, const std::string& name) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

// Whether `path` names a node's working copy: `prefix` ("QUIPWALL.A"), in
// any letter case, and then a port's digits.
bool is_port_copy(std::string_view path, std::string_view prefix) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return name.size() > prefix.size() && upper_case(name.substr(0, prefix.size())) == prefix &&
         name.find_first_not_of("0123456789", prefix.size()) == std::string_view::npos;
}

}  // namespace

int WallRecord::color_code() const { return parse_integer(std::string_view(color).substr(0, 2)); }

WallRecord parse_wall_record(std::string_view line) {
  WallRecord r;
  r.line = std::string(line);
  std::vector<std::string> fields(1);
  bool quoted_part = false;
  for (char c : line) {
    if (c == '"') {
      quoted_part = !quoted_part;
    } else if (c == ',' && !quoted_part) {
      fields.emplace_back();
    } else {
      fields.back().push_back(c);
    }
  }
  r.fields = static_cast<int>(fields.size());
  if (fields.size() == 1) {
    r.text = std::move(fields[0]);
    return r;
  }
  std::string* slots[] = {&r.date, &r.author, &r.color, &r.text};
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i < 4) {
      *slots[i] = std::move(fields[i]);
    } else {
      r.text.append(",").append(fields[i]);
    }
  }
  return r;
}

std::string new_record_line(std::string_view date, std::string_view author, int color_code,
                            std::string_view text) {
  return quoted(clean_wall_field(date)) + "," + quoted(clean_wall_field(author)) + "," +
         int_text(color_code) + "," + quoted(clean_wall_field(text)) + std::string(kCrLf);
}

std::string rewritten_record_line(const WallRecord& r) {
  if (!r.complete()) return r.line + std::string(kCrLf);
  return quoted(r.date) + "," + quoted(r.author) + "," + quoted(r.color) + "," + quoted(r.text) +
         std::string(kCrLf);
}

std::optional<std::string_view> color_sequence(int color_code) {
  for (const WallColor& c : kWallColors)
    if (c.code == color_code) return c.sequence;
  return std::nullopt;
}

std::string shown_wall_line(const WallRecord& r, bool show_names) {
  // A line too short to name its author is shown without the name.
  const bool named = show_names && r.fields >= 2;
  return (named ? shown_wall_field(r.author) + " says: " : std::string()) +
         shown_wall_field(r.text);
}

int shown_color_code(const WallRecord& r, int previous) {
  return color_sequence(r.color_code()) ? r.color_code() : previous;
}

WallScreens render_wall_screens(const std::vector<std::string>& lines, bool show_names) {
  WallScreens s{std::string(kAnsiHeader), std::string(kPlainHeader)};
  int color = 0;
  for (const std::string& line : lines) {
    const WallRecord r = parse_wall_record(line);
    color = shown_color_code(r, color);
    const std::string shown = shown_wall_line(r, show_names);
    s.ansi.append("\x1b").append(color_sequence(color).value_or(kDefaultColor)).append(shown);
    s.ansi.append(kCrLf);
    s.plain.append(shown).append(kCrLf);
  }
  return s;
}

std::string port_digits(std::string_view port_text) {
  size_t i = 0;
  while (i < port_text.size() && port_text[i] == ' ') ++i;
  std::string digits;
  for (; i < port_text.size() && port_text[i] >= '0' && port_text[i] <= '9'; ++i)
    digits.push_back(port_text[i]);
  return digits.empty() ? "0" : digits;
}

WallFiles::WallFiles(FileSystem& files, Clock& clock, WallSettings settings,
                     std::function<void()> between_tries)
    : files_(files),
      clock_(clock),
      settings_(std::move(settings)),
      between_tries_(std::move(between_tries)) {
  const std::string& dir = settings_.directory;
  const std::string port = port_digits(settings_.port_text);
  wall_path_ = in_directory(dir, "QUIPWALL.DAT");
  work_path_ = in_directory(dir, "QUIPWALL.A" + port);
  trim_path_ = in_directory(dir, "QUIPWALL.B" + port);
  ansi_path_ = in_directory(dir, settings_.display_base_name + ".ANS");
  plain_path_ = in_directory(dir, settings_.display_base_name + ".ASC");
  html_path_ = in_directory(dir, settings_.display_base_name + ".HTM");
  json_path_ = in_directory(dir, settings_.display_base_name + ".JSON");
  first_ansi_path_ = in_directory(dir, "QUIPWALL.ANS");
  first_plain_path_ = in_directory(dir, "QUIPWALL.ASC");
}

bool WallFiles::wall_exists() { return files_.exists(wall_path_); }

std::string WallFiles::lock_path() { return beside(files_.real_path(wall_path_), "QUIPWALL.LCK"); }

std::string WallFiles::flood_path() { return beside(files_.real_path(wall_path_), "QUIPWALL.FLD"); }

WallFiles::Locked WallFiles::lock_wall(bool wait) {
  const uint32_t start = clock_.tick_count();
  const std::string path = lock_path();
  for (;;) {
    // Each try waits up to a tick for the holder to let go and takes the
    // lock the moment it is free; between tries the caller serves what must
    // not wait (the sysop's keys, the carrier).
    const int wait_ms = wait && between_tries_ ? kLockWaitMs : 0;
    Result<std::unique_ptr<FileLock>> lock = files_.lock_exclusive(path, wait_ms);
    if (lock) {
      if (!swept_) {
        sweep_leftovers();
        swept_ = true;
      }
      return {StatusCode::ok, std::move(*lock)};
    }
    if (lock.status() != StatusCode::busy) return {lock.status(), nullptr};
    const uint32_t waited =
        (clock_.tick_count() + Clock::kTicksPerDay - start) % Clock::kTicksPerDay;
    if (!wait || !between_tries_ || waited >= static_cast<uint32_t>(settings_.lock_timeout_ticks))
      return {lock.status(), nullptr};
    between_tries_();
  }
}

// Every writer of these files holds the lock, and a node's working copy
// lives only while its change does, so what lies beside the files now, and
// any port's working copy, was left by a change cut short. Once a session
// is enough: a writer dies seldom, and its leftovers harm nobody meanwhile.
void WallFiles::sweep_leftovers() {
  files_.remove_stale_temporaries(
      {wall_path_, ansi_path_, plain_path_, html_path_, json_path_, first_ansi_path_,
       first_plain_path_, flood_path()});
  // B: the trim copy an earlier version of the door wrote.
  for (const std::string& name : files_.list_matches(in_directory(settings_.directory, "QUIPWALL.*")))
    if (is_port_copy(name, "QUIPWALL.A") || is_port_copy(name, "QUIPWALL.B"))
      files_.remove_file(in_directory(settings_.directory, name));
}

// The wall's contents. A wall that is not there reads as empty; one that is
// there but cannot be read (or is too large to be a wall) stops the change,
// which would otherwise replace it with a wall of one line.
Result<std::string> WallFiles::read_wall() {
  Result<std::string> data = files_.read_file(wall_path_, kMaxWallBytes + 1);
  if (!data) {
    if (wall_exists()) return data.status();
    return std::string();
  }
  if (data->size() > kMaxWallBytes)
    return Status(StatusCode::failed, wall_path_ + ": larger than " +
                                          std::to_string(kMaxWallBytes) +
                                          " bytes, so not a wall this door wrote; left as it is");
  return data;
}

Status WallFiles::begin_change(Locked& locked, std::string& work) {
  locked = lock_wall();
  if (!locked.lock) return locked.outcome;
  Result<std::string> wall = read_wall();
  if (!wall) return wall.status();
  work = std::move(*wall);
  return StatusCode::ok;
}

std::string WallFiles::without_oldest(const std::string& work) {
  const std::vector<std::string> lines = split_lines(work);
  std::string trimmed;
  for (size_t i = 1; i < lines.size(); ++i)
    trimmed += rewritten_record_line(parse_wall_record(lines[i]));
  return trimmed;
}

// Both screens are tried even when the first fails: one in line with the
// wall is better than none. The first failure is the one reported.
Status WallFiles::write_screens(const std::string& work) {
  const WallScreens s =
      render_wall_screens(split_lines(work), proper_case(settings_.name_option) == "Name");
  // The screens are rebuilt from the wall on every change: they need not be
  // flushed, only never seen half-written.
  Status ansi = files_.replace_file(ansi_path_, s.ansi, FileSystem::Durability::regenerated);
  Status plain = files_.replace_file(plain_path_, s.plain, FileSystem::Durability::regenerated);
  const Status web = write_web_files(work);
  if (!ansi.ok()) return Status(StatusCode::incomplete, ansi.message());
  if (!plain.ok()) return Status(StatusCode::incomplete, plain.message());
  return web;
}

// Written as the screens are, beside them and swapped in whole, so a web
// server never serves half a page.
Status WallFiles::write_web_files(const std::string& work, bool only_stale) {
  if (!settings_.web_files) return StatusCode::ok;
  const std::vector<std::string> lines = split_lines(work);
  const std::string html = render_wall_html(lines, proper_case(settings_.name_option) == "Name");
  const std::vector<ListedLine> listed = listed_lines(lines);
  const std::string json = wall_json_file(listed, utc_timestamp(clock_.unix_seconds()));
  bool html_current = false, json_current = false;
  if (only_stale) {
    html_current = files_.read_file(html_path_, html.size() + 1) == html;
    // The JSON says when it was written: it is stale when anything else differs.
    const Result<std::string> old = files_.read_file(json_path_);
    json_current = old && *old == wall_json_file(listed, json_written_time(*old));
  }
  Status shown = StatusCode::ok;
  for (const auto& [path, data, current] :
       {std::tuple{&html_path_, &html, html_current}, {&json_path_, &json, json_current}}) {
    if (current) continue;
    Status written = files_.replace_file(*path, *data, FileSystem::Durability::regenerated);
    if (!written.ok() && shown.ok()) shown = Status(StatusCode::incomplete, written.message());
  }
  return shown;
}

// The changed wall goes to this node's working copy, then over the wall in
// one durable rename, then to the screens, and the copy is deleted. The
// wall first: screens that showed a change the wall never got would tell
// every caller a lie, while screens behind the wall are brought in line by
// the next change or start.
Status WallFiles::store_change(const std::string& work) {
  if (Status copied = files_.write_file(work_path_, work); !copied.ok()) return abandon(copied);
  if (Status stored = files_.replace_file(wall_path_, work); !stored.ok()) return abandon(stored);
  const Status shown = write_screens(work);
  files_.remove_file(work_path_);
  return shown;
}

// The working copy goes, and a trim copy that an earlier version of the
// door may have left on this port; the wall is as it was.
Status WallFiles::abandon(const Status& why) {
  files_.remove_file(work_path_);
  if (files_.exists(trim_path_)) files_.remove_file(trim_path_);
  return Status(StatusCode::failed, why.message());
}

Status WallFiles::seed_wall_file() {
  const Locked locked = lock_wall();
  if (!locked.lock) return locked.outcome;
  if (wall_exists()) return StatusCode::ok;
  const std::string record =
      new_record_line(clock_.date_text(), settings_.sysop_name, kFirstRunColor, kFirstRunText);
  if (Status stored = files_.replace_file(wall_path_, record); !stored.ok())
    return Status(StatusCode::failed, stored.message());
  const std::string line = std::string(kFirstRunText) + std::string(kCrLf);
  const std::string ansi =
      std::string(kAnsiHeader) + "\x1b" + std::string(*color_sequence(kFirstRunColor)) + line;
  const std::string plain = std::string(kPlainHeader) + line;
  // Written twice when the configured screens are the first-run ones.
  Status shown = write_web_files(record);
  for (const auto& [path, data] : {std::pair{&first_ansi_path_, &ansi},
                                   {&first_plain_path_, &plain},
                                   {&ansi_path_, &ansi},
                                   {&plain_path_, &plain}}) {
    Status written = files_.replace_file(*path, *data, FileSystem::Durability::regenerated);
    if (!written.ok() && shown.ok()) shown = Status(StatusCode::incomplete, written.message());
  }
  return shown;
}

std::string WallFiles::append_record(std::string& work, std::string_view author, int color_code,
                                     std::string_view text) {
  const size_t count = split_lines(work).size();
  const int cap = settings_.max_lines;
  if (count > 0 && (cap <= 0 || count >= static_cast<size_t>(cap))) work = without_oldest(work);
  if (!work.empty() && work.back() != '\n') work.append(kCrLf);
  std::string cleaned = clean_wall_field(text);
  if (cleaned.size() > kMaxWallText) cleaned.resize(kMaxWallText);
  std::string record = new_record_line(clock_.date_text(), author, color_code, cleaned);
  work.append(record);
  return record;
}

Status WallFiles::add_wall_line(std::string_view text, int color_code) {
  Locked locked;
  std::string work;
  if (Status opened = begin_change(locked, work); !opened.ok()) return opened;
  const bool limited = settings_.max_per_day >= 0 && !settings_.never_limited;
  Result<std::string> ledger = std::string();
  if (limited) {
    // A count that cannot be read cannot be kept: the line waits for it.
    ledger = read_flood_ledger();
    if (!ledger) return Status(StatusCode::failed, ledger.status().message());
    const int64_t now = clock_.unix_seconds();
    if (additions_in_last_day(*ledger, settings_.caller_name, now) >= settings_.max_per_day)
      return StatusCode::refused;
    const std::string counted = ledger_with_addition(*ledger, settings_.caller_name, now);
    if (Status kept = files_.replace_file(flood_path(), counted); !kept.ok())
      return Status(StatusCode::failed, kept.message());
  }
  const std::string record = append_record(work, settings_.caller_name, color_code, text);
  const Status stored = store_change(work);
  // A line that was not stored is not held against the caller.
  if (limited && stored == StatusCode::failed) files_.replace_file(flood_path(), *ledger);
  if (after_add_ && (stored.ok() || stored == StatusCode::incomplete))
    after_add_(parse_wall_record(std::string_view(record).substr(0, record.size() - kCrLf.size())));
  return stored;
}

Status WallFiles::add_lines(const std::vector<NewLine>& lines) {
  if (lines.empty()) return StatusCode::ok;
  Locked locked;
  std::string work;
  if (Status opened = begin_change(locked, work); !opened.ok()) return opened;
  for (const NewLine& line : lines) append_record(work, line.author, line.color_code, line.text);
  return store_change(work);
}

bool WallFiles::flood_allows_a_line() {
  if (settings_.max_per_day < 0 || settings_.never_limited) return true;
  const Result<std::string> ledger = read_flood_ledger();
  // add_wall_line says why a count that cannot be read stops the line.
  if (!ledger) return true;
  return additions_in_last_day(*ledger, settings_.caller_name, clock_.unix_seconds()) <
         settings_.max_per_day;
}

Result<std::string> WallFiles::read_flood_ledger() {
  const std::string path = flood_path();
  Result<std::string> data = files_.read_file(path, kMaxWallBytes + 1);
  if (!data) {
    if (files_.exists(path)) return data.status();
    return std::string();
  }
  if (data->size() > kMaxWallBytes)
    return Status(StatusCode::failed, path + ": larger than " + std::to_string(kMaxWallBytes) +
                                          " bytes, so not a count this door wrote");
  return data;
}

Status WallFiles::rebuild_wall_screens() {
  Locked locked;
  std::string work;
  // The wall itself is not changed here: whatever stopped the rebuild, it is
  // the screens that are behind.
  if (Status opened = begin_change(locked, work); !opened.ok())
    return Status(StatusCode::incomplete, opened.message());
  return write_screens(work);
}

Status WallFiles::refresh_stale_screens() {
  const Locked locked = lock_wall(false);
  if (!locked.lock) return locked.outcome;
  const Result<std::string> wall = read_wall();
  if (!wall) return Status(StatusCode::incomplete, wall.status().message());
  const WallScreens s =
      render_wall_screens(split_lines(*wall), proper_case(settings_.name_option) == "Name");
  Status shown = write_web_files(*wall, true);
  for (const auto& [path, data] : {std::pair{&ansi_path_, &s.ansi}, {&plain_path_, &s.plain}}) {
    if (files_.read_file(*path, data->size() + 1) == *data) continue;
    Status written = files_.replace_file(*path, *data, FileSystem::Durability::regenerated);
    if (!written.ok() && shown.ok()) shown = Status(StatusCode::incomplete, written.message());
  }
  return shown;
}

std::vector<std::string> WallFiles::read_wall_lines() {
  const Result<std::string> data = read_wall();
  return data ? split_lines(*data) : std::vector<std::string>{};
}

Status WallFiles::delete_listed_line(int k, const std::vector<std::string>& listed,
                                     bool* removed) {
  if (removed != nullptr) *removed = false;
  Locked locked;
  std::string work;
  if (Status opened = begin_change(locked, work); !opened.ok()) return opened;
  const size_t before = work.size();
  if (k >= 1 && static_cast<size_t>(k) <= listed.size()) {
    // Meanwhile other nodes only append lines and drop them from the front,
    // so the listed line is the one with as many equal lines before it as in
    // the listing; when fewer are left, the last of them.
    const std::string& target = listed[static_cast<size_t>(k) - 1];
    const auto rank =
        std::count_if(listed.begin(), listed.begin() + (k - 1),
                      [&](const std::string& line) { return same_record(line, target); });
    std::vector<std::string> lines = split_lines(work);
    std::vector<size_t> equal;
    for (size_t i = 0; i < lines.size(); ++i)
      if (same_record(lines[i], target)) equal.push_back(i);
    if (!equal.empty()) {
      const size_t at = equal[std::min(static_cast<size_t>(rank), equal.size() - 1)];
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
      work = join_lines(lines);
      if (Status copied = files_.write_file(work_path_, work); !copied.ok()) return abandon(copied);
    }
  }
  if (Status stored = files_.replace_file(wall_path_, work); !stored.ok()) return abandon(stored);
  files_.remove_file(work_path_);
  if (removed != nullptr) *removed = work.size() != before;
  return StatusCode::ok;
}

}  // namespace qw
