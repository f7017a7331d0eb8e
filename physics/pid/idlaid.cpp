// The Lambda finder: oppositely charged track pairs moved to the primary
// vertex, their helices intersected in x-y, the decay point chosen and cut
// on impact parameters, dE/dx, pointing, decay length, conversions, decay
// and polar angles, the decay-point z refitted; for simulated events the
// generated Lambdas appended and linked to the found candidates.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "dst/dst.hpp"
#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "mathlib/mathlib.hpp"
#include "physics/pid/detail/blocks.hpp"
#include "physics/pid/detail/state.hpp"
#include "physics/pid/bt.hpp"
#include "physics/pid/pid.hpp"
#include "tracking/vertex/cx/cx.hpp"
#include "fortran/job_state.hpp"

using fortran::F;
using fortran::I;
using id::detail::Blk;
using id::detail::count;
using id::detail::say;

namespace {

// Builds Lambda candidates from track pairs and keeps them as numbered entries in IDLAVR, steered
// by the cut words in IDLACT. IDLAIN sets the defaults and declares the cards; IDLAID then runs
// once per event, puts the primary vertex into IDLAXX, tests each pair and fills one entry per
// survivor. For simulated events it calls IDLAMC, which appends generated Lambdas behind the found
// ones and links the two. IDLAMC relies on the vertex in IDLAXX and on the found count in word 1,
// so both have to be set before it runs.
constexpr float kPi = std::numbers::pi_v<float>;
// Squared proton and pion masses in GeV squared: 0.93827 squared and 0.13957 squared.
constexpr float kMp2 = 0.880355f, kMpi2 = 0.019479f;

// State that outlives an event: the settings are printed at the first IDLAID call only, until a
// job reset arms the banner again.
struct Flags {
  bool banner = true;
};
Flags& flags() {
  static Flags f;
  return f;
}

float c(int w) { return IDLACT.R(w); }
int ci(int w) { return IDLACT.I(w); }

// Words 1 to 20 are reals and the four flags behind them integers. Both IDLAIN and the job reset
// come through here, so a new job does not inherit the cuts of the previous one.
void defaults() {
  const float reals[20] = {0.96f, 0.1f, 4.0f, 0.0f, 0.0f,  0.3f,  0.05f, 0.98f,  0.04f, 999.0f,
                           0.03f, 0.01f, 0.02f, 0.0f, 0.95f, 0.9f,  1.0f,  130.0f, 5.0f,  25.0f};
  for (int w = 1; w <= 20; ++w) IDLACT.R(w) = reals[w - 1];
  IDLACT.I(idla::kDxpr) = 1;
  IDLACT.I(idla::kDxpi) = 1;
  IDLACT.I(idla::kCinh) = 0;
  IDLACT.I(idla::kBxfl) = 0;
}

// The track words the finder uses.
struct Trk {
  int n = 0;
  // The helix order is kappa, phi0, d0, tan lambda, z0. The covariance is its lower triangle
  // packed by rows, so indices 9, 13 and 14 are the tan lambda variance, the z0 and tan lambda
  // covariance, and the z0 variance that the z fits pick out.
  float helix[5] = {}, cov[15] = {};
  float px = 0, py = 0, pz = 0, p = 0, q = 0, pxy = 0;
  float dedx = 0, wdp = 0, wdk = 0, wdpi = 0;
  int nhde = 0, nhcz = 0, ftyp = 0;
  // Returns false and leaves the zero defaults in place when the block cannot be fetched, so
  // callers have to test the result before using any word.
  bool read(int k) {
    Blk t;
    if (!t.fetch(qg::kCTRK, k)) return false;
    n = k;
    helix[0] = t.R(QGCRPA.JCKAPP);
    helix[1] = t.R(QGCRPA.JCPHI0);
    helix[2] = t.R(QGCRPA.JCD0);
    helix[3] = t.R(QGCRPA.JCTLAM);
    helix[4] = t.R(QGCRPA.JCZ0);
    const int em[15] = {QGCRPA.JCEM11, QGCRPA.JCEM21, QGCRPA.JCEM22, QGCRPA.JCEM31, QGCRPA.JCEM32,
                        QGCRPA.JCEM33, QGCRPA.JCEM41, QGCRPA.JCEM42, QGCRPA.JCEM43, QGCRPA.JCEM44,
                        QGCRPA.JCEM51, QGCRPA.JCEM52, QGCRPA.JCEM53, QGCRPA.JCEM54, QGCRPA.JCEM55};
    for (int j = 0; j < 15; ++j) cov[j] = t.R(em[j]);
    px = t.R(QGCRPA.JCPX);
    py = t.R(QGCRPA.JCPY);
    pz = t.R(QGCRPA.JCPZ);
    p = t.R(QGCRPA.JCP);
    q = t.R(QGCRPA.JCQ);
    pxy = std::hypot(px, py);
    dedx = t.R(QGCRPA.JCDEDX);
    wdp = t.R(QGCRPA.JCWDP);
    wdk = t.R(QGCRPA.JCWDK);
    wdpi = t.R(QGCRPA.JCWDPI);
    nhde = t.I(QGCIPA.JCNHDE);
    nhcz = t.I(QGCIPA.JCNHCZ);
    ftyp = t.I(QGCIPA.JCFTYP);
    return true;
  }
  float momentum() const { return std::sqrt(pz * pz + pxy * pxy); }
};

// The signed d0 of a track moved to point v.
float d0_at(const Trk& t, const float* v) {
  float k, phi, d0, tl, z0, co[15];
  QWMOVE(t.helix[0], t.helix[1], t.helix[2], t.helix[3], t.helix[4], t.cov, v[0], v[1], v[2], 0, k, phi, d0, tl,
         z0, co);
  return d0;
}

int proton_class(const Trk& t) {
  if (t.nhde < 21) return 1;
  const float p = t.momentum();
  if (p < 1.5f) return t.dedx > 8.0f && std::fabs(t.wdp) > 0.005f ? 2 : 0;
  if (p < 2.0f) return t.dedx < 8.5f ? 2 : 0;
  return std::fabs(t.wdp) > 0.05f || std::fabs(t.wdk) < std::fabs(t.wdp) ? 2 : 0;
}
// Uses the same scale as proton_class, with the pion weight alone deciding once there are 21 hits.
int pion_class(const Trk& t) {
  if (t.nhde < 21) return 1;
  return std::fabs(t.wdpi) > 0.001f ? 2 : 0;
}

// Encodes which z information the pair has. Shallow pairs count the nhcz hits first (1 proton, 2
// pion, 3 both) and turn to the ftyp bit 32 only where hits are lacking; steep pairs start at 10
// and take the two sources in the opposite order. A shallow pair with hits on the proton only and
// the bit set on the pion starts as 1 and becomes 7; a steep pair with both bits set gives 13.
int z_code(bool steep, const Trk& pr, const Trk& pi) {
  const bool zp = pr.nhcz > 3, zq = pi.nhcz > 3, ep = (pr.ftyp & 32) != 0, eq = (pi.ftyp & 32) != 0;
  int code;
  if (!steep) {
    code = (zp ? 1 : 0) + (zq ? 2 : 0);
    if (code == 0) code = ep && eq ? 4 : ep ? 5 : eq ? 6 : 0;
    else if (code == 1 && eq) code = 7;
    else if (code == 2 && ep) code = 8;
  } else {
    code = 10 + (ep ? 1 : 0) + (eq ? 2 : 0);
    if (code == 10) code = zp && zq ? 14 : zp ? 15 : zq ? 16 : 10;
    else if (code == 11 && zq) code = 17;
    else if (code == 12 && zp) code = 18;
  }
  return code;
}

// /IDLAVR/ addresses of entry k.
int& ivr(int j, int k) { return IDLAVR.I(8 * k - 4 + j - 1); }
// The four tables lie end to end, with j and k both counted from 1. For 100 entries the integers
// take words 4 to 803, these reals 804 to 2203, the decay points 2204 to 2503 and the four-momenta
// with mass 2504 to 3003. Changing the length of one table means moving all those behind it, and
// the clearing loop in IDLAID.
float& rvr(int j, int k) { return IDLAVR.R(789 + 14 * k + j); }
float& dpt(int j, int k) { return IDLAVR.R(2200 + 3 * k + j); }
float& p4(int j, int k) { return IDLAVR.R(2498 + 5 * k + j); }

// Zeroes one entry before it is filled. IDLAMC depends on this, since it takes a zero in words 1
// and 2 to mean that no track has been assigned yet.
void clear_entry(int k) {
  for (int j = 1; j <= 8; ++j) ivr(j, k) = 0;
  for (int j = 1; j <= 14; ++j) rvr(j, k) = 0;
  for (int j = 1; j <= 3; ++j) dpt(j, k) = 0;
  for (int j = 1; j <= 5; ++j) p4(j, k) = 0;
}

// cos theta* of a proton four-momentum in the rest frame of the four-vector l.
float cos_star(const float* l, const float* prot) {
  float boosted[4];
  LOREN4(l, prot, boosted);
  const float ll = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
  const float lb = std::sqrt(boosted[0] * boosted[0] + boosted[1] * boosted[1] + boosted[2] * boosted[2]);
  // With no usable direction the result is 1, which fails the default limit of 0.98 in IDLAID.
  if (ll < 1e-4f || lb < 1e-4f) return 1.0f;
  return (l[0] * boosted[0] + l[1] * boosted[1] + l[2] * boosted[2]) / (ll * lb);
}

// Pads or cuts the text to 70 characters and closes it with a star, matching the 71-star rules at
// top and bottom.
void box(const std::string& text) {
  std::string s = "* " + text;
  s.resize(70, ' ');
  say(s + "*");
}
void boxf(const char* label, float v, const char* unit = "", int d = 5) {
  box(fortran::format(label, F(10, d, v), unit));
}

}  // namespace

