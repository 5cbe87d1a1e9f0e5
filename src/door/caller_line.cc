#include "door/caller_line.h"

#include "door/text.h"

namespace qw {

namespace {
Line* open_line(Door& door) { return door.line.in_use(); }
}  // namespace

void comm_open(Door& door, int16_t& requested_mode, int16_t flow_control, int16_t& irq) {
  const int16_t port = port_number(door.text(DoorText::port_text));
  int16_t mode = requested_mode;
  if (port == 0 || !door.line.given()) mode = static_cast<int16_t>(LineMode::local);
  if (mode == static_cast<int16_t>(LineMode::fossil)) {
    // The probe: a line the BBS set up and still owns answers as a FOSSIL
    // would; a device the door opened itself is driven directly.
    door.screen.wipe();
    if (!door.line.device().owned_by_bbs()) mode = static_cast<int16_t>(LineMode::serial);
  }
  if (mode == static_cast<int16_t>(LineMode::fossil)) {
    irq = kFossilSignature;
    door.screen.wipe();
    door.texts_[DoorText::connect_text] += " (Fossil)";
  } else if (mode != static_cast<int16_t>(LineMode::serial)) {
    mode = static_cast<int16_t>(LineMode::local);
  }
  door.line.choose(port, static_cast<LineMode>(mode));
  if (Line* line = open_line(door)) line->set_send_timeout_seconds(door.clock.inactivity_limit);
  requested_mode = mode;
}

void comm_set_send_timeout(Door& door, int seconds) {
  if (Line* line = open_line(door)) line->set_send_timeout_seconds(seconds);
}

void comm_set_send_give_up(Door& door, bool (*stop)(Door& door)) {
  Line* line = open_line(door);
  if (line == nullptr) return;
  if (stop == nullptr)
    line->set_send_give_up({});
  else
    line->set_send_give_up([&door, stop] { return stop(door); });
}

void comm_send(Door& door, std::string_view bytes) {
  Line* line = open_line(door);
  if (line == nullptr) return;
  if (door.charset.charset == Charset::utf8) {
    cp437_to_utf8(bytes, door.charset.translated);
    line->send(door.charset.translated);
  } else if (door.charset.charset == Charset::latin1) {
    cp437_for_latin1(bytes, door.charset.translated);
    line->send(door.charset.translated);
  } else {
    line->send(bytes);
  }
}

void comm_flush(Door& door) {
  if (Line* line = open_line(door)) line->flush();
}

size_t comm_gathered_per_write(Door& door) {
  Line* line = open_line(door);
  return line != nullptr ? line->gathered_per_write() : 0;
}

int16_t comm_data_waiting(Door& door) {
  Line* line = open_line(door);
  return line != nullptr && line->data_waiting() ? 1 : 0;
}

uint8_t comm_read_byte(Door& door) {
  Line* line = open_line(door);
  return line != nullptr ? line->read_byte() : 0;
}

int16_t comm_carrier_lost(Door& door) {
  Line* line = open_line(door);
  return line != nullptr && line->carrier_lost() ? 1 : 0;
}

void comm_set_dtr(Door& door, int16_t flag) {
  if (Line* line = open_line(door)) line->set_dtr(flag != 0);
}

bool comm_can_hang_up(Door& door) {
  Line* line = open_line(door);
  return line != nullptr && line->can_hang_up();
}

void flush_input(Door& door) {
  if (Line* line = open_line(door)) line->purge_input();
  door.caller_keys.reset();
  while (door.os.keyboard.read_key()) {
  }
}

void flush_output(Door& door) {
  if (Line* line = open_line(door)) line->purge_output();
}

void comm_close(Door& door) {
  Line* line = open_line(door);
  if (door.line.close() && line != nullptr) line->close();
}

}  // namespace qw
