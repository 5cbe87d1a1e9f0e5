// The watch protocol on its own, who may watch, and the door's side of it
// (WatchServer) driven in-process through sockets whose peers are made up.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/posix_console.h"
#include "platform/posix/posix_keyboard.h"
#include "platform/posix/watch_server.h"
#include "platform/watch_protocol.h"
#include "platform/watch_screen.h"
#include "startup/watch_words.h"
#include "temp_dir.h"
#include "terminal_model.h"

namespace qw {
namespace {

using testing::TerminalModel;
using watch::Message;
using watch::MessageReader;

TEST(WatchProtocol, MessagesCutAnywhereComeOutWhole) {
  const std::vector<Message> sent = {
      {watch::hello, watch::hello_payload(watch::Request::watch)},
      {watch::keys, "\x1bx"},
      {watch::redraw, ""},
      {watch::keys, std::string(1024, 'k')},
  };
  std::string bytes;
  for (const Message& m : sent) bytes += watch::encode(m.type, m.payload);
  for (size_t piece : {size_t{1}, size_t{2}, size_t{7}, bytes.size()}) {
    MessageReader reader(watch::kMaxWatcherPayload, "HKF");
    std::vector<Message> got;
    for (size_t at = 0; at < bytes.size(); at += piece) {
      reader.feed(std::string_view(bytes).substr(at, piece));
      while (auto m = reader.next()) got.push_back(*m);
    }
    EXPECT_EQ(got, sent) << "pieces of " << piece;
    EXPECT_FALSE(reader.spoiled());
  }
}

TEST(WatchProtocol, AnOversizedOrUnknownMessageSpoilsTheStream) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"one byte over the limit", std::string("K\x04\x01", 3)},
      {"the longest length there is", std::string("K\xff\xff", 3)},
      {"a door's message from a watcher", watch::encode(watch::screen, "x")},
      {"no type at all", std::string("\0\0\0", 3)},
  };
  for (const auto& c : cases) {
    MessageReader reader(watch::kMaxWatcherPayload, "HKF");
    reader.feed(c.bytes + watch::encode(watch::keys, "a"));
    EXPECT_EQ(reader.next(), std::nullopt) << c.what;
    EXPECT_TRUE(reader.spoiled()) << c.what;
    reader.feed(watch::encode(watch::keys, "b"));
    EXPECT_EQ(reader.next(), std::nullopt) << "nothing after it counts: " << c.what;
  }
}

TEST(WatchProtocol, Hello) {
  const struct {
    std::string payload;
    std::optional<int> version;
    watch::Request request;
    Palette palette = Palette::colour;
  } cases[] = {
      {"QUIPWALL-WATCH 1 watch", 1, watch::Request::watch},
      {"QUIPWALL-WATCH 1 list", 1, watch::Request::list},
      {"QUIPWALL-WATCH 1 watch monochrome", 1, watch::Request::watch, Palette::monochrome},
      {"QUIPWALL-WATCH 1 list monochrome", std::nullopt, {}},
      {"QUIPWALL-WATCH 1 watch colour", std::nullopt, {}},
      // Another version is told apart, whatever else it says.
      {"QUIPWALL-WATCH 2 watch colour=256", 2, watch::Request::watch},
      {"QUIPWALL-WATCH 1 frob", std::nullopt, {}},
      {"QUIPWALL-WATCH 1 watch please", std::nullopt, {}},
      {"QUIPWALL-WATCH 1 list 2", std::nullopt, {}},
      {"QUIPWALL-WATCH 1", std::nullopt, {}},
      {"QUIPWALL-WATCH one watch", std::nullopt, {}},
      {"HELLO 1 watch", std::nullopt, {}},
      {"", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    const auto hello = watch::parse_hello(c.payload);
    ASSERT_EQ(hello.has_value(), c.version.has_value()) << c.payload;
    if (!hello) continue;
    EXPECT_EQ(hello->version, *c.version) << c.payload;
    if (hello->version != watch::kVersion) continue;
    EXPECT_EQ(hello->request, c.request) << c.payload;
    EXPECT_EQ(hello->palette, c.palette) << c.payload;
  }
  const auto mono = watch::parse_hello(
      watch::hello_payload(watch::Request::watch, watch::kVersion, Palette::monochrome));
  ASSERT_TRUE(mono.has_value());
  EXPECT_EQ(mono->palette, Palette::monochrome);
  EXPECT_EQ(watch::hello_payload(watch::Request::list, watch::kVersion, Palette::monochrome),
            "QUIPWALL-WATCH 1 list");
  EXPECT_EQ(watch::parse_welcome(watch::welcome_payload(12))->node, 12);
  EXPECT_EQ(watch::parse_welcome("7 x y")->version, 7);
  EXPECT_EQ(watch::parse_welcome("1 x"), std::nullopt);
}

TEST(WatchProtocol, NodeStateRoundTrip) {
  const watch::NodeState state{3, "Tab\tIn Name", -2, "in chat", 75};
  const auto back = watch::parse_node(watch::node_payload(state));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->caller, "Tab In Name");
  EXPECT_EQ(back->minutes_left, -2);
  EXPECT_EQ(back->doing, "in chat");
  EXPECT_EQ(back->idle_seconds, 75);
  EXPECT_EQ(watch::parse_node("1\tname\t3\tmenu"), std::nullopt);
}

