// The real FTN tools in a test: crashmail as the hub's tosser with its echo
// area in a JAM base, binkd as the hub's mailer on loopback, and walls that
// are points of that hub. Tests skip when the tools are not installed.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"

namespace qw::testing {

namespace fs = std::filesystem;

inline bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
  return false;
}

inline std::string missing_tools(const std::vector<std::string>& programs) {
  std::string missing;
  for (const std::string& p : programs)
    if (!on_path(p)) missing += (missing.empty() ? "" : ", ") + p;
  return missing;
}

inline void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

struct Ran {
  int status = -1;
  std::string output;
};

// Runs `argv` in `dir` with no input and waits; standard output and error
// together.
inline Ran run_program(const std::vector<std::string>& argv, const fs::path& dir) {
  const fs::path out = fs::temp_directory_path() / ("qw-run-" + std::to_string(getpid()));
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int null = open("/dev/null", O_RDONLY);
    const int log = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(null, 0);
    dup2(log, 1);
    dup2(log, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  Ran ran;
  int status = 0;
  waitpid(pid, &status, 0);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  ran.output = read_text(out);
  fs::remove(out);
  return ran;
}

// A loopback port nothing listens on just now.
inline int free_port() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  return ntohs(a.sin_port);
}

inline bool accepts(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

// The hub, 21:1/100: crashmail with FSX_DAT in a JAM base, exported to its
// points 21:1/100.1 (password s3cret) and 21:1/100.2 (pw2); binkd once
// started.
class Hub {
 public:
  Hub() {
    for (const char* d : {"in", "out", "tmp", "msg", "pkt", "tmpin", "post"})
      fs::create_directories(dir / d);
    const std::string d = dir.string();
    write_text(dir / "crashmail.prefs",
               "SYSOP \"Hub Sysop\"\nLOGFILE \"" + d +
                   "/crashmail.log\"\nLOGLEVEL 5\n"
                   "DUPEFILE \"" +
                   d +
                   "/dupes\" 200\nDUPEMODE BAD\nDEFAULTZONE 21\n"
                   "INBOUND \"" +
                   d + "/in\"\nOUTBOUND \"" + d + "/out\"\nTEMPDIR \"" + d +
                   "/tmp\"\n"
                   "CREATEPKTDIR \"" +
                   d + "/tmp\"\nPACKETDIR \"" + d +
                   "/pkt\"\n"
                   "STATSFILE \"" +
                   d +
                   "/stats\"\n"
                   "AKA 21:1/100.0\nDOMAIN \"fsxnet\"\n"
                   "NODE 21:1/100.1 \"\" \"s3cret\"\nNODE 21:1/100.2 \"\" \"pw2\"\n"
                   "NETMAIL \"NETMAIL\" 21:1/100.0 JAM \"" +
                   d +
                   "/msg/netmail\"\n"
                   "AREA \"BAD\" 21:1/100.0 JAM \"" +
                   d +
                   "/msg/bad\"\n"
                   "AREA \"FSX_DAT\" 21:1/100.0 JAM \"" +
                   d +
                   "/msg/fsx_dat\"\n"
                   "EXPORT 21:1/100.1 21:1/100.2\n");
  }
  ~Hub() {
    if (binkd_ > 0) {
      kill(binkd_, SIGTERM);
      waitpid(binkd_, nullptr, 0);
    }
  }

  // Tosses the hub's inbound (with the packets' passwords checked).
  Ran toss() { return crashmail({"TOSS"}); }
  Ran crashmail(std::vector<std::string> args) {
    args.insert(args.begin(), {"crashmail", "SETTINGS", (dir / "crashmail.prefs").string()});
    return run_program(args, dir);
  }
  // A one-liner posted into the area by another BBS's module on the hub.
  Ran post(const std::string& body) {
    write_text(dir / "post.txt", body);
    const Ran written =
        run_program({"crashwrite", "DIR", (dir / "post").string(), "FROMNAME", "Zed", "FROMADDR",
                     "21:1/100.0", "TONAME", "IBBS1LINE", "SUBJECT", "InterBBS Oneliner", "AREA",
                     "FSX_DAT", "TEXT", (dir / "post.txt").string(), "ORIGIN", "Other Board"},
                    dir);
    if (written.status != 0) return written;
    return crashmail({"TOSSDIR", (dir / "post").string(), "NOSECURITY"});
  }
  // The packets waiting for point p, as the hub's flow file lists them.
  std::vector<fs::path> packets_for_point(int p) {
    char name[16];
    std::snprintf(name, sizeof name, "%08x.flo", p);
    std::vector<fs::path> out;
    std::istringstream flo(read_text(dir / "out" / "00010064.pnt" / name));
    for (std::string line; std::getline(flo, line);) {
      if (!line.empty() && (line[0] == '^' || line[0] == '#' || line[0] == '~')) line.erase(0, 1);
      if (!line.empty()) out.emplace_back(line);
    }
    return out;
  }

  void start_binkd() {
    port = free_port();
    const std::string d = dir.string();
    write_text(dir / "binkd.cfg",
               "domain fsxnet " + d +
                   "/out 21\naddress 21:1/100@fsxnet\nsysname \"Hub\"\n"
                   "sysop \"Hub\"\nlocation \"-\"\nnodeinfo 115200,TCP,BINKP\n"
                   "inbound " +
                   d + "/in\ninbound-nonsecure " + d + "/in\ntemp-inbound " + d + "/tmpin\niport " +
                   std::to_string(port) +
                   "\nconlog 4\n"
                   "node 21:1/100.1@fsxnet - s3cret\nnode 21:1/100.2@fsxnet - pw2\n");
    binkd_ = fork();
    if (binkd_ == 0) {
      const int log = open((dir / "binkd.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(log, 1);
      dup2(log, 2);
      execlp("binkd", "binkd", "-s", (dir / "binkd.cfg").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 200 && !accepts(port); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }

  TempDir scratch{"qw-hub"};
  fs::path dir = scratch.path();
  int port = 0;

 private:
  pid_t binkd_ = -1;
};

// QUIPWALL.CFG and QUIPWALL.NET of a wall that is point `point` of the hub.
inline void make_point_wall(const fs::path& dir, int point, const std::string& password,
                            const std::string& source, int port = 24554) {
  write_text(dir / "QUIPWALL.CFG", "cfg\r\nSysop\r\nName\r\nx\r\nWALL\r\n10\r\nName\r\n");
  write_text(dir / "QUIPWALL.NET",
             "address = 21:1/100." + std::to_string(point) +
                 "\nboss = 21:1/100\nboss_host = 127.0.0.1:" + std::to_string(port) +
                 "\npassword = " + password + "\nsource = " + source + "\n");
}

inline std::vector<fs::path> files_in(const fs::path& dir, const std::string& extension) {
  std::vector<fs::path> out;
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == extension) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace qw::testing
