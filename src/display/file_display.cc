#include "display/file_display.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "door/caller_line.h"
#include "input/keys.h"
#include "input/session_clock.h"
#include "output/screen_control.h"
#include "output/send.h"
#include "door/text.h"
#include "door/file_exists.h"

namespace qw {

namespace {

// Small pieces let a key act within a few characters and keep the status
// line and the time limit served while a long screen goes out, on a line
// that writes every send (see run_bytes).
constexpr size_t kPieceBytes = 12;
// How much of a long display goes out between the session clock's turns:
// what the line gathers before a write (see send_piece).
constexpr size_t kServedBytes = 4096;

// One display's own state; a nested display (the More prompt) has its own.
struct Display {
  Display(Door& door, int16_t& mode, std::string& keys) : door(door), mode(mode), keys(keys) {}
  Door& door;
  int16_t& mode;
  std::string& keys;
  bool stop = false;
  int16_t pause_allowed = 0;
  std::string last_key;
  // Bytes sent with send_piece since serve_pieces last ran.
  size_t unserved = 0;
  void serve() {
    if (unserved == 0) return;
    unserved = 0;
    serve_pieces(door);
  }
};

bool pause_mode(int16_t mode) { return mode == display_file || mode == display_file_plain; }

// Until pause_seconds have passed or a key comes; the key that ends the pause
// only resumes the display, so it is thrown away with anything typed before.
void pause_display(Door& door) {
  const int32_t mark = door_second(door);
  flush_input(door);
  while (elapsed_door_seconds(mark, door_second(door)) < door.setting(DoorSetting::pause_seconds) &&
         key_waiting(door) == 0)
    door.os.waiter.wait_for_input_or_tick();
  flush_input(door);
}

void handle_key(Display& d) {
  Door& door = d.door;
  // The test for a key also polls the hot keys and the carrier, so it is made
  // whether or not keys may act here.
  if (key_waiting(door) == 0 || d.pause_allowed != 1) return;
  d.serve();
  const std::string k = upper_case(get_key(door));
  d.last_key = k;
  if (k == door.text(DoorText::pause_key) && pause_mode(d.mode)) {
    pause_display(door);
    return;
  }
  if (k == door.text(DoorText::stop_key) && d.mode == display_file) {
    d.stop = true;
    flush_output(door);
  }
  if (pause_mode(d.mode)) return;
  if (const size_t at = d.keys.find(k); at != std::string::npos) {
    d.stop = true;
    d.keys = d.keys.substr(at, 1);
    flush_output(door);
  }
  // Any other key is read and dropped.
}

void final_wait(Display& d) {
  d.pause_allowed = 1;
  do {
    wait_for_key(d.door);
    handle_key(d);
  } while (!d.stop);
}

// Modes 0 to 3. Keys typed during the text never act here (the pause-allowed
// flag is off), so they stay queued: for the wait of mode 1, or for whoever
// called a mode that does not wait.
void show_text(Display& d, std::string_view text) {
  for (size_t at = 0; at < text.size(); at += kPieceBytes) {
    send_text(d.door, text.substr(at, kPieceBytes));
    handle_key(d);
    if (d.stop) {
      d.keys = d.last_key;
      break;
    }
  }
  if (d.mode == display_prompt && d.keys != d.last_key) final_wait(d);
}

// Screens and text files are shown whole, however large the sysop made
// them; the bound only keeps a runaway file from taking the machine's memory
// (a text file is read whole) or, growing on, from holding the display.
constexpr size_t kLargestShownFile = size_t{64} << 20;

// The file's bytes when exactly one file answers to the name.
std::optional<std::string> read_named_file(Door& door, std::string_view name) {
  if (file_exists(door.os.files, name) != 1) return std::nullopt;
  Result<std::string> data =
      door.os.files.read_file(door.os.files.resolve(name), kLargestShownFile);
  if (!data) return std::nullopt;
  return std::move(*data);
}

// The file opened when exactly one file answers to the name.
std::unique_ptr<FileReader> open_named_file(Door& door, std::string_view name) {
  if (file_exists(door.os.files, name) != 1) return nullptr;
  Result<std::unique_ptr<FileReader>> file = door.os.files.open_reader(door.os.files.resolve(name));
  if (!file) return nullptr;
  return std::move(*file);
}

// How much of a raw display goes out between two looks for keys: one write
// to the caller's line. A line that writes every send gets the 12-byte
// pieces, and a key acts within 12 bytes; one that gathers writes only
// every few KB, and a look between its writes would learn nothing that the
// look after the write does not, as no time passes for the caller there. So
// each run goes to the line and the local screen whole, and the caller and
// the sysop see the same bytes at the same moments as piece by piece.
// Without a line, the sysop's screen is brought up to date every
// kServedBytes: that is when a local key is worth a look.
size_t run_bytes(Door& door) {
  if (door.line.local_mode() == 1) return kServedBytes;
  return std::max(kPieceBytes, comm_gathered_per_write(door));
}

// A raw display reads its file a part at a time into one buffer, each part
// a whole number of runs, so the runs fall where they would in the whole
// file: a screen of megabytes read whole would cost a fresh buffer's worth
// of page faults, more than the rest of the door's work on it.
constexpr size_t kFilePartBytes = 64 * 1024;
size_t part_bytes(size_t run) { return run * std::max<size_t>(1, kFilePartBytes / run); }

// `part` holds the file's first part. A file that can no longer be read
// ends where it stopped, as a shorter file would.
void show_raw(Display& d, FileReader& file, std::string& part, size_t run) {
  Door& door = d.door;
  const size_t part_size = part_bytes(run);
  for (size_t shown = 0;;) {
    for (size_t at = 0; at < part.size() && !d.stop; at += run) {
      const std::string_view piece = std::string_view(part).substr(at, run);
      send_piece(door, piece);
      d.unserved += piece.size();
      if (d.unserved >= kServedBytes) d.serve();
      if (door.display_interruptible() == 1) handle_key(d);
    }
    shown += part.size();
    if (d.stop || part.size() < part_size) break;
    if (!file.read_next(part, std::min(part_size, kLargestShownFile - shown)).ok()) break;
  }
  d.serve();
  if (d.stop) return;
  if (d.mode == display_screen_wait) final_wait(d);
}

void show_paged(Display& d, std::string_view data) {
  Door& door = d.door;
  d.mode = d.mode == display_paged ? display_file : display_file_plain;
  // The header took two rows of the first page.
  int counter = 2;
  for (const std::string& line : split_lines(data)) {
    if (d.stop) break;
    if (++counter == door.setting(DoorSetting::window_lines)) {
      counter = 1;
      std::string answer_keys =
          door.text(DoorText::more_yes_key) + door.text(DoorText::more_no_key) + "\r";
      std::string answer;
      prompt_for_key(door, door.text(DoorText::more_prompt), answer_keys, answer, 0);
      if (answer != "\r") send_text(door, upper_case(answer));
      send_text(door, door.text(DoorText::more_erase));
      if (answer == door.text(DoorText::more_no_key)) return;
    }
    send_line(door, line);
    if (door.display_interruptible() == 1) handle_key(d);
  }
}

}  // namespace

void display_content(Door& door, std::string_view content, int16_t& mode, std::string& keys) {
  keys = upper_case(keys);
  service_session(door, ClockTurn::check_time);
  Display d(door, mode, keys);
  if (mode <= display_text_3) {
    show_text(d, content);
    return;
  }
  const bool paged = mode == display_paged || mode == display_paged_plain;
  const size_t run = run_bytes(door);
  std::optional<std::string> data;   // a paged display's whole file
  std::unique_ptr<FileReader> file;  // a raw display's, with its first part
  std::string part;
  bool found = false;
  if (paged) {
    data = read_named_file(door, content);
    found = data.has_value();
  } else {
    file = open_named_file(door, content);
    found = file != nullptr && file->read_next(part, part_bytes(run)).ok();
  }
  if (!found) {
    show_missing_file(door);
    return;
  }
  d.pause_allowed = door.display_interruptible();
  if (mode == display_file || mode == display_paged)
    send_line(door, door.text(DoorText::page_header_text));
  else if (mode == display_file_plain || mode == display_paged_plain)
    send_line(door, door.text(DoorText::plain_header_text));
  if (paged)
    show_paged(d, *data);
  else
    show_raw(d, *file, part, run);
}

void show_file(Door& door, std::string_view name, int16_t flag) {
  int16_t mode = flag == 1 ? display_file_plain : display_file;
  std::string keys;
  display_content(door, name, mode, keys);
}

void show_text_file(Door& door, std::string_view name, int16_t flag) {
  int16_t mode = flag == 0 ? display_paged : display_paged_plain;
  std::string keys;
  display_content(door, name, mode, keys);
}

void show_screen_file(Door& door, std::string_view base, std::string_view keys,
                      std::string& pressed, int16_t flag) {
  const std::string ans = std::string(base) + ".ANS";
  const std::string asc = std::string(base) + ".ASC";
  std::string name;
  if (door.terminal_mode() != terminal_plain && file_exists(door.os.files, ans) == 1)
    name = ans;
  else if (file_exists(door.os.files, asc) == 1)
    name = asc;
  if (name.empty()) {
    show_missing_file(door);
    // As after a display that no key ended.
    pressed = upper_case(keys);
    return;
  }
  // Flags above 1 return after the file, as flag 1 does.
  int16_t mode = flag <= 0 ? display_screen_wait : display_screen;
  std::string copy(keys);
  display_content(door, name, mode, copy);
  pressed = copy;
}

void prompt_for_key(Door& door, std::string_view text, std::string& keys, std::string& answer,
                    int16_t flag) {
  int16_t mode = flag == 0   ? display_prompt
                 : flag == 1 ? display_text
                 : flag == 2 ? display_text_2
                             : display_text_3;
  display_content(door, text, mode, keys);
  answer = keys;
}

void send_file_remote(Door& door, std::string_view name) {
  const std::optional<std::string> data = read_named_file(door, name);
  if (!data) {
    show_missing_file(door);
    return;
  }
  for (const std::string& line : split_lines(*data))
    send_remote(door, line + std::string(kCrLfText));
}

void show_missing_file(Door& door) {
  send_line(door, door.text(DoorText::missing_file_text));
  wait_ticks(door, door.setting(DoorSetting::missing_file_ticks));
}

}  // namespace qw
