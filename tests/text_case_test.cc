#include "door/text.h"

#include <gtest/gtest.h>

namespace qw {
namespace {

TEST(TextCase, ProperCase) {
  // clang-format off
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"e", "E"},
      {"x.", "X."},
      {"JOHN SMITH", "John Smith"},
      {"o'neil-SMITH jr.", "O'Neil-Smith Jr."},
      {"'tis", "'Tis"},  // the byte after a leading apostrophe too
      {"a  b", "A  B"},  // a blank after a blank stays a blank
      {"mary-jo.o'x", "Mary-Jo.O'X"},
      {"\x84RGER \xE9T\xC9", "\x84rger \xE9t\xC9"},  // only ASCII letters change
      {"1ST", "1st"},
      {"name", "Name"},
      {"NAMES", "Names"},
  };
  // clang-format on
  for (auto [in, out] : cases) EXPECT_EQ(proper_case(in), out) << in;
}

}  // namespace
}  // namespace qw
