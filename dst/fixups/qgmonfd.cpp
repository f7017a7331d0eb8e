// The monitoring of the FDET block: a small analysis of the forward
// calorimeters and the luminometer per event (trigger and status classes,
// the clusters' source bits, energies against the beam by side, segment and
// polar angle, the FK radius acceptance, the right-left pairs).
#include <algorithm>
#include <cmath>
#include <string>

#include "calib/tr/tr.hpp"
#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/qgmon.hpp"
#include "dst/qgpos.hpp"
#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "forward/fd/fd.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "kernlib/kernlib.hpp"
#include "libs/evtype.hpp"
#include "zebra/zebra.hpp"

using fortran::F;
using fortran::I;
using fortran::L;
using fortran::X;
using fortran::Z;

namespace {

// Books and fills the monitoring of the forward detectors and, from version 408 on, of the
// luminometer too. QGANFD reads the clusters of an event, sums energies by side and keeps the
// number of the most energetic cluster on each. It hands those numbers to QGFDRL and QGSWRL, which
// store a record per side in QGFDC, have QGFDCL correct it for the detector offsets and then plot
// right against left. QGFDST is the check of the FK radius made per cluster when the correction is
// switched on. QGBOFD must run before QGANFD, since it books the histograms and supplies nominal
// face positions when the forward package is not linked.
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 2 * kPi;
// Used for both sides by QGBOFD when the forward package has not supplied the face positions.
constexpr float kNominalZ = 2585.5f;
// The luminometer faces (mm), right and left.
constexpr float kSwFace[2] = {2458.75f, 2458.95f};
constexpr int kFdVersion = 89;  // /CRVER/ word of the forward package

// Bits count from 0. The shift binds tighter than the mask, and the unsigned cast keeps bit 31
// from being spread by a signed shift.
bool bit(int32_t w, int b) { return (static_cast<uint32_t>(w) >> b & 1u) != 0; }

// The beam energy of GNRL, 45.6 outside 35-120 GeV.
float beam(bool& replaced) {
  const float e = fixups::rword("GNRL", 1, QGGRPA.JGEBEA);
  // Written as a negation so that an energy that is not a number is replaced as well; 35 and 120
  // themselves are accepted.
  replaced = !(e >= 35.0f && e <= 120.0f);
  return replaced ? 45.6f : e;
}
float beam() {
  bool r;
  return beam(r);
}

// TRMAPS, read 120 places on from the signal number, gives the bit to test in the trigger word of
// the event header.
bool signal(int s) { return TRBTST(CRO.at(cro::header(hword::kTrwd)), TRMAPS.I(120 + s)) == 1; }
// Both the detector and the trigger status word must have their top two bits set. JBYT counts bits
// from 1, so 31 and a width of 2 select those, and the value 3 means both are on.
bool lumi_good() {
  return JBYT(CRO.I(cro::header(hword::kDets)), 31, 2) == 3 && JBYT(CRO.I(cro::header(hword::kTrgs)), 31, 2) == 3;
}
bool fdfx_on() { return QGFDCT.I(qgfd::kFdfx) != 0; }
int debug() { return CRO.I(cro::kDebug); }

// RMAIL takes its text from the line set just before, so the two calls belong together.
void mail(const std::string& s) {
  set_rcline(s);
  RMAIL(0, 0);
}

void h2(int id, const char* title, int nx, float xlo, float xhi, int ny, float ylo, float yhi) {
  qgmon::book2(id, title, nx, xlo, xhi, ny, ylo, yhi, 0);
}
// In a profile ymin and ymax act as a cut: entries with y outside them do not enter the mean.
void prof(int id, const char* title, int nx, float lo, float hi, float ymin, float ymax) {
  HBPROF(id, title, nx, lo, hi, ymin, ymax, ".");
}

// Largest energy, its cluster and the energy sum of one side.
struct Side {
  // Starting at zero with a strict comparison, a forward cluster without positive energy adds to
  // the sum but never becomes the leading one.
  float emax = 0, sum = 0;
  // Cluster numbers start at 1, so 0 means that the side has no leading cluster; QGFDRL and QGSWRL
  // rely on this.
  int n = 0;
};

}  // namespace

// Returns the numeric identifier that Zebra keeps five words below a bank's address, used here as
// the version number. Without a QG bank the result is 0, and the tests for version 408 then take
// the older path.
int IQGVNF() {
  const int l = RCLINK.I(lk::kQG);
  return l > 0 ? IQ(l - 5) : 0;
}

