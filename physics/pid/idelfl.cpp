// The electron-identification variables of one central track: hit counts,
// dE/dx under the electron hypothesis, cone energies, the associated
// cluster and presampler, and the network outputs.
#include <algorithm>
#include <cmath>
#include <string>

#include "dst/dst.hpp"
#include "dst/fixups/fixups.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "physics/pid/bt.hpp"
#include "physics/pid/detail/blocks.hpp"
#include "physics/pid/detail/helpers.hpp"
#include "physics/pid/detail/state.hpp"
#include "physics/pid/pid.hpp"
#include "fortran/job_state.hpp"

using fortran::I;
using id::detail::Blk;
using id::detail::count;

namespace {

// Fills the /IDELVR/ words for one track, which the identification cuts and networks then read.
// IDELID checks the track number, runs IDELFL and then IDELCU, which is given no track number, so
// the fill has to come first. IDELFL does its event-wide preparation when run or event changes and
// returns at once when the same track and network version are asked for again. Words without a
// usable input mostly hold kNone, and IDELPT finally copies the result into the per-track table
// /IDESAV/.
constexpr float kNone = -999.0f;
constexpr float kDeg = 57.29578f;

struct FillState {
  bool first = true, versions_reported = false;
};
FillState& state() {
  static FillState s;
  return s;
}

// Word 14 at kNone also matters further on: the network 3 step in IDELFL tests it for a positive
// cluster energy, so a track without a cluster fails that test.
void no_cluster() {
  IDELVR.I(18) = 0;
  for (int w : {14, 19, 20, 23, 29, 43, 44}) IDELVR.R(w) = kNone;
  IDELVR.I(41) = -999;
}

// A DST with neither cone words nor the event's block energies: both cones
// the associated cluster's energy, its blocks counted as the cones count
// them (at most 4 near the impact in the first cone).
void cluster_cone(int ictrk, float& econe, float& econe2, int& nblk) {
  econe = econe2 = 0.0f;
  nblk = 0;
  Blk t, e;
  if (!t.fetch(qg::kCTRK, ictrk)) return;
  const int ieca = t.I(QGCIPA.JCIECA);
  if (ieca < 1 || ieca > count(qg::kECAL) || !e.fetch(qg::kECAL, ieca)) return;
  econe = econe2 = e.R(QGERPA.JEE);
  const int n = std::clamp(e.I(QGEIPA.JENBLO), 0, 99);
  // Packs three counts into one integer, two decimal digits for each of the lower two, which is
  // why n is held to 99. With n = 7 the result is 40000 + 707 = 40707, read as 4, 07, 07.
  nblk = 10000 * std::min(n, 4) + 101 * n;
}

}  // namespace

namespace id::detail {
// Restores both flags for a new job, so the next fill clears the remembered run, event and track
// again and repeats the one-time reports.
void reset_electron_fill() { state() = {}; }
XTAVO_JOB_RESET(reset_electron_fill, kProcessor)
}  // namespace id::detail

