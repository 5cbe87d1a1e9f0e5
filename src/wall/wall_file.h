// The wall on disk: QUIPWALL.DAT, one record a line, oldest first, and the
// two screens generated from it after every change, <base>.ANS in colour and
// <base>.ASC in plain text, with the web files <base>.HTM and <base>.JSON
// beside them (see wall_web.h).
//
// A record is four comma-separated fields ended by CR LF:
//   "05-17-1994","John Smith",12,"the text"
// date and author and text in double quotes, the colour code bare. Records
// rewritten when the oldest one was dropped carry the colour code quoted too;
// both forms read the same, as every field is read as text.
//
// Every change is made under the lock file QUIPWALL.LCK, which lies beside
// the wall itself (beside its target when QUIPWALL.DAT is a link, so nodes
// that link one wall into their own directories share one lock), so no
// node's change overwrites another's. The wall is read, changed in memory,
// written to the node's working copy QUIPWALL.A<port>, put over the wall in
// one durable rename (a reader or a crash never meets half of it), then the
// screens and web files are written from it and the copy deleted; they
// follow the wall and are only ever behind it, never ahead. A copy left by a
// change cut short, of any port, is removed the first time a session holds
// the lock (at start, unless another node holds it then). Only the file
// system and the clock are used here, and the caller's way of serving what
// must not wait while another node holds the wall.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/status.h"

namespace qw {

// The most characters a wall line's text holds.
inline constexpr size_t kMaxWallText = 56;

struct WallRecord {
  std::string date;  // mm-dd-yyyy
  std::string author;
  std::string color;  // the colour code as written; see color_code()
  std::string text;
  // How many fields the line held. With fewer than four the fields fill date,
  // author, colour and text in that order, except that a line of one field is
  // taken as the text; with more, the extra fields belong to the text, commas
  // and all.
  int fields = 0;
  std::string line;  // the line as read, without its line end

  bool complete() const { return fields >= 4; }
  // The number formed by the colour field's first two characters (0 when
  // they hold none).
  int color_code() const;
};

// Splits at commas outside double quotes and drops the quotes. Any line
// gives a record.
WallRecord parse_wall_record(std::string_view line);

// A field as the wall stores it: double quotes and control bytes (0-31,
// 127) taken out, as a quote would split the record and a line break make
// two.
std::string clean_wall_field(std::string_view text);

// A field as a caller is shown it: control bytes (0-31, 127) taken out,
// whatever the file holds, so no record reaches a terminal as commands.
std::string shown_wall_field(std::string_view field);

// A new record, CR LF included. Double quotes and control bytes (0-31, 127)
// are taken out of the quoted fields: a quote would split the record and a
// line break would make two.
std::string new_record_line(std::string_view date, std::string_view author, int color_code,
                            std::string_view text);
// A record as the trim rewrites it: four quoted fields and CR LF. A record of
// fewer than four fields is written back as it was read.
std::string rewritten_record_line(const WallRecord& record);

// The SGR sequence after ESC for one of the seven wall colours (9 to 15), or
// nothing for any other code.
std::optional<std::string_view> color_sequence(int color_code);

// What the screens show of a record: its text, after its author's name and
// " says: " when names are shown (and the line has an author field), both
// as shown_wall_field gives them.
std::string shown_wall_line(const WallRecord& record, bool show_names);
// The colour code a screen shows a record in: its own when it is one of the
// seven, else `previous`, the one the line before was shown in (0 for none
// yet: the terminal's default colour).
int shown_color_code(const WallRecord& record, int previous);

struct WallScreens {
  std::string ansi;
  std::string plain;
};
// Both screens for the wall lines given, each line as shown_wall_line gives
// it. A record whose colour code is not one of the seven takes the colour of
// the nearest earlier record that had one, or the terminal's default colour
// (ESC "[0m") when none did, so that no ESC ever stands alone in front of the
// text (the terminal would swallow the text's first byte as part of the
// sequence).
WallScreens render_wall_screens(const std::vector<std::string>& lines, bool show_names);

// The port number as it may appear in a file name: the digits after any
// leading blanks, "0" when there are none. Whatever else a drop file put on
// that line never reaches a file name.
std::string port_digits(std::string_view port_text);

struct WallSettings {
  std::string port_text;          // from the drop file; only its digits are used
  std::string display_base_name;  // configuration line 5: the screens' name without extension
  std::string name_option;        // configuration line 7, proper-cased: "Name" shows authors
  std::string caller_name;        // proper-cased: the author of added lines
  std::string sysop_name;         // the author of the first-run line
  int max_lines = 0;              // cap; 0 or less keeps only the newest line
  std::string directory{};        // where QUIPWALL.* live; empty: the working directory
  int lock_timeout_ticks = 182;   // how long a change waits for another node's (10 s)
  bool web_files = true;          // <base>.HTM and <base>.JSON follow the screens
  int max_per_day = -1;           // lines one caller may add in 24 hours; below 0: no limit
  bool never_limited = false;     // the sysop adds as many as they like
};

class WallFiles {
 public:
  // What a change comes to, as a Status whose message says which file and
  // why (the system's words) when it is not ok:
  //   ok          the change is in the wall and in both screens
  //   incomplete  the change is in the wall, but a screen (or a web file)
  //               still shows the wall before it
  //   busy        another node held the wall for the whole timeout; nothing changed
  //   failed      the wall could not be read or written; it is as it was
  //   refused     the caller has added as many lines as the flood limit lets
  //               them in 24 hours; nothing changed

