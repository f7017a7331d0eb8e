// The first event of every sample class read with Next and drawn headless
// in the four standard views, each saved as a picture under images/ of the
// test's working directory.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "display/qh_bundles.hpp"
#include "display/qh_logo.hpp"
#include "display/tests/display_fixture.hpp"
#include "bridges/higz_bridge.hpp"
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

// Saves the canvas as images/NAME.png and counts its drawn pixels. The
// picture is written under a name of this process and renamed into place,
// so runs of the suite side by side never read each other's half-written
// files.
int save_and_count(const std::string& name) {
  const std::string file = "images/" + name + ".png";
  const std::string tmp = "images/." + name + "." + std::to_string(getpid()) + ".png";
  if (!gCanvas3D->saveAs(tmp)) return -1;
  const int n = drawn_pixels(QImage(QString::fromStdString(tmp)));
  std::error_code ec;
  std::filesystem::rename(tmp, file, ec);
  if (ec) std::filesystem::remove(tmp, ec);
  return n;
}

TEST_F(Display, EverySampleClassDrawnInTheFourViews) {
  std::filesystem::create_directories("images");
  for (const char* kind : {"hadrons", "electrons", "muons", "taus", "cosmics", "any"}) {
    std::string msg;
    ASSERT_TRUE(samples::open_streams(qhtest::sample_card(kind), qhtest::card_stem(kind), msg))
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
      const std::string name = std::string(kind) + "_" + v.name;
      EXPECT_GT(save_and_count(name), 100) << name;
    }
    gRC->sideview();
    const std::string name = std::string(kind) + "_sideview";
    EXPECT_GT(save_and_count(name), 100) << name;
  }
}

// The logo large, through the 2-D plots' path: in colour above, as a
// black-and-white display draws it (outlines only) below.
TEST_F(Display, TheLogoInColourAndInBlackAndWhite) {
  std::filesystem::create_directories("images");
  const bool colour = qhbundles::colour_display();
  gfx::Canvas& c = gfx::canvases().open("ZelmLogo", "ZELM", {0, 0, 900, 760});
  c.makeCurrent();
  ISELNT(0);
  qhbundles::set_colour_display(true);
  QHLOGO(0.5f, 0.73f, -0.4f);
  qhbundles::set_colour_display(false);
  QHLOGO(0.5f, 0.27f, -0.4f);
  qhbundles::set_colour_display(colour);
  const std::string tmp = "images/.logo." + std::to_string(getpid()) + ".png";
  ASSERT_TRUE(c.saveAs(tmp));
  const QImage img(QString::fromStdString(tmp));
  // Colour fills the top half; the bottom half has lines only.
  int top = 0, bottom = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) != img.pixel(0, 0)) ++(y < img.height() / 2 ? top : bottom);
  EXPECT_GT(top, 4 * bottom);
  EXPECT_GT(bottom, 1000);
  std::error_code ec;
  std::filesystem::rename(tmp, "images/logo.png", ec);
  gfx::canvases().close(&c);
}

}  // namespace
