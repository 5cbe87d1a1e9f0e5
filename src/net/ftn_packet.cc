#include "net/ftn_packet.h"

#include <array>
#include <cstdio>

namespace qw {

namespace {

constexpr size_t kHeaderBytes = 58;
constexpr uint16_t kPacketVersion = 2;
constexpr uint16_t kMessageType = 2;
constexpr uint16_t kCapabilityType2Plus = 0x0001;
constexpr uint16_t kPointNet = 0xFFFF;  // FSC-0048: the net of a point's header
constexpr uint8_t kProductLow = 0xFE;   // FTSC's "no product code" value
constexpr size_t kPasswordBytes = 8;
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

uint16_t get16(std::string_view bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                               (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

// A NUL-ended string of at most `max` bytes, the NUL included.
void put_string(std::string& out, std::string_view s, size_t max) {
  out.append(s.substr(0, max - 1)).push_back('\0');
}

std::string header_bytes(const Packet& p) {
  std::string h;
  h.reserve(kHeaderBytes);
  put16(h, p.from.node);
  put16(h, p.to.node);
  put16(h, static_cast<uint16_t>(p.time.year));
  put16(h, static_cast<uint16_t>(p.time.month - 1));
  put16(h, static_cast<uint16_t>(p.time.day));
  put16(h, static_cast<uint16_t>(p.time.hour));
  put16(h, static_cast<uint16_t>(p.time.minute));
  put16(h, static_cast<uint16_t>(p.time.second));
  put16(h, 0);  // baud
  put16(h, kPacketVersion);
  // FSC-0039: the point's own net in origNet, its point number further on.
  put16(h, p.from.net);
  put16(h, p.to.net);
  h.push_back(static_cast<char>(kProductLow));
  h.push_back(1);  // revision major
  std::string password = p.password.substr(0, kPasswordBytes);
  password.resize(kPasswordBytes, '\0');
  h.append(password);
  put16(h, p.from.zone);
  put16(h, p.to.zone);
  put16(h, 0);  // auxNet: unused when origNet holds the net
  // The capability word and its byte-swapped copy, which tells a type 2+
  // header from a plain FTS-0001 one.
  h.push_back(0);
  h.push_back(static_cast<char>(kCapabilityType2Plus));
  h.push_back(0);  // product code high
  h.push_back(0);  // revision minor
  put16(h, kCapabilityType2Plus);
  put16(h, p.from.zone);
  put16(h, p.to.zone);
  put16(h, p.from.point);
  put16(h, p.to.point);
  h.append(4, '\0');  // product data
  return h;
}

// The reader's states, one per part of the packet in the order FTS-0001
// lays them out; each state takes its part or says why the packet is
// malformed.
enum class ReadState {
  header,
  message_type,
  message_fields,
  date_time,
  to_user,
  from_user,
  subject,
  text,
  done
};

class PacketReader {
 public:
  explicit PacketReader(std::string_view bytes) : bytes_(bytes) {}

  Result<Packet> read() {
    if (bytes_.size() > kMaxPacketBytes)
      return fail("larger than " + std::to_string(kMaxPacketBytes) + " bytes");
    ReadState state = ReadState::header;
    while (state != ReadState::done) {
      std::string why;
      state = step(state, why);
      if (!why.empty()) return fail(why);
    }
    return std::move(packet_);
  }

 private:
  Status fail(const std::string& why) const {
    return Status::error(why + " (at byte " + std::to_string(at_) + ")");
  }

  ReadState step(ReadState state, std::string& why) {
    switch (state) {
      case ReadState::header: return header(why);
      case ReadState::message_type: {
        if (!have(2, why, "no end of packet")) return state;
        const uint16_t type = get16(bytes_, at_);
        at_ += 2;
        if (type == 0) {
          // Old tools pad a packet with NULs or end it with a DOS end-of-file
          // byte; anything else after the end is not a packet this reader
          // understands.
          if (bytes_.find_first_not_of(std::string_view("\0\x1a", 2), at_) !=
              std::string_view::npos)
            why = "bytes after the end of packet";
          return ReadState::done;
        }
        if (type != kMessageType) {
          why = "message type " + std::to_string(type) + ", not 2";
          return state;
        }
        packet_.messages.emplace_back();
        return ReadState::message_fields;
      }
      case ReadState::message_fields: {
        if (!have(12, why, "message header cut short")) return state;
        PackedMessage& m = packet_.messages.back();
        m.from = {packet_.from.zone, get16(bytes_, at_ + 4), get16(bytes_, at_), 0};
        m.to = {packet_.to.zone, get16(bytes_, at_ + 6), get16(bytes_, at_ + 2), 0};
        m.attribute = get16(bytes_, at_ + 8);
        at_ += 12;
        return ReadState::date_time;
      }
      case ReadState::date_time:
        return string(packet_.messages.back().date_time, kDateTimeBytes, "date", why)
                   ? ReadState::to_user
                   : state;
      case ReadState::to_user:
        return string(packet_.messages.back().to_user, kMaxUserName + 1, "to-name", why)
                   ? ReadState::from_user
                   : state;
      case ReadState::from_user:
        return string(packet_.messages.back().from_user, kMaxUserName + 1, "from-name", why)
                   ? ReadState::subject
                   : state;
      case ReadState::subject:
        return string(packet_.messages.back().subject, kMaxSubject + 1, "subject", why)
                   ? ReadState::text
                   : state;
      case ReadState::text:
        return string(packet_.messages.back().text, kMaxMessageText + 1, "message text", why)
                   ? ReadState::message_type
                   : state;
      case ReadState::done: break;
    }
    return ReadState::done;
  }

  bool have(size_t n, std::string& why, const char* otherwise) {
    if (bytes_.size() - at_ >= n) return true;
    why = otherwise;
    return false;
  }

  // A NUL-ended field of at most `max` bytes, the NUL included. FTS-0001's
  // date is a fixed 20 bytes, but writers that end it early are common, so
  // any NUL within it ends it.
  bool string(std::string& out, size_t max, const char* what, std::string& why) {
    const std::string_view rest = bytes_.substr(at_, max);
    const size_t nul = rest.find('\0');
    if (nul == std::string_view::npos) {
      why = std::string(what) +
            (rest.size() < max ? " without its NUL" : " longer than " + std::to_string(max - 1));
      return false;
    }
    out.assign(rest.substr(0, nul));
    at_ += nul + 1;
    return true;
  }

  ReadState header(std::string& why) {
    if (!have(kHeaderBytes, why, "header cut short")) return ReadState::header;
    const std::string_view h = bytes_.substr(0, kHeaderBytes);
    if (get16(h, 18) != kPacketVersion) {
      why = "packet type " + std::to_string(get16(h, 18)) + ", not 2";
      return ReadState::header;
    }
    Packet& p = packet_;
    p.from = {get16(h, 34), get16(h, 20), get16(h, 0), 0};
    p.to = {get16(h, 36), get16(h, 22), get16(h, 2), 0};
    p.time = {get16(h, 4), get16(h, 6) + 1, get16(h, 8), get16(h, 10), get16(h, 12), get16(h, 14)};
    const std::string_view password = h.substr(26, kPasswordBytes);
    p.password.assign(password.substr(0, password.find('\0')));
    const uint16_t capability = get16(h, 44);
    const uint16_t validation = static_cast<uint16_t>((get16(h, 40) >> 8) | (get16(h, 40) << 8));
    if (capability == validation && (capability & kCapabilityType2Plus) != 0) {
      p.from.zone = get16(h, 46);
      p.to.zone = get16(h, 48);
      p.from.point = get16(h, 50);
      p.to.point = get16(h, 52);
      // FSC-0048 writes a point's net as 0xFFFF and the real one in auxNet.
      if (p.from.net == kPointNet && p.from.point != 0) p.from.net = get16(h, 38);
    }
    at_ = kHeaderBytes;
    return ReadState::message_type;
  }

  std::string_view bytes_;
  size_t at_ = 0;
  Packet packet_;
};

}  // namespace

std::string fts_date_time(const PacketTime& t) {
  char buf[32];
  const int month = t.month >= 1 && t.month <= 12 ? t.month - 1 : 0;
  std::snprintf(buf, sizeof buf, "%02d %s %02d  %02d:%02d:%02d", t.day % 100, kMonths[month],
                t.year % 100, t.hour % 100, t.minute % 100, t.second % 100);
  return buf;
}

std::string write_packet(const Packet& packet) {
  std::string out = header_bytes(packet);
  for (const PackedMessage& m : packet.messages) {
    put16(out, kMessageType);
    put16(out, m.from.node);
    put16(out, m.to.node);
    put16(out, m.from.net);
    put16(out, m.to.net);
    put16(out, m.attribute);
    put16(out, 0);  // cost
    put_string(out, m.date_time, kDateTimeBytes);
    put_string(out, m.to_user, kMaxUserName + 1);
    put_string(out, m.from_user, kMaxUserName + 1);
    put_string(out, m.subject, kMaxSubject + 1);
    put_string(out, m.text, kMaxMessageText + 1);
  }
  put16(out, 0);
  return out;
}

Result<Packet> read_packet(std::string_view bytes) { return PacketReader(bytes).read(); }

}  // namespace qw
