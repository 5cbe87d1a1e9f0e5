// Scriptable stand-ins for every platform interface, for tests: keys to type,
// bytes the caller sends, carrier up or down, the tick to show; and a record
// of what happened (bytes sent, DTR changes, screens presented).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fake/mem_files.h"
#include "platform/key_codes.h"
#include "platform/platform.h"

namespace qw {

class FakeClock : public Clock {
 public:
  uint32_t tick_count() override { return ticks; }
  std::string date_text() override { return date; }
  int64_t unix_seconds() override { return seconds; }
  // Runs on with every tick advanced, midnight or not; a tick is ~55 ms.
  int64_t milliseconds() override { return advanced * 65536000 / 1193182; }
  void advance(uint32_t n = 1) {
    ticks = (ticks + n) % kTicksPerDay;
    advanced += n;
  }

  uint32_t ticks = 18 * 3600;  // one in the morning
  int64_t advanced = 0;        // ticks advanced in all
  std::string date = "05-17-1994";
  int64_t seconds = 769136400;  // 05-17-1994, one in the morning UTC
};

// Every wait lasts exactly one tick of the fake clock, so a test runs through
// minutes of door time at once. `on_tick` runs after each advance; a test uses
// it to make keys or carrier loss arrive at a chosen moment.
class FakeWaiter : public Waiter {
 public:
  explicit FakeWaiter(FakeClock& clock) : clock_(clock) {}
  void wait_for_input_or_tick() override { tick(); }
  // One tick at a time, so on_tick sees every moment; the door's loop asks
  // again for the rest.
  // With `whole_sleeps`, the wait lasts every tick asked for unless
  // `input_ready` reports input, as a real wait does.
  void wait_for_input(uint32_t ticks) override {
    ++input_waits;
    if (!whole_sleeps) return tick();
    for (uint32_t i = 0; i < ticks; ++i) {
      tick();
      if (input_ready && input_ready()) return;
    }
  }
  void wait_for_tick() override { tick(); }
  void sleep_ms(int ms) override {
    // ceil(ms * 18.2065 / 1000) ticks
    uint32_t n = static_cast<uint32_t>((int64_t{ms} * 1193182 + 65536000 - 1) / 65536000);
    for (uint32_t i = 0; i < n; ++i) tick();
  }
  std::function<void(uint32_t ticks)> on_tick;
  int waits = 0;
  int input_waits = 0;
  bool whole_sleeps = false;
  std::function<bool()> input_ready;

 private:
  void tick() {
    ++waits;
    clock_.advance();
    if (on_tick) on_tick(clock_.ticks);
  }
  FakeClock& clock_;
};

class FakeKeyboard : public LocalKeyboard {
 public:
  bool key_waiting() override { return !keys.empty(); }
  bool alt_held() override { return !keys.empty() && keys.front().alt; }
  std::optional<LocalKey> read_key() override {
    if (keys.empty()) return std::nullopt;
    LocalKey k = keys.front();
    keys.pop_front();
    return k;
  }

  void type(std::string_view text) {
    for (unsigned char c : text)
      keys.push_back(LocalKey{std::string(1, static_cast<char>(c)), c, false});
  }
  void alt(char c) {
    const auto code = static_cast<int16_t>(-scan::alt_scan_code(static_cast<uint8_t>(c)));
    keys.push_back(LocalKey{std::string(1, '\0') + static_cast<char>(-code), code, true});
  }
  void extended(uint8_t scan_code) {
    keys.push_back(LocalKey{std::string(1, '\0') + static_cast<char>(scan_code),
                            static_cast<int16_t>(-scan_code), false});
  }

  std::deque<LocalKey> keys;
};

class FakeConsole : public SysopConsole {
 public:
  void present(const TextScreen& screen) override {
    ++presents;
    last = screen;
  }
  void suspend() override { ++suspends; }
  void resume() override { ++resumes; }
  bool is_terminal() const override { return false; }
  bool watched() const override { return watched_now; }
  void set_palette(Palette p) override { palette = p; }

  int presents = 0, suspends = 0, resumes = 0;
  bool watched_now = false;
  Palette palette = Palette::colour;
  TextScreen last;
};

class FakeShell : public CommandInterpreter {
 public:
  Status run_interactive(std::string_view shown) override {
    ++runs;
    notice = shown;
    if (during) during();
    return starts ? Status() : Status::error("/bin/sh: No such file or directory");
  }
  bool starts = true;
  int runs = 0;
  std::string notice;  // what the last run showed on the shell's screen
  std::function<void()> during;
};

class FakeLine : public Line {
 public:
  void send(std::string_view bytes) override {
    if (!carrier) return;
    if (stops_reading) return wait_on_the_caller();
    sent.append(bytes);
    if (on_send) on_send(bytes);
  }
  // Runs after every send, for a test that makes something happen part-way
  // through a long output.
  std::function<void(std::string_view bytes)> on_send;
  bool data_waiting() override { return !incoming.empty(); }
  uint8_t read_byte() override {
    if (incoming.empty()) return 0;
    uint8_t b = static_cast<uint8_t>(incoming.front());
    incoming.pop_front();
    return b;
  }
  bool carrier_lost() override { return !carrier; }
  Loss loss() const override { return lost_as; }
  const char* kind() const override { return "pseudo-terminal"; }
  void set_dtr(bool raised) override { dtr_history.push_back(raised); }
  bool can_hang_up() const override { return hangs_up; }
  void purge_input() override {
    incoming.clear();
    ++input_purges;
  }
  void purge_output() override { ++output_purges; }
  void close() override { ++closes; }
  bool owned_by_bbs() const override { return bbs_owned; }
  void set_send_timeout_seconds(int seconds) override { send_timeout_seconds = seconds; }
  void set_send_give_up(std::function<bool()> give_up) override {
    send_give_up = std::move(give_up);
  }

  void receive(std::string_view bytes) {
    incoming.insert(incoming.end(), bytes.begin(), bytes.end());
  }

  std::string sent;
  std::deque<char> incoming;
  bool carrier = true;
  Loss lost_as = Loss::hung_up;  // why, once the carrier is down
  bool bbs_owned = false;
  bool hangs_up = true;  // a modem line; false for a pseudo-terminal
  int send_timeout_seconds = 0;
  std::vector<bool> dtr_history;
  int input_purges = 0, output_purges = 0, closes = 0;
  std::function<bool()> send_give_up;
  // A caller who takes nothing: every send waits, a moment at a time
  // (`while_blocked` runs at each; a test lets time pass there), until the
  // give-up check says so and the bytes are dropped, or `stall_moments`
  // have passed and the caller counts as gone, stalled.
  bool stops_reading = false;
  std::function<void()> while_blocked;
  int stall_moments = 1000;

 private:
  void wait_on_the_caller() {
    for (int moment = 0; moment < stall_moments; ++moment) {
      if (send_give_up && send_give_up()) return;
      if (while_blocked) while_blocked();
    }
    carrier = false;
    lost_as = Loss::stalled;
  }
};

// A whole fake platform, ready to hand to a Door. A wait for a lock another
// holder keeps lasts one tick of the fake clock, as a wait for a key does.
struct FakePlatform {
  FakePlatform() {
    files.on_lock_wait = [this](int) { waiter.wait_for_tick(); };
  }
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  FakeClock clock;
  FakeWaiter waiter{clock};
  FakeKeyboard keyboard;
  FakeConsole console;
  MemFileSystem files;
  FakeShell shell;
  Platform platform{clock, waiter, keyboard, console, files, shell};
};

}  // namespace qw
