// The vertex study of simulated events: the true vertices (primary, b and
// charm decays) fitted per association algorithm with the tracks that come
// from each, and per track its impact parameters and their significances
// with respect to the fitted and the true vertex.
#include <cmath>
#include <vector>

#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/siassoc/detail/csstate.hpp"
#include "tracking/siassoc/detail/cstree.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::F;
using fortran::I;
using zebra::bank::link;
using zebra::bank::live;

// Sets both the number of links booked in a CSVX bank and the size of the per-track chi-square
// arrays, so a fit can be stored and passed on only up to this count. The "More than 50" message
// repeats the number as text.
constexpr int kMaxTracks = 50;

bool debug() { return CRO.I(cro::kDebug) > 1 || CSDBUG.I(5) > 0; }

// The first fit of the chain (ISI 0 first fits, else second fits) made by
// algorithm isi.
int fit_of(int ct, int isi) {
  // The millions of word 2 carry the algorithm: 4000123 / 1000000 gives 4. The first-fit chain is
  // searched for 0, so a match there needs a word below one million. Callers take 0 as no such
  // fit.
  return zebra::bank::chain_find(link(ct, isi == 0 ? 1 : 2), [isi](int f) { return IQ(f + 2) / 1000000 == isi; });
}

// The production point of the generated particle of simulated track kine.
bool production_point(int kine, float* p) {
  int jtree = 0, code = 0;
  QGFTYP(kine, jtree, code);
  // The tree number from QGFTYP is checked against the tree's own length before it is used as an
  // index. On false, p is left untouched.
  const cs::Tree t;
  if (jtree < 1 || jtree > t.n) return false;
  for (int k = 0; k < 3; ++k) p[k] = t.rw(jtree, 7 + k);
  return true;
}

// Moves a helix to a new reference point when only the five parameters matter: the covariance goes
// in as zeros and the one that comes back is dropped.
void move(const float* h, const float* to, float* out) {
  const float cov[15] = {};
  float c[15];
  QWMOVE(h[0], h[1], h[2], h[3], h[4], cov, to[0], to[1], to[2], 0, out[0], out[1], out[2], out[3], out[4], c);
}

}  // namespace

// Turns the 3x3 matrix c into axes built on the direction (dx, dy, dz), as r c r-transposed, so
// out[0] is the variance along that direction. For (3, 4, 0) the first axis is (0.6, 0.8, 0) and
// out[0] = 0.36 c[0] + 0.48 (c[1] + c[3]) + 0.64 c[4]. out must not be the same array as c,
// because it is cleared before c is read.
void CSVXER(const float* c, float dx, float dy, float dz, float* out) {
  for (int k = 0; k < 9; ++k) out[k] = 0;
  const float n = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (n == 0) {
    REPORT("CSVXER", 1, Severity::warning, "Input vector=zero");
    // Without a direction there is nothing to rotate to, so the matrix is handed back as it came.
    for (int k = 0; k < 9; ++k) out[k] = c[k];
    return;
  }
  const float u[3] = {dx / n, dy / n, dz / n}, v[3] = {-u[2], 0, u[0]};
  const float w[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const float* r[3] = {u, w, v};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0;
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) s += r[i][a] * c[3 * a + b] * r[j][b];
      out[3 * i + j] = float(s);
    }
}

