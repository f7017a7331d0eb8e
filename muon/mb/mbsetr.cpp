// MB run set-up and the raw histogram set.
#include <cmath>

#include "fortran/hollerith.hpp"
#include "hbook/hbook.hpp"
#include "muon/mb/detail/mbutil.hpp"
#include "fortran/job_state.hpp"

using namespace mb::detail;

namespace {

// The raw and the processing set share ids in their two directories: an id
// the front end already holds in the other directory is booked here too.
void book1(int id, const std::string& title, int nx, float lo, float hi) {
  HBOOK1(id, title, nx, lo, hi, 0);
  if (!hbook::exists(id)) hbook::book1(id, title, nx, lo, hi, 0);
}
void book2(int id, const std::string& title, int nx, float xlo, float xhi, int ny, float ylo, float yhi) {
  if (!hbook::exists(id)) HBOOK2(id, title, nx, xlo, xhi, ny, ylo, yhi, 0);
  if (!hbook::exists(id)) hbook::book2(id, title, nx, xlo, xhi, ny, ylo, yhi, 0);
}

void book_common(int wire, int drift, int local, int dist, int coarse, int cmm, int medium, int mmf, int fine,
                 int comb) {
  book1(wire, "Wire number", 219, 1, 220);
  book1(local, "No. of local coordinates", 40, 0, 40);
  book1(drift, "Drift time", 150, 0, 150);
  book1(dist, "Drift distance (cm)", 133, 0, 39.9f);
  book1(coarse, "Coarse z (cm)", 50, -1000, 1000);
  book1(cmm, "Z Coarse - Z medium", 50, -100, 100);
  book1(medium, "Medium z (cm)", 50, -90, 90);
  book1(mmf, "Z Medium - Z fine", 50, -10, 10);
  book1(fine, "Fine z (cm)", 50, -9, 9.1f);
  book1(comb, "Combined z (cm)", 50, -600, 600);
}

void book_raw() {
  book1(10, "No. of TPD hits", 40, 0, 40);
  book1(20, "TPD number", 23, 1, 24);
  book_common(30, 50, 40, 60, 70, 71, 80, 81, 90, 100);
  for (int w = 1; w <= kMbWires; ++w)
    book1(1000 + w, fortran::format("Drift time for chamber ", fortran::I(3, w)), 150, 0, 150);
}

void book_proc() {
  book_common(10, 30, 20, 40, 50, 51, 60, 61, 70, 80);
  book1(62, "Z Medium - stretch", 50, -5, 5);
  book2(90, "Coordinates R vs. phi", 50, 450, 700, 50, 0, 360);
  HBPRO(90, 0);
  book1(100, "Number of MB tracks", 20, 0, 20);
  book2(110, "Track R vs. phi (pos)", 50, 450, 700, 50, 0, 360);
  HBPRO(110, 0);
  book1(115, "Phi for 2 hit tracks", 50, 0, 360);
  book1(120, "Number of hits/track", 8, 0, 8);
  book1(130, "Prob. for xy fit", 50, 0, 1);
  book1(135, "Prob. for xy fit after twist", 50, 0, 1);
  book1(140, "Prob. for sz fit", 50, 0, 1);
  book1(141, "Error**2/dof sz fit", 60, 0, 5);
  book1(142, "Z vertex extrapolation", 50, -500, 500);
  book1(143, "Z deviations - z OK", 50, -10, 10);
  book1(144, "Z deviations - fine z OK", 50, -10, 10);
  book1(145, "Z deviations - medium z OK", 50, -10, 10);
  book1(150, "Overall weight", 80, 0, 1);
  const char* dist[5] = {"Dist. to vertex in xy", "Dist. to vertex (easy z fit)", "Dist. to vertex (hits dropped)",
                         "Dist. to vertex (hits shifted)", "Dist. to vertex (hits recovered)"};
  const int did[5] = {160, 165, 166, 167, 168};
  for (int k = 0; k < 5; ++k) book1(did[k], dist[k], 80, 0, 800);
  const char* prob[4] = {"z prob. - first attempt", "z prob. after hit drop", "z prob. after scavenge",
                         "z prob. after hit recovery"};
  for (int k = 0; k < 4; ++k) book1(170 + k, prob[k], 50, 0, 1);
  book1(180, "CD time diff. (parabolic)", 50, 0, 2);
  const char* bad[6] = {"Badness C end", "Badness D end", "Badness TL pad", "Badness TS pad", "Badness BS pad",
                        "Badness BL pad"};
  for (int k = 0; k < 6; ++k) book1(181 + k, bad[k], 50, 0, 10);
}

}  // namespace

void MBSETR() {
  mb_database_list();
  if (MBRCFF.I(mbr::kDebugWin + 1) > 0) MBRCFF.I(mbr::kDebug) = 1;
  for (int k = 0; k < 2; ++k) {
    const std::string h = fortran::hollerith_text(MBRCFF.I(mbr::kHists + k));
    if (h.rfind("RAW", 0) == 0) MBRCFF.I(mbr::kRawHists) = 1;
    if (h.rfind("PROC", 0) == 0) MBRCFF.I(mbr::kProcHists) = 1;
  }
  if (!MBRCFF.I(mbr::kRawHists) && !MBRCFF.I(mbr::kProcHists)) return;
  if (MBRCFF.I(mbr::kRawHists)) {
    HCDIR("//PAWC", " ");
    HMDIR("MBRAW", "S");
    book_raw();
  }
  if (MBRCFF.I(mbr::kProcHists)) {
    HCDIR("//PAWC", " ");
    HMDIR("MBPROC", "S");
    book_proc();
  }
  HCDIR("//PAWC", " ");
}