namespace id::detail {
// Puts the cuts, the banner flag and both result blocks back to their state at job start.
void reset_lambdas() {
  defaults();
  flags() = {};
  IDLAVR.clear();
  IDLAXX.clear();
}
XTAVO_JOB_RESET(reset_lambdas, kProcessor)
}  // namespace id::detail

// The defaults go in before the cards are declared, so a card that is not given leaves its default
// standing. Group cards and single cards address the same storage, so a cut can be set either way.
void IDLAIN() {
  defaults();
  static constexpr const char* kNames[24] = {"LMCTHT", "LMPXY",  "LMXT",   "LMD0",   "LMD0SM", "LMD0PI",
                                             "LMD0PR", "LMCTHP", "LMMEE",  "LMZCHI", "LMPHI1", "LMPHI2",
                                             "LMPHI3", "LMPBMN", "LMPBMX", "LMCTHL", "LMMINR", "LMMAXR",
                                             "LMUPST", "LMBTWR", "LMDXPR", "LMDXPI", "LMCINH", "LMBXFL"};
  FFKEY("LMCUTS", IDLACT.rat(idla::kCtht), 15, "REAL");
  FFKEY("LMFLAG", IDLACT.at(idla::kDxpr), 4, "INTEGER");
  for (int w = 1; w <= 24; ++w) {
    if (w <= 20) FFKEY(kNames[w - 1], IDLACT.rat(w), 1, "REAL");
    else FFKEY(kNames[w - 1], IDLACT.at(w), 1, "INTEGER");
  }
  // Word 3 holds the largest number of entries seen in an event. It is zeroed here and not per
  // event, as the clearing in IDLAID starts at word 4.
  IDLAVR.I(3) = 0;
  REPORT("IDLAIN", 1, Severity::info, "Lambda search standard initialisation done");
}