void CSVRTX() {
  if (debug()) REPORT("CSVRTX", 5, Severity::info, "CSVRTX called");
  // Held by reference: booking can make ZEBRA move banks, and it then updates the link area but
  // not a local copy of an address.
  int32_t& cs = RCLINK.I(lk::kCS);
  const int ncsct = zebra::bank::chain_length(link(cs, 3));
  if (ncsct < 2) return REPORT("CSVRTX", 7, Severity::warning, fortran::format("Too few CT tracks, NCSCT=", I(3, ncsct)));
  ZSORTI(ixstor(), LQ(cs - 3), 1);
  for (int ivert = 1; ivert <= 5; ++ivert)
    for (int isi : {0, 1, 4}) {
      int32_t& e = CSLINC.I(cslk::kCsvx);
      e = 0;
      MZBOOK(ixevent(), e, cs, -4, "CSVX", kMaxTracks, 0, 23, 3, 0);
      // Word 19 starts at -1 and is replaced only after a fit has run, so a bank given up for lack
      // of tracks is later passed over by CSVTXT, which accepts 0 alone.
      Q(e + 1) = float(ivert), Q(e + 18) = float(isi), Q(e + 19) = -1.0f, Q(e + 20) = 1.0f;
      std::vector<float> hel, cov;
      int mtrk = 0;
      for (int ct : zebra::bank::chain(link(cs, 3))) {
        // The vertex number is stored as a float; the 0.1 keeps a value such as 2.99999 from being
        // cut to 2.
        if (int(Q(ct + 20) + 0.1f) != ivert) continue;
        float p[3];
        if (production_point(IQ(ct + 7), p)) {
          // Until a first fit is accepted, any track with a valid production point rewrites the
          // reference position. Later tracks are only compared with it, and a distance above
          // 0.0001 is reported without dropping the track.
          if (mtrk == 0)
            for (int k = 0; k < 3; ++k) Q(e + 21 + k) = p[k];
          const float d = std::sqrt(std::pow(p[0] - Q(e + 21), 2.0f) + std::pow(p[1] - Q(e + 22), 2.0f) +
                                    std::pow(p[2] - Q(e + 23), 2.0f));
          if (d > 0.0001f)
            REPORT("CSVRTX", 9, Severity::error,
                   fortran::format("Wrong vtx posn: IVERT,ITRA=", I(2, ivert), I(3, IQ(ct + 1)), ", pos=", F(9, 4, p[0]),
                                   F(9, 4, p[1]), F(9, 4, p[2]), fortran::X(3), F(9, 4, Q(e + 21)), F(9, 4, Q(e + 22)),
                                   F(9, 4, Q(e + 23))));
        }
        const int f = fit_of(ct, isi);
        if (!f) continue;
        // The count goes on past the limit: with 53 fits word 15 holds 53, while links and fit
        // input stop at 50.
        if (++mtrk > kMaxTracks) {
          REPORT("CSVRTX", 4, Severity::warning, "More than 50 tracks selected");
          continue;
        }
        // Link number and position in hel and cov advance together, so link m belongs to the m-th
        // group of 5 parameters and 15 covariance words.
        LQ(e - mtrk) = f;
        for (int k = 0; k < 5; ++k) hel.push_back(Q(f + 11 + k));
        for (int k = 0; k < 15; ++k) cov.push_back(Q(f + 75 + k));
      }
      Q(e + 15) = float(mtrk);
      if (mtrk < 2) {
        if (debug())
          REPORT("CSVRTX", 1, Severity::warning, fortran::format("Too few tracks for vertex fit, MTRK=", I(3, mtrk)));
        // Clears the working link only; the bank itself stays in the chain under link 4.
        e = 0;
        continue;
      }
      const int n = std::min(mtrk, kMaxTracks);
      float vtx[3] = {}, vcov[6] = {}, chi2xy = 0, chi2z = 0, chixy[kMaxTracks], chiz[kMaxTracks];
      int jfail = 0;
      QWKAV2(n, hel.data(), cov.data(), vtx, vcov, chi2xy, chi2z, chixy, chiz, jfail);
      for (int k = 0; k < 3; ++k) Q(e + 2 + k) = vtx[k];
      for (int k = 0; k < 6; ++k) Q(e + 5 + k) = vcov[k];
      Q(e + 19) = float(jfail);
      if (debug() && jfail != 0)
        REPORT("CSVRTX", 2, Severity::warning,
               fortran::format("Vertex fit failure, JFAIL=", I(2, jfail), " , fit=", I(2, 1), I(2, ivert), I(2, isi),
                               ", MTRK=", I(3, mtrk)));
      if (debug() && jfail == 0)
        REPORT("CSVRTX", 3, Severity::info,
               fortran::format("Vertex found OK: Fit=", I(2, 1), I(2, ivert), ", MTRK=", I(3, mtrk), ", x,y,z=",
                               F(10, 3, vtx[0]), F(10, 3, vtx[1]), F(10, 3, vtx[2])));
      e = 0;
    }
}