// A watcher can hang the caller up: only the door's user, root, and in a
// group-shared directory that group's members.
TEST(WatchAccess, WhoMayWatch) {
  const watch::WatchAccess alone{1000, std::nullopt};
  const watch::WatchAccess shared{1000, 50};
  const struct {
    const char* who;
    watch::PeerCredentials peer;
    bool alone, shared;
  } cases[] = {
      {"the door's user", {1000, 1000, {}}, true, true},
      {"root", {0, 0, {}}, true, true},
      {"another user", {1001, 1001, {}}, false, false},
      {"another user whose group is the directory's", {1001, 50, {}}, false, true},
      {"another user in the directory's group", {1001, 1001, {20, 50}}, false, true},
      {"another user in other groups", {1001, 1001, {20, 51}}, false, false},
      {"a user with the door's group only", {1001, 1000, {1000}}, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(watch::watcher_allowed(c.peer, alone), c.alone) << c.who;
    EXPECT_EQ(watch::watcher_allowed(c.peer, shared), c.shared) << c.who << " (shared)";
  }
}

// Where users beside the directory's owner (and its group, when shared) may
// rename or replace a socket, neither side trusts one.
TEST(WatchAccess, WhereOthersMayReplaceSockets) {
  const struct {
    uint32_t mode;
    bool others_may;
  } cases[] = {
      {0040700, false}, {0040755, false}, {0040775, true},  {0042775, false},
      {0042770, false}, {0040777, true},  {0041777, false}, {0042777, true},
      {0043777, false}, {0040703, true},  {0041770, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(watch::others_may_replace_sockets(c.mode), c.others_may) << std::oct << c.mode;
}

// --- the door's side, in-process -------------------------------------------

// The server listens in the current directory: a scratch one for each test.
struct InScratchDir {
  TempDir dir{"qw-watch"};
  std::filesystem::path was = std::filesystem::current_path();
  InScratchDir() { std::filesystem::current_path(dir.path()); }
  ~InScratchDir() { std::filesystem::current_path(was); }
};

// The far end of a connection handed to the server, with made-up
// credentials: reads back what the door sends.
struct FakePeer {
  int mine = -1, theirs = -1;
  MessageReader reader{watch::kMaxPayload, "WNSTE"};
  bool closed = false;

  FakePeer() {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    mine = sv[0];
    theirs = sv[1];
  }
  ~FakePeer() {
    if (mine >= 0) close(mine);
  }
  void say(char type, std::string_view payload) { say_raw(watch::encode(type, payload)); }
  void say_raw(std::string_view bytes) {
    ASSERT_EQ(write(mine, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Every message that arrives within `ms`; `closed` once the door hung up.
  std::vector<Message> hear(int ms = 200) {
    std::vector<Message> got;
    pollfd p{mine, POLLIN, 0};
    while (!closed && poll(&p, 1, ms) > 0) {
      char buf[65536];
      const ssize_t n = read(mine, buf, sizeof buf);
      if (n <= 0) {
        closed = true;
        break;
      }
      reader.feed(std::string_view(buf, static_cast<size_t>(n)));
      ms = 20;
    }
    while (auto m = reader.next()) got.push_back(*m);
    return got;
  }
};

std::string screen_bytes(const std::vector<Message>& messages) {
  std::string s;
  for (const Message& m : messages)
    if (m.type == watch::screen) s += m.payload;
  return s;
}

struct ServerFixture : InScratchDir {
  HeadlessConsole console;
  NullKeyboard keyboard;
  TextScreen screen;
  std::vector<std::string> log;
  std::unique_ptr<WatchServer> server;

  ServerFixture() {
    auto made = WatchServer::listen(3, console, keyboard);
    EXPECT_TRUE(made.ok()) << made.status();
    if (made) server = std::move(*made);
    server->set_access({1000, std::nullopt});
    server->set_words(watcher_words(3));
    server->set_reporter([this](std::string_view line) { log.emplace_back(line); });
    server->set_state_source([] { return watch::NodeState{0, "Caller \x82", 29, "menu", 4}; });
    for (int c = 1; c <= 5; ++c) screen.put(9, c, static_cast<uint8_t>("Hello"[c - 1]), 7);
    server->present(screen);
  }
  // One pass of the door's wait: what poll() finds is served.
  void serve() {
    std::vector<pollfd> fds;
    server->add_pollfds(fds);
    server->before_sleep();
    poll(fds.data(), fds.size(), 50);
    server->after_poll(fds.data(), fds.size());
  }
  // A peer let in with these credentials, greeted, welcome heard.
  void attach(FakePeer& peer, uint32_t uid = 1000, Palette palette = Palette::colour) {
    server->take_connection(peer.theirs, {uid, uid, {}});
    peer.say(watch::hello, watch::hello_payload(watch::Request::watch, watch::kVersion, palette));
    serve();
  }
};

TEST(WatchServer, ListensOwnerOnlyAndRemovesItsSocket) {
  InScratchDir here;
  HeadlessConsole console;
  NullKeyboard keyboard;
  {
    auto server = WatchServer::listen(4, console, keyboard);
    ASSERT_TRUE(server.ok()) << server.status();
    struct stat st {};
    ASSERT_EQ(lstat("QUIPWALL4.SCK", &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A second door for the same node must not take a running node's socket.
    auto second = WatchServer::listen(4, console, keyboard);
    EXPECT_FALSE(second.ok());
    EXPECT_TRUE(std::filesystem::exists("QUIPWALL4.SCK"));
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("QUIPWALL4.SCK")));
}

TEST(WatchServer, NeverRemovesAFileThatIsNoSocket) {
  InScratchDir here;
  std::ofstream("QUIPWALL5.SCK") << "the sysop's notes";
  HeadlessConsole console;
  NullKeyboard keyboard;
  EXPECT_FALSE(WatchServer::listen(5, console, keyboard).ok());
  std::ifstream in("QUIPWALL5.SCK");
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "the sysop's notes");
}

TEST(WatchServer, APeerOfAnotherUserIsRefusedAndNothingElseChanges) {
  ServerFixture f;
  FakePeer stranger;
  // It says its hello and types at once, before the door has looked.
  stranger.say(watch::hello, watch::hello_payload(watch::Request::watch));
  stranger.say(watch::keys, "\x1bh");
  f.server->take_connection(stranger.theirs, {1001, 1001, {}});
  f.serve();
  const auto heard = stranger.hear();
  ASSERT_EQ(heard.size(), 1u) << "told why in one message, and never welcomed";
  EXPECT_EQ(heard[0].type, watch::refused);
  EXPECT_TRUE(stranger.closed);
  EXPECT_FALSE(f.server->watched());
  // Whatever it said reaches nothing.
  EXPECT_FALSE(f.server->key_waiting());

  FakePeer own;
  f.attach(own);
  EXPECT_TRUE(f.server->watched());
  EXPECT_EQ(own.hear()[0].type, watch::welcome);
}

TEST(WatchServer, AFullFrameOnAttachThenOnlyTheChange) {
  ServerFixture f;
  FakePeer peer;
  f.attach(peer);
  const auto first = peer.hear();
  ASSERT_GE(first.size(), 2u);
  EXPECT_EQ(first[0], (Message{watch::welcome, "1 3"}));
  const std::string full = screen_bytes(first);
  EXPECT_EQ(full.rfind("\x1b[0m\x1b[2J", 0), 0u) << "drawn from a clear screen";
  EXPECT_NE(full.find("Hello"), std::string::npos);
  EXPECT_NE(full.find("Watching node 3. Ctrl-] detaches."), std::string::npos);
  EXPECT_GT(full.size(), 2000u);

  f.screen.put(9, 1, 'J', 7);
  f.server->present(f.screen);
  f.serve();
  const std::string change = screen_bytes(peer.hear());
  EXPECT_NE(change.find('J'), std::string::npos);
  EXPECT_LT(change.size(), 40u) << change;
}

// Each watcher is drawn in its own terminal's palette, whatever the door's
// own console is.
TEST(WatchServer, EachWatcherGetsItsOwnTerminalsColours) {
  ServerFixture f;
  for (int c = 1; c <= 5; ++c) f.screen.put(10, c, static_cast<uint8_t>("Green"[c - 1]), 0x1A);
  f.server->set_palette(Palette::monochrome);
  f.server->present(f.screen);
  FakePeer colour, mono;
  f.attach(colour);
  f.attach(mono, 1000, Palette::monochrome);
  TerminalModel in_colour, in_mono;
  in_colour.feed(screen_bytes(colour.hear()));
  in_mono.feed(screen_bytes(mono.hear()));
  ASSERT_TRUE(in_colour.shows("Green"));
  ASSERT_TRUE(in_mono.shows("Green"));
  EXPECT_EQ(in_colour.pen_at(10, 1), (TerminalModel::Pen{.fg = 92, .bg = 44}));
  EXPECT_EQ(in_mono.pen_at(10, 1), (TerminalModel::Pen{.bold = true, .reverse = true}));
  for (int r = 1; r <= TextScreen::kRows; ++r)
    for (int c = 1; c <= TextScreen::kCols; ++c)
      ASSERT_FALSE(in_mono.pen_at(r, c).coloured()) << r << "," << c;
}

// A resized terminal has lost what it showed: the watcher asks for it all.
TEST(WatchServer, ARedrawRequestGetsAWholeFrame) {
  ServerFixture f;
  FakePeer peer;
  f.attach(peer);
  peer.hear();
  f.serve();
  EXPECT_EQ(screen_bytes(peer.hear(50)), "") << "nothing changed, nothing sent";
  peer.say(watch::redraw, "");
  f.serve();
  const std::string again = screen_bytes(peer.hear());
  EXPECT_EQ(again.rfind("\x1b[0m\x1b[2J", 0), 0u);
  EXPECT_NE(again.find("Hello"), std::string::npos);
  EXPECT_GT(again.size(), 2000u);
}

TEST(WatchServer, WatchersKeysAreTheKeyboardsKeys) {
  ServerFixture f;
  FakePeer one, two;
  f.attach(one);
  f.attach(two);
  two.say(watch::keys, "\x1bx");
  one.say(watch::keys, "a");
  f.serve();
  f.serve();
  // In the order the watchers attached, each watcher's keys in order.
  ASSERT_TRUE(f.server->key_waiting());
  EXPECT_FALSE(f.server->alt_held());
  EXPECT_EQ(f.server->read_key()->text, "a");
  ASSERT_TRUE(f.server->alt_held());
  EXPECT_EQ(f.server->read_key()->code, -45) << "Alt-X, as the console's decoder makes it";
  EXPECT_FALSE(f.server->key_waiting());
  // A lone ESC becomes a key once its deadline has passed, as at the console.
  one.say(watch::keys, "\x1b");
  f.serve();
  EXPECT_GE(f.server->ms_to_deadline(), 0);
  usleep((KeyDecoder::kDefaultDeadlineMs + 20) * 1000);
  ASSERT_TRUE(f.server->key_waiting());
  EXPECT_EQ(f.server->read_key()->text, "\x1b");
}

TEST(WatchServer, AMalformedWatcherIsClosedAndTheOthersGoOn) {
  const struct {
    const char* what;
    std::string bytes;
    bool greet;
  } cases[] = {
      {"keys before its hello", watch::encode(watch::keys, "x"), false},
      {"no hello at all", watch::encode(watch::hello, "GET / HTTP/1.0"), false},
      {"a second hello", watch::encode(watch::hello, watch::hello_payload(watch::Request::watch)),
       true},
      {"an oversized message", std::string("K\x10\x00", 3) + std::string(4096, 'x'), true},
      {"a type it may not send", watch::encode(watch::screen, "\x1b[2J"), true},
  };
  for (const auto& c : cases) {
    ServerFixture f;
    FakePeer good, bad;
    f.attach(good);
    good.hear();
    if (c.greet) {
      f.attach(bad);
      bad.hear();
    } else {
      f.server->take_connection(bad.theirs, {1000, 1000, {}});
    }
    bad.say_raw(c.bytes);
    f.serve();
    bad.hear();
    EXPECT_TRUE(bad.closed) << c.what;
    EXPECT_FALSE(f.server->key_waiting()) << c.what;
    // The other watcher still watches and types.
    good.say(watch::keys, "g");
    f.serve();
    ASSERT_TRUE(f.server->key_waiting()) << c.what;
    EXPECT_EQ(f.server->read_key()->text, "g");
    f.screen.put(1, 1, 'Z', 7);
    f.server->present(f.screen);
    f.serve();
    EXPECT_NE(screen_bytes(good.hear()).find('Z'), std::string::npos) << c.what;
  }
}

TEST(WatchServer, AWatcherOfAnotherVersionIsToldWhy) {
  ServerFixture f;
  FakePeer peer;
  f.server->take_connection(peer.theirs, {1000, 1000, {}});
  peer.say(watch::hello, watch::hello_payload(watch::Request::watch, 2));
  f.serve();
  const auto heard = peer.hear();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].type, watch::refused);
  EXPECT_NE(heard[0].payload.find("version 1"), std::string::npos) << heard[0].payload;
  EXPECT_NE(heard[0].payload.find("version 2"), std::string::npos) << heard[0].payload;
  EXPECT_TRUE(peer.closed);
}

TEST(WatchServer, AListingIsAnsweredAndClosed) {
  ServerFixture f;
  FakePeer peer;
  f.server->take_connection(peer.theirs, {1000, 1000, {}});
  peer.say(watch::hello, watch::hello_payload(watch::Request::list));
  f.serve();
  const auto heard = peer.hear();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(watch::parse_node(heard[0].payload),
            (watch::NodeState{3, "Caller \xC3\xA9", 29, "menu", 4}))
      << "the name in UTF-8";
  EXPECT_TRUE(peer.closed);
  EXPECT_TRUE(f.log.empty()) << "a listing attaches nobody";
}

TEST(WatchServer, AttachAndDetachAreLoggedWithTheUser) {
  ServerFixture f;
  {
    FakePeer peer;
    f.attach(peer, 0);
    peer.hear();
  }
  f.serve();
  ASSERT_EQ(f.log.size(), 2u);
  EXPECT_EQ(f.log[0], "attached: root");
  EXPECT_EQ(f.log[1].rfind("detached: root", 0), 0u) << f.log[1];
  EXPECT_FALSE(f.server->watched());
}

TEST(WatchServer, EndingTellsTheWatchers) {
  ServerFixture f;
  FakePeer peer;
  f.attach(peer);
  peer.hear();
  f.screen.put(25, 30, 'R', 7);
  f.server->present(f.screen);
  f.server->end_session();
  const auto heard = peer.hear();
  ASSERT_FALSE(heard.empty());
  EXPECT_NE(screen_bytes(heard).find('R'), std::string::npos) << "the last screen first";
  EXPECT_EQ(heard.back(), (Message{watch::ended, "The session on node 3 has ended."}));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("QUIPWALL3.SCK")))
      << "a listing must not wait on a node that has ended";
}

// The screen a watcher would show from what the door sent it.
TextScreen shown_from(const std::vector<Message>& messages) {
  watch::WatchedScreen view;
  view.feed(screen_bytes(messages));
  return view.screen();
}

std::string row_of(const TextScreen& s, int row) {
  std::string text;
  for (int col = 1; col <= TextScreen::kCols; ++col) text += static_cast<char>(s.at(row, col).ch);
  return text;
}

TEST(WatchServer, TheDetachNoticeStandsBeforeTheTitleUntilTheFirstKey) {
  ServerFixture f;
  const std::string title = std::string(33, ' ') + "QuipWall v.1";
  for (size_t i = 0; i < title.size(); ++i)
    f.screen.put(24, static_cast<int>(i) + 1, static_cast<uint8_t>(title[i]), 0x1B);
  f.server->present(f.screen);
  FakePeer peer;
  f.attach(peer);
  EXPECT_EQ(row_of(shown_from(peer.hear()), 24).rfind("Watching node 3. Ctrl-] detaches. QuipWall v.1 ", 0), 0u);
  peer.say(watch::keys, "a");
  f.serve();
  f.serve();
  const std::string after = row_of(shown_from(peer.hear()), 24);
  EXPECT_EQ(after.find("Watching"), std::string::npos) << after;
  EXPECT_EQ(after.rfind(title, 0), 0u) << "the title back in its place: " << after;
}

TEST(WatchServer, ANinthWatcherIsToldWhyAndAListingStillAnswers) {
  ServerFixture f;
  std::vector<std::unique_ptr<FakePeer>> watchers;
  for (size_t i = 0; i < WatchServer::kMaxWatchers; ++i) {
    watchers.push_back(std::make_unique<FakePeer>());
    f.attach(*watchers.back());
    ASSERT_EQ(watchers.back()->hear().at(0).type, watch::welcome) << i;
  }
  FakePeer ninth;
  f.attach(ninth);
  const auto heard = ninth.hear();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].type, watch::refused);
  EXPECT_NE(heard[0].payload.find("8 watchers already"), std::string::npos) << heard[0].payload;
  EXPECT_TRUE(ninth.closed);
  EXPECT_EQ(f.server->watcher_count(), WatchServer::kMaxWatchers);

  FakePeer listing;
  f.server->take_connection(listing.theirs, {1000, 1000, {}});
  listing.say(watch::hello, watch::hello_payload(watch::Request::list));
  f.serve();
  EXPECT_EQ(listing.hear().at(0).type, watch::node) << "a listing is no watcher";

  watchers.pop_back();  // one leaves: its place is free again
  f.serve();
  FakePeer next;
  f.attach(next);
  EXPECT_EQ(next.hear().at(0).type, watch::welcome);
}

