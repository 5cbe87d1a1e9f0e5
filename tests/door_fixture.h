// A whole door on the fake platform: local, or remote on a FakeLine, in the
// terminal mode a test asks for. Tests read what the caller was sent from
// line().sent and what the sysop sees from door().screen.
#pragma once

#include <memory>
#include <string>

#include "startup/init_door_io.h"
#include "platform/fake/fake_platform.h"
#include "door/door.h"
#include "door/door_session.h"
#include "door/door_tables.h"

namespace qw {

struct DoorFixture {
  // terminal: "0" plain, "1" ANSI, "2" AVATAR. port "0" makes a local session.
  // `sysops_terminal`: what main found of the sysop's terminal.
  explicit DoorFixture(std::string terminal = "1", std::string port = "1",
                       std::string minutes = "60", VideoFacts sysops_terminal = {}) {
    auto owned_line = std::make_unique<FakeLine>();
    line_ = owned_line.get();
    door_ = std::make_unique<Door>(fake.platform, std::move(owned_line));
    door_->video_facts = std::move(sysops_terminal);
    session = local_session();
    session.user_name = "John Smith";
    session.terminal_text = terminal;
    session.port_text = port;
    session.minutes_text = minutes;
    session.connect_text = "2400 Baud";
    DoorTexts texts = build_door_texts(session);
    DoorSettings settings = default_door_settings();
    int16_t mode = 0, flow = 2, irq = 0;
    init_door_io(*door_, texts, settings, mode, flow, irq);
    line_->sent.clear();
  }

  Door& door() { return *door_; }
  FakeLine& line() { return *line_; }
  // What the caller has been sent since the last call.
  std::string take_sent() {
    std::string s = std::move(line_->sent);
    line_->sent.clear();
    return s;
  }
  // Row `row` of the sysop's screen as text, columns `from`..`to`.
  std::string screen_text(int row, int from = 1, int to = 80) {
    std::string s;
    for (int c = from; c <= to; ++c) s.push_back(static_cast<char>(door_->screen.at(row, c).ch));
    return s;
  }

  FakePlatform fake;
  DoorSession session;

 private:
  FakeLine* line_ = nullptr;
  std::unique_ptr<Door> door_;
};

}  // namespace qw
