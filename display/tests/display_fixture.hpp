// The display tests' fresh job: the DST set up, an empty DST event, the
// application's canvas built and cleared, the display's switches, cuts and
// bundles as after a set-up with a colour workstation; DST blocks written by
// word name.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "display/display.hpp"
#include "display/qh_blocks.hpp"
#include "display/qh_bundles.hpp"
#include "app/link_services.hpp"
#include "display/qh_dispatch.hpp"
#include "display/qh_primitives.hpp"
#include "display/qh_store.hpp"
#include "bridges/objects3d.hpp"
#include "bridges/phigs_bridge.hpp"
#include "bridges/tests/bridges_fixture.hpp"
#include "bridges/window_state.hpp"
#include "display_app/app_start.hpp"
#include "dst/dst.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "geant/geant.hpp"
#include "testing/banks.hpp"
#include "testing/job_fixture.hpp"
#include "zebra/zebra.hpp"
#include "testing/paths.hpp"
#include "testing/scratch.hpp"

namespace qhtest {

using bridgetest::put;
using bridgetest::Words;

// The objects of the canvas of a kind, made under the named structure.
template <class T>
std::vector<T*> objects(const std::string& structure = "") {
  std::vector<T*> v;
  std::string want = structure;
  for (char& c : want)
    if (c == ' ') c = '_';
  for (const auto& it : gCanvas3D->items())
    if (auto* p = dynamic_cast<T*>(it.get()))
      if (want.empty() || p->name() == want) v.push_back(p);
  return v;
}

// The application built (once) and its canvas emptied, whatever another
// test left; the program's services linked.
inline void reset_canvas() {
  RECNTL.I(rec::kLimitS) = 0;
  for (int s = 2; s <= 6; ++s) RECNTL.I(s) = 1000000;
  if (!openroot_done()) openroot_build();
  gCanvas3D = gfx::CanvasRef(gfx::canvases().find("ZELM3D"));
  app::link_display_services();
  qhprim::set_recorder(nullptr);
  gBlockFill = 0, gBlockEdges = 0, gBlockEdgesFill = 1, gColorTracks = 0;
  gZoom3D = 1.0;
  PDAS();
}

// The display's switches, cuts and bundles as after a set-up with a colour
// workstation; an empty DST event.
inline void reset_switches() {
  qhevent::reset();
  qhbundles::reset_all();
  qhbundles::set_colour_display(true);
  QHSTIN();
  QHDATA.I(qhd::kWkType) = 1;
  QHDATA.I(qhd::kWkId) = 1;
  QHDATA.I(qhd::kColour) = 1;
  qhdispatch::set_workstation_type(1);
  int32_t* o = qhflags::odat();
  for (int w = 1; w <= 123; ++w) o[w] = -999;
  o[1] = o[42] = o[83] = 0;
  qhflags::flag().fill(0);
  for (int w = 124; w <= 147; ++w) o[w] = 0;
  for (int w : {qho::kStats, qho::kAxes, qho::kHead, qho::kLogo, qho::kShowScale, qho::kFileName}) o[w] = 1;
  o[qho::kMode] = 300;
  QHCUTS.R(qhc::kThCut1) = 0;
  QHCUTS.R(qhc::kThCut2) = GCONST.PI > 0 ? GCONST.PI : float(M_PI);
  QHCUTS.R(qhc::kPCut) = 0;
  QHCUTS.R(qhc::kD0Cut) = 999999.0f;
  QHCUTS.R(qhc::kZ0Cut) = 999999.0f;
  for (int w : {qhc::kThOpt, qhc::kPOpt, qhc::kNhcj, qhc::kWwCut}) QHCUTS.I(w) = 0;
  qhflags::od().fill(0);
  QHODST(1);
  xtavo_test::new_dst_event(420);
}

class Display : public xtavo_test::JobTest {
 protected:
  // The level of the other display tests, with the DST set up on top (the
  // tests of one program share one job).
  Display() : JobTest(xtavo_test::Start::Framework) {}
  void SetUp() override {
    JobTest::SetUp();
    qg::prepare_job_once();
    reset_canvas();
    out.clear();
    reset_switches();
  }
  void TearDown() override {
    PDAS();
    QHDATA.I(qhd::kWkType) = 0;
    // A sample's constants record asks for every calibration to be read
    // again; a fresh job does not.
    QOFLAG.I(qoflag::kRefresh) = QOFLAG.I(qoflag::kOptionA1) = 0;
    JobTest::TearDown();
  }

  // The lines printed since the start of the test that hold part.
  std::vector<std::string> matching(const std::string& part) const {
    std::vector<std::string> v;
    for (const std::string& l : lines())
      if (l.find(part) != std::string::npos) v.push_back(l);
    return v;
  }
};

// The input card of a sample class of the build. The folder goes through a
// variable, so the card fits its 80 columns however deep the build lies.
inline std::string sample_card(const std::string& kind) {
  setenv("XTAVO_TEST_SAMPLES", (xtavo_paths::build_dir() + "/data").c_str(), 1);
  return "*FILE 'DATA' 'IN' 21 0 'X' ' ' '$XTAVO_TEST_SAMPLES/" + kind + ".fz'";
}

// The stem of the card file the input streams are opened from: in a folder
// of this test's own, as the tests of a program run at once in one working
// directory.
inline std::string card_stem(const std::string& kind) {
  static const xtavo_test::ScratchDir dir;
  return dir.path(kind);
}

using xtavo_test::book;

// The recorded calls of one primitive, in order.
inline std::vector<const qhprim::Call*> ops(const std::vector<qhprim::Call>& calls, const std::string& op) {
  std::vector<const qhprim::Call*> v;
  for (const auto& c : calls)
    if (c.op == op) v.push_back(&c);
  return v;
}

}  // namespace qhtest
