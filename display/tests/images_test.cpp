// The first event of every sample class read with Next and drawn headless
// in the four standard views, each saved as a picture under images/ of the
// test's working directory.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <string>

#include "display/tests/display_fixture.hpp"
#include "display_app/tavo_cmds.hpp"
#include "tools/samples/samples.hpp"

namespace {

using qhtest::Display;
using qhtest::objects;

// Pixels that are not the background.
int drawn_pixels(const QImage& img) {
  const QRgb bg = img.pixel(0, 0);
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) != bg;
  return n;
}

TEST_F(Display, EverySampleClassDrawnInTheFourViews) {
  std::filesystem::create_directories("images");
  for (const char* kind : {"hadrons", "electrons", "muons", "taus", "cosmics", "any"}) {
    std::string msg;
    ASSERT_TRUE(samples::open_streams(
        "*FILE 'DATA' 'IN' 21 0 'X' ' ' '" + std::string(XTAVO_SAMPLES) + "/" + kind + ".fz'", kind, msg))
        << msg;
    PDAS();
    QHGEVT();
    ASSERT_EQ(count_lines("*** Get input#       1"), 1) << kind << out;
    out.clear();
    const auto tracks = objects<TPol3D>("QG  CTRK");
    EXPECT_FALSE(tracks.empty()) << kind;
    for (TPol3D* t : tracks) EXPECT_GE(t->GetElmId(), 1);
    const struct {
      const char* name;
      void (TavoCmds::*view)();
    } views[] = {{"xyview", &TavoCmds::xyview}, {"yzview", &TavoCmds::yzview}, {"xzview", &TavoCmds::xzview}};
    for (const auto& v : views) {
      (gRC->*v.view)();
      const std::string file = std::string("images/") + kind + "_" + v.name + ".png";
      ASSERT_TRUE(gCanvas3D->saveAs(file)) << file;
      EXPECT_GT(drawn_pixels(QImage(QString::fromStdString(file))), 100) << file;
    }
    gRC->sideview();
    const std::string file = std::string("images/") + kind + "_sideview.png";
    ASSERT_TRUE(gCanvas3D->saveAs(file)) << file;
    EXPECT_GT(drawn_pixels(QImage(QString::fromStdString(file))), 100) << file;
  }
}

}  // namespace
