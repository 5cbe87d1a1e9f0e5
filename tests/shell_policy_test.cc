// Who may have the sysop's shell: a session started by hand, or one the
// sysop allowed with exactly "1".
#include "startup/shell_policy.h"

#include <gtest/gtest.h>

namespace qw {
namespace {

TEST(ShellAllowed, ByHandAlwaysWithADropFileOnlyWhenTheSysopSaysSo) {
  // clang-format off
  const struct {
    bool drop_file_named;
    const char* value;  // nullptr: unset
    bool allowed;
  } cases[] = {
      {false, nullptr, true}, {false, "0", true},    {true, nullptr, false}, {true, "", false},
      {true, "0", false},     {true, "yes", false},  {true, "1 ", false},    {true, "11", false},
      {true, "1", true},
  };
  // clang-format on
  for (const auto& c : cases)
    EXPECT_EQ(shell_allowed(c.drop_file_named, c.value), c.allowed)
        << c.drop_file_named << " " << (c.value ? c.value : "(unset)");
}

}  // namespace
}  // namespace qw