void QGBOFD() {
  if (CRVER.I(kFdVersion) < 1) {
    // The radii are computed as tan(theta) times a face position, so both faces need a value even
    // without the forward package.
    FDGCON.R(fdg::kFkFront) = FDGCON.R(fdg::kFkFront + 1) = kNominalZ;
    REPORT("QGBOFD", 91, Severity::warning,
           fortran::format("FD not linked; using nominal Z of ", F(8, 1, kNominalZ), " mm"));
  }
  // Must be booked before the loop below and before 22000, which are made as copies of it and take
  // over its binning.
  qgmon::book1(10000, "JFSOUR, FDbits, all", 33, -0.5f, 32.5f, 0);
  const struct {
    int id;
    const char* title;
  } bits[] = {{10001, "JFSOUR, FDbits, FE "},    {10011, "JFSOUR, FDbits, no FE "}, {10004, "JFSOUR, FDbits, FB "},
              {10014, "JFSOUR, FDbits, no FB "}, {10005, "JFSOUR, FDbits, FK "},    {10015, "JFSOUR, FDbits, no FK "},
              {10025, "JFSOUR, FDbits, FK, no FB"}, {10030, "JFSOUR, FDbits, TKMH "}};
  for (const auto& b : bits) HCOPY(10000, b.id, b.title);
  h2(10100, "FD bits vs Trig type ", 33, -0.5f, 32.5f, 13, -0.5f, 12.5f);
  h2(20101, "E?Cl!  vs R?Cl! S1 ", 90, 0, 450, 50, -20, 80);
  HBPRO(20101, 0);
  HCOPY(20101, 20102, "E?Cl!  vs R?Cl! S2 ");
  h2(20110, "E?Cl!, Fixed vs unfixed ", 50, -40, 60, 30, 0, 60);
  HBPRO(20110, 0);
  h2(20201, "FK, E?Cl!/E?b! vs [Q]?Cl!, S1 ", 48, 40, 160, 75, 0, 1.5f);
  HBPRO(20201, 0);
  HCOPY(20201, 20202, "FK, E?Cl!/E?b! vs [Q]?Cl!, S2 ");
  // Segments are numbered 1 to 16, so the axis from 1 to 17 gives four bins to each.
  h2(20301, "FK, E?Cl!/E?b! vs Seg ,S1", 64, 1, 17, 75, 0, 1.5f);
  HBPROX(20301, 0);
  HCOPY(20301, 20302, "FK, E?Cl!/E?b! vs Seg ,S2");
  h2(20400, "E?FP! vs E?FK! ", 20, 0, 80, 20, 0, 40);
  HBPRO(20400, 0);
  qgmon::book1(20500, "[S]E?FK!/E?b!, TKMH events ", 50, 0, 1, 0);
  qgmon::book1(20600, "FB-FK match, CUBED Bhabhas ", 50, 0, 5, 0);
  qgmon::book1(20601, "FB-FK match, CUBED Bhabhas ", 50, 0, 25, 0);
  qgmon::book1(21101, "E?Cl!/E?b!, S1, FD Sum Triggers ", 60, 0, 1.2f, 0);
  HCOPY(21101, 21102, "E?Cl!/E?b!, S2, FD Sum Triggers ");
  qgmon::book1(21201, "E?Cl!/E?b!, S1, FD Seg Triggers ", 60, 0, 1.2f, 0);
  HCOPY(21201, 21202, "E?Cl!/E?b!, S2, FD Seg Triggers ");
  qgmon::book1(21301, "E?Cl!/E?b!, S1, FD Hior Triggers ", 60, 0, 1.2f, 0);
  HCOPY(21301, 21302, "E?Cl!/E?b!, S2, FD Hior Triggers ");
  HCOPY(21301, 21303, "Max(E?Cl!/E?b!), FD Hior Triggers ");
  HCOPY(10000, 22000, "FD bits, RL events ");
  h2(22010, "Eleft vs Eright, FD ", 40, 0, 80, 40, 0, 80);
  // The right side occupies 0 to 16 and the left side 16 to 32, as filled in QGFDRL.
  h2(22110, "(E?Cl!-E?b!)/\"R#E?b! vs Seg ", 32, 0, 32, 50, -1, 1);
  HBPRO(22110, 0);
  h2(22020, "Rleft vs Rright, FD ", 45, 0, 450, 45, 0, 450);
  HBPRO(22020, 0);
  prof(22030, "DTh(R-L) vs PhiR, E?t! ", 32, 0, kTwoPi, -20, 20);
  h2(22130, "[DQ]?(R-L)! vs SegR, E?t!  ", 8, 0, 16, 50, -5, 5);
  HBPROY(22130, 0);
  prof(22040, "DPhi(R-L) vs PhiR, E?t!  ", 32, 0, kTwoPi, -50, 50);
  h2(22140, "[Df]?(R-L)! vs Quad, E?t!  ", 8, 0, 16, 60, -30, 30);
  HBPROY(22140, 0);
  prof(22050, "DX(r+l) vs PhiR, FD, E?t!  ", 32, 0, kTwoPi, -50, 50);
  prof(22060, "DY(r+l) vs PhiR, FD, E?t!  ", 32, 0, kTwoPi, -50, 50);
  prof(22071, "Dr(FB-FK) vs PhiFB, s1", 32, 0, kTwoPi, -50, 50);
  HCOPY(22071, 22072, "Dr(FB-FK) vs PhiFB, s2");
  prof(22073, "Dr(FB-FK) vs  R FB, s1", 40, 150, 350, -50, 50);
  HCOPY(22073, 22074, "Dr(FB-FK) vs  R FB, s2");
  h2(33010, "Eleft vs Eright, SW ", 40, 0, 80, 40, 0, 80);
  HBPRO(33010, 0);
  qgmon::book1(33011, "(E?SW!-E?b!)/\"R#E?B!, Side 1 ", 100, -1, 1, 0);
  HCOPY(33011, 33012, "(E?SW!-E?b!)/\"R#E?B!, Side 2 ");
  h2(33020, "Rleft vs Rright, SW ", 50, 50, 150, 50, 50, 150);
  HBPRO(33020, 0);
  prof(33030, "DTh(R-L) vs PhiR , SW", 32, 0, kTwoPi, -20, 20);
  prof(33040, "DPhi(R-L) vs PhiR , SW", 32, 0, kTwoPi, -50, 50);
  prof(33050, "DX(r+l) vs PhiR, SW ", 32, 0, kTwoPi, -50, 50);
  prof(33060, "DY(r+l) vs PhiR, SW ", 32, 0, kTwoPi, -50, 50);
  qgmon::book1(30500, "[S]E?SW!/E?b!, TKMH events ", 50, 0, 1, 0);
  qgmon::book1(40100, "FE energy ", 50, 0, 100, 0);
  h2(40200, "Eleft vs Eright, FE ", 40, 0, 80, 40, 0, 80);
  HBPRO(40200, 0);
  h2(40210, "E?FE!/E?B!, s2 vs s1 ", 40, 0, 2, 40, 0, 2);
  HBPRO(40210, 0);
  HCOPY(40210, 40230, "E?FE!/E?B!, s2 vs s1, no FK");
  h2(40220, "(E?FE!-E?b!)/[R]E?b!, s2 vs s1 ", 50, -10, 10, 50, -10, 10);
  HBPRO(40220, 0);
  HCOPY(40220, 40240, "(E?FE!-E?b!)/[R]E?b!, s2 vs s1, no FK");
  h2(40301, "FE E/Eb vs Seg, s1 ", 8, 1, 9, 40, 0, 2);
  HBPRO(40301, 0);
  HCOPY(40301, 40302, "FE E/Eb vs Seg, s2 ");
  qgmon::book1(40500, "[S]E?FE!/E?b!, TKMH events ", 50, 0, 1, 0);
  h2(41000, "[f]l vs [f]r, FE Max energy clusters", 32, 0, kTwoPi, 32, 0, kTwoPi);
  HCOPY(41000, 41001, "[f]l vs [f]r, FE Max E, wt by E ");
  h2(41101, "[f] FE vs [f] FK, R", 8, 0, kTwoPi, 8, 0, kTwoPi);
  HCOPY(41101, 41102, "[f] FE vs [f] FK, L");
  qgmon::end_booking();
}

