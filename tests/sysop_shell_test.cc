// The shell hot key's part in the door: what the caller and the sysop are
// told around the shell.
#include <gtest/gtest.h>

#include "door_fixture.h"
#include "input/sysop_shell.h"

namespace qw {
namespace {

TEST(SysopShell, TheShellsScreenTellsTheSysopHowToComeBack) {
  DoorFixture f;
  sysop_shell(f.door());
  EXPECT_EQ(f.fake.shell.runs, 1);
  EXPECT_EQ(f.fake.shell.notice, "Sysop DOS Shell Function:\r\n\r\nType EXIT to return to door");
}

}  // namespace
}  // namespace qw
