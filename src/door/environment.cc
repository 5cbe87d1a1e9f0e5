#include "door/environment.h"

#include "door/door.h"

namespace qw {

int16_t detect_multitasker() { return multitasker_none; }

std::string multitasker_label(int16_t kind) {
  switch (kind) {
    case multitasker_windows: return " (WIN)";
    case multitasker_desqview: return "  (DV)";
    case multitasker_doubledos: return "(DDOS)";
    case multitasker_pcmos: return " (PCM)";
    case multitasker_os2: return "(OS/2)";
    default: return " (DOS)";
  }
}

void give_up_time_slice(Door& door, uint32_t ticks) { door.os.waiter.wait_for_input(ticks); }

int16_t video_adapter_for(const VideoFacts& facts) {
  return !facts.terminal || facts.no_color || facts.term == "dumb" ? video_monochrome
                                                                   : video_colour;
}

int16_t detect_video_adapter(int16_t& video_adapter, const VideoFacts& facts) {
  if (video_adapter == video_undetected) video_adapter = video_adapter_for(facts);
  return video_adapter;
}

bool monochrome_adapter(int16_t code) { return code > video_undetected && code < 3; }

}  // namespace qw