void IDELFL(int ictrk) {
  using namespace id::detail;
  auto& st = state();
  const int inn = IDELCT.I(idel::kInn);
  if (st.first) {
    st.first = false;
    // Words 45 to 47 are the key of the last fill: run, event and track. Clearing them keeps
    // contents from before the first call from passing as a finished fill.
    for (int w = 45; w <= 47; ++w) IDELVR.I(w) = 0;
    REPORT("IDELFL", 1, Severity::info, fortran::format(" Using eID neural net version ", I(3, inn)));
  }
  const int run = CRO.I(cro::header(hword::kRun)), event = CRO.I(cro::header(hword::kEvt));
  if (run == IDELVR.I(45) && event == IDELVR.I(46)) {
    // Within one event a repeat call leaves all words as they are. The network version belongs to
    // the key because a change of it alters words 50 and 51.
    if (ictrk == IDELVR.I(47) && inn == IDELVR.I(58)) return;
  } else {
    IDELVR.I(45) = run;
    IDELVR.I(46) = event;
    IDELVR.I(47) = ictrk;
    QGFUNS();
    IDEEEX();
    if (QGCRPA.JCECON < 1 || QGCRPA.JCECO2 < 1 || QGCIPA.JCNBEC < 1) QGUPNG();
  }
  IDELVR.I(47) = ictrk;
  IDELVR.I(58) = inn;

  Blk t;
  t.fetch(qg::kCTRK, ictrk);
  const int v = IDRVER();
  IDELVR.I(1) = IDELAC(ictrk);
  IDELVR.I(2) = t.I(QGCIPA.JCNHCZ);
  const float dedx = t.R(QGCRPA.JCDEDX), dded = t.R(QGCRPA.JCDDED);
  // Old versions get the hit count by inverting the dE/dx resolution. A relative error of 0.05
  // gives 159 + 0.5 = 159.5, and 0.10 gives about 159 / 5.01 + 0.5 = 32.2. The value stays a
  // float, and a missing dE/dx or error gives 0.
  if (v < 571) IDELVR.R(4) = dded > 0 && dedx > 0 ? 159.0f / std::pow((dded / dedx) / 0.05f, 2.326f) + 0.5f : 0.0f;
  else IDELVR.R(4) = float(t.I(QGCIPA.JCNHDE));
  // Later versions carry this word on the track itself. Earlier ones take it from a table in
  // /DXPAR/ that is read for the first 200 tracks only. It must be set before IDDXFL, which
  // receives it.
  IDELVR.R(28) = v > 1233 ? t.R(QGCRPA.JCQEFF, kNone) : ictrk <= 200 ? DXPAR.R(223 + ictrk) : kNone;

  const float p = t.R(QGCRPA.JCP);
  IDELVR.R(10) = p;
  IDELVR.R(57) = p != 0 ? t.R(QGCRPA.JCPZ) / p : 0.0f;
  const int e = IDEXP();
  const int d = IDTAVO(v);
  if (!st.versions_reported) {
    st.versions_reported = true;
    REPORT("IDELFL", 2, Severity::info,
           fortran::format("Data was processed with :  TAVO", I(3, d), " QGDX", I(3, DXPAR.I(dxp::kCurVersion))));
  }
  if (DXPAR.I(dxp::kVersion) != DXPAR.I(dxp::kCurVersion))
    REPORT("IDELFL", 3, Severity::warning,
           fortran::format("QGDXVER modifies QGDX version to:", I(3, DXPAR.I(dxp::kVersion))));
  const DxResult dx =
      IDDXFL("EL", e, d, v, DXPAR.I(dxp::kCurVersion), 999, ictrk, dedx, dded, IDELVR.R(28), p, t.R(QGCRPA.JCWDMU));
  IDELVR.R(15) = dx.dedx;
  IDELVR.R(16) = dx.dded;
  IDELVR.R(3) = dx.norm;

  const int ipre = t.I(QGCIPA.JCIPRE);
  Blk pr;
  const bool has_pre = ipre >= 1 && ipre <= count(qg::kPRES) && pr.fetch(qg::kPRES, ipre);
  IDELVR.I(5) = has_pre ? 1 : 0;
  IDELVR.R(9) = has_pre ? pr.R(QGPRPA.JPMULT) : kNone;

  float econ = 0, eco2 = 0;
  int nbec = 0;
  // The cones come from the first source available: the track's own words, then the event's block
  // energies, then the associated cluster alone.
  if (t.has_r(QGCRPA.JCECON) && t.has_r(QGCRPA.JCECO2) && QGCIPA.JCNBEC >= 1 && QGCIPA.JCNBEC <= t.ni) {
    econ = t.R(QGCRPA.JCECON);
    eco2 = t.R(QGCRPA.JCECO2);
    nbec = t.I(QGCIPA.JCNBEC);
  } else if (id::has_block_energies()) {
    // Older DSTs: the cones from the event's block energies.
    if (IDELCT.I(idel::kInn) > 5) {
      float e1[3], e2[3];
      int nb[3], iflag = 0;
      IDCONE(ictrk, IDELCT.I(idel::kClsS), iflag, e1, e2, nb);
      econ = e1[2], eco2 = e2[2], nbec = nb[2];
    } else {
      IDECON(ictrk, IDELCT.I(idel::kClsS), econ, eco2, nbec);
    }
  } else {
    cluster_cone(ictrk, econ, eco2, nbec);
  }
  IDELVR.R(11) = econ;
  IDELVR.R(12) = eco2;
  IDELVR.I(30) = nbec;
  // When cluster_cone supplied the energies both cones are equal, so this difference is 0 and the
  // ratio in word 7 is 1, or kNone for zero energy.
  IDELVR.R(13) = eco2 - econ;
  IDELVR.R(31) = t.R(QGCRPA.JCTHEC);
  IDELVR.I(6) = eco2 != 0 ? 1 : 0;
  IDELVR.R(7) = eco2 != 0 ? econ / eco2 : kNone;
  IDELVR.R(8) = p != 0 ? econ / p : kNone;

  // The floor of 0.001 keeps a zero maximum from dividing by zero.
  IDELVR.R(17) = IDELVR.R(4) / std::max(IDNWMX(ictrk), 0.001f);

  const int ieca = t.I(QGCIPA.JCIECA);
  Blk c;
  if (ieca >= 1 && ieca <= count(qg::kECAL) && c.fetch(qg::kECAL, ieca)) {
    IDELVR.I(18) = 1;
    float dphi = std::fabs(c.R(QGERPA.JEPHI) - t.R(QGCRPA.JCPHEC)) * kDeg;
    // Folds the azimuth difference into 0 to 180 degrees across the wrap: 359 against 1 degree
    // gives 358, which becomes 2.
    dphi = std::fmod(dphi, 360.0f);
    if (dphi > 180.0f) dphi = 360.0f - dphi;
    IDELVR.R(19) = dphi;
    auto deg = [](float a) {
      float x = a * kDeg;
      return x < 0 ? 180.0f - x : x;
    };
    IDELVR.R(20) = deg(c.R(QGERPA.JETHET)) - deg(t.R(QGCRPA.JCTHEC));
    const float ec = c.R(QGERPA.JEE);
    IDELVR.R(14) = ec;
    IDELVR.R(29) = c.R(QGERPA.JEERAW);
    IDELVR.R(23) = p != 0 ? ec / p : kNone;
    IDELVR.I(41) = c.I(QGEIPA.JENBLO);
    // Stays kNone for a track with |cos theta| below 0.8 when there are no block energies. Words
    // 43 and 44 then both end as kNone, as they do when IDECOR returns an error.
    float ecorr = kNone;
    int ierr = 0;
    if (id::has_block_energies()) {
      IDECOR(ictrk, ecorr, ierr);
    } else if (std::fabs(std::cos(t.R(QGCRPA.JCTHEC))) >= 0.8f) {
      ecorr = ec;  // no block energies: the cluster's energy
    }
    IDELVR.R(43) = ierr != 0 ? kNone : ecorr;
    IDELVR.R(44) = p != 0 && IDELVR.R(43) != kNone ? IDELVR.R(43) / p : kNone;
  } else {
    no_cluster();
  }

  int nfound = 0;
  float pth = 0, pph = 0, mult = 0;
  IDPEFD(ictrk, nfound, pth, pph, mult);
  IDELVR.I(21) = nfound >= 1 ? 1 : 0;
  IDELVR.R(22) = nfound >= 1 ? mult : kNone;

  const int nhcj = t.I(QGCIPA.JCNHCJ);
  IDELVR.R(39) = nhcj > 2 ? IDELVR.R(4) / float(nhcj) : kNone;
  IDELVR.I(40) = (t.I(QGCIPA.JCFTYP) >> 5) & 1;
  IDELVR.R(42) = IDDXWC(dedx, dded, t.I(QGCIPA.JCNHDE), e, v, DXPAR.I(dxp::kCurVersion));

  IDSESI(ictrk, run, event, e, d, IDELCT.I(idel::kEpnF));

  const int imct = t.I(QGCIPA.JCIMCT);
  if (imct >= 1 && imct <= count("TREE")) IDELVR.I(56) = ::BTDKTY(imct);

  // The networks read the same variables: /IDELVR/ words they take are
  // not among those written between them.
  NnInputs nn;
  IDELVR.R(49) = IDNNEL(ictrk, 3, nn);
  const int pd = IDELDF.I(idel::kNnPd);
  // With kNnPd at 0 or 1 the output survives only for dE/dx up to 12 and a positive cluster
  // energy; any other setting keeps it unconditionally. The dE/dx tested is the track's own word,
  // not the IDDXFL result in word 15.
  IDELVR.R(48) = (pd != 0 && pd != 1) || (dedx <= 12.0f && IDELVR.R(14) > 0) ? IDELVR.R(49) : 0.0f;
  IDELVR.R(50) = IDELVR.R(49);
  if (inn < 6) REPORT("IDNNEL", 4, Severity::warning, " Obsolete eID net in Electron ID. Try 7-8");
  IDELVR.R(50) = IDNNEL(ictrk, 5, nn);
  // Word 52 keeps the plain output of network 5, since word 50 may be replaced below by the IDNN5T
  // result.
  IDELVR.R(52) = IDELVR.R(50);
  IDELVR.R(53) = IDNNEL(ictrk, 6, nn);
  IDELVR.R(54) = IDNNEL(ictrk, 7, nn);
  IDELVR.R(55) = IDNNEL(ictrk, 8, nn);
  if (inn == 5 && e > 999) {
    IDELVR.R(51) = IDNN5T(IDELVR.R(52), p, IDELVR.R(57), IDELVR.I(56), e);
    if (IDELDF.I(idel::kNnTd) == 1) IDELVR.R(50) = IDELVR.R(51);
  } else {
    IDELVR.R(51) = IDELVR.R(50);
  }
  if (ictrk <= 200) IDELPT(ictrk);
}