void CSVTXT() {
  const int cd = RCLINK.I(lk::kCD);
  if (!live(cd) || zebra::bank::nl(cd) < 9 || !live(link(cd, 9)) || !live(link(link(cd, 9), 4))) return;
  if (debug()) REPORT("CSVTXT", 2, Severity::info, "CSVTXT called");
  for (int isi = 0; isi <= 4; ++isi) {
    int booked = 0;
    for (int ivx = 1; ivx <= 5; ++ivx) {
      // The length is tested first because words up to 23 are read from the bank found.
      const int e = zebra::bank::chain_find(link(RCLINK.I(lk::kCS), 4), [&](int l) {
        return zebra::bank::nd(l) >= 23 && int(Q(l + 1)) == ivx && int(Q(l + 18)) == isi;
      });
      if (!e) {
        if (debug())
          REPORT("CSVTXT", 1, Severity::warning,
                 fortran::format("No CSVX bank found for ISI,IVX=", I(1, isi), I(2, ivx)));
        continue;
      }
      // Passes only banks whose vertex fit ended with status 0.
      if (int(Q(e + 19)) != 0) continue;
      const float vf[3] = {Q(e + 2), Q(e + 3), Q(e + 4)}, vt[3] = {Q(e + 21), Q(e + 22), Q(e + 23)};
      const float p[6] = {Q(e + 5), Q(e + 6), Q(e + 7), Q(e + 8), Q(e + 9), Q(e + 10)};
      // Unpacks the lower triangle (V11, V21, V22, V31, V32, V33) into the full symmetric matrix
      // that CSVXER expects.
      const float m[9] = {p[0], p[1], p[3], p[1], p[2], p[4], p[3], p[4], p[5]};
      std::vector<int> tracks;
      for (int ct : zebra::bank::chain(link(RCLINK.I(lk::kCS), 3)))
        if (ivx == 1 || int(Q(ct + 20)) == ivx) tracks.push_back(IQ(ct + 1));
      for (int t : tracks) {
        const int ct = cs::find(link(RCLINK.I(lk::kCS), 3), t);
        int jtree = 0, code = 0;
        QGFTYP(IQ(ct + 7), jtree, code);
        const cs::Tree tree;
        if (jtree < 1 || jtree > tree.n) continue;
        const int f = fit_of(ct, isi);
        if (!f) continue;
        // The true helix at the production point, then about the origin and at the true vertex.
        const float px = tree.rw(jtree, 1), py = tree.rw(jtree, 2), pz = tree.rw(jtree, 3), q = tree.rw(jtree, 6);
        const float pt = std::hypot(px, py);
        if (pt == 0) continue;
        // At its own production point the helix has zero transverse and z distance, hence the two
        // zeros. With q = 1, field 10 and pt = 1.5 the first parameter is -0.0015 / 1.5 = -0.001.
        const float local[5] = {-(q * 0.00015f * CTOCR.R(ctocr::kField)) / pt, QWATG2(py, px), 0, pz / pt, 0};
        // Seen from the production point, the detector origin lies at minus its coordinates;
        // moving there gives the helix in the frame the fits use.
        const float back[3] = {-tree.rw(jtree, 7), -tree.rw(jtree, 8), -tree.rw(jtree, 9)};
        float origin[5], at_true[5], fit_vf[5], fit_vt[5];
        move(local, back, origin);
        move(origin, vt, at_true);
        move(&Q(f + 11), vf, fit_vf);
        move(&Q(f + 11), vt, fit_vt);
        float out[9];
        // The vector from the vertex to the closest point of the track: the normal to its azimuth,
        // times the signed distance. CSVXER projects the vertex errors on it, and a zero distance
        // has no direction to project on.
        const float ux = -std::sin(fit_vf[1]) * fit_vf[2], uy = std::cos(fit_vf[1]) * fit_vf[2];
        if (fit_vf[2] != 0) CSVXER(m, ux, uy, 0, out);
        else std::copy(m, m + 9, out);
        const float ev = std::sqrt(std::fabs(out[0])), ez = std::fabs(out[8]);
        // Words 80 and 89 are the diagonal elements of the third and fifth parameters in the
        // covariance that starts at word 75.
        const float ed0 = std::sqrt(std::fabs(Q(f + 80))), ez0 = std::sqrt(std::fabs(Q(f + 89)));
        // A zero error gives significance 0 instead of a division by zero.
        auto ratio = [](float a, float b) { return b != 0 ? std::fabs(a) / b : 0.0f; };
        int32_t& fb = CSLINC.I(cslk::kCscf);
        // The fit is anchored in the link area so that MZBOOK can hang the new bank from it even
        // if banks move. What goes into the bank was worked out in locals beforehand.
        fb = f;
        int32_t l = 0;
        MZBOOK(ixevent(), l, fb, -20, "CSVT", 0, 0, 15, 3, 0);
        const float w[15] = {float(ivx),
                             float(isi),
                             at_true[2],
                             at_true[4],
                             fit_vt[2],
                             fit_vt[4],
                             ratio(fit_vt[2], ed0),
                             ratio(fit_vt[4], ez0),
                             fit_vf[2],
                             fit_vf[4],
                             ratio(fit_vf[2], ed0),
                             ratio(fit_vf[4], ez0),
                             ratio(fit_vf[2], std::hypot(ev, ed0)),
                             ratio(fit_vf[4], std::sqrt(ez + ez0 * ez0)),
                             ev};
        for (int k = 0; k < 15; ++k) Q(l + 1 + k) = w[k];
        fb = 0;
        ++booked;
      }
    }
    if (debug())
      REPORT("CSVTXT", 11 + isi, Severity::info, fortran::format(I(4, booked), " CSVT banks lifted for ISI=", I(1, isi)));
  }
}

// CSVRTX has to run first, since CSVTXT reads the CSVX banks it books. A zero switch ends the
// routine after its messages.
void CSVERT() {
  const int ivert = csff_i(csff::kVertex, 1);
  if (debug()) REPORT("CSVERT", 1, Severity::info, fortran::format("CSVERT called with IVERT=", I(4, ivert)));
  REPORT("CSVERT", 2, Severity::warning, "*** Not guaranteed to work at present ***");
  if (ivert == 0) return;
  CSVRTX();
  CSVTXT();
}
