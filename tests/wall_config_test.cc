#include "wall/wall_config.h"

#include <gtest/gtest.h>

#include "platform/fake/mem_files.h"

namespace qw {
namespace {

// read_wall_config, with the failure's message in `error`.
Result<WallConfig> read_config(FileSystem& files, std::string& error,
                               std::string_view path = "QUIPWALL.CFG") {
  Result<WallConfig> config = read_wall_config(files, path);
  error = config.status().message();
  return config;
}

std::string config_file(const std::string& line2, const std::string& line3,
                        const std::string& line6, const std::string& line7,
                        const std::string& end = "\r\n") {
  return "x" + end + line2 + end + line3 + end + "x" + end + "WALL" + end + line6 + end + line7 +
         end;
}

std::optional<WallConfig> read(const std::string& data) {
  MemFileSystem files;
  files.write_file("QUIPWALL.CFG", data);
  std::string error;
  auto config = read_config(files, error);
  EXPECT_TRUE(config) << error;
  if (!config) return std::nullopt;
  return *config;
}

TEST(WallConfig, ReadsTheSevenLines) {
  for (const char* end : {"\r\n", "\n", "\r"}) {
    SCOPED_TRACE(end[0] != '\r' ? "LF" : end[1] ? "CR LF" : "CR");
    auto c = read(config_file("JOHN", "smith", "12", "name", end) + "an eighth line\r\n");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->sysop_name, "John Smith");
    EXPECT_EQ(c->display_base_name, "WALL");
    EXPECT_EQ(c->max_lines, 12);
    EXPECT_EQ(c->name_option, "Name");
    EXPECT_EQ(c->lines[0], "x");
  }
  // The last line needs no line end; the base name is used as it stands.
  auto c = read("\r\nMary-jo\r\nO'NEIL\r\n\r\nC:\\BBS\\Wall Screen\r\n5\r\nNAMES");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->sysop_name, "Mary-Jo O'Neil");
  EXPECT_EQ(c->display_base_name, "C:\\BBS\\Wall Screen");
  EXPECT_EQ(c->name_option, "Names");
  // Blanks are squeezed as in the caller's name it is compared with: a
  // one-word name with line 3 empty is that name, with no blank after it.
  EXPECT_EQ(read(config_file("John", "", "5", ""))->sysop_name, "John");
  EXPECT_EQ(read(config_file(" mary  jo ", " o'neil ", "5", ""))->sysop_name, "Mary Jo O'Neil");
}

// The door goes on with the wall size it takes from the line; the sysop
// hears why the wall keeps fewer or more lines than the line seems to say.
TEST(WallConfig, WallSizeOutsideItsRangeIsNoted) {
  // clang-format off
  const std::pair<const char*, const char*> cases[] = {
      {"25", "QUIPWALL.CFG line 6 is 25, above 18: the wall keeps 18 lines"},
      {"0", "QUIPWALL.CFG line 6 is 0, below 1: the wall keeps only the newest line"},
      {"-3", "QUIPWALL.CFG line 6 is -3, below 1: the wall keeps only the newest line"},
      {"", "QUIPWALL.CFG line 6 holds no number (\"\"): the wall keeps only the newest line"},
      {"lots", "QUIPWALL.CFG line 6 holds no number (\"lots\"): the wall keeps only the newest line"},
      {"- 5", "QUIPWALL.CFG line 6 holds no number (\"- 5\"): the wall keeps only the newest line"},
      {"18", nullptr},
      {"1", nullptr},
      {" 7 lines", nullptr},
      {"+5", nullptr},
  };
  // clang-format on
  for (auto [line6, note] : cases) {
    auto c = read(config_file("A", "B", line6, ""));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->notes, note ? std::vector<std::string>{note} : std::vector<std::string>{})
        << line6;
  }
}

// A BBS alias is often one word: a last-name line that says nothing names
// that sysop alone. Any other last name is joined on as it always was.
TEST(WallConfig, AnEmptyOrDashLastNameNamesAOneWordSysop) {
  // clang-format off
  const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
      {{"DRAGON", ""}, "Dragon"},
      {{"dragon", "-"}, "Dragon"},
      {{"dragon", "  -  "}, "Dragon"},
      {{"dragon", "   "}, "Dragon"},
      {{"john", "smith"}, "John Smith"},
      {{"john", "--"}, "John --"},
      {{"john", "-smith"}, "John -Smith"},
  };
  // clang-format on
  for (const auto& [names, expected] : cases) {
    auto c = read(config_file(names.first, names.second, "5", ""));
    ASSERT_TRUE(c) << names.first << "/" << names.second;
    EXPECT_EQ(c->sysop_name, expected) << names.first << "/" << names.second;
  }
}