// Works in three stages: event counters, one pass over the FDET clusters that fills the cluster
// plots and the per-side totals, then the plots that need those totals complete.
void QGANFD() {
  const int ver = IQGVNF();
  REPORT("QGANFD", 2, Severity::info, fortran::format("Analysing QG Vn ", I(4, ver)));
  // Histogram 1 is not booked in QGBOFD but on the first call here, and the test keeps later calls
  // from booking it again.
  if (!HEXIST(1)) qgmon::book1(1, "No. of QGANFD calls ", 10, 0, 10, 0);
  bool replaced = false;
  const float eb = beam(replaced);
  if (replaced)
    REPORT("QGFDAN", 90, Severity::warning,
           fortran::format("Ebeam = ", F(12, 3, fixups::rword("GNRL", 1, QGGRPA.JGEBEA)), " df to 45.6"));
  const float seb = std::sqrt(eb);
  const bool tkmh = REVTYP(16) == 1, good = lumi_good();
  const bool s48 = signal(48), s51 = signal(51), s52 = signal(52);
  // Each x stands for one event class and sits just inside its unit bin, so one event may count in
  // several bins.
  qgmon::fill(1, 0.1f);
  if (s51 || s48 || s52) qgmon::fill(1, 1.1f);
  if (signal(50) || signal(49)) qgmon::fill(1, 2.1f);
  if (signal(129) || signal(127) || signal(125)) qgmon::fill(1, 3.1f);
  if (good) qgmon::fill(1, 4.1f);
  if (tkmh) qgmon::fill(1, 5.1f);
  if (tkmh && good) qgmon::fill(1, 6.1f);
  if (!good) REPORT("QGANFD", 11, Severity::info, "SW status not good ");

  // The first index is side 1. For fk and fe the side comes from the polar angle, for sw from bit
  // 0 of the source word.
  Side fk[2], fe[2], sw[2];
  int nfd = 0;
  QGNBLK("FDET", nfd);
  if (nfd < 1) REPORT("QGANFD", 91, Severity::warning, "No FD clusters ");
  const float emin = QGFDCT.R(qgfd::kFdemin);
  for (int n = 1; n <= nfd; ++n) {
    const int32_t jb = fixups::iword("FDET", n, QGFIPA.JFSOUR);
    QGHBIT(10000, jb);
    // Each of the next three lines puts a cluster in exactly one plot of a pair, with or without
    // the bit. These fills come before the selection below, so they count rejected clusters too.
    QGHBIT(bit(jb, 0) ? 10001 : 10011, jb);
    QGHBIT(bit(jb, 3) ? 10004 : 10014, jb);
    QGHBIT(bit(jb, 4) ? 10005 : 10015, jb);
    if (bit(jb, 4) && !bit(jb, 3)) QGHBIT(10025, jb);
    if (tkmh) QGHBIT(10030, jb);
    // QGEDFX holds a pair of energies for a limited number of blocks: cluster 3 uses words 5 and
    // 6. The bound prevents a read past its end, and clusters beyond it get zeros.
    const bool in_record = n <= kQgedfxBlocks;
    const float fix_old = in_record ? QGEDFX.R(2 * n - 1) : 0, fix_new = in_record ? QGEDFX.R(2 * n) : 0;
    if (fdfx_on() && debug() > 3)
      fortran::uwrite_line(6, fortran::format(" QGANAL/EFDFX ", I(3, n), F(10, 3, fix_old), F(10, 3, fix_new)));
    // Needs bit 0 (FE) or bit 4 (FK) and neither bit 19 nor bit 25; anything else stops here and
    // enters no energy sum.
    if (bit(jb, 19) || bit(jb, 25) || !(bit(jb, 0) || bit(jb, 4))) continue;
    const float e = fixups::rword("FDET", n, QGFRPA.JFE), thet = fixups::rword("FDET", n, QGFRPA.JFTHET);
    const int k = thet <= kPi / 2 ? 1 : 2;
    // Folds side 2 onto side 1, so that both are measured from the beam line: 3.08 becomes about
    // 0.06.
    const float th = k == 1 ? thet : kPi - thet;
    const float x = e / eb, z = FDGCON.R(7 + k);
    const float r = std::fabs(std::tan(th) * z);
    const float phi = fixups::rword("FDET", n, QGFRPA.JFPHI), deg = phi * 180.0f / kPi;
    // Only versions from 408 on have the separate angle JFTFK; before that the radius from the
    // cluster's own angle is used.
    const float r_fk = ver >= 408 ? std::fabs(std::tan(fixups::rword("FDET", n, QGFRPA.JFTFK)) * z) : r;
    // The fractional part keeps the place inside the segment. An azimuth of 50 degrees gives 3.22
    // for FK and 2.11 for FE, matching axes that start at 1.
    const float fk_seg = deg / 22.5f + 1, fe_seg = deg / 45.0f + 1;
    bool ok1 = true, ok2 = true;
    if (fdfx_on()) {
      // A copy, because QGFDST folds the angle it is given in place.
      float t = thet;
      QGFDST(jb, t, ok1, ok2);
      if (!ok1 || !ok2)
        REPORT("QGANAL", 10, Severity::info, fortran::format("QGFDST > ", I(3, n), L(2, ok1), L(2, ok2)));
    }
    if (bit(jb, 4)) {
      Side& s = fk[k - 1];
      // The strict comparison keeps the first of two clusters with equal energy.
      if (e > s.emax) s.emax = e, s.n = n;
      s.sum += e;
      qgmon::fill(20100 + k, r_fk, e);
      if (fdfx_on() && !ok1) qgmon::fill(20110, fix_old, fix_new);
      if (e > emin) {
        qgmon::fill(20200 + k, th * 1000, x);
        qgmon::fill(20300 + k, fk_seg, x);
        float efk = 0;
        // The word is read into efk and plotted only if this form of rword returns true.
        if (fixups::rword("FDET", n, QGFRPA.JFEFK, efk)) qgmon::fill(20400, efk, fixups::rword("FDET", n, QGFRPA.JFEPRE));
        if (ver >= 408) {
          const float bkm = fixups::rword("FDET", n, QGFRPA.JFBKM);
          if (bit(jb, 17)) qgmon::fill(20600, bkm), qgmon::fill(20601, std::fabs(bkm));
          // Needs bit 3 as well as bit 4, since it compares the radius of the cluster with the one
          // from the FK angle.
          if (bit(jb, 3)) qgmon::fill(22070 + k, phi, r - r_fk), qgmon::fill(22072 + k, r, r - r_fk);
        }
      } else if (debug() > 1) {
        REPORT("QGANFD", 91, Severity::warning,
               fortran::format("JB,E,TH,PHI ", Z(10, static_cast<uint32_t>(jb)), F(10, 3, e), F(10, 3, th),
                               F(10, 3, deg)));
      }
    }
    // Reached by FE and FK clusters alike, so the trigger plots mix both.
    if (s51) qgmon::fill(21100 + k, x);
    if (s52) qgmon::fill(21200 + k, x);
    if (s48) qgmon::fill(21300 + k, x);
    // Not an alternative to the FK branch: a cluster with bits 0 and 4 adds its energy to both
    // sums.
    if (bit(jb, 0)) {
      Side& s = fe[k - 1];
      if (e > s.emax) s.emax = e, s.n = n;
      s.sum += e;
      qgmon::fill(40100, e);
      qgmon::fill(40300 + k, fe_seg, x);
    }
  }
  // One entry per event, taken after the loop because it needs the leading energies of both sides.
  if (s48) qgmon::fill(21303, std::max(fk[0].emax, fk[1].emax) / eb);
  if (ver >= 408) {
    int nsw = 0;
    QGNBLK("SIW ", nsw);
    for (int n = 1; n <= nsw; ++n) {
      Side& s = sw[fixups::iword("SIW ", n, QGSIPA.JSSOUR) & 1];
      const float e = fixups::rword("SIW ", n, QGSRPA.JSE);
      s.sum += e;
      // The test on n makes the first cluster the leading one even if its energy is zero or
      // negative, unlike for fk and fe.
      if (s.n == 0 || e > s.emax) s.emax = e, s.n = n;
    }
    for (int k = 1; k <= 2; ++k) {
      if (tkmh) {
        // A sum of exactly zero is taken as no cluster on that side and gives no entry.
        if (fk[k - 1].sum != 0) qgmon::fill(20500, fk[k - 1].sum / eb);
        if (sw[k - 1].sum != 0 && good) qgmon::fill(30500, sw[k - 1].sum / eb);
        if (fe[k - 1].sum != 0) qgmon::fill(40500, fe[k - 1].sum / eb);
      }
      // The deviation in units of the root of the beam energy: a sum of 42 at 45.6 gives -3.6 /
      // 6.75, about -0.53. An empty side gives about -6.75, below the axis.
      if (good) qgmon::fill(33010 + k, (sw[k - 1].sum - eb) / seb);
    }
  }
  // Called even when a side has no leading cluster; a 0 tells QGFDRL to leave that side out.
  if (CRVER.I(kFdVersion) > 0) QGFDRL(fk[0].n, fk[1].n);
  if (ver >= 408) QGSWRL(sw[0].n, sw[1].n);
  const auto phi_of = [](int n) { return fixups::rword("FDET", n, QGFRPA.JFPHI); };
  if (fe[0].n != 0 && fe[1].n != 0) {
    const float p1 = phi_of(fe[0].n), p2 = phi_of(fe[1].n);
    qgmon::fill(40200, fe[0].emax, fe[1].emax);
    qgmon::fill(41000, p1, p2);
    // Weighted by the mean of the two energies over the beam energy, so a pair at full beam energy
    // counts as 1.
    hbook::fill(41001, p1, p2, (fe[0].emax + fe[1].emax) / 2 / eb);
  }
  // Both sides need more than 5 percent of the beam energy, which is 2.28 at 45.6.
  if (fe[0].sum > 0.05f * eb && fe[1].sum > 0.05f * eb) {
    const float a = fe[0].sum / eb, b = fe[1].sum / eb;
    const float c = (fe[0].sum - eb) / seb, d = (fe[1].sum - eb) / seb;
    qgmon::fill(40210, a, b);
    qgmon::fill(40220, c, d);
    if (fk[0].sum < 0.05f * eb && fk[1].sum < 0.05f * eb) qgmon::fill(40230, a, b), qgmon::fill(40240, c, d);
  }
  for (int k = 1; k <= 2; ++k) {
    const Side &a = fk[k - 1], &b = fe[k - 1];
    if (a.n == 0 || b.n == 0) continue;
    // The FE cluster must exceed 10 percent and the FK cluster 25 percent of the beam energy, 4.56
    // and 11.4 at 45.6. The weight is their summed share.
    if (b.emax > 0.1f * eb && a.emax > 0.25f * eb)
      hbook::fill(41100 + k, phi_of(a.n), phi_of(b.n), (b.emax + a.emax) / eb);
  }
  // Makes the top HBOOK directory in memory the current one again before returning.
  HCDIR("//PAWC", " ");
}

