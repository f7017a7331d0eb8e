// The obsolete silicon improvement, version 1.00: z information only. The
// errors of the tracks without silicon are tuned by four hit classes (and
// smeared in simulation), the silicon z hits get their errors (and smearing),
// and the silicon-refitted tracks are refitted in z with those hits.
#include <algorithm>
#include <cmath>
#include <string>

#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "dst/fixups/detail/sizl.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/qg.hpp"
#include "dst/qgpos.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "kernlib/kernlib.hpp"
#include "libs/qw.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::E;
using fortran::F;
using fortran::I;
using fortran::X;
using zebra::bank::down;
using zebra::bank::live;

// Separate from the State of QGSIZL. last_exp starts at -1, which no ordinary experiment number
// equals, so the silicon calibration is read on the first call.
struct State {
  int calls = 0, last_exp = -1;
  bool first = true, booked = false;
} st;

// Class C: 1 silicon and Z chambers, 2 Z chambers, 3 silicon, 4 neither.
constexpr float kTscal[4] = {1.4f, 1.4f, 1.6f, 4.0f}, kToff[4] = {0.0009f, 0.012f, 0, 0},
                kTotl[4] = {0.0004f, 0, 0, 0};
// For a track of class c the error is multiplied by the scale and then gets an offset of kZoff +
// |tlam| x kZotl added in quadrature; the T tables do the same for the dip.
constexpr float kZscal[4] = {1.4f, 1.4f, 1.6f, 4.0f}, kZoff[4] = {0.15f, 2.3f, 0, 0}, kZotl[4] = {0.02f, 0, 0, 0};
// Strength of the anticorrelation between the dip offset and the z0 offset, used with a minus sign
// in the covariance and in the smearing alike.
constexpr float kTzrho[4] = {0.92f, 0.999f, 0.999f, 0.999f};
// Defaults for QGSIZC words 11 to 16, in that order: three for the hit errors and three for the
// hit smearing.
constexpr float kDefaults[6] = {0.0012f, 0.0015f, 0.0015f, 0.0007f, 0, 0};
const char* const kLabel[4] = {"WJZ", "JZ", "WJ", "J"};

void say(int code, Severity s, const std::string& text) { REPORT("QGSIZO", code, s, text); }

void book() {
  if (st.booked) return;
  st.booked = true;
  HCDIR("//PAWC", " ");
  HMDIR("QGSIZO", "S");
  for (int c = 0; c < 4; ++c) {
    HBOOK2(1001 + c, std::string("(log10 mom,tdip err fact), ") + kLabel[c], 50, -0.5f, 2.0f, 50, 0, 10, 0);
    HBOOK2(1011 + c, std::string("(log10 mom,z0 err fact), ") + kLabel[c], 50, -0.5f, 2.0f, 50, 0, 10, 0);
  }
  const char* titles[4] = {"rec-true tdip, %s, before", "rec-true tdip, %s, after", "rec-true z0, %s, before",
                           "rec-true z0, %s, after"};
  for (int set = 0; set < 2; ++set)
    for (int j = 0; j < 4; ++j) {
      std::string t = titles[j];
      // The placeholder becomes the track set, so set 0 takes ids 1101 to 1104 for CT and set 1
      // takes 1111 to 1114 for CS.
      t.replace(t.find("%s"), 2, set == 0 ? "CT" : "CS");
      HBOOK1(1101 + 10 * set + j, t, 50, -0.1f, 0.1f, 0);
    }
  HBOOK2(2001, "(tdip,z-hit err)", 50, -2.0f, 2.0f, 50, 0, 0.005f, 0);
  for (int id : {1001, 1002, 1003, 1004, 1011, 1012, 1013, 1014, 1101, 1102, 1103, 1104, 1111, 1112, 1113, 1114, 2001})
    HIDOPT(id, "STAT");
}

// Does nothing with histograms switched off, so callers need no test of their own. It leaves the
// QGSIZO directory selected, which must have been made by book() earlier.
void fill(int id, float x, float y = 0) {
  if (QGSIZC.I(qgsz::kHistos) == 0) return;
  HCDIR("//PAWC/QGSIZO", " ");
  HFILL(id, x, y, 1);
}

