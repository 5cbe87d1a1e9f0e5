// What the door finds around it at start-up. On Linux there is no multitasker
// to detect and no video adapter to probe: the kernel schedules, idle time is
// given back by blocking, and the local screen is a TextScreen in memory. What
// is left of the adapter is whether the sysop's terminal shows colour.
#pragma once

#include <cstdint>
#include <string>

namespace qw {

class Door;

enum MultitaskerKind : int16_t {
  multitasker_none = 0,
  multitasker_windows = 1,
  multitasker_desqview = 2,
  multitasker_doubledos = 3,
  multitasker_pcmos = 4,
  multitasker_os2 = 5,
};

int16_t detect_multitasker();
// The six-character status label for a multitasker code.
std::string multitasker_label(int16_t kind);
// Hands the rest of this moment to other processes: blocks for up to
// `ticks` ticks, or until the first byte from either side.
void give_up_time_slice(Door& door, uint32_t ticks = 1);

// What the sysop's terminal tells about colour. The door library reads no
// environment itself: main gathers these from the process and the console.
// The defaults describe a colour terminal.
struct VideoFacts {
  bool terminal = true;   // the sysop's screen goes to a terminal at all
  bool no_color = false;  // NO_COLOR is set (to anything, the empty text too)
  std::string term;       // TERM as set, empty when unset
};

// Adapter codes the door can meet on Linux. Only "below 3" is ever asked:
// the monochrome adapters, on which the sysop's console is drawn without
// colour (the door's screen keeps the caller's colours all the same).
enum VideoAdapter : int16_t {
  video_undetected = 0,
  video_monochrome = 1,
  video_colour = 3,
};

// The adapter the facts describe: monochrome for a terminal without colour
// (NO_COLOR set, TERM=dumb, or no terminal at all), else colour.
int16_t video_adapter_for(const VideoFacts& facts);

// The first call decides from the facts and stores the code in
// `video_adapter` (video_undetected until then); every later call returns the
// stored code without looking at its facts.
int16_t detect_video_adapter(int16_t& video_adapter, const VideoFacts& facts);

// True for the monochrome adapters, whose console is drawn without colour.
bool monochrome_adapter(int16_t code);

}  // namespace qw