// Past the bound on connections a new one is closed unanswered, so that a
// flood of them cannot grow the door's lists.
TEST(WatchServer, AFloodOfConnectionsIsClosedUnanswered) {
  ServerFixture f;
  std::vector<std::unique_ptr<FakePeer>> silent;
  for (size_t i = 0; i < WatchServer::kMaxConnections; ++i) {
    silent.push_back(std::make_unique<FakePeer>());
    f.server->take_connection(silent.back()->theirs, {1000, 1000, {}});
  }
  FakePeer one_more;
  f.server->take_connection(one_more.theirs, {1000, 1000, {}});
  EXPECT_TRUE(one_more.hear().empty());
  EXPECT_TRUE(one_more.closed);
  EXPECT_FALSE(silent.front()->closed) << "the ones before it wait for their hello";
}

// A connection that never greets holds its place for kHelloMs, no longer:
// it is told so and closed, and others attach meanwhile.
TEST(WatchServer, ASilentConnectionIsClosedAfterItsTimeToGreet) {
  ServerFixture f;
  FakePeer silent;
  f.server->take_connection(silent.theirs, {1000, 1000, {}});
  const int due = f.server->ms_to_deadline();
  EXPECT_GT(due, 0);
  EXPECT_LE(due, WatchServer::kHelloMs) << "the door's wait wakes to close it";
  FakePeer own;
  f.attach(own);
  EXPECT_EQ(own.hear().at(0).type, watch::welcome);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
  std::vector<Message> heard;
  while (!silent.closed && std::chrono::steady_clock::now() < end) {
    f.serve();
    for (const Message& m : silent.hear(20)) heard.push_back(m);
  }
  EXPECT_TRUE(silent.closed);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].type, watch::refused);
  EXPECT_NE(heard[0].payload.find("No hello within 2 s"), std::string::npos) << heard[0].payload;
  EXPECT_TRUE(f.server->watched()) << "the watcher stays";
}

}  // namespace
}  // namespace qw