// The generated TLAM and Z0 of a track at the origin; false without one.
bool generated(int k, float& tl, float& z0) {
  int itree = 0;
  float h[5];
  QGTRTK(k, 0, 0, 0, itree, h);
  // Without a generated partner QGTRTK returns zeros, so tl and z0 are defined even when the
  // result is false.
  tl = h[3], z0 = h[4];
  return itree > 0;
}

// The momentum words of block k from its helix (x-y from its own circle).
void momentum_words(int k, const float* h) {
  // Works on the track set selected at the time of the call. If the conversion fails, the momentum
  // words keep their values.
  float b = CTOCR.R(ctocr::kField), x[3], p[3], q = 0;
  int ierr = 0;
  QWOTOP(h, x, p, q, b, ierr);
  if (ierr != 0) return;
  const QGCRPABlock& r = QGCRPA;
  fixups::set_rword("CTRK", k, r.JCPX, p[0]);
  fixups::set_rword("CTRK", k, r.JCPY, p[1]);
  fixups::set_rword("CTRK", k, r.JCPZ, p[2]);
  fixups::set_rword("CTRK", k, r.JCQ, q);
  fixups::set_rword("CTRK", k, r.JCP, std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
}

// The CT tracks tuned and, in simulation, smeared in z.
void ct_tracks() {
  int ierr = 0;
  // The tuning below belongs to the set without silicon, so that set is selected and its tracks
  // are unconstrained before their errors are read.
  QGTOSI("  ", "  ", ierr);
  int flag = 0;
  QGZUNC(flag);
  QGFUNS();
  say(2, Severity::info, fortran::format("QGZUNC unconstrained", I(4, QGUCTK.I(1)), " CT track(s)"));
  const QGCRPABlock& r = QGCRPA;
  int n = 0;
  QGNBLK("CTRK", n);
  int tuned = 0, smeared = 0;
  const bool sim = CRO.I(cro::kExperiment) >= 1000 && QGSIZC.I(qgsz::kNoCtSmear) == 0;
  for (int k = 1; k <= n; ++k) {
    const int ftyp = fixups::iword("CTRK", k, QGCIPA.JCFTYP);
    if (ftyp < 0 || fixups::iword("CTRK", k, QGCIPA.JCNHCJ) < 20) continue;
    if (ftyp & 16) {
      say(3, Severity::warning, fortran::format("CT track", I(4, k), " is constrained and will be skipped"));
      continue;
    }
    float h[5];
    const auto& hw = qgsizl::helix_words();
    for (int j = 0; j < 5; ++j) h[j] = fixups::rword("CTRK", k, hw[j]);
    // The values as read are kept apart from the ones being changed: the histograms compare new
    // with old, and the error ratio is taken to the original error.
    const float tl_read = h[3], z0_read = h[4];
    const float e44_read = fixups::rword("CTRK", k, r.JCEM44), e54_read = fixups::rword("CTRK", k, r.JCEM54),
                e55_read = fixups::rword("CTRK", k, r.JCEM55);
    float e44 = e44_read, e54 = e54_read, e55 = e55_read;
    const int nhcv = fixups::iword("CTRK", k, QGCIPA.JCNHCV), nsi = nhcv / 100, ncz = fixups::iword("CTRK", k, QGCIPA.JCNHCZ);
    // Fixed systematic terms are taken out first, so that the scale factors act on the fit error
    // alone. The larger terms apply when the three hit counts are all zero; bit 32 of the type
    // skips both.
    if (!(ftyp & 32)) {
      e55 -= 0.01f;
      if (nhcv % 100 + nsi + ncz == 0) e44 -= 0.000225f, e55 -= 9;
    }
    // After the subtraction the z block must still be positive definite, since the square roots
    // and the correlation below divide by and depend on it. A track that fails keeps its words.
    if (e44 <= 0 || e55 <= 0 || e44 * e55 - e54 * e54 <= 0) {
      say(14, Severity::error,
          fortran::format("Errors wrong after subtracting syst errors: trk", I(4, k), X(2), E(10, 2, e44), E(10, 2, e54),
                          E(10, 2, e55)));
      continue;
    }
    // Zero-based index into the tables and labels: a track with 2 silicon hits and no ncz hits
    // gets 2, which is WJ.
    const int c = nsi > 0 ? (ncz > 0 ? 0 : 2) : (ncz > 0 ? 1 : 3);
    const float tl = std::fabs(h[3]);
    const float a = tl * kTotl[c] + kToff[c], b = tl * kZotl[c] + kZoff[c], rr = kTzrho[c];
    // Scale squared times the variance plus the offset squared. For class 0 with |tlam| = 1, a is
    // 0.0013, so a dip variance of 0.0001 becomes 0.000196 + 0.00000169 = 0.00019769. The mixed
    // term carries both scales and loses rr x a x b.
    const float o44 = e44 * kTscal[c] * kTscal[c] + a * a, o54 = kTscal[c] * e54 * kZscal[c] - rr * a * b,
                o55 = b * b + e55 * kZscal[c] * kZscal[c];
    fixups::set_rword("CTRK", k, r.JCEM44, o44);
    fixups::set_rword("CTRK", k, r.JCEM54, o54);
    fixups::set_rword("CTRK", k, r.JCEM55, o55);
    ++tuned;
    const float p = fixups::rword("CTRK", k, r.JCP);
    if (p > 0) {
      fill(1001 + c, std::log10(p), std::sqrt(o44 / e44_read));
      fill(1011 + c, std::log10(p), std::sqrt(o55 / e55_read));
    }
    if (!sim) continue;
    // Taken from the covariance before scaling, so the first smearing step keeps the correlation
    // that the fit gave.
    const float rho = e54 / std::sqrt(e44 * e55);
    float g1, g2;
    QGSZRG(g1, g2);
    // Adds the variance that scaling put into the error: a factor of 1.4 needs 1.96 - 1 = 0.96 of
    // the original variance. Sharing g1 with the dip line below gives the two shifts the
    // correlation rho.
    h[4] += std::sqrt((kZscal[c] * kZscal[c] - 1) * e55) * g1;
    h[3] += std::sqrt((kTscal[c] * kTscal[c] - 1) * e44) * (rho * g1 + std::sqrt(std::max(0.0f, 1 - rho * rho)) * g2);
    // A fresh pair makes the offset part independent of the scaled part. Its covariance is -rr x a
    // x b, which matches the term subtracted in o54.
    QGSZRG(g1, g2);
    h[4] += b * g1;
    h[3] += a * (std::sqrt(1 - rr * rr) * g2 - rr * g1);
    fixups::set_rword("CTRK", k, r.JCTLAM, h[3]);
    fixups::set_rword("CTRK", k, r.JCZ0, h[4]);
    const float px = fixups::rword("CTRK", k, r.JCPX), py = fixups::rword("CTRK", k, r.JCPY);
    // The smearing leaves the x-y momentum alone, so pz follows from the transverse momentum and
    // the new dip, and the total is formed again from the three components.
    const float pz = std::sqrt(px * px + py * py) * h[3];
    fixups::set_rword("CTRK", k, r.JCPZ, pz);
    fixups::set_rword("CTRK", k, r.JCP, std::sqrt(px * px + py * py + pz * pz));
    ++smeared;
    float tg, zg;
    if (generated(k, tg, zg)) {
      fill(1101, tl_read - tg), fill(1102, h[3] - tg), fill(1103, z0_read - zg), fill(1104, h[4] - zg);
    }
  }
  say(9, Severity::info, fortran::format("Errors updated for", I(5, tuned), " CT tracks"));
  say(10, Severity::info, fortran::format("Track params smeared for", I(5, smeared), " CT tracks"));
}

// The silicon z hits: their errors from the dip seen from the origin, and
// in simulation their local z smeared to the target resolution.
bool si_hits() {
  const int cd = RCLINK.I(lk::kCD), si = live(cd) ? down(cd, 8) : 0;
  // False means that there is no silicon bank at all; QGSIZO then stops before the refit.
  if (!live(si)) return false;
  const float r1 = QGSIZC.R(qgsz::kZErr), r2 = QGSIZC.R(qgsz::kZErr + 1), r3 = QGSIZC.R(qgsz::kZErr + 2),
              r4 = QGSIZC.R(qgsz::kZSmear), r5 = QGSIZC.R(qgsz::kZSmear + 1), r6 = QGSIZC.R(qgsz::kZSmear + 2);
  int nz = 0, nsm = 0;
  const bool smear = CRO.I(cro::kExperiment) >= 1000 && QGSIZC.I(qgsz::kNoZSmear) == 0;
  for (int l : zebra::bank::chain(down(si, 1))) {
    if (IQ(l + 2) <= 99) continue;
    // Unlike QGSIZH, a zero in word 11 counts as dip 0 here, so the hit still gets an error.
    const float t = Q(l + 11) != 0 ? Q(l + 6) / Q(l + 11) : 0;
    const float a = std::fabs(t) * r3, c = (t * t + 1) * r1;
    // The stored error is what hit_error hands to cs_tracks, so this routine has to run before the
    // refit.
    Q(l + 14) = std::sqrt(a * a + r2 * r2 + c * c);
    fill(2001, t, Q(l + 14));
    ++nz;
    if (!smear) continue;
    float s1 = std::fabs(t) * r6 + r5;
    // With no target resolution set, the error just computed becomes the target.
    if (s1 == 0) s1 = Q(l + 14);
    const float s2 = (t * t + 1) * r4;
    if (s2 >= s1) {
      say(16, Severity::error,
          fortran::format("ZSIG2=", F(8, 4, s2), " is bigger than ZSIG1=", F(8, 4, s1), " for hit", I(8, IQ(l + 1))));
      continue;
    }
    // LZFIND searches the chain for a bank whose integer word 1 holds the hit id. A hit without
    // such a record is skipped before a random number is drawn.
    const int x = live(down(si, 4)) ? LZFIND(ixstor(), down(si, 4), IQ(l + 1), 1) : 0;
    if (!live(x)) continue;
    float g1, g2;
    QGSZRG(g1, g2);
    Q(x + 6) += std::sqrt(s1 * s1 - s2 * s2) * g1;
    ++nsm;
  }
  say(12, Severity::info, fortran::format("Errors updated for", I(5, nz), " SI(z) hits"));
  say(13, Severity::info, fortran::format("Smeared", I(5, nsm), " SI(z) hits"));
  return true;
}

// The z error of the SIHI hit of that code, 0 when none.
float hit_error(int code) {
  // Code 0 finds no bank and gives 0, the value that cs_tracks reads as no hit in that barrel.
  const int l = qgsizl::sihi(code);
  return l ? Q(l + 14) : 0.0f;
}

// Takes each silicon track's helix from the tuned set without silicon, adds the z hits to it and
// stores the z part back in the SI set. The tuning in ct_tracks and the hit errors from si_hits
// must therefore be complete.
void cs_tracks() {
  int refitted = 0, updated = 0;
  if (QGSIZC.I(qgsz::kNoRefit) == 0) {
    int ierr = 0;
    QGTOSI("SI", "  ", ierr);
    QGFUNS();
    int n = 0;
    QGNBLK("CTRK", n);
    const QGCRPABlock& r = QGCRPA;
    const auto& hw = qgsizl::helix_words();
    const auto& em = qgsizl::cov_words();
    for (int k = 1; k <= n; ++k) {
      float xh[2], yh[2], zh[2], errz[2];
      for (int j = 0; j < 2; ++j) {
        int irphi = 0, iz = 0;
        float xloc[3], xg[3];
        QGCSHI(k, j + 1, irphi, iz, xloc, xg);
        xh[j] = xg[0], yh[j] = xg[1], zh[j] = xg[2];
        errz[j] = hit_error(iz);
      }
      if (st.calls <= QGSIZC.I(qgsz::kGeomPrints))
        print_line(fortran::format(" track", I(3, k), ": SI hits=", F(9, 4, xh[0]), F(9, 4, yh[0]), F(9, 4, zh[0]),
                                   F(9, 4, errz[0]), X(3), F(9, 4, xh[1]), F(9, 4, yh[1]), F(9, 4, zh[1]), F(9, 4, errz[1])));
      // The tuned words are read from the set without silicon; the switch back to SI below has to
      // precede the reading of the old values and the writing of the results.
      QGTOSI("  ", "  ", ierr);
      const int ct_ftyp = fixups::iword("CTRK", k, QGCIPA.JCFTYP);
      if (ct_ftyp < 0) continue;
      if (ct_ftyp & 16) {
        say(33, Severity::warning, fortran::format("CT track", I(4, k), " is STILL constrained and will be skipped"));
        continue;
      }
      float h[5], e[15];
      for (int j = 0; j < 5; ++j) h[j] = fixups::rword("CTRK", k, hw[j]);
      for (int j = 0; j < 15; ++j) e[j] = fixups::rword("CTRK", k, em[j]);
      QGTOSI("SI", "  ", ierr);
      const float old_tl = fixups::rword("CTRK", k, r.JCTLAM), old_z0 = fixups::rword("CTRK", k, r.JCZ0);
      const float old44 = fixups::rword("CTRK", k, r.JCEM44), old55 = fixups::rword("CTRK", k, r.JCEM55);
      const int cs_ftyp = fixups::iword("CTRK", k, QGCIPA.JCFTYP);
      // With no z hit there is nothing to fit, so the track takes over the type, the z parameters
      // and the z errors of its partner without silicon.
      if (errz[0] == 0 && errz[1] == 0) {
        fixups::set_iword("CTRK", k, QGCIPA.JCFTYP, ct_ftyp);
        ++updated;
      } else {
        if (cs_ftyp < 0) continue;
        if (cs_ftyp & 16) {
          say(11, Severity::warning, fortran::format("Track", I(4, k), " with SI(z) hits is constrained"));
          continue;
        }
        float s[2];
        int two = 2;
        // The arc lengths come from the circle of the track without silicon, whose z parameters
        // are the starting point of the fit.
        QWARCL(h[0], h[1], h[2], xh, yh, two, s);
        int done = 0;
        // The z scattering of the layers leaves in one step as 224 and returns below as 128 and
        // 96, in the order in which the fit passes the barrels.
        if (!(cs_ftyp & 32)) QGADMS(h, e, -((1 << 29) + 224), done);
        if (e[9] < 0 || e[14] < 0 || e[9] * e[14] - e[13] * e[13] <= 0) {
          say(21, Severity::warning,
              fortran::format("Errors wrong after subtracting mult scat errors: trk", I(4, k), X(2), E(10, 2, e[9]),
                              E(10, 2, e[13]), E(10, 2, e[14])));
          continue;
        }
        // Returns true when the barrel has no hit, so the scattering after it is still put back.
        // On success the new values replace h and e, and the inner point therefore starts from the
        // result of the outer one.
        auto point = [&](int j, int code, const char* which) {
          if (!(errz[j] > 0)) return true;
          const float sz[2] = {h[3], h[4]}, csz[3] = {e[9], e[13], e[14]};
          float szo[2], cszo[3], chi2 = 0;
          int jerr = 0;
          QWTCSZ(sz, csz, s[j], zh[j], errz[j], szo, cszo, chi2, jerr);
          if (jerr < 0) {
            say(code, Severity::warning,
                fortran::format("Fit fails for ", which, " barrel hit for trk", I(4, k), ": IERR=", I(10, jerr)));
            return false;
          }
          h[3] = szo[0], h[4] = szo[1], e[9] = cszo[0], e[13] = cszo[1], e[14] = cszo[2];
          return true;
        };
        if (!point(1, 22, "outer")) continue;
        QGADMS(h, e, (1 << 29) + 128, done);
        if (!point(0, 23, "inner")) continue;
        QGADMS(h, e, (1 << 29) + 96, done);
        ++refitted;
      }
      // These five words are the ones the z fit determines; curvature, phi0 and d0 stay those of
      // the silicon track itself.
      fixups::set_rword("CTRK", k, r.JCTLAM, h[3]);
      fixups::set_rword("CTRK", k, r.JCZ0, h[4]);
      fixups::set_rword("CTRK", k, r.JCEM44, e[9]);
      fixups::set_rword("CTRK", k, r.JCEM54, e[13]);
      fixups::set_rword("CTRK", k, r.JCEM55, e[14]);
      // Read back after the update, so the momentum combines the track's own circle with its new z
      // parameters.
      float own[5];
      for (int j = 0; j < 5; ++j) own[j] = fixups::rword("CTRK", k, hw[j]);
      momentum_words(k, own);
      if (st.calls <= QGSIZC.I(qgsz::kGeomPrints))
        print_line(fortran::format(" track", I(3, k), ": old,new=", F(9, 4, old_tl), F(9, 4, old_z0), F(9, 4, h[3]),
                                   F(9, 4, h[4]), X(3), F(9, 4, std::sqrt(old44)), F(9, 4, std::sqrt(old55)),
                                   F(9, 4, std::sqrt(e[9])), F(9, 4, std::sqrt(e[14]))));
      float tg, zg;
      if (generated(k, tg, zg)) fill(1111, old_tl - tg), fill(1112, h[3] - tg), fill(1113, old_z0 - zg), fill(1114, h[4] - zg);
    }
  }
  say(18, Severity::info, fortran::format("Refitted", I(3, refitted), " tracks with SI(z) hits associated"));
  say(18, Severity::info, fortran::format("Errors updated for", I(5, updated), " CS tracks"));
}

}  // namespace

