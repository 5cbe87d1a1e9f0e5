#include "net/exporter.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "door/text.h"
#include "net/ftn_packet.h"
#include "net/oneliner.h"

namespace qw {

namespace {

constexpr std::string_view kProgram = "QuipWall " QW_VERSION;

std::string hex8(uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(v));
  return buf;
}

// Packet names must not meet another wall's at the boss's inbound: the
// serial spread over 32 bits (odd multiplier: no two serials meet) and
// mixed with this wall's address.
std::string packet_name(uint32_t serial, const FtnAddress& a) {
  const uint32_t wall = (uint32_t{a.net} << 16 | a.node) * 31u + a.point * 2654435761u + a.zone;
  return hex8(serial * 2246822519u ^ wall) + ".pkt";
}


}  // namespace

Exporter::Exporter(FileSystem& files, Clock& clock, const NetConfig& config, const NetPaths& paths)
    : files_(files), clock_(clock), config_(config), paths_(paths) {}

std::string Exporter::attach_list_path() const {
  return paths_.outbound + "/" + hex8(uint32_t{config_.boss.net} << 16 | config_.boss.node) +
         ".flo";
}

std::vector<std::string> Exporter::busy_flag_paths() const {
  const std::string stem =
      paths_.outbound + "/" + hex8(uint32_t{config_.boss.net} << 16 | config_.boss.node);
  return {stem + ".bsy", stem + ".csy"};
}

// Never the same twice, even with the clock set back: one more than the
// last, or the seconds since 2000 when that is later. The file is not
// flushed: a power cut can lose only the last few serials, and those were
// at most the time of the cut plus one per line added faster than one a
// second, which the clock has long passed when the machine is up again.
//
// The file lies beside the wall's lock, beside the wall's target when
// QUIPWALL.DAT is a link: nodes that share one wall through links in their
// own directories take their serials from one file, under the one lock.
Result<uint32_t> Exporter::next_serial() {
  const std::string wall = files_.real_path(paths_.in_wall_directory("QUIPWALL.DAT"));
  const size_t slash = wall.rfind('/');
  const std::string serial_path =
      (slash == std::string::npos ? std::string() : wall.substr(0, slash + 1)) + "QUIPWALL.SER";
  const Result<std::string> last = files_.read_file(serial_path, 64);
  uint32_t serial = last ? static_cast<uint32_t>(std::strtoul(last->c_str(), nullptr, 16)) + 1 : 1;
  serial = std::max(serial, seconds_since_2000(packet_time(clock_)));
  if (Status kept = files_.replace_file(serial_path, hex8(serial) + "\r\n",
                                        FileSystem::Durability::regenerated);
      !kept.ok())
    return kept;
  return serial;
}

Status Exporter::export_line(std::string_view author, std::string_view text, std::string* msgid) {
  if (Status made = files_.make_directory(paths_.outbound); !made.ok()) return made;
  const Result<uint32_t> serial = next_serial();
  if (!serial) return serial.status();
  OutgoingOneliner out;
  out.line = {std::string(author), config_.source, {std::string(text)}};
  out.area = config_.area;
  out.origin = config_.address;
  out.serial = *serial;
  out.program = std::string(kProgram);
  Packet packet;
  packet.from = config_.address;
  packet.to = config_.boss;
  packet.password = config_.password;
  packet.time = packet_time(clock_);
  PackedMessage m;
  m.from = {config_.address.zone, config_.address.net, config_.address.node, 0};
  m.to = {config_.boss.zone, config_.boss.net, config_.boss.node, 0};
  m.date_time = fts_date_time(packet.time);
  m.to_user = std::string(kOnelinerRecipient);
  m.from_user = std::string(author);
  m.subject = std::string(kOnelinerSubject);
  m.text = oneliner_body(out);
  packet.messages.push_back(std::move(m));
  const std::string path = paths_.outbound + "/" + packet_name(*serial, config_.address);
  // Beside, flushed, then renamed: the mailer sees the whole packet or none.
  if (Status written = files_.replace_file(path, write_packet(packet)); !written.ok())
    return written;
  if (msgid != nullptr) *msgid = config_.address.text() + " " + hex8(*serial);
  return attach_packets();
}

Status Exporter::attach_packets() {
  // One look at the outbound tells both whether the mailer is busy with the
  // boss and which packets wait.
  const std::vector<std::string> names = files_.list_matches(paths_.outbound + "/*");
  std::set<std::string> busy;
  for (const std::string& flag : busy_flag_paths())
    busy.insert(upper_case(flag.substr(paths_.outbound.size() + 1)));
  std::vector<std::string> packets;
  for (const std::string& name : names) {
    if (busy.count(upper_case(name)) != 0) return StatusCode::ok;  // the mailer's turn
    if (name.size() > 4 && upper_case(std::string_view(name).substr(name.size() - 4)) == ".PKT")
      packets.push_back(name);
  }
  if (packets.empty()) return StatusCode::ok;
  const std::string list_path = attach_list_path();
  const Result<std::string> old = files_.read_file(list_path);
  std::string list = old ? *old : std::string();
  std::set<std::string> listed;
  for (const std::string& line : split_lines(list)) listed.insert(line);
  const std::string outbound = files_.absolute_path(paths_.outbound);
  bool added = false;
  for (const std::string& name : packets) {
    const std::string line = "^" + outbound + "/" + name;
    if (listed.count(line) != 0) continue;
    if (!list.empty() && list.back() != '\n') list += "\n";
    list += line + "\n";
    added = true;
  }
  if (!added) return StatusCode::ok;
  // Not flushed: a list lost to a power cut is made again from the packets
  // by the next export or poll.
  return files_.replace_file(list_path, list, FileSystem::Durability::regenerated);
}

}  // namespace qw
