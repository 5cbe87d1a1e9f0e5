#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "door/text.h"
#include "platform/fake/fake_platform.h"
#include "platform/posix/posix_files.h"
#include "door/door_tables.h"
#include "startup/drop_files.h"
#include "prepared_session.h"
#include "startup/start_door.h"
#include "temp_dir.h"

namespace qw {
namespace {

TEST(StartDoor, CommandLineTail) {
  EXPECT_EQ(drop_file_path_from_args({}), "");
  EXPECT_EQ(drop_file_path_from_args({"c:\\bbs\\door.sys"}), "C:\\BBS\\DOOR.SYS");
  EXPECT_EQ(drop_file_path_from_args({"", " /home/bbs/node1/door.sys", "x "}),
            "/HOME/BBS/NODE1/DOOR.SYS X ");
  EXPECT_EQ(drop_file_path_from_args({"  \xE9t\xE9"}), "\xE9T\xE9");
}

TEST(StartDoor, KindRecognitionLastTestWins) {
  // clang-format off
  const std::pair<const char*, DropFileKind> cases[] = {
      {"C:\\BBS\\DORINFO1.DEF", kind_dorinfo},  {"/BBS/DOOR.SYS", kind_door_sys},
      {"C:\\BBS\\INFO.BBS", kind_info_bbs},     {"C:\\BBS\\CALLINFO.BBS", kind_callinfo},
      {"C:\\PCBOARD\\DOOR.SYS", kind_pcboard},  {"C:\\BBS\\INFO.BBS.OLD", kind_none},
      {"C:\\SF\\DOOR.SYS", kind_door_sys},      {"C:\\BBS\\SFDOORS.DAT", kind_sfdoors},
      {"/BBS/CHAIN.TXT", kind_chain_txt},       {"/BBS/PCBOARD.SYS", kind_pcboard},
      {"/BBS/README.TXT", kind_none},
      // DOOR32.SYS is tested right after DOOR.SYS: only the later tests
      // still override it.
      {"/BBS/NODE3/DOOR32.SYS", kind_door32},   {"DOOR32.SYS", kind_door32},
      {"/BBS/DOOR32.SYS.OLD", kind_door32},     {"/DOOR32.SYS/DORINFO1.DEF", kind_door32},
      {"/DOOR.SYS/DOOR32.SYS", kind_door32},    {"/DOOR32.SYS/DOOR.SYS", kind_door32},
      {"/PCBOARD/DOOR32.SYS", kind_pcboard},    {"/BBS/DOOR32.SYS/CHAIN.TXT", kind_chain_txt},
      {"/SF/DOOR32.SYS", kind_door32},          {"/SF.DAT/DOOR32.SYS", kind_sfdoors},
      {"/BBS/DOOR32.BBS", kind_none},           {"/BBS/DOOR32.SY", kind_none},
  };
  // clang-format on
  for (auto [path, kind] : cases) EXPECT_EQ(detect_drop_file_kind(path), kind) << path;
}

TEST(StartDoor, LocalSessionValues) {
  MemFileSystem files;
  DoorSession s;
  std::string error;
  ASSERT_TRUE(prepared(files, {}, s, error));
  EXPECT_EQ(s.drop_file_kind, kind_local);
  EXPECT_EQ(s.user_name, "Unknown");
  EXPECT_EQ(s.user_location, "Nowhere");
  EXPECT_EQ(s.connect_text, "0 BAUD,N,8,1");
  EXPECT_EQ(s.port_text, "0");
  EXPECT_EQ(s.terminal_text, "2");
  EXPECT_EQ(s.minutes_text, "180");
}

// The sysop reads the path as it was typed (a path on Linux has its letter
// case) and which of the problems it was; the words before the colon stay
// the ones every sysop of the door knows.
TEST(StartDoor, UnusableDropFileIsFatalNamingThePathAsGivenAndWhy) {
  MemFileSystem files;
  files.write_file("/bbs/readme.txt", "x");
  files.write_file("/bbs/n1/door.sys", "COM1:\n");
  files.write_file("/bbs/n1/door.bak", "COM1:\n");
  files.write_file("/bbs/n3/door.sys", "COM1:\n");
  files.unreadable.insert("/BBS/N3/DOOR.SYS");
  files.make_special("/bbs/pipe/door.sys");
  const std::pair<const char*, const char*> cases[] = {
      {"/no/such/door.sys", "no such file"},
      {"/bbs/readme.txt",
       "the kind is not recognised from its name (DOOR32.SYS, DOOR.SYS, DORINFO*.DEF, "
       "INFO.BBS, CALLINFO.BBS, SFDOORS.DAT, CHAIN.TXT or PCBOARD.SYS)"},
      {"/bbs/pipe/door.sys", "it is not a regular file"},
      {"/bbs/n1/door.*", "it names more than one file"},
      {"/bbs/n3/door.sys", "it cannot be read"},
  };
  for (auto [arg, why] : cases) {
    DoorSession s;
    std::string error;
    EXPECT_FALSE(prepared(files, {arg}, s, error)) << arg;
    EXPECT_EQ(error,
              std::string("ERROR: ") + arg + " not found or BBS type not recognized: " + why);
  }
  EXPECT_EQ(files.journal.size(), 4u);  // only the fixture's own writes
}

TEST(StartDoor, LowerCaseDropFileIsFoundAndNameProperCased) {
  MemFileSystem files;
  std::string door_sys = "COM2:\r\n14400\r\n";
  for (int i = 3; i <= 9; ++i) door_sys += "x\r\n";
  door_sys += "JOHN SMITH\r\n";
  for (int i = 11; i <= 18; ++i) door_sys += "x\r\n";
  door_sys += "45\r\nGR\r\n";
  files.write_file("/home/bbs/node1/door.sys", door_sys);
  DoorSession s;
  std::string error;
  ASSERT_TRUE(prepared(files, {"/home/bbs/node1/door.sys"}, s, error)) << error;
  EXPECT_EQ(s.drop_file_path, "/HOME/BBS/NODE1/DOOR.SYS");
  EXPECT_EQ(s.user_name, "John Smith");
  EXPECT_EQ(s.port_text, "2");
  EXPECT_EQ(s.connect_text, "14400 Baud");
  EXPECT_EQ(s.minutes_text, "45");
  EXPECT_EQ(s.terminal_text, "1");
}

std::string door_sys_for(const char* name) {
  std::string text = "COM1:\r\n2400\r\n";
  for (int i = 3; i <= 9; ++i) text += "x\r\n";
  text += std::string(name) + "\r\n";
  for (int i = 11; i <= 18; ++i) text += "x\r\n";
  return text + "30\r\nGR\r\n";
}

// On a case-sensitive disk a BBS may write door.sys where an old DOOR.SYS of
// another caller still lies: the name given is the one read.
TEST(StartDoor, NameAsGivenWinsOverAnotherCase) {
  TempDir dir;
  // Written past the door's file system, which would take the second name
  // for the first file.
  std::ofstream(dir.path() + "/door.sys") << door_sys_for("NEW CALLER");
  std::ofstream(dir.path() + "/DOOR.SYS") << door_sys_for("STALE CALLER");
  PosixFileSystem files;
  const std::pair<const char*, const char*> cases[] = {{"/door.sys", "New Caller"},
                                                       {"/DOOR.SYS", "Stale Caller"}};
  for (auto [name, caller] : cases) {
    DoorSession s;
    std::string error;
    ASSERT_TRUE(prepared(files, {dir.path() + name}, s, error)) << error;
    EXPECT_EQ(s.user_name, caller) << name;
    EXPECT_EQ(s.drop_file_path, upper_case(dir.path()) + "/DOOR.SYS");
  }
  // A name that exists in no spelling is found without regard to case.
  ASSERT_TRUE(files.remove_file(dir.path() + "/door.sys"));
  DoorSession s;
  std::string error;
  ASSERT_TRUE(prepared(files, {dir.path() + "/Door.Sys"}, s, error)) << error;
  EXPECT_EQ(s.user_name, "Stale Caller");
  // ...and one that is missing in every spelling is named as it was given.
  EXPECT_FALSE(prepared(files, {dir.path() + "/gone/door.sys"}, s, error));
  EXPECT_EQ(error, drop_file_error(dir.path() + "/gone/door.sys", DropFileProblem::missing));
}

TEST(StartDoor, BannerLabels) {
  const std::pair<const char*, const char*> cases[] = {{"0", "(ASCII)"}, {"1", " (ANSI)"},
                                                       {"2", "  (AVT)"}, {"7", "  (AVT)"},
                                                       {"", nullptr},    {"\x01", nullptr}};
  for (auto [terminal, label] : cases) {
    const std::string banner = start_banner(terminal, 0);
    ASSERT_EQ(banner.size(), 80u);
    EXPECT_EQ(banner.substr(65, 7), label ? label : std::string(kLibraryBanner).substr(65, 7))
        << terminal;
    EXPECT_EQ(banner.substr(72, 8), "  (DOS) ");
  }
  EXPECT_EQ(start_banner("1", 5).substr(73, 6), "(OS/2)");
}

TEST(StartDoor, LocalStartReachesTheWallWithItsTitle) {
  FakePlatform fake;  // no QUIPWALL.CFG: the wall stops at once, in order
  Door door(fake.platform);
  DoorSession session = local_session();
  EXPECT_THROW(start_door(door, session), DoorExit);
  EXPECT_EQ(door.text(DoorText::status_title_text), std::string(33, ' ') + "QuipWall v.1");
  EXPECT_EQ(door.terminal_mode(), 2);
  EXPECT_EQ(door.line.local_mode(), 1);
  EXPECT_EQ(door.line.mode(), LineMode::local);
  EXPECT_NE(door.after_exit_message().find("QUIPWALL.CFG"), std::string::npos);
}

TEST(StartDoor, TwoMatchesCountAsMissing) {
  MemFileSystem files;
  files.write_file("/bbs/DOOR.SYS", "a");
  files.write_file("/bbs/DOOR.SYZ", "b");
  EXPECT_EQ(file_exists(files, "/BBS/DOOR.SY?"), 0);
  EXPECT_EQ(file_exists(files, "/BBS/DOOR.SYS"), 1);
  EXPECT_EQ(file_exists(files, "/BBS/NONE"), 0);
}

TEST(DoorTables, TextsAndSettings) {
  DoorSession s = local_session();
  s.user_name = "John Smith";
  const DoorTexts t = build_door_texts(s);
  EXPECT_EQ(t[DoorText::chat_greeting_text], "\r\nHello John Smith, this is the Sysop.\r\n");
  EXPECT_EQ(t[DoorText::more_prompt], "More Y/N ? ");
  EXPECT_EQ(t[DoorText::more_prompt].size(), 11u);
  EXPECT_EQ(t[DoorText::more_erase], std::string(12, '\b'));
  EXPECT_EQ(t[DoorText::status_title_text].size(), 80u);
  EXPECT_TRUE(t[DoorText::chat_sysop_prefix].empty() && t[DoorText::chat_caller_prefix].empty() &&
              t[DoorText::plain_header_text].empty());
  EXPECT_EQ(t[DoorText::chat_status_text], "\xFE ESC to End Chat Mode\r\n");
  const DoorSettings d = default_door_settings();
  EXPECT_EQ(d[DoorSetting::status_attr], 27);
  EXPECT_EQ(d[DoorSetting::window_lines], 23);
  EXPECT_EQ(d[DoorSetting::hangup_ticks], 55);
  EXPECT_EQ(d[DoorSetting::give_time_slices], 1);
}

std::string lines(std::initializer_list<std::pair<int, const char*>> set, int count) {
  std::vector<std::string> v(static_cast<size_t>(count), "x");
  for (auto [n, text] : set) v[static_cast<size_t>(n - 1)] = text;
  std::string out;
  for (auto& l : v) out += l + "\r\n";
  return out;
}

TEST(DropFiles, ReadersTable) {
  struct Case {
    DropFileKind kind;
    std::string contents;
    const char *port, *connect, *name, *terminal, *minutes;
  };
  std::string pcb(127, ' ');
  pcb[11] = 'Y';
  pcb.replace(18, 5, "9600 ");
  pcb.replace(84, 8, "JANE DOE");
  pcb.replace(92, 17, std::string(17, '\0'));
  pcb[109] = '\x2C';
  pcb[110] = '\x01';
  pcb[125] = '3';
  std::string pcb_plain = pcb;
  pcb_plain[11] = 'N';
  pcb_plain[109] = '\x5A';
  pcb_plain[110] = '\0';
  // clang-format off
  const Case cases[] = {
      {kind_dorinfo, lines({{4, "COM0"}, {5, "2400 BAUD,N,8,1"}, {7, "JOHN"}, {8, "SMITH"}, {10, "2"}, {12, "30"}}, 12),
       "0", "2400 BAUD,N,8,1", "JOHN SMITH", "2", "30"},
      {kind_door_sys, lines({{1, "COM1"}, {2, "2400"}, {10, "A B"}, {19, "10"}, {20, "NG"}}, 20), "1",
       "2400 Baud", "A B", "", "10"},
      {kind_door_sys, lines({{1, "COM1:"}, {20, "RIP"}}, 20), "1", "x Baud", "x", "1", "x"},
      {kind_info_bbs, lines({{1, "A"}, {2, "B"}, {3, "2"}, {5, "TRUE"}, {7, "9"}, {8, "TRUE"}}, 9), "0", "B", "A",
       "1", "9"},
      {kind_callinfo, lines({{1, "A"}, {2, "3"}, {5, "7"}, {6, "MONO"}, {28, "LOCAL"}, {29, "COM2"}}, 29), "0",
       "9600 Baud", "A", "", "7"},
      {kind_callinfo, lines({{2, "5"}, {29, "COM2"}}, 29), "2", "5", "x", "1", "x"},
      {kind_sfdoors, lines({{2, "A"}, {5, "2400"}, {6, "1"}, {7, "20"}, {10, "TRUE"}}, 11), "1", "2400 Baud", "A",
       "1", "20"},
      {kind_chain_txt, lines({{2, ""}, {3, "A"}, {14, "1"}, {16, "3599"}, {20, "CONN"}, {21, "4"}}, 32), "4", "CONN", "A",
       "1", " 59"},
      {kind_chain_txt, lines({{16, "60"}}, 32), "x", "x", "x", "x", " 1"},
      {kind_pcboard, pcb, "3", "9600", "JANE DOE", "1", "300"},
      {kind_pcboard, pcb_plain, "3", "9600", "JANE DOE", "", "90"},
  };
  // clang-format on
  for (const Case& c : cases) {
    DoorSession s;
    read_drop_file_text(c.kind, c.contents, s);
    EXPECT_EQ(s.port_text, c.port) << c.kind;
    EXPECT_EQ(s.connect_text, c.connect) << c.kind;
    EXPECT_EQ(s.user_name, c.name) << c.kind;
    EXPECT_EQ(s.terminal_text, c.terminal) << c.kind;
    EXPECT_EQ(s.minutes_text, c.minutes) << c.kind;
  }
}

TEST(DropFiles, ShortFilesGiveEmptyValuesAndLfLinesWork) {
  DoorSession s;
  read_drop_file_text(kind_door_sys, "COM1:\n", s);
  EXPECT_EQ(s.port_text, "1");
  EXPECT_EQ(s.user_name, "");
  EXPECT_EQ(s.connect_text, " Baud");
  DoorSession p;
  read_drop_file_text(kind_pcboard, "short", p);
  EXPECT_EQ(p.minutes_text, "0");
  EXPECT_EQ(p.port_text, "");
}

TEST(DropFiles, OverlongLinesAreCutWithoutShiftingTheLinesAfterThem) {
  const std::string huge(1 << 20, '7');
  DoorSession s;
  read_drop_file_text(kind_door_sys,
                      lines({{1, "COM2:"}, {2, huge.c_str()}, {10, huge.c_str()}, {19, "45"}}, 20),
                      s);
  EXPECT_EQ(s.connect_text, huge.substr(0, 255) + " Baud");
  EXPECT_EQ(s.user_name, huge.substr(0, 40));
  EXPECT_EQ(s.minutes_text, "45");
  // A huge line without an end, in place of the lines a format reads.
  DoorSession t;
  read_drop_file_text(kind_chain_txt, "a\r\n\r\n" + huge, t);
  EXPECT_EQ(t.user_name.size(), 40u);
  EXPECT_EQ(t.terminal_text, "");
}

TEST(DropFiles, NamesAreCutToFortyCharacters) {
  const std::string thirty(30, 'A');
  // clang-format off
  const std::pair<std::string, std::string> cases[] = {
      {lines({{7, thirty.c_str()}, {8, "SMITH"}}, 12), thirty + " SMITH"},
      {lines({{7, thirty.c_str()}, {8, thirty.c_str()}}, 12), thirty + " " + thirty.substr(0, 9)},
  };
  // clang-format on
  for (const auto& [contents, name] : cases) {
    DoorSession s;
    read_drop_file_text(kind_dorinfo, contents, s);
    EXPECT_EQ(s.user_name, name);
  }
}

// One caller is one author and one name to match the sysop's, whichever
// file the BBS wrote: padding, a whole alias on a DORINFO's first-name line
// with the last-name line empty, doubled blanks.
TEST(DropFiles, NamesHaveTheirBlanksSqueezedInEveryFormat) {
  std::string pcb(127, ' ');
  pcb.replace(84, 12, "  TESTER ONE");
  // clang-format off
  const std::pair<DropFileKind, std::string> cases[] = {
      {kind_dorinfo, lines({{7, "TESTER ONE"}, {8, ""}}, 12)},
      {kind_dorinfo, lines({{7, " TESTER "}, {8, " ONE "}}, 12)},
      {kind_door_sys, lines({{10, "Tester  One "}}, 20)},
      {kind_info_bbs, lines({{1, " Tester One"}}, 9)},
      {kind_callinfo, lines({{1, "Tester   One"}}, 29)},
      {kind_sfdoors, lines({{2, "Tester One  "}}, 11)},
      {kind_chain_txt, lines({{2, ""}, {3, "  Tester One"}}, 32)},
      {kind_chain_txt, lines({{2, " Tester  One "}}, 32)},
      {kind_door_sys, lines({{36, "TESTER   ONE"}}, 52)},
      {kind_door32, lines({{7, " Tester  One "}}, 11)},
      {kind_pcboard, pcb},
  };
  // clang-format on
  for (const auto& [kind, contents] : cases) {
    DoorSession s;
    read_drop_file_text(kind, contents, s);
    EXPECT_EQ(proper_case(s.user_name), "Tester One") << kind << ": [" << s.user_name << "]";
  }
  // DOOR32.SYS's real name beside an alias is not the caller's name.
  DoorSession door32;
  read_drop_file_text(kind_door32, lines({{6, " REAL   PERSON "}, {7, "Dragon"}}, 11), door32);
  EXPECT_EQ(door32.user_name, "Dragon");
  // Cut to forty characters, a name ends with no blank either.
  DoorSession s;
  read_drop_file_text(kind_dorinfo, lines({{7, std::string(39, 'A').c_str()}, {8, "B"}}, 12), s);
  EXPECT_EQ(s.user_name, std::string(39, 'A'));
}

TEST(TextLines, EveryLineEndSplitsOnceAndCrLfIsOne) {
  using V = std::vector<std::string>;
  // clang-format off
  const struct { const char* in; V out; } cases[] = {
      {"a\r\nb\nc", V{"a", "b", "c"}},
      {"a\rb\rc\r", V{"a", "b", "c"}},
      {"a\r\n\r\nb", V{"a", "", "b"}},
      {"a\n\rb", V{"a", "", "b"}},  // LF CR is two line ends
      {"a\r", V{"a"}},
      {"\r\n", V{""}},
      {"", V{}},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(split_lines(c.in), c.out) << c.in;
  // A CR-only drop file is read line by line too.
  DoorSession s;
  read_drop_file_text(kind_door_sys, "COM2:\r38400\r", s);
  EXPECT_EQ(s.port_text, "2");
}

}  // namespace
}  // namespace qw