namespace {

// The pair's differences: dtheta, dphi within -pi..pi, the sums of x and y.
struct Pair {
  float dth, dph, sx, sy;
};
// Adding pi makes a back-to-back pair come out at zero. Azimuths of 6.0 and 0.1 give 9.04, wrapped
// to 2.76. One turn of wrapping is enough because QGFDCL leaves both azimuths within 0 to 2 pi.
Pair pair_of(const float* r, const float* l) {
  float dph = kPi + r[2] - l[2];
  if (dph > kPi) dph -= kTwoPi;
  else if (dph < -kPi) dph += kTwoPi;
  // The records hold energy, theta, phi, r, x and y in this order. The x and y are summed, since
  // opposite points cancel.
  return {r[1] - l[1], dph, r[4] + l[4], r[5] + l[5]};
}
// Returns a pointer into QGFDC, so writing a record writes the shared block. The records are six
// words long and start at 5, 11, 17 and 23, after the four cluster numbers.
float* record(int first) { return QGFDC.rat(first); }

}  // namespace

// Stores a record for each side that has a cluster and fills the pair plots when both have one.
// The record of an empty side is not touched here, so its cluster number has to be checked before
// it is used.
void QGFDRL(int ir, int il) {
  QGFDC.I(1) = ir;
  QGFDC.I(2) = il;
  float* rr = record(5);
  float* rl = record(11);
  int32_t jr = 0, jl = 0;
  if (ir != 0) {
    jr = fixups::iword("FDET", ir, QGFIPA.JFSOUR);
    rr[0] = fixups::rword("FDET", ir, QGFRPA.JFE);
    rr[1] = fixups::rword("FDET", ir, QGFRPA.JFTHET);
    rr[2] = fixups::rword("FDET", ir, QGFRPA.JFPHI);
    // Replaces theta and phi by corrected values and adds r, x and y, so it must run before the
    // pair is formed.
    QGFDCL("FD", 1, rr);
  }
  // Uses the azimuth as stored in the block, before the offsets are applied; 8 * phi / pi maps a
  // full turn to 0 to 16.
  const float seg_r = 8 * (ir != 0 ? fixups::rword("FDET", ir, QGFRPA.JFPHI) : 0) / kPi;
  if (il != 0) {
    jl = fixups::iword("FDET", il, QGFIPA.JFSOUR);
    rl[0] = fixups::rword("FDET", il, QGFRPA.JFE);
    // QGFDCL expects the angle from the beam line on either side, hence the folding.
    rl[1] = kPi - fixups::rword("FDET", il, QGFRPA.JFTHET);
    rl[2] = fixups::rword("FDET", il, QGFRPA.JFPHI);
    QGFDCL("FD", 2, rl);
  }
  if (ir == 0 || il == 0) return;
  const float eb = beam(), seb = std::sqrt(eb);
  const Pair p = pair_of(rr, rl);
  qgmon::fill(22010, rr[0], rl[0]);
  qgmon::fill(22020, rr[3], std::fabs(rl[3]));
  qgmon::fill(22110, seg_r, (rr[0] - eb) / seb);
  // The left side is shifted by 16 to its own half of the axis: an azimuth of pi / 2 fills 4 + 16
  // = 20.
  qgmon::fill(22110, 8 * rl[2] / kPi + 16, (rl[0] - eb) / seb);
  // The cuts tighten step by step: energies and radii for all pairs, source bits when both
  // clusters have bit 16, angles and positions only when both also have bit 3.
  if (!bit(jr, 16) || !bit(jl, 16)) return;
  QGHBIT(22000, jr);
  QGHBIT(22000, jl);
  if (!bit(jr, 3) || !bit(jl, 3)) return;
  // Scaled from radians to milliradians to suit the axes.
  qgmon::fill(22030, rr[2], p.dth * 1000);
  qgmon::fill(22040, rr[2], p.dph * 1000);
  qgmon::fill(22050, rr[2], p.sx);
  qgmon::fill(22060, rr[2], p.sy);
  qgmon::fill(22130, seg_r, p.dth * 1000);
  qgmon::fill(22140, seg_r, p.dph * 1000);
}

