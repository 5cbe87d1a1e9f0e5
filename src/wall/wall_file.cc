#include "wall/wall_file.h"

#include <algorithm>

#include "door/text.h"
#include "wall/wall_colors.h"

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

constexpr size_t kMaxTextLength = 56;
constexpr int kFirstRunColor = 10;
constexpr std::string_view kFirstRunText = "I hope you Enjoy This fine Door!!";
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kAnsiHeader = "\x1b[1;33;40mQuipWall v.1\x1b[0m\r\n\r\n";
constexpr std::string_view kPlainHeader = "QuipWall v.1\r\n\r\n";
constexpr std::string_view kDefaultColor = "[0m";
// Far more than any wall of 18 records; a larger file is not a wall this
// door wrote, and is left alone rather than cut.
constexpr size_t kMaxWallBytes = size_t{1} << 20;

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

WallScreens render_wall_screens(const std::vector<std::string>& lines, bool show_names) {
  WallScreens s{std::string(kAnsiHeader), std::string(kPlainHeader)};
  std::string_view color = kDefaultColor;
  for (const std::string& line : lines) {
    const WallRecord r = parse_wall_record(line);
    if (auto sequence = color_sequence(r.color_code())) color = *sequence;
    // A line too short to name its author is shown without the name.
    const bool named = show_names && r.fields >= 2;
    const std::string shown =
        (named ? shown_wall_field(r.author) + " says: " : std::string()) + shown_wall_field(r.text);
    s.ansi.append("\x1b").append(color).append(shown).append(kCrLf);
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
                     std::function<void()> wait_a_tick)
    : files_(files),
      clock_(clock),
      settings_(std::move(settings)),
      wait_a_tick_(std::move(wait_a_tick)) {
  const std::string& dir = settings_.directory;
  const std::string port = port_digits(settings_.port_text);
  wall_path_ = in_directory(dir, "QUIPWALL.DAT");
  work_path_ = in_directory(dir, "QUIPWALL.A" + port);
  trim_path_ = in_directory(dir, "QUIPWALL.B" + port);
  ansi_path_ = in_directory(dir, settings_.display_base_name + ".ANS");
  plain_path_ = in_directory(dir, settings_.display_base_name + ".ASC");
  first_ansi_path_ = in_directory(dir, "QUIPWALL.ANS");
  first_plain_path_ = in_directory(dir, "QUIPWALL.ASC");
}

bool WallFiles::wall_exists() { return files_.exists(wall_path_); }

std::string WallFiles::lock_path() { return beside(files_.real_path(wall_path_), "QUIPWALL.LCK"); }

WallFiles::Locked WallFiles::lock_wall(bool wait) {
  const uint32_t start = clock_.tick_count();
  const std::string path = lock_path();
  for (;;) {
    FileSystem::LockAttempt attempt = files_.try_lock_exclusive(path);
    if (attempt.status == FileSystem::LockStatus::held) {
      // Every writer of these files holds the lock, so what lies beside them
      // now was left by one that died.
      files_.remove_stale_temporaries(
          {wall_path_, ansi_path_, plain_path_, first_ansi_path_, first_plain_path_});
      return {StatusCode::ok, std::move(attempt.lock)};
    }
    if (attempt.status == FileSystem::LockStatus::failed) return {StatusCode::failed, nullptr};
    const uint32_t waited =
        (clock_.tick_count() + Clock::kTicksPerDay - start) % Clock::kTicksPerDay;
    if (!wait || !wait_a_tick_ || waited >= static_cast<uint32_t>(settings_.lock_timeout_ticks))
      return {StatusCode::busy, nullptr};
    wait_a_tick_();
  }
}

// The wall's contents. A wall that is not there reads as empty; one that is
// there but cannot be read (or is too large to be a wall) stops the change,
// which would otherwise replace it with a wall of one line.
std::optional<std::string> WallFiles::read_wall() {
  std::optional<std::string> data = files_.read_file(wall_path_, kMaxWallBytes + 1);
  if (!data) return wall_exists() ? std::nullopt : std::optional<std::string>(std::string());
  if (data->size() > kMaxWallBytes) return std::nullopt;
  return data;
}

std::optional<std::string> WallFiles::copy_in() {
  std::optional<std::string> data = read_wall();
  if (!data || !files_.write_file(work_path_, *data)) return std::nullopt;
  return data;
}

Status WallFiles::begin_change(Locked& locked, std::string& work) {
  locked = lock_wall();
  if (!locked.lock) return locked.outcome;
  std::optional<std::string> copied = copy_in();
  if (!copied) return abandon();
  work = std::move(*copied);
  return StatusCode::ok;
}

bool WallFiles::trim_oldest(std::string& work) {
  const std::vector<std::string> lines = split_lines(work);
  std::string trimmed;
  for (size_t i = 1; i < lines.size(); ++i)
    trimmed += rewritten_record_line(parse_wall_record(lines[i]));
  if (!files_.write_file(trim_path_, trimmed)) return false;
  files_.remove_file(work_path_);
  if (!files_.rename_file(trim_path_, work_path_)) return false;
  work = std::move(trimmed);
  return true;
}

// Both screens are tried even when the first fails: one in line with the
// wall is better than none.
bool WallFiles::write_screens(const std::string& work) {
  const WallScreens s =
      render_wall_screens(split_lines(work), proper_case(settings_.name_option) == "Name");
  // The screens are rebuilt from the wall on every change: they need not be
  // flushed, only never seen half-written.
  const bool ansi = files_.replace_file(ansi_path_, s.ansi, FileSystem::Durability::regenerated);
  const bool plain = files_.replace_file(plain_path_, s.plain, FileSystem::Durability::regenerated);
  return ansi && plain;
}

// The wall first: screens that showed a change the wall never got would
// tell every caller a lie, while screens behind the wall are brought in line
// by the next change or start.
Status WallFiles::copy_back_and_show(const std::string& work) {
  if (!files_.replace_file(wall_path_, work)) return abandon();
  const bool shown = write_screens(work);
  files_.remove_file(work_path_);
  return shown ? StatusCode::ok : StatusCode::incomplete;
}

Status WallFiles::abandon() {
  files_.remove_file(work_path_);
  files_.remove_file(trim_path_);
  return StatusCode::failed;
}

Status WallFiles::seed_wall_file() {
  const Locked locked = lock_wall();
  if (!locked.lock) return locked.outcome;
  if (wall_exists()) return StatusCode::ok;
  const std::string record =
      new_record_line(clock_.date_text(), settings_.sysop_name, kFirstRunColor, kFirstRunText);
  if (!files_.replace_file(wall_path_, record)) return StatusCode::failed;
  const std::string line = std::string(kFirstRunText) + std::string(kCrLf);
  const std::string ansi =
      std::string(kAnsiHeader) + "\x1b" + std::string(*color_sequence(kFirstRunColor)) + line;
  const std::string plain = std::string(kPlainHeader) + line;
  // Written twice when the configured screens are the first-run ones.
  bool shown = true;
  for (const auto& [path, data] : {std::pair{&first_ansi_path_, &ansi},
                                   {&first_plain_path_, &plain},
                                   {&ansi_path_, &ansi},
                                   {&plain_path_, &plain}})
    shown = files_.replace_file(*path, *data, FileSystem::Durability::regenerated) && shown;
  return shown ? StatusCode::ok : StatusCode::incomplete;
}

Status WallFiles::add_wall_line(std::string_view text, int color_code) {
  Locked locked;
  std::string work;
  if (Status opened = begin_change(locked, work); !opened.ok()) return opened;
  const size_t count = split_lines(work).size();
  const int cap = settings_.max_lines;
  if (count > 0 && (cap <= 0 || count >= static_cast<size_t>(cap)) && !trim_oldest(work))
    return abandon();
  if (!work.empty() && work.back() != '\n') work.append(kCrLf);
  std::string cleaned = clean_wall_field(text);
  if (cleaned.size() > kMaxTextLength) cleaned.resize(kMaxTextLength);
  work.append(new_record_line(clock_.date_text(), settings_.caller_name, color_code, cleaned));
  if (!files_.write_file(work_path_, work)) return abandon();
  return copy_back_and_show(work);
}

Status WallFiles::rebuild_wall_screens() {
  Locked locked;
  std::string work;
  // The wall itself is not changed here: whatever stopped the rebuild, it is
  // the screens that are behind.
  if (!begin_change(locked, work).ok()) return StatusCode::incomplete;
  const bool shown = write_screens(work);
  files_.remove_file(work_path_);
  return shown ? StatusCode::ok : StatusCode::incomplete;
}

Status WallFiles::refresh_stale_screens() {
  const Locked locked = lock_wall(false);
  if (!locked.lock) return locked.outcome;
  const std::optional<std::string> wall = read_wall();
  if (!wall) return StatusCode::incomplete;
  const WallScreens s =
      render_wall_screens(split_lines(*wall), proper_case(settings_.name_option) == "Name");
  bool shown = true;
  for (const auto& [path, data] : {std::pair{&ansi_path_, &s.ansi}, {&plain_path_, &s.plain}}) {
    if (files_.read_file(*path, data->size() + 1) == *data) continue;
    shown = files_.replace_file(*path, *data, FileSystem::Durability::regenerated) && shown;
  }
  return shown ? StatusCode::ok : StatusCode::incomplete;
}

std::vector<std::string> WallFiles::read_wall_lines() {
  const std::optional<std::string> data = read_wall();
  return data ? split_lines(*data) : std::vector<std::string>{};
}

Status WallFiles::delete_listed_line(int k, const std::vector<std::string>& listed) {
  Locked locked;
  std::string work;
  if (Status opened = begin_change(locked, work); !opened.ok()) return opened;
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
      if (!files_.write_file(work_path_, work)) return abandon();
    }
  }
  if (!files_.replace_file(wall_path_, work)) return abandon();
  files_.remove_file(work_path_);
  return StatusCode::ok;
}

}  // namespace qw