void MBHIST() {
  using fortran::I;
  if (!MBRCFF.I(mbr::kRawHists)) return;
  HCDIR(kRawDir, " ");
  auto done = [] { HCDIR("//PAWC", " "); };
  const int rev = RCLINK.I(lk::kREV);
  RCLINK.I(lk::kDA) = live(rev) ? link(rev, 3) : 0;
  if (!live(RCLINK.I(lk::kDA))) {
    REPORT("MBHIST", 2, Severity::warning, "No DA bank found");
    return done();
  }
  const int lra = mbra();
  if (lra == 0) {
    REPORT("MBHIST", 3, Severity::info, "No MBRA bank found");
    return done();
  }
  int f[7];
  for (int k = 1; k <= 6; ++k) f[k] = iw(lra, k);
  const bool old = nd(lra) < 15;
  if (debug()) {
    if (old)
      out(fortran::format(" OLD MBRA: data flags:", I(4, f[1]), I(4, f[2]), I(4, f[3]), I(4, f[4]), I(4, f[5]),
                          I(4, f[6])));
    else
      out(fortran::format(" NEW MBRA: data flags:", I(4, f[1]), I(4, f[2]), I(4, f[3]), I(4, f[4]), I(4, f[5]),
                          I(4, f[6]), " det,trig status:", I(3, iw(lra, 8)), I(3, iw(lra, 10)), " keep flag:",
                          I(3, iw(lra, 9)), " problem word:", I(5, iw(lra, 11))));
  }
  HF1(10, static_cast<float>(f[1]), 1);
  HF1(40, static_cast<float>(f[3]), 1);
  if (f[1] > 0) {
    const int lht = link(lra, 1);
    if (!live(lht)) {
      if (old) REPORT("MBHIST", 6, Severity::warning, "No MBHT bank found (old MBRA)");
      else if (iw(lra, 9) == 0) REPORT("MBHIST", 4, Severity::info, "No MBHT bank found (keep flag=0)");
      else REPORT("MBHIST", 5, Severity::warning, "No MBHT bank found (keep flag<>0)");
    } else if (const int n = iw(lht, 1); n > 0) {
      if (f[1] != n) {
        REPORT("MBHIST", 7, Severity::warning,
               fortran::format("Number of hits: MBRA=", I(3, f[1]), " MBHT=", I(3, n)));
        f[1] = n;
      }
      const bool four = CRO.I(cro::kExperiment) < 2;
      const int m = std::max(1, iw(lht, 2));
      for (int b = 1; b <= f[1]; ++b) {
        const int tpd = four ? iw(lht, 4 + (b - 1) * m + 1)
                             : static_cast<int>(static_cast<uint32_t>(iw(lht, 4 + (b - 1) * m / 4 + 1)) >> 24);
        HF1(20, static_cast<float>(tpd), 1);
      }
    }
  }
  if (f[2] > 0) {
    const int lpl = link(lra, 2);
    if (!live(lpl)) {
      REPORT("MBHIST", 8, Severity::info, "No MBPL bank found");
    } else {
      const int n = std::min(iw(lpl, 1), (nd(lpl) - 4) / 11);
      if (f[2] != iw(lpl, 1))
        REPORT("MBHIST", 9, Severity::warning,
               fortran::format("Number of pulses: MBRA=", I(3, f[2]), " MBPL=", I(3, iw(lpl, 1))));
      for (int p = 0; p < n; ++p) {
        const int w = iw(lpl, 4 + 11 * p + 1);
        const float t = iw(lpl, 4 + 11 * p + 2) / 1e4f;
        HF1(30, static_cast<float>(w), 1);
        HF1(50, t, 1);
        if (w >= 1 && w <= kMbWires) HF1(1000 + w, t, 1);
      }
    }
  }
  if (f[3] > 0) {
    const int llc = link(lra, 3);
    if (!live(llc)) {
      REPORT("MBHIST", 11, Severity::info, "No MBLC bank found");
    } else {
      const int wpc = std::max(1, iw(llc, 2));
      const int n = std::min(iw(llc, 1), (nd(llc) - 4) / wpc);
      if (f[3] != iw(llc, 1))
        REPORT("MBHIST", 12, Severity::warning,
               fortran::format("Number of locals: MBRA=", I(3, f[3]), " MBLC=", I(3, iw(llc, 1))));
      for (int h = 0; h < n; ++h) {
        const int o = 4 + h * wpc;
        const double zc = iw(llc, o + 5) * 1e-4, zm = iw(llc, o + 6) * 1e-4, zf = iw(llc, o + 7) * 1e-4;
        HF1(60, static_cast<float>(iw(llc, o + 2) * 1e-4), 1);
        HF1(70, static_cast<float>(zc), 1);
        HF1(71, static_cast<float>(fold(zc - zm, 171.0)), 1);
        HF1(80, static_cast<float>(zm), 1);
        HF1(81, static_cast<float>(fold(zm - zf, 17.1)), 1);
        HF1(90, static_cast<float>(zf), 1);
        HF1(100, static_cast<float>(iw(llc, o + 3) * 1e-4), 1);
      }
    }
  }
  done();
}

namespace mb {
void reset_calib_state();
void reset_stage2_state();
void reset_stage3_state();
void reset_stage4_state();
void reset_tracking_state();
void reset_smear_state();
void reset_state() {
  reset_calib_state();
  reset_stage2_state();
  reset_stage3_state();
  reset_stage4_state();
  reset_tracking_state();
  reset_smear_state();
}
XTAVO_JOB_RESET(reset_state, kProcessor)
}  // namespace mb
