/*
 * Builds the door's terminal, console, keyboard, waiter and shell in dependency order and hands
 * them out as one bundle of references, in which a watch server, when there is one, replaces both
 * keyboard and console.
 */
#include "platform/posix/posix_platform.h"

#include "platform/posix/posix_console.h"
#include "platform/posix/posix_shell.h"
#include "platform/posix/posix_terminal.h"
#include "platform/posix/watch_server.h"

namespace qw {

PosixPlatform::PosixPlatform(FileSystem& files, const PosixPlatformOptions& options)
    : files_(files) {
  if (!options.terminal_path.empty())
    terminal_ = PosixTerminal::open(options.terminal_path.c_str());
  PosixKeyboard* keyboard = nullptr;
  if (terminal_) {
    console_ = std::make_unique<PosixConsole>(*terminal_);
    auto posix_keyboard = std::make_unique<PosixKeyboard>(terminal_->fd(), options.esc_deadline_ms);
    // Taken before the move below empties posix_keyboard; headless, the waiter gets null instead.
    keyboard = posix_keyboard.get();
    keyboard_ = std::move(posix_keyboard);
  } else {
    console_ = std::make_unique<HeadlessConsole>();
    keyboard_ = std::make_unique<NullKeyboard>();
  }
  waiter_ = std::make_unique<PosixWaiter>(clock_, keyboard);
  shell_ = std::make_unique<PosixShell>(terminal_.get(), *console_, options.shell_allowed);
  if (options.watch_node != 0) {
    auto server = WatchServer::listen(options.watch_node, *console_, *keyboard_);
    if (server) {
      watch_ = std::move(*server);
      waiter_->add_source(*watch_);
    } else {
      // Not fatal: watch_ stays null, so platform() hands out the plain keyboard and console.
      watch_error_ = server.status().message();
    }
  }
}

// The terminal goes last, after everything that refers to it.
PosixPlatform::~PosixPlatform() {
  // watch_ is declared after waiter_ and so destroyed first; the waiter must let go of it before
  // that.
  if (watch_) waiter_->remove_source();
}

Platform PosixPlatform::platform() {
  if (watch_) return Platform{clock_, *waiter_, *watch_, *watch_, files_, *shell_};
  return Platform{clock_, *waiter_, *keyboard_, *console_, files_, *shell_};
}

// Suspends without destroying, as console_ and shell_ still refer to the terminal object.
void PosixPlatform::release_terminal() {
  if (terminal_) terminal_->suspend();
}

}  // namespace qw
