/*
 * Checks that no multitasker is reported, that the video adapter follows from the terminal facts,
 * and that a stored adapter outlasts a second detection.
 */
#include <gtest/gtest.h>

#include "door/environment.h"

namespace qw {
namespace {

TEST(Environment, NoMultitaskerOnLinux) {
  EXPECT_EQ(detect_multitasker(), multitasker_none);
  EXPECT_EQ(multitasker_label(detect_multitasker()), " (DOS)");
}

TEST(Environment, TerminalWithoutColourCountsAsMonochrome) {
  // clang-format off
  const struct {
    VideoFacts facts;
    int16_t adapter;
  } cases[] = {
      {VideoFacts{}, video_colour},
      {VideoFacts{true, false, "xterm-256color"}, video_colour},
      {VideoFacts{true, false, "linux"}, video_colour},
      {VideoFacts{true, true, "xterm"}, video_monochrome},  // NO_COLOR, even empty
      {VideoFacts{true, false, "dumb"}, video_monochrome},
      {VideoFacts{false, false, "xterm"}, video_monochrome},  // headless
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_EQ(video_adapter_for(c.facts), c.adapter) << c.facts.term;
    EXPECT_EQ(monochrome_adapter(c.adapter), c.adapter == video_monochrome) << c.facts.term;
  }
  EXPECT_FALSE(monochrome_adapter(video_undetected));
}

TEST(Environment, SecondDetectionReturnsTheFirstAnswer) {
  int16_t stored = video_undetected;
  EXPECT_EQ(detect_video_adapter(stored, VideoFacts{true, false, "dumb"}), video_monochrome);
  EXPECT_EQ(stored, video_monochrome);
  // The stored value must win over the new facts: VideoFacts{} alone gives video_colour, as the
  // first row of the table above shows. A monochrome answer here therefore proves that the facts
  // were not looked at again.
  EXPECT_EQ(detect_video_adapter(stored, VideoFacts{}), video_monochrome);
}

}  // namespace
}  // namespace qw