void IDELPT(int ictrk) {
  if (ictrk > 200 || ictrk < 1) {
    REPORT("IDELPT", 1, Severity::error, " Track number exceeds maximum");
    return;
  }
  // One-based Fortran layout with the track index running fastest: track 3, variable 2 is word 3 +
  // 200 = 203. A track above 200 would land in the next variable's column, hence the range check
  // above.
  auto at = [&](int var) -> int32_t& { return IDESAV.I(ictrk + 200 * (var - 1)); };
  // Copying through the integer view moves float words bit for bit. Slots 53 to 55 take words 56
  // to 58, so slot and word numbers agree only up to 52.
  for (int w = 1; w <= 52; ++w) at(w) = IDELVR.I(w);
  at(53) = IDELVR.I(56);
  at(54) = IDELVR.I(57);
  at(55) = IDELVR.I(58);
}

void IDELID(int ictrk, int isel, int& iflag) {
  iflag = 0;
  const int n = count(qg::kCTRK);
  if (ictrk < 1 || ictrk > n) {
    REPORT("IDELID", 1, Severity::error,
           fortran::format(" Track", I(6, ictrk), " outside the", I(6, n), " CTRK blocks: not identified"));
    return;
  }
  IDELFL(ictrk);
  IDELCU(isel, iflag);
}