void IDLAPR() {
  const std::string stars(71, '*');
  say(stars);
  box("IDLAID: The ID Lambda finder version  2.00");
  box("");
  box(" Track cuts:");
  boxf(" COS(theta) <", c(1));
  boxf(" Pxy >", c(2), " GeV");
  box(" The default selection follows the ZELM Lambda analysis:");
  box("   ZELM collaboration, inclusive Lambda production in");
  box("   hadronic decays, TAVO reconstruction of the central tracks");
  box(" Selection cuts:");
  boxf(" sum abs(d0) >", c(5), " cm");
  boxf(" abs(d0_pion) >", c(6), " cm");
  boxf(" abs(d0_prot) >", c(7), " cm");
  boxf(" COS(theta*_proton) <", c(8));
  boxf(" M(ee) >", c(9), " GeV");
  boxf(" Chi**2 of z vertex fit <", c(10), "", 3);
  boxf(" phi<MIN(phi1,phi2+phi3/Pxy) phi1 =", c(11), " rad");
  boxf("                             phi2 =", c(12), " rad");
  boxf("                             phi3 =", c(13), " rad*GeV");
  boxf(" minimum decay length probability:", c(14));
  boxf(" maximum decay length probability:", c(15));
  boxf(" minimum x-y decay length:", c(17), " cm");
  boxf(" maximum x-y decay length:", c(18), " cm");
  boxf(" maximum dist. hits upstream:", c(19), " cm");
  const float btwr = c(20);
  // The sign of this cut selects the mode: positive rejects pairs, negative only records the
  // outcome in the entry, and zero turns the test off.
  if (btwr == 0) {
    box(" Not required that primary between two p.c.a.");
  } else if (btwr > 0) {
    boxf(" if radius <", btwr, " cm  require that prim");
    box(" is between the two p.c.a.s");
  } else {
    box(" Not required that primary between two p.c.a.");
    boxf(" but testing if radius <", std::fabs(btwr), " cm");
    box(" then store the result in LMIVR(8,...)");
  }
  boxf(" minimum d0:", c(4), " cm");
  boxf(" for tracks with Pxy <", c(3), " GeV");
  for (int w : {21, 22}) {
    const char* who = w == 21 ? " Proton" : " Pion";
    const int f = ci(w);
    if (f <= 0) box(std::string(who) + " track always accepted by dE/dx");
    else if (f == 1) box(std::string(who) + " track accepted if compatible with dE/dx");
    else if (f == 2) box(std::string(who) + " track accepted if identified by dE/dx");
    else {
      // The grades stop at 2, so a request for 3 or more rejects every pair.
      box(std::string(who) + " track never accepted by dE/dx !!!");
      box("THIS IS STUPID !!!");
      box("==================");
    }
  }
  box(" Lambda acceptance cuts:");
  boxf(" COS(theta_lambda) <", c(16));
  box(" Miscellaneous information:");
  if (ci(24) > 2) {
    box(" The primary vertex will be taken from CX if");
    box(fortran::format(" calculated with at least", I(4, ci(24)), " tracks"));
    box(" Else the primary vertex position will be the average beam spot");
  } else {
    box(" The primary vertex position will be the average beam spot position");
  }
  box(ci(23) == 0 ? " MC information will be stored if available" : " MC information will NOT be stored");
  box(fortran::format("The maximum number of entries is: ", I(4, 100)));
  say(stars);
}

// Gives the fitted primary vertex if BTBEAM succeeds and the beam spot otherwise. The status
// starts at -7 and gains 4 for a beam spot and 2 for a fit: -1 means both, -3 the beam spot only,
// -5 the fit only and -7 neither.
void IDPRFD(float* xyz, float* cov, int& ierr) {
  ierr = -7;
  float pos[9] = {};
  int istat = 0;
  CXBPOS(pos, istat);
  if (istat < 0) REPORT("IDPRFD", 5, Severity::warning, " Cannot find beamspot - serious problem");
  else ierr += 4;
  const float b[3] = {pos[0], pos[1], pos[2]};
  // Packed lower triangle of a diagonal matrix, so the variances sit at 0, 2 and 5. Each adds two
  // contributions from CXBPOS in quadrature.
  const float bc[6] = {pos[3] * pos[3] + pos[6] * pos[6], 0, pos[4] * pos[4] + pos[7] * pos[7], 0, 0,
                       pos[5] * pos[5] + pos[8] * pos[8]};
  int nused = 0, nusedz = 0, itrk[200], itrkz[200], ifit = 0;
  float chi[4], chit[200], chitz[200];
  // The fit is given the caller's arrays directly, which is why a failed fit has to be followed by
  // overwriting both with the beam spot.
  BTBEAM(1, nused, itrk, nusedz, itrkz, xyz, cov, chi, chit, chitz, ifit);
  if (ifit == 0) {
    ierr += 2;
    return;
  }
  for (int k = 0; k < 3; ++k) xyz[k] = b[k];
  for (int k = 0; k < 6; ++k) cov[k] = bc[k];
}