  // While another node holds the wall, each try for the lock waits up to a
  // tick and takes it the moment it is free; `between_tries` is called
  // between tries, where the door serves the sysop's keys and the carrier,
  // so it may end the call from inside. Without it a change tries once.
  WallFiles(FileSystem& files, Clock& clock, WallSettings settings,
            std::function<void()> between_tries = {});

  // Whether anything stands under the wall's name. A wall that is there but
  // cannot be read is never replaced by a first-run wall.
  bool wall_exists();
  // First run: a one-record wall by the sysop, the first-run screens
  // QUIPWALL.ANS and QUIPWALL.ASC (these names, whatever the base name; they
  // never show the author) and the configured screens with the same
  // contents, so that reading the wall finds them. Does nothing when the wall
  // exists by the time the lock is held.
  Status seed_wall_file();
  // Appends (today, caller_name, color_code, text), first dropping exactly
  // the oldest record when the wall holds max_lines records or more (and at
  // least one); then writes both screens. A text longer than 56 bytes is cut.
  // Under a flood limit, a caller who is not never_limited is refused once
  // they have added max_per_day lines in 24 hours; each line they add is
  // counted before it is stored, so no line is ever stored uncounted.
  Status add_wall_line(std::string_view text, int color_code);
  // Whether the flood limit leaves the caller a line to add, as the count
  // stands now (taken without the lock, to spare a caller typing a line in
  // vain; add_wall_line decides). True when there is no limit.
  bool flood_allows_a_line();
  // Where a line a caller added goes on from here (to other walls): called
  // with the new record, still under the lock and once the wall holding it
  // is durable, whether or not the screens could be written.
  void set_after_add(std::function<void(const WallRecord& added)> hook) {
    after_add_ = std::move(hook);
  }
  // Lines from elsewhere, appended in one change in their order, each
  // trimming the wall as an add does; the hook above is not called for
  // them. Texts longer than 56 bytes are cut.
  struct NewLine {
    std::string author;
    int color_code = 0;
    std::string text;
  };
  Status add_lines(const std::vector<NewLine>& lines);
  // Writes both screens from the wall as it stands; the wall is not
  // rewritten. Gives ok or incomplete.
  Status rebuild_wall_screens();
  // At start: brings a screen that does not show the wall as it stands (a
  // change whose screens failed, or a crash between the wall and its
  // screens) in line, and leaves matching ones untouched. Tries the lock
  // once: a node holding it writes the screens itself.
  Status refresh_stale_screens();
  // The wall's lines as they stand now, taken without the lock, for the
  // deletion dialog to list while the sysop chooses. Empty when there is no
  // wall.
  std::vector<std::string> read_wall_lines();
  // The wall's contents, taken without the lock; empty when there is no
  // wall, an error when one is there but cannot be read or is too large to
  // be a wall.
  Result<std::string> read_wall();
  // Deletes the line listed as number k (1-based) in `listed`, a snapshot
  // from read_wall_lines, if that record is still in the wall (field by
  // field: another node's trim may have quoted its colour code meanwhile);
  // otherwise, or for a k outside the list, the wall keeps every line.
  // Nothing but the one line is ever dropped, however long the wall. The
  // screens are not rewritten: call rebuild_wall_screens afterwards.
  // `removed`, when given, is set to whether a line was taken out: ok alone
  // does not say so, as a line already gone leaves nothing to delete.
  Status delete_listed_line(int k, const std::vector<std::string>& listed,
                            bool* removed = nullptr);

  // The files used, as given to the file system.
  const std::string& wall_path() const { return wall_path_; }
  const std::string& work_path() const { return work_path_; }
  const std::string& trim_path() const { return trim_path_; }
  const std::string& ansi_path() const { return ansi_path_; }
  const std::string& plain_path() const { return plain_path_; }
  const std::string& html_path() const { return html_path_; }
  const std::string& json_path() const { return json_path_; }
  const WallSettings& settings() const { return settings_; }
  // The flood limit's count, beside the lock.
  std::string flood_path();
  // Beside the wall, or beside the file the wall's link leads to.
  std::string lock_path();

 private:
  struct Locked {
    Status outcome;  // ok when the lock is held
    std::unique_ptr<FileLock> lock;
  };
  Locked lock_wall(bool wait = true);
  void sweep_leftovers();
  // How every change opens: the lock taken into `locked`, then the wall read
  // into `work`.
  Status begin_change(Locked& locked, std::string& work);
  static std::string without_oldest(const std::string& work);
  // The record appended to `work` as an add makes it; the line as stored.
  std::string append_record(std::string& work, std::string_view author, int color_code,
                            std::string_view text);
  Status write_screens(const std::string& work);
  // The HTML and JSON files for the wall `work`; `only_stale`: leave those
  // that already show it.
  Status write_web_files(const std::string& work, bool only_stale = false);
  Result<std::string> read_flood_ledger();
  Status store_change(const std::string& work);
  Status abandon(const Status& why);

  FileSystem& files_;
  Clock& clock_;
  WallSettings settings_;
  std::function<void()> between_tries_;
  std::function<void(const WallRecord&)> after_add_;
  bool swept_ = false;  // the stale write-beside files have been looked for
  std::string wall_path_, work_path_, trim_path_, ansi_path_, plain_path_, html_path_, json_path_;
  std::string first_ansi_path_, first_plain_path_;
};

}  // namespace qw