void QGSWRL(int ir, int il) {
  QGFDC.I(3) = ir;
  QGFDC.I(4) = il;
  float* rr = record(17);
  float* rl = record(23);
  // Fills a record as QGFDRL does, except that the radius is measured and stored beforehand,
  // because QGFDCL reads it for this detector.
  const auto take = [](int n, float* rec, int side) {
    rec[0] = fixups::rword("SIW ", n, QGSRPA.JSE);
    const float t = fixups::rword("SIW ", n, QGSRPA.JSTHET);
    rec[1] = side == 1 ? t : kPi - t;
    rec[2] = fixups::rword("SIW ", n, QGSRPA.JSPHI);
    // Brings the radius to the millimetres of kSwFace, so 10 becomes 100.
    rec[3] = 10 * fixups::rword("SIW ", n, QGSRPA.JSR);
    QGFDCL("SW", side, rec);
  };
  if (ir != 0) take(ir, rr, 1);
  if (il != 0) take(il, rl, 2);
  if (ir == 0 || il == 0) return;
  const Pair p = pair_of(rr, rl);
  if (debug() > 3)
    mail(fortran::format(X(4), "QGSWRL; DTH,DPH,DX,DY", F(10, 4, p.dth), F(10, 4, p.dph), F(10, 4, p.sx),
                         F(10, 4, p.sy)));
  qgmon::fill(33010, rr[0], rl[0]);
  qgmon::fill(33020, rr[3], std::fabs(rl[3]));
  // At 45.6 both sides must exceed 38.76; the energy and radius plots above are filled without
  // this cut.
  const float cut = 0.85f * beam();
  if (!(rr[0] > cut && rl[0] > cut)) return;
  qgmon::fill(33030, rr[2], p.dth * 1000);
  qgmon::fill(33040, rr[2], p.dph * 1000);
  qgmon::fill(33050, rr[2], p.sx);
  qgmon::fill(33060, rr[2], p.sy);
}

