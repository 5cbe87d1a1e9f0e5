// What the sysop's log cannot take reaches the system's log, made as safe
// as a log line; what it takes goes nowhere else.
#include "startup/traced_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/fake_log_file.h"
#include "platform/fake/fake_system_log.h"

namespace qw {
namespace {

struct Traced {
  FakeLogFile file;
  SysopLogWriter writer{file};
  FakeSystemLog system;
  TracedSysopLog log{writer, system};
};

TEST(TracedLog, WhatTheLogCannotTakeGoesToTheSystemLogWithWhy) {
  Traced t;
  t.file.fail = true;
  t.log.record("directory-error", "cannot use the door's directory /no/such: No such file");
  t.writer.set_node("3");
  t.log.record("end", "left \x1b[2J");
  EXPECT_EQ(t.system.lines,
            (std::vector<std::string>{
                "node - directory-error cannot use the door's directory /no/such: No such file "
                "(not in the sysop's log: QUIPWALL.LOG: No space left on device)",
                "node 3 end left \\x1b[2J (not in the sysop's log: QUIPWALL.LOG: No space left on "
                "device)"}));
}

TEST(TracedLog, WhatTheLogTakesGoesNowhereElse) {
  Traced t;
  t.log.record("end", "left");
  EXPECT_TRUE(t.system.lines.empty());
  EXPECT_EQ(t.file.lines().size(), 1u);
}

}  // namespace
}  // namespace qw
