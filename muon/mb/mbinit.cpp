// MB initialisation, status and end-of-job statistics.
#include "ffread/ffread.hpp"
#include "fortran/hollerith.hpp"
#include "hbook/hbook.hpp"
#include "muon/mb/detail/mbutil.hpp"
#include "fortran/job_state.hpp"

using namespace mb::detail;

namespace {
int g_links_store_mbldef = -1;  // the store whose link area is declared
void forget_links_store_mbldef() { g_links_store_mbldef = -1; }
}  // namespace
XTAVO_JOB_RESET(forget_links_store_mbldef, kProcessor)

void MBLDEF() {
  if (g_links_store_mbldef == ixstor()) return;
  MZLINK(ixstor(), "/MBLINK/", MBLINK.I(mbl::kMBCT), MBLINK.I(mbl::kMBCT), MBLINK.I(mbl::kMBTR));
  g_links_store_mbldef = ixstor();
}

void MBINIT() {
  CMBSTA.clear();
  enter_banner("MB", "MB      2.27/01   020403");
  MBLDEF();
  MBLINK.clear();

  MBRCFF.clear();
  const float smear[6] = {0, 0.3f, 33.0f, 2.2f, 0.35f, 0.8f};
  for (int k = 2; k <= 6; ++k) MBRCFF.R(k) = smear[k - 1];
  const float resln[5] = {0.3f, 33.0f, 2.2f, 0.35f, 1.0f};
  for (int k = 0; k < 5; ++k) MBRCFF.R(mbr::kResln + k) = resln[k];
  MBRCFF.I(mbr::kMinHits) = 3;
  const float steer[6] = {0.02f, 2.0f, 1.0f, 0.001f, 0.001f, 0};
  for (int k = 0; k < 5; ++k) MBRCFF.R(mbr::kRoadAz + k) = steer[k];
  MBRCFF.I(mbr::kNoZFit) = 0;
  MBRCFF.R(mbr::kPointing) = 400.0f;
  const float holes[8] = {-0.35f, -0.1f, 0.1f, 0.6f, -0.35f, -0.25f, 0.25f, 0.35f};
  for (int k = 0; k < 8; ++k) MBRCFF.R(mbr::kHoles + k) = holes[k];
  MBRCFF.I(mbr::kProces) = 2;
  MBRCFF.I(mbr::kDebugWin) = 1;
  MBRCFF.I(mbr::kDebugWin + 1) = 0;
  MBRCFF.I(mbr::kDebugWin + 2) = 1;

  FFKEY("MBSMEAR", MBRCFF.at(mbr::kSmear), 6, "MIXED");
  FFKEY("MBRESLN", MBRCFF.rat(mbr::kResln), 5, "REAL");
  FFKEY("MBSTEER", MBRCFF.at(mbr::kMinHits), 8, "MIXED");
  FFKEY("MBPROCES", MBRCFF.at(mbr::kProces), 1, "MIXED");
  FFKEY("MBHOLE", MBRCFF.rat(mbr::kHoles), 8, "REAL");
  FFKEY("MBDEBUG", MBRCFF.at(mbr::kDebugWin), 3, "INTEGER");
  NMBDB.I(mbdb::kDbax) = 0;
  for (int k = 1; k <= 3; ++k) MBDBAX[k] = "    ";
  FFKEY("MBDBAX", NMBDB.at(mbdb::kDbax), 1, "HOLL");
  MBRCFF.I(mbr::kRawHists) = MBRCFF.I(mbr::kProcHists) = 0;
  MBRCFF.I(mbr::kHists) = MBRCFF.I(mbr::kHists + 1) = fortran::hollerith("    ");
  FFKEY("MBHISTS", MBRCFF.at(mbr::kHists), 2, "HOLL");
}

void MBSTAT(int32_t& idet, int32_t& itrg) {
  idet = itrg = 3;
  const int l = mbra();
  MBLINK.I(mbl::kMBRA) = l;
  if (l == 0) {
    idet = 1, itrg = 2;
  } else if (nd(l) >= 15) {
    idet = iw(l, 8);
    const int32_t p = iw(l, 11);
    if (p & (16 | 32))
      idet = 2;
    else if (p >= 64)
      idet = 1;
    else if (p & (4 | 8))
      idet = 1;
    else if (idet == 0)
      idet = 3;
    itrg = iw(l, 10);
    if (itrg == 0) itrg = 3;
  }
  struct Window {
    int exp, run1, ev1, run2, ev2, d, t;
  };
  static constexpr Window kRuns[] = {{1, 1407, 0, 1476, 0, 3, 2},
                                     {1, 1498, 0, 1498, 20290, 2, 3},
                                     {1, 1632, 0, 1632, 14013, 2, 3},
                                     {2, 2298, 0, 2299, 31200, 1, 1}};
  const int exp = CRO.I(cro::kExperiment), run = CRO.I(cro::kRun), ev = CRO.I(cro::kEvent);
  auto before = [](int r1, int e1, int r2, int e2) { return r1 < r2 || (r1 == r2 && e1 < e2); };
  for (const auto& w : kRuns) {
    if (w.exp != exp) continue;
    if (before(run, ev, w.run1, w.ev1) || !before(run, ev, w.run2, w.ev2)) continue;
    idet = std::min<int32_t>(idet, w.d);
    itrg = std::min<int32_t>(itrg, w.t);
  }
}

void MBFIN() {
  using fortran::I;
  auto line = [](const std::string& s) {
    set_rcline(s);
    RMAIL(0, 0);
  };
  line(" MB Statistics");
  line(" =============");
  auto one = [&](int k, const char* text) { line(fortran::format(" ", I(5, CMBSTA.I(k)), text)); };
  auto two = [&](int a, int b, const char* text) {
    line(fortran::format(" ", I(5, CMBSTA.I(a)), "/", I(5, CMBSTA.I(b)), text));
  };
  one(16, " Events with FADC data on input");
  one(17, " Events with pulse data (old algorithm) on input");
  one(18, " Events with pulse data (new algorithm) on input");
  two(20, 22, " Events with fitted pulses / stage 2 run");
  two(21, 23, " Events with points found / stage 3 run");
  one(7, " Events with no local points");
  one(8, " Events with some good coordinates");
  one(9, " Events had less than 2 points");
  one(10, " Events failed to get XY segment");
  one(11, " Events found 1 or more XY segments");
  one(1, " Tracks found in xy but not z");
  one(2, " Tracks dropped due to sharing 2 or more hits");
  one(3, " 3 hit tracks dropped due to sharing 1 hit");
  one(4, " 2 hit tracks dropped due to sharing 1 hit");
  one(5, " Tracks killed by pointing cut in xy");
  one(6, " Tracks with z dropped due to pointing cut");
  auto text = [&](int k, const char* t) { line(fortran::format(" ", I(5, CMBSTA.I(k)), " ", t)); };
  text(12, " Segments got z fit first time");
  text(13, " Segments required dropping z hit(s)");
  text(14, " Segments required Multiway z fit");
  text(15, " Z hits recovered after fit");
  if (MBRCFF.I(mbr::kRawHists)) HLDIR("//PAWC/MBRAW", "T");
  if (MBRCFF.I(mbr::kProcHists)) HLDIR("//PAWC/MBPROC", "T");
}
