#include "input/chat.h"

#include <string>

#include "door/caller_keys.h"
#include "door/caller_line.h"
#include "input/keys.h"
#include "output/send.h"

namespace qw {

namespace {

enum class Typist { nobody, sysop, caller };

constexpr size_t kChatWidth = 80;

}  // namespace

void sysop_chat(Door& door) {
  door.sysop.chat_active_ = true;
  const Activity was = door.activity;
  door.activity = Activity::chat;
  Typist last = Typist::nobody;
  send_line(door, door.text(DoorText::chat_enter_text));
  show_local(door, door.text(DoorText::chat_status_text));
  send_line(door, door.text(DoorText::chat_greeting_text));
  flush_input(door);
  std::string line;
  for (;;) {
    poll_sysop_keys(door);
    const std::string remote = read_caller_key(door);
    if (!remote.empty()) note_caller_key(door);
    std::string key;
    if (!door.os.keyboard.alt_held()) {
      if (auto local = door.os.keyboard.read_key()) key = local->text;
    }
    if (!key.empty()) {
      if (last != Typist::sysop) send_text(door, door.text(DoorText::chat_sysop_prefix));
      last = Typist::sysop;
    } else if (!remote.empty()) {
      key = remote;
      if (last != Typist::caller) send_text(door, door.text(DoorText::chat_caller_prefix));
      last = Typist::caller;
    }
    if (key.empty()) {
      // Nothing typed: the empty send keeps the time field and limit live,
      // and the idle wait keeps the chat from spinning.
      send_text(door, "");
      door.os.waiter.wait_for_input_or_tick();
      continue;
    }
    if (key.size() == 2) continue;  // local extended keys mean nothing here
    const char c = key[0];
    if (c == '\r') {
      line.clear();
      send_text(door, kCrLfText);
    } else if (c == '\b') {
      if (!line.empty()) {
        line.pop_back();
        send_backspaces(door, 1);
      }
    } else if (c == '\x1b') {
      if (last == Typist::sysop) break;  // the caller cannot end the chat
    } else {
      line.push_back(c);
      if (line.size() < kChatWidth) {
        send_text(door, key);
        continue;
      }
      // The row is full: carry the last word over to a new row.
      const size_t blank = line.rfind(' ');
      if (blank != std::string::npos) {
        const int p = static_cast<int>(blank) + 1;  // 1-based position
        send_backspaces(door, 79 - p);
        send_text(door, kCrLfText);
        line = line.substr(blank + 1);
        send_text(door, line);
      } else {
        line.clear();
        send_text(door, key);
      }
    }
  }
  send_line(door, door.text(DoorText::chat_exit_text));
  door.sysop.chat_active_ = false;
  door.activity = was;
}

}  // namespace qw