// Loops over track pairs with i < j, so each pair is tried once, and orders the tests so that
// cheap track cuts come before the helix intersection and the z fits. Nothing is written to an
// entry until the last cut has passed, so a rejected pair leaves no trace and its slot stays free.
void IDLAID() {
  if (flags().banner) {
    flags().banner = false;
    IDLAPR();
  }
  Blk g;
  g.fetch(qg::kGNRL, 1);
  const int run = g.I(QGGIPA.JGIRUN);
  float vtx[3], vcov[6];
  // Runs 1790 to 1889 take the vertex stored in the event header; the others get a fresh one from
  // IDPRFD.
  if (run >= 1790 && run <= 1889) {
    vtx[0] = g.R(QGGRPA.JGVX);
    vtx[1] = g.R(QGGRPA.JGVY);
    vtx[2] = g.R(QGGRPA.JGVZ);
    const int e[6] = {QGGRPA.JGVE11, QGGRPA.JGVE21, QGGRPA.JGVE22, QGGRPA.JGVE31, QGGRPA.JGVE32, QGGRPA.JGVE33};
    for (int k = 0; k < 6; ++k) vcov[k] = g.R(e[k]);
  } else {
    int ierr = 0;
    IDPRFD(vtx, vcov, ierr);
  }
  for (int k = 0; k < 3; ++k) IDLAXX.R(k + 1) = vtx[k];
  for (int k = 0; k < 6; ++k) IDLAXX.R(k + 4) = vcov[k];
  // Clears all 100 entries but leaves the three counters in words 1 to 3 alone.
  for (int w = 4; w <= 3003; ++w) IDLAVR.I(w) = 0;
  int slot = 1;
  IDLAVR.I(2) = 0;
  const int n = count(qg::kCTRK);
  // Applies the single-track cuts and returns d0 relative to the primary vertex. The slope becomes
  // cos theta through tl / sqrt(tl * tl + 1), so a slope of 1 gives 0.707. The minimum d0 is asked
  // only of tracks below the LMXT momentum; d0 is not set when the angle or momentum cut fails.
  auto track_ok = [&](const Trk& t, float& d0) {
    const float tl = t.helix[3];
    if (std::fabs(tl / std::sqrt(tl * tl + 1)) > c(1) || t.pxy < c(2)) return false;
    d0 = d0_at(t, vtx);
    return t.pxy >= c(3) || std::fabs(d0) >= c(4);
  };
  bool full = false;
  for (int i = 1; i <= n && !full; ++i) {
    Trk ti;
    float d0i = 0;
    if (!ti.read(i) || !track_ok(ti, d0i)) continue;
    for (int j = i + 1; j <= n && !full; ++j) {
      Trk tj;
      // Opposite unit charges add to 0 and equal ones to 2 in size, so the tolerance only absorbs
      // rounding.
      if (!tj.read(j) || std::fabs(ti.q + tj.q) > 0.1f) continue;
      float d0j = 0;
      if (!track_ok(tj, d0j)) continue;
      const float r6 = std::fabs(d0i) + std::fabs(d0j);
      if (r6 < c(5)) continue;
      // The heavier proton carries most of the Lambda momentum, so the faster track is taken as
      // the proton; on a tie it is the second track.
      const bool j_proton = tj.momentum() >= ti.momentum();
      const Trk& pr = j_proton ? tj : ti;
      const Trk& pi = j_proton ? ti : tj;
      const float d0p = j_proton ? d0j : d0i, d0pi = j_proton ? d0i : d0j;
      if (std::fabs(d0pi) < c(6) || std::fabs(d0p) < c(7)) continue;
      const int pcl = proton_class(pr);
      if (pcl < ci(21)) continue;
      const int dxcode = pcl + 10 * pion_class(pi);
      // The units digit is the proton grade, at most 2, so this comparison tests the pion grade
      // alone. A proton of 2 with a pion of 1 gives 12, which passes a request of 1 (10) and fails
      // a request of 2 (20).
      if (dxcode < 10 * ci(22)) continue;
      float rsq[2], xp[6], dz[2];
      int ierr = 0;
      QWXINT(ti.helix, tj.helix, rsq, xp, dz, ierr);
      if (ierr != 0) continue;
      float alpha[2], lim[2], r[2], mom[2][2][2];
      // Each of the two x-y crossings is judged separately. The transverse momentum stays constant
      // along a helix and only its direction turns, so phi at the crossing is enough to rebuild
      // both vectors. Index 0 is the proton and 1 the pion.
      for (int cpt = 0; cpt < 2; ++cpt) {
        float ptot[2] = {0, 0};
        const Trk* both[2] = {&pr, &pi};
        for (int m = 0; m < 2; ++m) {
          const Trk& t = *both[m];
          float k, phi, d0, tl, z0, co[15];
          QWMOVE(t.helix[0], t.helix[1], t.helix[2], t.helix[3], t.helix[4], t.cov, xp[3 * cpt], xp[3 * cpt + 1],
                 xp[3 * cpt + 2], 0, k, phi, d0, tl, z0, co);
          mom[cpt][m][0] = t.pxy * std::cos(phi);
          mom[cpt][m][1] = t.pxy * std::sin(phi);
          ptot[0] += mom[cpt][m][0];
          ptot[1] += mom[cpt][m][1];
        }
        float pxy = std::hypot(ptot[0], ptot[1]);
        if (pxy == 0) pxy = 1e-5f;
        const float dx = xp[3 * cpt] - vtx[0], dy = xp[3 * cpt + 1] - vtx[1];
        r[cpt] = std::hypot(dx, dy);
        // The small floors on this radius and on the summed momentum keep the cosine below from
        // dividing by zero.
        if (r[cpt] == 0) r[cpt] = 1e-4f;
        const float cs = (ptot[0] * dx + ptot[1] * dy) / (pxy * r[cpt]);
        // Rounding can push the cosine slightly beyond 1, where acos has no result, so both ends
        // are clamped.
        alpha[cpt] = cs > 1 ? 0.0f : cs < -1 ? kPi : std::acos(cs);
        // Slow pairs get a wider pointing limit, up to a ceiling. With the defaults, 2 GeV allows
        // 0.01 + 0.02 / 2 = 0.02 rad, while 0.5 GeV would allow 0.05 and is held at 0.03.
        lim[cpt] = std::min(c(11), c(12) + c(13) / pxy);
      }
      // Drops the pair early if neither crossing points back. The crossing chosen later is tested
      // again, because it may be the one that failed. Writing the test as a negation also drops
      // angles that are not numbers.
      if (!(alpha[0] <= lim[0] || alpha[1] <= lim[1])) continue;
      const float rlo = std::min(QGRAD1(i), QGRAD1(j)), rhi = std::max(QGRAD1(i), QGRAD1(j));
      int pick, choice;
      // If just one crossing lies on the forward side of the primary vertex, it is the decay point
      // and the choice code is 1.
      if (alpha[0] >= kPi / 2 && alpha[1] < kPi / 2) {
        pick = 1;
        choice = 1;
      } else if (alpha[0] < kPi / 2 && alpha[1] >= kPi / 2) {
        pick = 0;
        choice = 1;
      } else if (alpha[0] < kPi / 2 && alpha[1] < kPi / 2) {
        // Both crossings are forward, so the QGRAD1 radii of the tracks help to decide, with nn
        // the nearer crossing and o the farther. Crossings at 5 and 20 with a lower track radius
        // of 18.5 take the farther one, since 18.5 exceeds 20 - 2. Crossings at 5 and 40 with
        // track radii 18 and 22 take the nearer one, since 40 lies beyond both tracks.
        const int nn = r[1] < r[0] ? 1 : 0, o = 1 - nn;
        if (r[nn] > rlo) {
          choice = 3;
          pick = nn;
        } else if (rlo > r[o] - 2.0f) {
          choice = 2;
          pick = o;
        } else if (r[o] > rhi) {
          choice = 2;
          pick = nn;
        } else {
          choice = 4;
          pick = alpha[1] < alpha[0] && alpha[0] > 0.01f ? o : nn;
        }
      } else {
        // Both crossings lie behind the primary vertex, so there is no decay point to choose.
        continue;
      }
      if (alpha[pick] > lim[pick]) continue;
      const float rr = r[pick];
      // Beyond 10 cm, rejects decay points that lie too far outside both track radii. With the
      // default of 5 cm, a decay at 30 cm needs the larger radius to be at least 25 cm.
      if (rr > 10 && rhi < rr - c(19)) continue;
      if (rr < c(17) || rr > c(18)) continue;
      const float btwr = c(20);
      if (btwr > 0 && rr < btwr && d0i * d0j > 0) continue;
      // Equal signs of d0 mean that the primary vertex does not lie between the two tracks. A
      // negative cut stores this as -1 in word 8 without rejecting the pair.
      const int between = btwr < 0 && rr < std::fabs(btwr) && d0i * d0j > 0 ? -1 : 1;
      // Kinematics at the decay point.
      const float* pp = mom[pick][0];
      const float* pq = mom[pick][1];
      float l4[4] = {pp[0] + pq[0], pp[1] + pq[1], pr.pz + pi.pz, 0};
      const float ep = std::sqrt(pp[0] * pp[0] + pp[1] * pp[1] + pr.pz * pr.pz + kMp2);
      const float eq = std::sqrt(pq[0] * pq[0] + pq[1] * pq[1] + pi.pz * pi.pz + kMpi2);
      l4[3] = ep + eq;
      const float l2 = l4[0] * l4[0] + l4[1] * l4[1] + l4[2] * l4[2];
      const float m2 = l4[3] * l4[3] - l2;
      const float mass = m2 > 0 ? std::sqrt(m2) : 0.0f;
      // The same pair with the pion mass given to both tracks; the result is stored so that K0
      // decays can be recognised.
      const float ep2 = std::sqrt(pp[0] * pp[0] + pp[1] * pp[1] + pr.pz * pr.pz + kMpi2);
      const float mpp2 = (ep2 + eq) * (ep2 + eq) - l2;
      const float sp = pr.p + pi.p;
      // The electron mass is neglected, so the energies equal the momenta. Photon conversions come
      // out near zero and fail the LMMEE cut.
      const float mee2 = sp * sp - l2;
      const float mee = mee2 > 0 ? std::sqrt(mee2) : 0.0f;
      const float lpxy = std::hypot(l4[0], l4[1]);
      // The second condition also protects the division by lpxy in the decay probability.
      if (mee < c(9) || !(lpxy > 0)) continue;
      float prob = 1.0f;
      if (rr > 0) {
        const float x = -rr * 1.1115f / (lpxy * 7.89f);
        prob = x < -20 ? 0.0f : std::exp(x);
      }
      // The probability falls from 1 as the flight gets longer, so the default upper limit of 0.95
      // removes decays very close to the primary vertex.
      if (prob < c(14) || prob > c(15)) continue;
      const float prot4[4] = {pp[0], pp[1], pr.pz, ep};
      const float cst = cos_star(l4, prot4);
      if (std::fabs(cst) > c(8)) continue;
      const float lp = std::sqrt(l2);
      int zc = z_code(lp > 0 && std::fabs(l4[2] / lp) >= 0.72f, pr, pi);
      // Release the vertex constraint in z.
      float sz[2][2] = {{pr.helix[3], pr.helix[4]}, {pi.helix[3], pi.helix[4]}};
      float csz[2][3] = {{pr.cov[9], pr.cov[13], pr.cov[14]}, {pi.cov[9], pi.cov[13], pi.cov[14]}};
      const Trk* both[2] = {&pr, &pi};
      const float gvx = g.R(QGGRPA.JGVX), gvy = g.R(QGGRPA.JGVY), gvz = g.R(QGGRPA.JGVZ), ve33 = g.R(QGGRPA.JGVE33);
      for (int m = 0; m < 2; ++m) {
        const Trk& t = *both[m];
        // Only tracks with bit 16 in ftyp go through the release; the others keep their stored
        // slope and z0.
        if ((t.ftyp & 16) == 0) continue;
        const float s = QWCIRB(t.helix[0], t.helix[1], t.helix[2], gvx, gvy);
        float so[2], co[3], dchi = 0;
        int fl = 0;
        QWUCSZ(sz[m], csz[m], s, gvz, ve33 > 0 ? std::sqrt(ve33) : 0.0f, so, co, dchi, fl);
        if (fl == 0) {
          // Adds 100 for a released proton and 200 for a released pion, so 300 means both. A
          // failed release is reported, and the track goes on with its unreleased values.
          zc += m == 0 ? 100 : 200;
          sz[m][0] = so[0];
          sz[m][1] = so[1];
          for (int k = 0; k < 3; ++k) csz[m][k] = co[k];
        } else {
          REPORT("IDLAID", m + 1, Severity::info,
                 fortran::format(m == 0 ? "QWUCSZ proton track error " : "QWUCSZ pion track error ", I(5, fl)));
        }
      }
      // The decay-point z: each slope through the intersection's z, then the
      // common z of the two.
      const float zi = xp[3 * pick + 2];
      float s2[2], z0s[2], tls[2], czt[6], tcon[2];
      for (int m = 0; m < 2; ++m) {
        const Trk& t = *both[m];
        s2[m] = QWCIRB(t.helix[0], t.helix[1], t.helix[2], xp[3 * pick], xp[3 * pick + 1]);
        float so[2], co[3], dchi = 0;
        int fl = 0;
        QWTCSZ(sz[m], csz[m], s2[m], zi, 0.0f, so, co, dchi, fl);
        tcon[m] = so[0];
        z0s[m] = sz[m][1];
        tls[m] = sz[m][0];
        czt[3 * m] = t.cov[14];
        czt[3 * m + 1] = t.cov[13];
        czt[3 * m + 2] = t.cov[9];
      }
      float zv = 0, tfit[2] = {0, 0}, cvz[6], chi2 = 0;
      int zflag = 0;
      QWZVTX(z0s, tls, czt, s2, 2, zv, tfit, cvz, chi2, zflag);
      // A limit of zero or less switches off the chi-squared cut, but a failed fit always rejects
      // the pair.
      if (zflag != 0 || (c(10) > 0 && chi2 > c(10))) continue;
      float slope[2] = {tls[0], tls[1]};
      // The fitted slopes replace the track slopes only for decays beyond 20 cm or for code 3, a
      // shallow pair with z hits on both tracks and no release. Adding 1000 records this, so 3
      // becomes 1003.
      if (rr > 20 || zc == 3) {
        zc += 1000;
        slope[0] = tfit[0];
        slope[1] = tfit[1];
      }
      const float pzp = std::hypot(pp[0], pp[1]) * slope[0], pzq = std::hypot(pq[0], pq[1]) * slope[1];
      // Only the z component and the energy change; x and y still come from the crossing. The
      // masses and cos theta* computed above keep the slopes from before the fit.
      l4[2] = pzp + pzq;
      const float ep3 = std::sqrt(pp[0] * pp[0] + pp[1] * pp[1] + pzp * pzp + kMp2);
      const float eq3 = std::sqrt(pq[0] * pq[0] + pq[1] * pq[1] + pzq * pzq + kMpi2);
      l4[3] = ep3 + eq3;
      const float l2b = l4[0] * l4[0] + l4[1] * l4[1] + l4[2] * l4[2];
      const float lpb = std::sqrt(l2b);
      const float cthl = lpb > 0 ? l4[2] / lpb : 1e20f * l4[2];
      if (std::fabs(cthl) > c(16)) continue;
      // The mass with the slopes through the decay-point z.
      const float pzc = std::hypot(pp[0], pp[1]) * tcon[0], pzd = std::hypot(pq[0], pq[1]) * tcon[1];
      const float epc = std::sqrt(pp[0] * pp[0] + pp[1] * pp[1] + pzc * pzc + kMp2);
      const float eqc = std::sqrt(pq[0] * pq[0] + pq[1] * pq[1] + pzd * pzd + kMpi2);
      const float lz = pzc + pzd;
      const float mc2 = (epc + eqc) * (epc + eqc) - (l4[0] * l4[0] + l4[1] * l4[1] + lz * lz);
      // Stops at 99 found candidates, which leaves entry 100 for a generated one. The check comes
      // after the cuts, so it is the hundredth accepted pair that triggers it.
      if (slot > 99) {
        REPORT("IDLAID", 10, Severity::error,
               fortran::format("Too many Lambda particles found: ", I(3, slot), ".  Quitting..."));
        full = true;
        break;
      }
      const int k = slot;
      clear_entry(k);
      ivr(1, k) = pr.n;
      ivr(2, k) = pi.n;
      ivr(3, k) = dxcode;
      ivr(4, k) = zc;
      ivr(5, k) = choice;
      // The proton charge tells Lambda (+1) from anti-Lambda (-1).
      ivr(6, k) = pr.q > 0 ? 1 : -1;
      ivr(7, k) = 0;
      ivr(8, k) = between;
      const float mb2 = l4[3] * l4[3] - l2b;
      rvr(1, k) = prob;
      rvr(2, k) = cst;
      rvr(3, k) = alpha[pick];
      rvr(4, k) = d0pi;
      rvr(5, k) = mee;
      rvr(6, k) = r6;
      rvr(7, k) = chi2;
      // Too few dE/dx hits give a neutral weight of 1 in place of the stored value.
      rvr(8, k) = pr.nhde < 21 ? 1.0f : pr.wdp;
      rvr(9, k) = pi.nhde < 21 ? 1.0f : pi.wdpi;
      rvr(10, k) = rr;
      rvr(11, k) = mpp2 > 0 ? std::sqrt(mpp2) : 0.0f;
      rvr(12, k) = std::hypot(l4[0], l4[1]);
      rvr(13, k) = d0p;
      rvr(14, k) = mc2 > 0 ? std::sqrt(mc2) : 0.0f;
      dpt(1, k) = xp[3 * pick];
      dpt(2, k) = xp[3 * pick + 1];
      dpt(3, k) = zv;
      for (int m = 0; m < 4; ++m) p4(m + 1, k) = l4[m];
      // The mass from the final slopes goes here, while real word 14 keeps the one from the slopes
      // through the decay-point z.
      p4(5, k) = mb2 > 0 ? std::sqrt(mb2) : 0.0f;
      (void)mass;
      ++slot;
    }
  }
  // slot is the next free entry, so the count is one less. It has to be stored before IDLAMC,
  // which starts appending behind it.
  IDLAVR.I(1) = slot - 1;
  if (IDEXP() >= 1000 && ci(23) == 0) IDLAMC();
  IDLAVR.I(3) = std::max(IDLAVR.I(3), IDLAVR.I(1) + IDLAVR.I(2));
}

