// The sysop's screen: shows the TextScreen on the terminal the door was started
// on, or nothing at all when it runs headless.
#pragma once

#include "platform/palette.h"
#include "platform/text_screen.h"

namespace qw {

class SysopConsole {
 public:
  virtual ~SysopConsole() = default;
  // Brings the terminal in line with the screen: only cells that changed since
  // the last call are drawn, then the cursor is placed. One write per call.
  virtual void present(const TextScreen& screen) = 0;
  // Gives the terminal back in the state the door found it in (for a shell).
  virtual void suspend() = 0;
  // Takes the terminal again; the next present() redraws everything.
  virtual void resume() = 0;
  virtual bool is_terminal() const = 0;
  // How the door's own terminal is drawn from here on; a console that
  // shows nothing ignores it.
  virtual void set_palette(Palette) {}
  // True while a sysop watches the node from elsewhere: what belongs on
  // the door's own terminal (the shell) must not run then.
  virtual bool watched() const { return false; }
};

}  // namespace qw