// Corrects one record in place for the detector offsets. It needs theta and phi for FD, or r and
// phi for SW, and rewrites theta, phi, r, x and y while leaving the energy alone.
void QGFDCL(const std::string& chdet, int jside, float* rec) {
  const bool fd = chdet == "FD", sw = chdet == "SW";
  if (!fd && !sw) return REPORT("QGFDCL", 91, Severity::error, "Unknown FD subdetector " + chdet);
  // Only the two sides have faces.
  if (jside != 1 && jside != 2)
    return REPORT("QGFDCL", 92, Severity::error, fortran::format("Unknown FD side ", I(6, jside)));
  float z = 0, r = 0;
  if (fd) {
    z = std::fabs(FDGCON.R(7 + jside));
    // For FD the radius follows from the angle, and whatever was in rec[3] is overwritten at the
    // end.
    r = std::tan(rec[1]) * z;
  } else {
    z = kSwFace[jside - 1];
    r = rec[3];
  }
  float phi = rec[2];
  if (jside == 2) phi += QGFDOF.R(3);
  float x = r * std::cos(phi), y = r * std::sin(phi);
  float x0 = 0, y0 = 0;
  int shown = 0;
  if (fd) {
    // The quadrant of the azimuth; an azimuth that is no number or far
    // beyond a turn counts in the first.
    const float quarter = 2 * phi / kPi;
    int q = std::isfinite(quarter) && std::fabs(quarter) < 1e6f ? static_cast<int>(quarter) : 0;
    // Side 2 numbers its quadrants half a turn on: an azimuth of 2.0 is in quadrant 1, which
    // becomes 3.
    if (jside == 2) q += 2;
    // The second remainder brings a negative quadrant into 0 to 3, so -1 becomes 3 and the offset
    // index stays in range.
    q = (q % 4 + 4) % 4;
    // The offset is that of the quadrant plus one common to the whole side.
    if (jside == 1) x0 = QGFDOF.R(16 + q) + QGFDOF.R(14), y0 = QGFDOF.R(20 + q) + QGFDOF.R(15);
    else x0 = QGFDOF.R(6 + q) + QGFDOF.R(4), y0 = QGFDOF.R(10 + q) + QGFDOF.R(5);
    shown = q + 1;
  } else if (jside == 2) {
    // SW has no quadrants and only side 2 is shifted; side 1 keeps its zero offset.
    x0 = QGFDOF.R(1), y0 = QGFDOF.R(2);
  }
  x -= x0, y -= y0;
  r = std::sqrt(x * x + y * y);
  phi = std::atan2(y, x);
  // The arctangent gives -pi to pi, while pair_of and the azimuth axes expect 0 to 2 pi.
  if (phi < 0) phi += kTwoPi;
  rec[1] = std::atan(r / z);
  rec[2] = phi, rec[3] = r, rec[4] = x, rec[5] = y;
  if (debug() >= 3) {
    mail(fortran::format(X(4), "QGFDCL  JQ, DX, DY ", I(2, shown), F(10, 4, x0), F(10, 4, y0), F(10, 4, z)));
    mail(fortran::format(X(4), "QGFDCL  ", chdet, " S", I(1, jside), " : ", F(10, 4, rec[0]), F(10, 4, rec[1]),
                         F(10, 4, rec[2]), F(10, 4, rec[3]), F(10, 4, rec[4]), F(10, 4, rec[5])));
  }
}