namespace qgsizo {
// Resets the counters and the first-call flags, so the next call sets the defaults, reads the
// calibration and books again.
void forget() { st = {}; }
}  // namespace qgsizo

// Runs in a fixed order: calibration and banks, field, tuning of the tracks without silicon, hit
// errors, then the silicon refit. The later steps read what the earlier ones stored in the banks.
void QGSIZO() {
  ++st.calls;
  const bool timed = st.calls <= QGSIZC.I(qgsz::kTimePrints);
  float t0 = 0;
  if (timed) TIMEL(t0);
  say(1, Severity::warning, "*** OBSELETE QGSIZL vserion 1.00 called *** ");
  const int exp = CRO.I(cro::kExperiment);
  if (st.first) {
    st.first = false;
    // Words still at the unset mark of -99 get a default; values chosen by the job stay.
    for (int j = 0; j < 6; ++j)
      if (QGSIZC.R(11 + j) == -99.0f) QGSIZC.R(11 + j) = kDefaults[j];
    print_line(fortran::format("  TSCAL1,TOFF1,TOTL1         :", F(10, 4, kTscal[0]), F(10, 4, kToff[0]), F(10, 4, kTotl[0])), 1);
    print_line(fortran::format("  ZSCAL1,ZOFF1,ZOTL1         :", F(10, 4, kZscal[0]), F(10, 4, kZoff[0]), F(10, 4, kZotl[0])));
    fortran::Line line;
    line << "  SI hit errors and smearing :";
    for (int j = 0; j < 6; ++j) line << F(10, 4, QGSIZC.R(11 + j));
    print_line(line.str(), 0, 1);
    if (QGSIZC.I(qgsz::kNoZSmear) != 0) print_line("      SI(z) hit smearing disabled", 0, 1);
  }
  // The silicon link area first: SICALR moves banks it points to, and a job
  // without the SI processor has not declared it.
  if (exp != st.last_exp) {
    SILINA();
    SICALR();
  }
  if (QGSIZC.I(qgsz::kHistos) != 0) book();
  QGFUNS();
  const int dac = RCLINK.I(lk::kDAC);
  // The number of structural links is checked first, because link 20 may not exist in a smaller
  // bank.
  const int sgeo = live(dac) && zebra::bank::ns(dac) >= 20 ? down(dac, 20) : 0;
  if (!live(sgeo) || !live(down(sgeo, 1))) {
    say(15, Severity::error, "No silicon geometry banks found");
    // Recorded on this path too, so the next event of the same experiment does not repeat the
    // calibration.
    st.last_exp = exp;
    return;
  }
  if (st.calls <= QGSIZC.I(qgsz::kGeomPrints)) {
    for (int lad : {1, 101}) {
      float xc[12];
      int ierr = 0;
      SIDTOX(lad, 1, xc, ierr);
      fortran::Line line;
      line << (lad == 1 ? " ladder   1 wafer 1:  " : " ladder 101 wafer 1:  ");
      for (int c = 0; c < 4; ++c) {
        if (c > 0) line << X(3);
        for (int j = 0; j < 3; ++j) line << F(8, 4, xc[3 * c + j]);
      }
      print_line(line.str(), lad == 1 ? 1 : 0, lad == 1 ? 0 : 1);
    }
  }
  const int cd = RCLINK.I(lk::kCD);
  // Builds the hit banks from the DST when a step of the chain down to the first hit is absent;
  // si_hits and cs_tracks both walk that chain.
  if (!live(cd) || !live(down(cd, 8)) || !live(down(down(cd, 8), 1))) SIQGBU();
  // The field of the DST and the material of its period.
  CTOCR.R(ctocr::kField) = fixups::rword("GNRL", 1, QGGRPA.JGBZ);
  QGCTOC();
  if (st.calls <= QGSIZC.I(qgsz::kGeomPrints)) qgsizl::print_track_sets();
  ct_tracks();
  if (!si_hits()) {
    st.last_exp = exp;
    return;
  }
  cs_tracks();
  int ierr = 0;
  QGTOSI("SI", "  ", ierr);
  QGFUNS();
  int n = 0;
  QGNBLK("CTRK", n);
  // Runs over the SI set after the refit and reports tracks with bit 16 still set, without
  // changing them.
  for (int k = 1; k <= n; ++k) {
    const int ftyp = fixups::iword("CTRK", k, QGCIPA.JCFTYP);
    if (ftyp > 0 && (ftyp & 16)) say(31, Severity::warning, fortran::format("CS track", I(4, k), " is still constrained"));
  }
  // A non-zero value of any kind switches this on, whereas QGSIZL tests the lowest bit. The tracks
  // are unconstrained before the vertex search, so that an earlier vertex does not pull the new
  // one.
  if (QGSIZC.I(qgsz::kRefindVertex) != 0) {
    int flag = 0;
    QGZUNC(flag);
    say(32, Severity::info, fortran::format("QGZUNC unconstrained", I(4, QGUCTK.I(1)), " SI track(s)"));
    int jerr = 0;
    QGFPRI(jerr);
    if (jerr == 0)
      say(4, Severity::info,
          fortran::format("Found new pvtx at", F(10, 4, fixups::rword("GNRL", 1, QGGRPA.JGVX)),
                          F(10, 4, fixups::rword("GNRL", 1, QGGRPA.JGVY)), F(10, 4, fixups::rword("GNRL", 1, QGGRPA.JGVZ))));
    else
      say(6, Severity::warning, fortran::format("Problem in QGFPRI: IERR=", I(3, jerr)));
    QGZCON(0, nullptr, jerr);
    if (jerr != 0) say(7, Severity::warning, fortran::format("Problem in QGZCON: IERR=", I(3, jerr)));
    QGPHYS();
  }
  if (st.calls <= QGSIZC.I(qgsz::kGeomPrints)) {
    int jerr = 0, flag = 0;
    QGTOSI("  ", "  ", jerr);
    QGPTRK();
    QGTOSI("SI", "  ", jerr);
    QGPTRK();
    QGZUNC(flag);
    QGPTRK();
    SIPHIT();
  }
  if (timed) {
    float t1 = 0;
    TIMEL(t1);
    // TIMEL counts down, so the difference is taken as start minus end.
    print_line(fortran::format(" CPU time used in QGSIZO =", F(8, 4, t0 - t1), " secs"));
  }
  st.last_exp = exp;
}
