#include "net/poll.h"

#include "net/exporter.h"

namespace qw {

namespace {

// A session with nothing to send or receive ends within seconds; one that
// hangs must not keep a cron slot or the wall's directory forever.
constexpr int kPollTimeoutMs = 5 * 60 * 1000;

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// What the mailer said of its session, and whether it failed (binkd exits
// with 0 whether the session worked or not): its last "done (...)" line,
// failed when it says so; without one, its last error line (marked '?' or
// '!': a call that never got through, refused or unresolved), a failure;
// else its last line. The password blanked out, whatever the mailer printed.
struct SessionWords {
  std::string words;
  bool failed = false;
};

// A line of binkd's console log, without what comes before its last CR (the
// blanks it writes over a progress line), its mark, and its "HH:MM [pid] ".
std::string_view log_text(std::string_view line, char& mark) {
  if (const size_t cr = line.find_last_of('\r'); cr != std::string_view::npos)
    line.remove_prefix(cr + 1);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  mark = ' ';
  if (!line.empty() && (line[0] == '?' || line[0] == '!' || line[0] == '+' || line[0] == '-')) {
    mark = line[0];
    line.remove_prefix(1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  }
  const bool timed = line.size() > 6 && line[2] == ':' && line[5] == ' ';
  if (timed && line.size() > 7 && line[6] == '[') {
    if (const size_t close = line.find("] "); close != std::string_view::npos)
      line.remove_prefix(close + 2);
  }
  return line;
}

SessionWords session_words(std::string output, const std::string& password) {
  if (!password.empty())
    for (size_t at; (at = output.find(password)) != std::string::npos;)
      output.replace(at, password.size(), "********");
  std::string done, error, last;
  for (size_t start = 0; start < output.size();) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string_view line = std::string_view(output).substr(start, end - start);
    start = end + 1;
    if (const size_t at = line.find(" done ("); at != std::string_view::npos) {
      done = std::string(line.substr(at + 1));
      continue;
    }
    char mark = ' ';
    const std::string_view text = log_text(line, mark);
    if (text.empty()) continue;
    if (mark == '?' || mark == '!') error = std::string(text);
    last = std::string(text);
  }
  SessionWords s;
  if (!done.empty()) {
    s.words = done;
    s.failed = done.find(", failed,") != std::string::npos;
  } else if (!error.empty()) {
    s.words = error;
    s.failed = true;
  } else {
    s.words = last;
  }
  for (char& c : s.words)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  return s;
}

}  // namespace

std::string binkd_config(const NetConfig& c, const std::string& inbound,
                         const std::string& outbound) {
  const std::string& domain = c.domain;
  std::string out;
  out += "# Written by quipwall --poll for one run; changes are lost.\n";
  out += "domain " + domain + " " + quoted(outbound) + " " + std::to_string(c.boss.zone) + "\n";
  out += "address " + c.address.text() + "@" + domain + "\n";
  out += "sysname " + quoted(c.source) + "\n";
  out += "sysop \"QuipWall\"\n";
  out += "location \"-\"\n";
  out += "nodeinfo 115200,TCP,BINKP\n";
  out += "inbound " + quoted(inbound) + "\n";
  out += "inbound-nonsecure " + quoted(inbound) + "\n";
  out += "temp-inbound " + quoted(inbound + "/.partial") + "\n";
  out += "conlog 4\n";
  out += "try 1\n";
  out += "kill-dup-partial-files\n";
  // A binkd killed mid-session (this door's timeout, a crash) leaves its
  // busy flag behind, and every later poll and export would take the boss
  // for busy for ever; binkd touches the flags of a live session every
  // minute, so one older than this is left from a dead one.
  out += "kill-old-bsy 10m\n";
  out += "node " + c.boss.text() + "@" + domain + " " + c.boss_host + ":" +
         std::to_string(c.boss_port) + " " + (c.password.empty() ? "-" : c.password) + "\n";
  return out;
}

Status run_poll(FileSystem& files, Clock& clock, ProgramRunner& programs, const NetConfig& config,
                const NetPaths& paths, SysopLog& log) {
  for (const std::string* dir : {&paths.inbound, &paths.outbound}) {
    if (Status made = files.make_directory(*dir); !made.ok()) {
      log.record("poll", "not run: " + made.message());
      return made;
    }
  }
  files.make_directory(paths.inbound + "/.partial");
  const std::string inbound = files.absolute_path(paths.inbound);
  const std::string outbound = files.absolute_path(paths.outbound);
  const std::string config_path = files.absolute_path(paths.mailer_config);
  if (Status written =
          files.replace_private_file(paths.mailer_config, binkd_config(config, inbound, outbound));
      !written.ok()) {
    log.record("poll", "not run: " + written.message());
    return written;
  }
  Exporter(files, clock, config, paths).attach_packets();
  const Result<ProgramRun> run = programs.run(
      {config.binkd, "-p", "-P", config.boss.text() + "@" + config.domain, config_path},
      paths.directory, kPollTimeoutMs);
  // It was for this run, and it holds the password.
  files.remove_file(paths.mailer_config);
  if (!run) {
    log.record("poll", "not run: " + run.status().message());
    return run.status();
  }
  const std::string boss =
      config.boss.text() + " at " + config.boss_host + ":" + std::to_string(config.boss_port);
  if (run->timed_out) {
    log.record("poll", boss + ": stopped after " + std::to_string(kPollTimeoutMs / 1000) + " s");
    return Status::error("binkd ran out of time");
  }
  const SessionWords said = session_words(run->output, config.password);
  const std::string& words = said.words;
  if (run->exit_status != 0) {
    log.record("poll",
               boss + ": binkd exit status " + std::to_string(run->exit_status) + ": " + words);
    return Status::error("binkd exit status " + std::to_string(run->exit_status));
  }
  if (said.failed) {
    log.record("poll", boss + ": " + words);
    return Status::error("the session with the boss failed: " + words);
  }
  log.record("poll", boss + ": " + (words.empty() ? "done" : words));
  return StatusCode::ok;
}

}  // namespace qw
