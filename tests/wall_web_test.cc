// The wall's web files and the text the sysop's tools print: escaping,
// colours, the JSON's shape and time, and when the files are written.
#include "wall/wall_web.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/text.h"
#include "platform/cp437.h"
#include "platform/fake/fake_platform.h"
#include "wall/wall_file.h"

namespace qw {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(WallWeb, PageShowsEachLineInItsColourAndEveryRecordAsText) {
  const std::vector<std::string> wall = {
      "\"d\",\"Al <b>&amp;</b>\",12,\"<script>alert(1)</script>\"",
      "\"d\",\"O'Neil \"\"x\"\"\",99,\"\xc9\xcd\xbb \x1b[2J it's\"",  // no valid colour: red goes
                                                                      // on
      "\"d\",\"Cy\",11,\"</pre><img src=x onerror=alert(2)>\"",
  };
  const std::string page = render_wall_html(wall, true);
  EXPECT_THAT(page, HasSubstr("<span class=\"c14\">QuipWall v.1</span>\n\n"));
  EXPECT_THAT(page, HasSubstr("<span class=\"c12\">Al &lt;b&gt;&amp;amp;&lt;/b&gt; says: "
                              "&lt;script&gt;alert(1)&lt;/script&gt;</span>\n"));
  EXPECT_THAT(page, HasSubstr("<span class=\"c12\">O&#39;Neil x says: "
                              "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 [2J it&#39;s</span>\n"));
  EXPECT_THAT(page, HasSubstr("<span class=\"c11\">Cy says: &lt;/pre&gt;&lt;img src=x "
                              "onerror=alert(2)&gt;</span>\n"));
  EXPECT_THAT(page, HasSubstr(".quipwall .c12 { color: #ff5555; }"));
  for (const char* never : {"<script", "<img", "\x1b", "src=\"", "://"})
    EXPECT_THAT(page, Not(HasSubstr(never))) << never;
  // Without names, the texts alone; a wall before any valid colour in grey.
  EXPECT_THAT(render_wall_html({"\"d\",\"Al\",0,\"plain\""}, false),
              HasSubstr("<span class=\"c0\">plain</span>\n</pre>"));
}

TEST(WallWeb, JsonStringsHoldAnyTextAsText) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\""},
      {"</script><!--&", "\"\\u003c/script\\u003e\\u003c!--\\u0026\""},
      {"\t\n\r\x01\x1b\x7f", "\"\\t\\n\\r\\u0001\\u001b\\u007f\""},
      {"\xe2\x95\x94", "\"\xe2\x95\x94\""},
  };
  for (const auto& c : cases) EXPECT_EQ(json_quoted(c.in), c.out) << c.in;
}

TEST(WallWeb, JsonListsTheLinesAndTheFileSaysWhenItWasWritten) {
  const std::vector<ListedLine> lines =
      listed_lines({"\"01-02-2027\",\"Al\",14,\"hi \xb0\"", "\"01-02-2027\",\"Bo\",\"10\",\"x\""});
  const std::string array =
      "[\n"
      "  {\"number\": 1, \"date\": \"01-02-2027\", \"author\": \"Al\", \"colour\": \"yellow\", "
      "\"text\": \"hi \xe2\x96\x91\"},\n"
      "  {\"number\": 2, \"date\": \"01-02-2027\", \"author\": \"Bo\", \"colour\": \"green\", "
      "\"text\": \"x\"}\n"
      "]\n";
  EXPECT_EQ(wall_json_array(lines), array);
  EXPECT_EQ(wall_json_array({}), "[]\n");
  const std::string file = wall_json_file(lines, "2027-01-02T07:04:02Z");
  EXPECT_THAT(file, ::testing::StartsWith("{\n  \"written\": \"2027-01-02T07:04:02Z\",\n"
                                          "  \"lines\": [\n    {\"number\": 1,"));
  EXPECT_EQ(json_written_time(file), "2027-01-02T07:04:02Z");
  EXPECT_EQ(wall_json_file({}, "t"), "{\n  \"written\": \"t\",\n  \"lines\": []\n}\n");
}

TEST(WallWeb, UtcTimestamps) {
  const std::pair<int64_t, std::string> cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {951782400, "2000-02-29T00:00:00Z"},
      {1798873442, "2027-01-02T07:04:02Z"},
      {4102444799, "2099-12-31T23:59:59Z"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(utc_timestamp(seconds), text);
}

TEST(WallWeb, Utf8FromTheCommandLineBecomesCodePage437) {
  const struct {
    std::string in;
    std::optional<std::string> out;
  } cases[] = {
      {"plain \x1b ascii", "plain \x1b ascii"},  // ASCII as it is; the caller judges controls
      {"\xc3\xa9\xe2\x95\x94\xe2\x96\x88", "\x82\xc9\xdb"},  // é╔█
      {"\xe6\x97\xa5", std::nullopt},                        // 日: not in the code page
      {"\xc3", std::nullopt},                                // cut short
      {"\xc0\xa9", std::nullopt},                            // overlong
      {"\xe0\x80\xa9", std::nullopt},                        // overlong
      {"\xff", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(cp437_from_utf8(c.in), c.out) << c.in;
}

struct WebFiles : ::testing::Test {
  WallFiles wall() { return WallFiles(files, clock, settings); }
  MemFileSystem files;
  FakeClock clock;
  WallSettings settings{
      .port_text = "1", .display_base_name = "WALL", .caller_name = "Al", .max_lines = 10};
};

TEST_F(WebFiles, EveryChangeWritesThemBesideTheScreensUnlessTurnedOff) {
  EXPECT_EQ(wall().seed_wall_file(), StatusCode::ok);
  EXPECT_THAT(*files.contents("WALL.HTM"), HasSubstr("I hope you Enjoy This fine Door!!"));
  clock.seconds = 1798873442;
  EXPECT_EQ(wall().add_wall_line("second", 9), StatusCode::ok);
  EXPECT_EQ(files.contents("WALL.JSON"),
            wall_json_file(listed_lines(split_lines(*files.contents("QUIPWALL.DAT"))),
                           "2027-01-02T07:04:02Z"));
  EXPECT_THAT(*files.contents("WALL.HTM"), HasSubstr("<span class=\"c9\">second</span>"));

  settings.web_files = false;
  EXPECT_EQ(wall().add_wall_line("third", 9), StatusCode::ok);
  EXPECT_THAT(*files.contents("WALL.HTM"), Not(HasSubstr("third")));
  EXPECT_THAT(*files.contents("WALL.ASC"), HasSubstr("third"));
}

TEST_F(WebFiles, AFailedWebFileIsReportedAndTheStartBringsItInLine) {
  files.write_file("QUIPWALL.DAT", "\"d\",\"Al\",12,\"one\"\r\n");
  files.fail_paths.insert("WALL.HTM");
  EXPECT_EQ(wall().add_wall_line("two", 9), StatusCode::incomplete);
  EXPECT_FALSE(files.exists("WALL.HTM"));
  files.fail_paths.clear();
  const std::string json = *files.contents("WALL.JSON");
  clock.seconds += 60;
  files.journal.clear();
  EXPECT_EQ(wall().refresh_stale_screens(), StatusCode::ok);
  // Only the stale page is written: the JSON shows the wall already, and
  // keeps the time it was written.
  EXPECT_EQ(files.journal, std::vector<std::string>{"replace WALL.HTM"});
  EXPECT_THAT(*files.contents("WALL.HTM"), HasSubstr("two"));
  EXPECT_EQ(files.contents("WALL.JSON"), json);
}

}  // namespace
}  // namespace qw