// Makes one entry per generated Lambda in the TREE blocks, looks for the tracks of its two decay
// products and links it to a found candidate made of the same tracks. Quantities that need a
// missing track are given values outside their normal range.
void IDLAMC() {
  IDLAVR.I(2) = 0;
  if (IDEXP() < 1000) {
    REPORT("IDLAMC", 1, Severity::info, "CALLed for non-MC event. No processing.");
    return;
  }
  const int nlam = IDLAVR.I(1);
  const float* vtx = IDLAXX.rat(1);
  const int ntree = count("TREE"), nct = count(qg::kCTRK);
  int nmc = 0;
  for (int e = 1; e <= ntree; ++e) {
    int32_t iw[16];
    float rw[16];
    int ni = 0, nr = 0;
    QGFBLK("TREE", e, 10, iw, ni, 12, rw, nr);
    // 3122 is the standard particle number of the Lambda and -3122 that of its antiparticle.
    if (std::abs(iw[0]) != 3122) continue;
    ++nmc;
    const int k = nlam + nmc;
    if (k > 100) {
      REPORT("IDLAMC", 2, Severity::error,
             fortran::format("Too many data + MC Lambda particles found: ", I(3, nlam),
                             ".  Quitting search for MC Lambda..."));
      // Takes back the count of the Lambda that found no room, so that word 2 matches the entries
      // filled.
      --nmc;
      break;
    }
    clear_entry(k);
    for (int m = 1; m <= 5; ++m) p4(m, k) = rw[m - 1];
    rvr(14, k) = rw[4];
    const float pxy = std::hypot(rw[0], rw[1]);
    rvr(12, k) = pxy;
    dpt(1, k) = rw[9];
    dpt(2, k) = rw[10];
    dpt(3, k) = rw[11];
    ivr(6, k) = iw[0] > 0 ? 1 : -1;
    // The finder leaves these open: -1 marks them not set.
    ivr(8, k) = -1;
    const int isec = iw[2], nsec = iw[3];
    if (nsec == 2) {
      // Stops once both decay products have a track. The first track matching each product wins
      // and later ones are ignored.
      for (int t = 1; t <= nct && (ivr(1, k) == 0 || ivr(2, k) == 0); ++t) {
        int imct = 0, oki = 0, okr = 0;
        float dummy = 0;
        QGFWRD("CTRK", t, QGCIPA.JCIMCT, imct, oki, 0, dummy, okr);
        if (imct == isec && ivr(1, k) == 0) ivr(1, k) = t;
        else if (imct == isec + 1 && ivr(2, k) == 0) ivr(2, k) = t;
      }
    }
    Trk pr, pi;
    const bool hp = ivr(1, k) >= 1 && pr.read(ivr(1, k)), hq = ivr(2, k) >= 1 && pi.read(ivr(2, k));
    if (hp && hq) {
      ivr(3, k) = proton_class(pr) + 10 * pion_class(pi);
      const float pl = std::sqrt(rw[0] * rw[0] + rw[1] * rw[1] + rw[2] * rw[2]);
      ivr(4, k) = z_code(pl > 0 && std::fabs(rw[2] / pl) >= 0.72f, pr, pi);
      for (int nd = 1; nd <= nlam; ++nd) {
        // Word 7 links the entries both ways: if found entry 2 matches generated entry 5, then
        // entry 2 holds 5 and entry 5 holds 2. A match with the roles exchanged also counts, and
        // the generated entry then takes over the finder's order.
        if (ivr(1, nd) == ivr(1, k) && ivr(2, nd) == ivr(2, k)) {
          ivr(7, nd) = k;
          ivr(7, k) = nd;
        } else if (ivr(1, nd) == ivr(2, k) && ivr(2, nd) == ivr(1, k)) {
          std::swap(ivr(1, k), ivr(2, k));
          ivr(7, nd) = k;
          ivr(7, k) = nd;
        }
      }
    }
    rvr(10, k) = std::hypot(dpt(1, k) - vtx[0], dpt(2, k) - vtx[1]);
    if (pxy > 0) {
      const float x = -(rvr(10, k) * 1.115f / pxy) / 7.89f;
      // A decay at the vertex gives exactly 1, and very long flights are set to 0 without calling
      // exp.
      rvr(1, k) = x == 0 ? 1.0f : x <= -50 ? 0.0f : std::exp(x);
    }
    // The tracks in the roles the entry now gives them.
    Trk tp, tq;
    const bool fp = ivr(1, k) >= 1 && tp.read(ivr(1, k)), fq = ivr(2, k) >= 1 && tq.read(ivr(2, k));
    rvr(4, k) = rvr(13, k) = -1.0f;
    rvr(8, k) = rvr(9, k) = -1.0f;
    if (fp) {
      const float l4[4] = {rw[0], rw[1], rw[2], rw[3]};
      const float e = std::sqrt(tp.p * tp.p + kMp2);
      const float prot[4] = {tp.px, tp.py, tp.pz, e};
      float b[4];
      LOREN4(l4, prot, b);
      const float ll = std::sqrt(l4[0] * l4[0] + l4[1] * l4[1] + l4[2] * l4[2]);
      const float lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
      rvr(2, k) = ll <= 1e-4f || lb <= 1e-4f ? 999999.0f : (l4[0] * b[0] + l4[1] * b[1] + l4[2] * b[2]) / (ll * lb);
      const float d0 = d0_at(tp, vtx);
      rvr(13, k) = d0;
      rvr(6, k) = std::fabs(d0);
      rvr(8, k) = tp.nhde < 21 ? 1.0f : tp.wdp;
    } else {
      // -2 cannot be a cosine, so it marks an entry without a proton track.
      rvr(2, k) = -2.0f;
      rvr(5, k) = rvr(11, k) = rvr(6, k) = -1.0f;
    }
    if (fp && fq) {
      const float dot = tp.px * tq.px + tp.py * tq.py + tp.pz * tq.pz;
      // Pair mass squared for massless tracks, 2 (p1 p2 - p1.p2); rounding below zero is caught
      // before the root.
      const float m0 = 2 * (tp.p * tq.p - dot);
      rvr(5, k) = m0 > 0 ? std::sqrt(m0) : 0.0f;
      const float e1 = std::sqrt(tp.p * tp.p + kMpi2), e2 = std::sqrt(tq.p * tq.p + kMpi2);
      const float sx = tp.px + tq.px, sy = tp.py + tq.py, szz = tp.pz + tq.pz;
      const float mm = (e1 + e2) * (e1 + e2) - (sx * sx + sy * sy + szz * szz);
      rvr(11, k) = mm > 0 ? std::sqrt(mm) : 0.0f;
    } else if (fp) {
      rvr(5, k) = rvr(11, k) = -1.0f;
    }
    const float dx = dpt(1, k) - vtx[0], dy = dpt(2, k) - vtx[1];
    const float ld = std::hypot(dx, dy);
    rvr(3, k) = ld <= 1e-4f || pxy <= 1e-4f ? 999999.0f : (dx * rw[0] + dy * rw[1]) / (ld * pxy);
    if (fq) {
      const float d0 = d0_at(tq, vtx);
      rvr(4, k) = d0;
      rvr(6, k) += std::fabs(d0);
      rvr(9, k) = tq.nhde < 21 ? 1.0f : tq.wdpi;
    } else {
      rvr(6, k) = -1.0f;
    }
    rvr(7, k) = 0;
  }
  IDLAVR.I(2) = nmc;
}
