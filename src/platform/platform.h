// Everything the door asks of the operating system, in one bundle that
// main() builds from the POSIX implementations and a test builds from fakes.
// The bundle does not own its parts; they must outlive every Door built on it.
#pragma once

#include "platform/clock.h"
#include "platform/command.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/line.h"
#include "platform/waiter.h"

namespace qw {

struct Platform {
  Clock& clock;
  Waiter& waiter;
  LocalKeyboard& keyboard;
  SysopConsole& console;
  FileSystem& files;
  CommandInterpreter& shell;
};

}  // namespace qw
