// ME tracks: at each end an xz and a yz segment that share chamber layers
// in both halves of the stack (and, when asked, agree in pulse height in
// the shared layers) make a track; its position at the reference plane,
// direction and angles with their errors go to METR/METP.
#include <algorithm>
#include <cmath>
#include <vector>

#include "hbook/hbook.hpp"
#include "muon/me/detail/meutil.hpp"

using namespace me::detail;

namespace {

// Limit on the pairs accepted at both ends together; reaching it makes MEDIRC give up with iout =
// 1.
constexpr int kMaxTracks = 1500;
// The pulse heights of a stack position ordered (parallel, perpendicular).
void parallel_pair(int newlp, float phx, float phy, float& par, float& perp) {
  const bool xz = me::xz_parallel(newlp);
  par = xz ? phx : phy;
  perp = xz ? phy : phx;
}

// An accepted pair: the two segment banks, their link numbers in the segment lists, which go to
// words 8 and 9 of METP, and the end of the detector.
struct Track {
  int lx = 0, ly = 0, jx = 0, ky = 0, end = 1;
};

}  // namespace

// Accepts a pair of pulse heights lying in a band between two straight lines. With the check
// switched off, or a stack position outside 1 to 8, it returns true, so neither case rejects a
// pair.
bool MECRLN(int newlp, float phx, float phy) {
  if (MECORR.I(mec::kCorrSwitch) == 0) return true;
  if (newlp < 1 || newlp > 8) {
    REPORT("MECRLN", 1, Severity::error, fortran::format("NEWLP is out of range! NEWLP = ", fortran::I(6, newlp)));
    return true;
  }
  // Heights below 0.1 count as missing, and a missing height fails the test.
  if (phx < 0.1f || phy < 0.1f) return false;
  float a = 0, b = 0;
  parallel_pair(newlp, phx, phy, a, b);
  // The four constants are the slope and offset of the lower line, then of the upper. With 0.5,
  // -2, 2 and 3, a perpendicular height of 10 allows parallel heights from 3 to 23.
  return a - MECORR.R(mec::kCorrln) * b >= MECORR.R(mec::kCorrln + 1) &&
         a - MECORR.R(mec::kCorrln + 2) * b <= MECORR.R(mec::kCorrln + 3);
}

// Plots the pulse heights of the layers in mask for the segments in MEDLNK words 7 and 8, which
// the caller must have set.
void MECRPL(int iend, int mask, int idh) {
  using fortran::F;
  if (iend < 1 || iend > 2) {
    REPORT("MECRPL", 1, Severity::error, fortran::format("IEND is out of range! IEND = ", fortran::I(6, iend)));
    return;
  }
  const int lx = MEDLNK.I(7), ly = MEDLNK.I(8);
  HCDIR("//PAWC/ME", " ");
  for (int q = 1; q <= 24; ++q) {
    if (!((mask >> q) & 1)) continue;
    // Layers of the second end follow the 24 of the first, so q = 1 at end 2 is layer 25.
    const int newlp = me::stack_position(q + 24 * (iend - 1));
    // The pulse heights by stack position begin at word 14, just before the list of hits at word
    // 22.
    const float px = rw(lx, 13 + newlp), py = rw(ly, 13 + newlp);
    if (px > 0.1f && py > 0.1f) {
      float par = 0, perp = 0;
      parallel_pair(newlp, px, py, par, perp);
      HFILL(idh, perp, par, 1);
    } else {
      REPORT("MECRPL", 2, Severity::info,
             fortran::format("Negative pulse heights! PH3XZ =", F(10, 3, px), " PH3YZ =", F(10, 3, py)));
    }
  }
  HCDIR("//PAWC", " ");
}

// Decides whether the segments in MEDLNK words 7 and 8 belong together. A nonzero iflag leaves out
// the pulse-height test, so sharing layers is enough.
void MECOMB(int& iok, int iflag) {
  const int lx = MEDLNK.I(7), ly = MEDLNK.I(8);
  const int32_t mx = iw(lx, 3), my = iw(ly, 3);
  // The sign of a layer mask carries the end: both negative means end 2. The layers themselves are
  // the bits of the magnitude, from bit 1 to bit 24.
  const int iend = (mx < 0 && my < 0) ? 2 : 1;
  // Magnitudes of masks that no damaged word can make overflow.
  auto mag = [](int32_t v) { return v == INT32_MIN ? 0 : std::abs(v); };
  const int shared = mag(mx) & mag(my);
  int n1 = 0, n2 = 0;
  for (int q = 1; q <= 24; ++q) {
    if (!((shared >> q) & 1)) continue;
    bool pass = iflag != 0;
    if (!pass) {
      const int newlp = me::stack_position(q + 24 * (iend - 1));
      pass = MECRLN(newlp, rw(lx, 13 + newlp), rw(ly, 13 + newlp));
    }
    if (pass) (q <= 12 ? n1 : n2) += 1;
  }
  // Layers 1 to 12 and 13 to 24 are counted apart. With a minimum of 3, two and one pass, but
  // three and none fail.
  iok = (n1 + n2 >= fortran::nint(METUNE.R(mec::kQuad)) && n1 > 0 && n2 > 0) ? 1 : 0;
  // Accepted pairs go to histogram 6, rejected ones to 7.
  if (MEHIS.I(meh::kAny) && MEHIS.I(meh::kCrln)) MECRPL(iend, shared, iok ? 6 : 7);
}

