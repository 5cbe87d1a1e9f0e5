// The wall on disk: QUIPWALL.DAT, one record a line, oldest first, and the
// two screens generated from it after every change, <base>.ANS in colour and
// <base>.ASC in plain text.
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
// screens are written from it and the copy deleted; the screens follow the
// wall and are only ever behind it, never ahead. A copy left by a change cut
// short is overwritten by the next change on the same port. Only the file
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

struct WallScreens {
  std::string ansi;
  std::string plain;
};
// Both screens for the wall lines given, authors and texts as shown_wall_field
// gives them. A record whose colour code is not
// one of the seven takes the colour of the nearest earlier record that had
// one, or the terminal's default colour (ESC "[0m") when none did, so that no
// ESC ever stands alone in front of the text (the terminal would swallow the
// text's first byte as part of the sequence).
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
};

class WallFiles {
 public:
  // What a change comes to, as a Status whose message says which file and
  // why (the system's words) when it is not ok:
  //   ok          the change is in the wall and in both screens
  //   incomplete  the change is in the wall, but a screen still shows the wall before it
  //   busy        another node held the wall for the whole timeout; nothing changed
  //   failed      the wall could not be read or written; it is as it was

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
  Status add_wall_line(std::string_view text, int color_code);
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
  // Beside the wall, or beside the file the wall's link leads to.
  std::string lock_path();

 private:
  struct Locked {
    Status outcome;  // ok when the lock is held
    std::unique_ptr<FileLock> lock;
  };
  Locked lock_wall(bool wait = true);
  Result<std::string> read_wall();
  // How every change opens: the lock taken into `locked`, then the wall read
  // into `work`.
  Status begin_change(Locked& locked, std::string& work);
  static std::string without_oldest(const std::string& work);
  Status write_screens(const std::string& work);
  Status store_change(const std::string& work);
  Status abandon(const Status& why);

  FileSystem& files_;
  Clock& clock_;
  WallSettings settings_;
  std::function<void()> between_tries_;
  void sweep_before_writing();
  bool swept_ = false;  // the stale write-beside files have been looked for
  std::string wall_path_, work_path_, trim_path_, ansi_path_, plain_path_;
  std::string first_ansi_path_, first_plain_path_;
};

}  // namespace qw