TEST(WallConfig, WallSizeIsCappedAt18) {
  // clang-format off
  const std::pair<const char*, int> cases[] = {
      {"25", 18},
      {"18", 18},
      {"5", 5},
      {"0", 0},
      {"", 0},
      {"lots", 0},
      {"  7", 7},
      {"7 lines", 7},
      {"-3", -3},
      {"+5", 5},
      {"5.7", 6},
      {"5.2", 5},
      {"32768", 18},
      {"99999999999999999999", 18},
  };
  // clang-format on
  for (auto [line6, value] : cases) {
    auto c = read(config_file("A", "B", line6, ""));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->max_lines, value) << line6;
    EXPECT_EQ(c->lines[5], value == 18 ? "18" : line6) << line6;
  }
}

TEST(WallConfig, NameOptionIsProperCased) {
  const std::pair<const char*, const char*> cases[] = {
      {"name", "Name"}, {"NAME", "Name"}, {"Name", "Name"}, {"Names", "Names"}, {"", ""}};
  for (auto [line7, option] : cases)
    EXPECT_EQ(read(config_file("A", "B", "5", line7))->name_option, option) << line7;
}

TEST(WallConfig, MissingOrShortFileIsAnErrorNamingIt) {
  MemFileSystem files;
  std::string error;
  EXPECT_FALSE(read_config(files, error));
  EXPECT_EQ(error.rfind("QUIPWALL.CFG not found: it must hold seven lines", 0), 0u) << error;

  files.write_file("quipwall.cfg", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n");
  error.clear();
  EXPECT_FALSE(read_config(files, error));
  EXPECT_NE(error.find("QUIPWALL.CFG"), std::string::npos) << error;
  EXPECT_NE(error.find("(6 lines)"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);

  files.write_file("/door/wall.cfg", config_file("A", "B", "3", ""));
  EXPECT_TRUE(read_config(files, error, "/door/wall.cfg"));
}

TEST(WallConfig, UnreadableFileOrMissingScreenNameIsAnErrorSayingSo) {
  struct Case {
    const char* what;
    std::string line5;
    bool readable, special;
    // clang-format off
    const char* error;
  } cases[] = {
      {"unreadable", "WALL", false, false, "QUIPWALL.CFG cannot be read: "},
      {"a pipe or device", "WALL", true, true, "QUIPWALL.CFG cannot be read: "},
      {"empty line 5", "", true, false, "QUIPWALL.CFG line 5 names no screen file: "},
      {"line 5 a directory", "screens/", true, false, "QUIPWALL.CFG line 5 names no screen file: "},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemFileSystem files;
    files.write_file("QUIPWALL.CFG", "x\r\nA\r\nB\r\nx\r\n" + c.line5 + "\r\n5\r\nName\r\n");
    if (!c.readable) files.unreadable.insert("QUIPWALL.CFG");
    if (c.special) files.make_special("QUIPWALL.CFG");
    std::string error;
    EXPECT_FALSE(read_config(files, error));
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

// Screens in a directory that is not there could never be written, so every
// caller would read a wall that never shows: the sysop hears of it at once.
TEST(WallConfig, ScreensInAMissingDirectoryAreAnError) {
  MemFileSystem files;
  files.write_file("QUIPWALL.CFG", "x\r\nA\r\nB\r\nx\r\nscreens/WALL\r\n5\r\nName\r\n");
  std::string error;
  EXPECT_FALSE(read_config(files, error));
  EXPECT_EQ(
      error.rfind("QUIPWALL.CFG line 5 puts the screens in screens, which does not exist: ", 0), 0u)
      << error;
  files.write_file("Screens/OLD.ANS", "");  // the directory is there, in any letter case
  EXPECT_TRUE(read_config(files, error)) << error;
  files.write_file("QUIPWALL.CFG", "x\r\nA\r\nB\r\nx\r\n/WALL\r\n5\r\nName\r\n");
  EXPECT_TRUE(read_config(files, error)) << error;  // the root is always there
}

}  // namespace
}  // namespace qw
