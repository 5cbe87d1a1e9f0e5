// The wall's web page in a real browser: headless Chromium loads <base>.HTM
// as the built program wrote it. No record's bytes become markup, the CP437
// glyphs arrive as their characters, and every line shows in its colour.
// Skipped, saying why, where Chromium is not installed (make test installs
// it) or the tests were built without zlib for reading the screenshot.
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "temp_dir.h"
#ifdef QW_HAVE_ZLIB
#include "png_image.h"
#endif

namespace {

namespace fs = std::filesystem;
using qw::testing::run_program;
using ::testing::HasSubstr;
using ::testing::Not;

// QW_CHROMIUM when set, else chromium (or chromium-browser) on PATH.
std::string find_chromium() {
  if (const char* set = std::getenv("QW_CHROMIUM"); set != nullptr && *set != '\0') return set;
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    for (const char* name : {"chromium", "chromium-browser"}) {
      const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  return {};
}

// One headless run on a fresh, empty profile that talks to nobody.
qw::testing::ProgramRun chromium(const std::string& binary, const std::vector<std::string>& what,
                                 const fs::path& page) {
  const qw::TempDir profile("qw-chromium");
  std::vector<std::string> args = {binary,
                                   "--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + profile.path(),
                                   "--hide-scrollbars",
                                   "--force-device-scale-factor=1",
                                   "--window-size=800,600"};
  // Its sandbox will not start as root, and root is the only one it guards
  // nothing from.
  if (geteuid() == 0) args.push_back("--no-sandbox");
  args.insert(args.end(), what.begin(), what.end());
  args.push_back("file://" + page.string());
  return run_program(profile.path(), args);
}

struct Posted {
  std::string colour;
  std::string text;  // UTF-8, as the sysop types it
  qw::testing::Rgb shown;
};

const Posted kWall[] = {
    {"red", "\u2588\u2588\u2588\u2588\u2588\u2588 red \u2554\u2550\u2557", {0xff, 0x55, 0x55}},
    {"yellow", "\u2588\u2588\u2588\u2588\u2588\u2588 yellow \u2551 \u2551", {0xff, 0xff, 0x55}},
    {"magenta",
     "\u2588\u2588\u2588\u2588\u2588\u2588 magenta \u255a\u2550\u255d",
     {0xff, 0x55, 0xff}},
    {"blue", "\u2588\u2588\u2588\u2588\u2588\u2588 blue \u2591\u2592\u2593", {0x55, 0x55, 0xff}},
    {"green", "\u2588\u2588\u2588\u2588\u2588\u2588 green \u00e9\u00e0", {0x55, 0xff, 0x55}},
    {"white", "\u2588\u2588\u2588\u2588\u2588\u2588 white", {0xff, 0xff, 0xff}},
    {"cyan", "\u2588\u2588\u2588\u2588\u2588\u2588 cyan", {0x55, 0xff, 0xff}},
    {"red", "<script>alert(1)</script>", {0xff, 0x55, 0x55}},
};

std::string file_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(BrowserEndToEnd, TheWallPageShowsEveryRecordAsTextInItsColour) {
  const std::string binary = find_chromium();
  if (binary.empty())
    GTEST_SKIP() << "chromium is not installed (tools/install-deps.sh test installs it; "
                    "QW_CHROMIUM names another)";
  const qw::TempDir scratch("qw-web");
  const fs::path dir = scratch.path();
  std::ofstream(dir / "QUIPWALL.CFG", std::ios::binary)
      << "cfg\r\nSysop\r\nName\r\nx\r\nWALL\r\n10\r\nnone\r\n";
  for (const Posted& p : kWall) {
    const qw::testing::ProgramRun post =
        run_program(dir, {QW_BINARY, "--post", p.text, "--colour", p.colour});
    ASSERT_EQ(post.status, 0) << post.error;
  }
  const fs::path page = dir / "WALL.HTM";

  const qw::testing::ProgramRun dom = chromium(binary, {"--dump-dom"}, page);
  ASSERT_EQ(dom.status, 0) << dom.error;
  std::string lower = dom.output;
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
  EXPECT_THAT(lower, HasSubstr("quipwall v.1"));
  EXPECT_THAT(lower, Not(HasSubstr("<script"))) << dom.output;
  // The text, shown as it was typed: the browser's own serialising escapes
  // it again, which it does for text and never for elements.
  EXPECT_THAT(dom.output, HasSubstr(">&lt;script&gt;alert(1)&lt;/script&gt;</span>"));
  for (const Posted& p : kWall)
    if (p.text[0] != '<') EXPECT_THAT(dom.output, HasSubstr(">" + p.text + "</span>"));

#ifdef QW_HAVE_ZLIB
  const fs::path shot = dir / "wall.png";
  const qw::testing::ProgramRun screenshot =
      chromium(binary, {"--screenshot=" + shot.string()}, page);
  ASSERT_EQ(screenshot.status, 0) << screenshot.error;
  const std::optional<qw::testing::PngImage> image = qw::testing::decode_png(file_of(shot));
  ASSERT_TRUE(image) << "not a PNG this test reads: " << shot;
  // The page sets 8 px of padding and 20 px lines; the header and an empty
  // line come first. In each line's band, the colour most of its text's
  // pixels have is the line's: the edges of glyphs are blends.
  for (size_t i = 0; i < std::size(kWall); ++i) {
    const int middle = 8 + static_cast<int>(i + 2) * 20 + 10;
    std::map<qw::testing::Rgb, int> seen;
    for (int y = middle - 4; y <= middle + 4; ++y)
      for (int x = 8; x < 300 && x < image->width; ++x)
        if (const qw::testing::Rgb c = image->at(x, y); !(c == qw::testing::Rgb{})) ++seen[c];
    ASSERT_FALSE(seen.empty()) << "line " << i + 1 << " shows nothing at y=" << middle;
    const auto most = std::max_element(
        seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    const qw::testing::Rgb want = kWall[i].shown, got = most->first;
    EXPECT_TRUE(std::abs(got.r - want.r) <= 2 && std::abs(got.g - want.g) <= 2 &&
                std::abs(got.b - want.b) <= 2)
        << "line " << i + 1 << " (" << kWall[i].colour << "): " << got.r << "," << got.g << ","
        << got.b;
  }
  // Between the lines' text, the page is black.
  EXPECT_EQ(image->at(image->width - 5, image->height - 5), qw::testing::Rgb{});
#else
  GTEST_SKIP() << "built without zlib: the screenshot is not checked";
#endif
}

}  // namespace