void MEDIRC(int& iout) {
  using fortran::I;
  iout = 0;
  // Word 1 is 1 while this routine works and is set back to 0 on both ways out; a new early return
  // would have to do the same.
  MEDLNK.I(1) = 1;
  for (int k = 3; k <= 8; ++k) MEDLNK.I(k) = 0;
  std::vector<Track> tracks;
  int ntrk_end[3] = {}, nxz[3] = {}, nyz[3] = {};
  const int lmc = MELINK.I(mel::kMEMC);
  for (int end = 1; end <= 2; ++end) {
    // For each end MEMC has two links, first xz and then yz: 1 and 2 for end 1, 3 and 4 for end 2.
    MEDLNK.I(3) = link(lmc, 2 * end - 1);
    MEDLNK.I(4) = link(lmc, 2 * end);
    MEDLNK.I(5) = link(MEDLNK.I(3), 2);
    MEDLNK.I(6) = link(MEDLNK.I(4), 2);
    if (!live(MEDLNK.I(3)) || !live(MEDLNK.I(4)) || !live(MEDLNK.I(5)) || !live(MEDLNK.I(6))) continue;
    nxz[end] = iw(MEDLNK.I(5), 1), nyz[end] = iw(MEDLNK.I(6), 1);
    if (nxz[end] == 0 || nyz[end] == 0) continue;
    // With a single segment in each view there is nothing to choose between, so the pulse-height
    // test is skipped unless the second switch asks for it.
    const int iflag = (nxz[end] == 1 && nyz[end] == 1 && MECORR.I(mec::kCorrSwitch + 1) == 0) ? 1 : 0;
    for (int j = 1; j < nl(MEDLNK.I(5)); ++j) {
      const int lx = link(MEDLNK.I(5), j);
      // Segments with a nonzero first word take no part. All remaining xz and yz pairs are tried,
      // so one segment may appear in several tracks.
      if (!live(lx) || iw(lx, 1) != 0) continue;
      for (int k = 1; k < nl(MEDLNK.I(6)); ++k) {
        const int ly = link(MEDLNK.I(6), k);
        if (!live(ly) || iw(ly, 1) != 0) continue;
        MEDLNK.I(7) = lx, MEDLNK.I(8) = ly;
        int iok = 0;
        MECOMB(iok, iflag);
        if (!iok) continue;
        if (static_cast<int>(tracks.size()) >= kMaxTracks) {
          REPORT("MEDIRC", 1, Severity::warning, "Too much activity in ME (IDIM1). Initiate 2nd pass?");
          // This return comes before METR is touched, so no tracks of this call are stored.
          iout = 1;
          MEDLNK.I(1) = 0;
          return;
        }
        tracks.push_back({lx, ly, j, k, end});
        ++ntrk_end[end];
      }
    }
  }
  const int ntrk = static_cast<int>(tracks.size());
  int32_t ltr = 0;
  {
    int32_t sup = me_bank();
    int32_t old = link(sup, 3);
    if (live(old)) MZDROP(ixstor(), old, " ");
    // METR is booked even without tracks, with a count of 0. Each track hangs its METP from the
    // link of its own number.
    MZBOOK(ixevent(), ltr, sup, -3, "METR", ntrk + 1, ntrk, 1, 2, 0);
  }
  MELINK.I(mel::kMETR) = ltr;
  IQ(ltr + 1) = ntrk;
  if (debug_level() > 0)
    REPORT("MEDIRC", 2, Severity::info, fortran::format("DEBUG; This event has ", I(4, ntrk), " ME segments."));
  if (debug_level() > 1 && ntrk > 0)
    REPORT(
        "MEDIRC", 3, Severity::info,
        fortran::format("DEBUG; ", I(4, ntrk_end[1]), " at z < 0, (Nxz =", I(4, nxz[1]), ", Nyz =", I(4, nyz[1]),
                        ") and ", I(4, ntrk_end[2]), " at z > 0 (Nxz =", I(4, nxz[2]), ", Nyz =", I(4, nyz[2]), ")."));
  const bool hist = MEHIS.I(meh::kAny) != 0;
  if (hist) HCDIR("//PAWC/ME", " ");
  if (hist && MEHIS.I(meh::kNtrk)) HFILL(1, static_cast<float>(ntrk), 0, 1);
  if (MEFORM.I(4) == 0) MZFORM("METP", "10I -F", MEFORM.I(4));
  for (int t = 1; t <= ntrk; ++t) {
    const Track& tk = tracks[static_cast<size_t>(t - 1)];
    const int lx = tk.lx, ly = tk.ly;
    const int npx = iw(lx, 2), npy = iw(ly, 2);
    // The sign makes the reference plane lie on the track's side and the direction point the same
    // way in z.
    const double s = tk.end == 1 ? -1.0 : 1.0, z0 = s * me::kRefZ;
    const double mx = rw(lx, 4), ex = rw(lx, 5), cx = rw(lx, 6);
    const double my = rw(ly, 4), ey = rw(ly, 5), cy = rw(ly, 6);
    const double n2 = mx * mx + my * my + 1, nn = std::sqrt(n2), n6 = n2 * n2 * n2;
    // The slopes become a unit vector: mx = 0.75 and my = 0 at end 1 give nn = 1.25 and the
    // direction (-0.6, 0, -0.8).
    const double ux = s * mx / nn, uy = s * my / nn, uz = s / nn;
    // The slope errors are carried through the derivatives of the unit vector and added in
    // quadrature, with the two slopes taken as independent; n6 is the sixth power of nn.
    const double eux = std::sqrt(((my * my + 1) * (my * my + 1) * ex * ex + mx * mx * my * my * ey * ey) / n6);
    const double euy = std::sqrt(((mx * mx + 1) * (mx * mx + 1) * ey * ey + mx * mx * my * my * ex * ex) / n6);
    const double euz = std::sqrt((mx * mx * ex * ex + my * my * ey * ey) / n6);
    double tt = 1 - uz * uz;
    // tt is the squared sine of the polar angle and divides the angle errors below. The floor
    // keeps them finite for tracks almost along z.
    if (std::fabs(tt) < 0.0001) tt = 1.0001659e-4;
    double phi = std::atan2(uy, ux);
    // Brings the angle from the range of atan2 to 0 up to a full turn.
    if (phi < 0) phi += 6.283185;
    int32_t lp = 0;
    int32_t sup = MELINK.I(mel::kMETR);
    // 30 fixed words, then four for each hit of both views. The format makes the first ten
    // integers and the rest floating point.
    MZBOOK(ixevent(), lp, sup, -t, "METP", 1, 0, 30 + 4 * (npx + npy), MEFORM.I(4), 0);
    MELINK.I(mel::kMETP) = lp;
    IQ(lp + 5) = npx, IQ(lp + 6) = npy;
    IQ(lp + 8) = tk.jx, IQ(lp + 9) = tk.ky;
    auto put = [lp](int k, double v) { Q(lp + k) = static_cast<float>(v); };
    put(11, 0.0);
    put(12, rw(lx, 8)), put(13, rw(ly, 8));
    put(14, mx * z0 + cx), put(15, my * z0 + cy), put(16, z0);
    put(17, ux), put(18, uy), put(19, uz);
    // The segments' errors of x and y at the reference plane.
    put(20, rw(lx, 9)), put(21, rw(ly, 9)), put(22, 0.2);
    put(23, eux), put(24, euy), put(25, euz);
    put(26, phi);
    // Words 27 and 29 hold squared errors of phi and theta, unlike words 23 to 25, which hold
    // plain errors.
    put(27, (ux * ux * euy * euy + uy * uy * eux * eux) / (tt * tt));
    put(28, std::acos(std::clamp(uz, -1.0, 1.0)));
    put(29, euz * euz / tt);
    put(30, 0.0);
    int w = 31;
    // The xz hits come first with 0 for y, then the yz hits with 0 for x; w runs on from one loop
    // to the next.
    for (int k = 0; k < npx; ++k, w += 4)
      put(w, rw(lx, 22 + 3 * k)), put(w + 1, 0.0), put(w + 2, rw(lx, 23 + 3 * k)), put(w + 3, rw(lx, 24 + 3 * k));
    for (int k = 0; k < npy; ++k, w += 4)
      put(w, 0.0), put(w + 1, rw(ly, 22 + 3 * k)), put(w + 2, rw(ly, 23 + 3 * k)), put(w + 3, rw(ly, 24 + 3 * k));
    if (hist) {
      if (MEHIS.I(meh::kYhit)) HFILL(3, static_cast<float>(uz), 0, 1);
      if (MEHIS.I(meh::kActv)) HFILL(4, static_cast<float>(npx), 0, 1);
      if (MEHIS.I(meh::kUz)) HFILL(5, static_cast<float>(npy), 0, 1);
    }
  }
  if (hist) HCDIR("//PAWC", " ");
  MEDLNK.I(1) = 0;
}