// Judges whether an FK angle lies within the measured radii. Both flags are true inside, only ok2
// beyond the outer edge and neither at or below the inner one. Theta comes back folded to side 1
// when the check is made.
void QGFDST(int32_t jsour, float& theta, bool& ok1, bool& ok2) {
  // Clusters that have bit 3, or lack bit 4, are passed without a check and with theta unchanged.
  if (bit(jsour, 3) || !bit(jsour, 4)) {
    ok1 = ok2 = true;
    return;
  }
  // Comes before the face positions are read from FDGCON.
  FDGSET(CRO.I(cro::kExperiment));
  float z = FDGCON.R(fdg::kFkFront);
  if (theta > 1.5f) {
    theta = std::fabs(kPi - theta);
    z = -FDGCON.R(fdg::kFkFront + 1);
  }
  // The limits lie just inside radii of 150 and 420, so an angle set exactly to an edge counts as
  // outside. At z = 2585.5 they are about 0.058 and 0.161.
  const float tmin = std::atan(150.0005f / z), tmax = std::atan(419.9995f / z);
  if (theta > tmin) {
    ok2 = true;
    ok1 = theta < tmax;
  } else {
    ok1 = ok2 = false;
    if (!bit(jsour, 7)) REPORT("QGFDST", 91, Severity::error, "E(R) correction invalid if no R measurement");
  }
  // A cluster outside the range is expected to carry bit 6; the angle and both limits are printed
  // when it does not.
  if (!ok1 && !bit(jsour, 6)) {
    REPORT("QGFDST", 92, Severity::warning, "Unmeasured FK radius not flagged was QGFDFX called ??");
    fortran::uwrite_line(6, fortran::format(" FDTH,THRMIN,THRMAX :-", fortran::G(15, 7, theta),
                                            fortran::G(15, 7, tmin), fortran::G(15, 7, tmax)));
  }
}
