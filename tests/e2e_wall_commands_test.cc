// The sysop's commands run as the built program while a session on another
// node changes the same wall: nothing of either is lost, and the screens and
// web files show the wall as it stands.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "door/text.h"
#include "door_run.h"
#include "program_run.h"
#include "wall/wall_file.h"
#include "wall/wall_commands.h"
#include "wall/wall_web.h"

namespace {

namespace fs = std::filesystem;
using qw::testing::DoorRun;
using qw::testing::run_program;
using ::testing::HasSubstr;

std::string file_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(WallCommandsEndToEnd, PostsWhileASessionAddsKeepEveryLine) {
  DoorRun session({"DOOR.SYS"}, true, qw::testing::write_remote_door_sys);
  ASSERT_TRUE(session.read_until("What would you like to do?")) << session.output;
  session.type("e");
  ASSERT_TRUE(session.read_until("Enter your Line", 5000)) << session.output;
  session.type("from the session\r");
  ASSERT_TRUE(session.read_until("Choose a Number", 5000)) << session.output;
  session.type("2");
  ASSERT_TRUE(session.read_until("Is this Correct?", 5000)) << session.output;
  session.output.clear();
  // The sysop's posts start, and the caller confirms, at one moment.
  std::vector<std::future<qw::testing::ProgramRun>> posts;
  for (int i = 0; i < 4; ++i)
    posts.push_back(std::async(std::launch::async, [&, i] {
      return run_program(session.dir,
                         {QW_BINARY, "--post", "post " + std::to_string(i), "--colour", "cyan"});
    }));
  session.type("y");
  for (auto& post : posts) {
    const qw::testing::ProgramRun run = post.get();
    EXPECT_EQ(run.status, 0) << run.error;
    EXPECT_EQ(run.output + run.error, "");
  }
  ASSERT_TRUE(session.read_until("Press any key to Continue", 10000)) << session.output;
  session.type("\r");
  ASSERT_TRUE(session.read_until("What would you like to do?")) << session.output;
  session.type("l");
  EXPECT_EQ(session.wait_exit(), 0);

  const std::vector<std::string> lines = qw::split_lines(qw::testing::wall_of(session.dir));
  std::vector<std::string> texts;
  for (const std::string& line : lines) texts.push_back(qw::parse_wall_record(line).text);
  EXPECT_THAT(texts, ::testing::UnorderedElementsAre("I hope you Enjoy This fine Door!!",
                                                     "from the session", "post 0", "post 1",
                                                     "post 2", "post 3"));
  const qw::WallScreens screens = qw::render_wall_screens(lines, true);
  EXPECT_EQ(file_of(session.dir / "WALL.ASC"), screens.plain);
  EXPECT_EQ(file_of(session.dir / "WALL.ANS"), screens.ansi);
  EXPECT_EQ(file_of(session.dir / "WALL.HTM"), qw::render_wall_html(lines, true));

  // --list shows what the wall holds, and the log tells whose line was whose.
  const qw::testing::ProgramRun listed = run_program(session.dir, {QW_BINARY, "--list"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(qw::split_lines(listed.output).size(), lines.size());
  EXPECT_THAT(listed.output, HasSubstr("Caller One  yellow  from the session\n"));
  const std::string log = file_of(session.dir / "QUIPWALL.LOG");
  EXPECT_THAT(log, HasSubstr(" node 1 added author=\"Caller One\" colour=yellow "
                             "text=\"from the session\"\n"));
  EXPECT_THAT(log, HasSubstr(" node - added author=\"Sysop Name\" colour=cyan text=\"post 2\" "
                             "via=command-line\n"));
}

// Exit statuses a script can act on, with --dir from anywhere.
TEST(WallCommandsEndToEnd, ExitStatusesTellDoneNotDoneAndMistyped) {
  const qw::TempDir scratch("qw-cmd");
  const fs::path dir = scratch.path();
  std::ofstream(dir / "QUIPWALL.CFG", std::ios::binary)
      << "cfg\r\nSysop\r\nName\r\nx\r\nWALL\r\n10\r\nName\r\n";
  const auto quipwall = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {QW_BINARY, "--dir", dir.string()});
    return run_program("/", args, {{"QUIPWALL_WEB", "0"}});
  };
  EXPECT_EQ(quipwall({"--post", "first"}).status, 0);
  EXPECT_EQ(quipwall({"--post", "second"}).status, 0);
  EXPECT_FALSE(fs::exists(dir / "WALL.HTM"));  // QUIPWALL_WEB=0
  const qw::testing::ProgramRun json = quipwall({"--list", "--json"});
  EXPECT_EQ(json.status, 0);
  EXPECT_THAT(json.output, HasSubstr("\"number\": 2, \"date\": "));
  EXPECT_THAT(json.output, HasSubstr("\"author\": \"Sysop Name\", \"colour\": \"white\", "
                                     "\"text\": \"second\"}\n]\n"));
  const qw::testing::ProgramRun wrong = quipwall({"--delete", "1", "--if-text", "second"});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_THAT(wrong.error, HasSubstr("line 1 reads \"first\""));
  EXPECT_EQ(quipwall({"--delete", "1", "--if-text", "first"}).status, 0);
  EXPECT_EQ(quipwall({"--delete", "7"}).status, 1);
  EXPECT_EQ(quipwall({"--delete", "seven"}).status, 2);
  EXPECT_EQ(quipwall({"--list"}).output,
            qw::wall_listing(qw::split_lines(qw::testing::wall_of(dir))));
  EXPECT_EQ(qw::split_lines(qw::testing::wall_of(dir)).size(), 1u);
}

// In a wall directory anyone may write to (1777), another user links the
// wall's names to a file of the door's user before the first post: the
// post neither publishes that file on the screens and web files nor
// overwrites it, and says why.
TEST(WallCommandsEndToEnd, LinksAnotherUserPlantedAreNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to plant links as another user (nobody)";
  const qw::TempDir scratch("qw-cmd-links");
  const fs::path dir = fs::path(scratch.path()) / "wall";
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::all | fs::perms::sticky_bit);
  std::ofstream(dir / "QUIPWALL.CFG", std::ios::binary)
      << "cfg\r\nSysop\r\nName\r\nx\r\nWALL\r\n10\r\nName\r\n";
  const fs::path secret = fs::path(scratch.path()) / "secret";
  std::ofstream(secret, std::ios::binary) << "root:hash:1\r\n";
  fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
  for (const char* name : {"QUIPWALL.DAT", "WALL.JSON"}) {
    fs::create_symlink(secret, dir / name);
    ASSERT_EQ(lchown((dir / name).c_str(), 65534, 65534), 0);
  }
  const auto post = [&] {
    return run_program("/", {QW_BINARY, "--dir", dir.string(), "--post", "hello"});
  };
  const qw::testing::ProgramRun refused = post();
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.error, HasSubstr("QUIPWALL.DAT: a link another user made there"));
  // The wall's own file in place of the link: the post is stored, the web
  // file still refused.
  fs::remove(dir / "QUIPWALL.DAT");
  const qw::testing::ProgramRun posted = post();
  EXPECT_EQ(posted.status, 0);
  EXPECT_THAT(posted.error, HasSubstr("WALL.JSON: a link another user made there"));
  EXPECT_EQ(file_of(secret), "root:hash:1\r\n");
  for (const char* name : {"WALL.ASC", "WALL.ANS", "WALL.HTM"})
    EXPECT_THAT(file_of(dir / name), ::testing::Not(HasSubstr("root:hash"))) << name;
  EXPECT_TRUE(fs::is_symlink(dir / "WALL.JSON"));
}

}  // namespace
