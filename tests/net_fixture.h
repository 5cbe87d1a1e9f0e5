// A wall that is a point of an FTN network, on the in-memory file system:
// its configuration, the wall and the network files, and packets as other
// systems send them.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "door/sysop_log.h"
#include "door/text.h"
#include "net/ftn_packet.h"
#include "net/net_config.h"
#include "net/net_files.h"
#include "net/oneliner.h"
#include "platform/fake/fake_platform.h"
#include "wall/wall_file.h"

namespace qw {

class RecordingLog : public SysopLog {
 public:
  void record(std::string_view event, std::string_view details) override {
    lines.push_back(std::string(event) + " " + std::string(details));
  }
  int count(std::string_view event) const {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.compare(0, event.size() + 1, std::string(event) + " ") == 0;
    }));
  }
  std::vector<std::string> lines;
};

inline const char kNetConfigText[] =
    "# the wall as a point of the hub\r\n"
    "address = 21:1/100.1\r\n"
    "boss = 21:1/100\r\n"
    "boss_host = hub.example.org:24555\r\n"
    "password = s3cret\r\n"
    "source = Home BBS\r\n";

// A one-liner as another BBS posts it.
struct Incoming {
  std::string author = "Bob";
  std::string source = "Far BBS";
  std::vector<std::string> texts = {"hello from far away"};
  std::string msgid = "21:1/200.1 00000001";  // empty: none
  std::string area = "FSX_DAT";
  std::string to = "IBBS1LINE";
  std::string charset = "CP437 2";  // empty: no CHRS
};

inline std::string incoming_body(const Incoming& in) {
  std::string b = "AREA:" + in.area + "\r";
  if (!in.msgid.empty()) b += "\x01MSGID: " + in.msgid + "\r";
  if (!in.charset.empty())
    b += "\x01"
         "CHRS: " +
         in.charset + "\r";
  b += "Author: " + in.author + "\rSource: " + in.source + "\r";
  for (const std::string& t : in.texts) b += "Oneliner: " + t + "\r";
  return b + "--- x\r * Origin: there (21:1/200.1)\r";
}

inline std::string packet_bytes(const std::vector<Incoming>& messages) {
  Packet p;
  p.from = {21, 1, 100, 0};
  p.to = {21, 1, 100, 1};
  p.password = "s3cret";
  for (const Incoming& in : messages) {
    PackedMessage m;
    m.from = {21, 1, 200, 0};
    m.to = {21, 1, 100, 0};
    m.date_time = "02 Jan 27  07:00:00";
    m.to_user = in.to;
    m.from_user = in.author;
    m.subject = "InterBBS Oneliner";
    m.text = incoming_body(in);
    p.messages.push_back(std::move(m));
  }
  return write_packet(p);
}

class NetWall {
 public:
  NetWall() : config(*parse_net_config(kNetConfigText)), paths("", config) {
    settings.port_text = "1";
    settings.display_base_name = "WALL";
    settings.caller_name = "Ann";
    settings.max_lines = 10;
  }
  WallFiles wall() { return WallFiles(files, clock, settings); }
  std::vector<WallRecord> records() const {
    std::vector<WallRecord> out;
    for (const std::string& l : split_lines(files.contents("QUIPWALL.DAT").value_or("")))
      out.push_back(parse_wall_record(l));
    return out;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const WallRecord& r : records()) out.push_back(r.text);
    return out;
  }
  void put_packet(const std::string& name, const std::string& bytes) {
    files.write_file("NETIN/" + name, bytes);
  }

  MemFileSystem files;
  FakeClock clock;
  WallSettings settings;
  NetConfig config;
  NetPaths paths;
  RecordingLog log;
};

}  // namespace qw
