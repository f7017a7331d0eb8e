// The LL muon-pair class: muon candidates among the high-pt tracks, the
// pair of largest momentum sum, its cuts and the ntuple columns, with the
// back-to-back quantities of clusters, muon-chamber and presampler blocks
// that mark cosmic rays, and the Monte-Carlo truth of the pair.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dst/blk.hpp"
#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "kernlib/kernlib.hpp"
#include "physics/leptons/leptons.hpp"
#include "physics/leptons/llmm.hpp"
#include "physics/leptons/llsel.hpp"

namespace {

// Selects the muon pair of an event, tests it against the cuts and builds one ntuple row. LLICMP
// goes first: it sets the counting modes and books the histograms and the ntuple. For an event,
// LLCMP collects candidates, chooses entries i1 and i2, raises cut flags in LLCTMP and sets bit 9
// of LLCODE when none is up. If a row is wanted it fills the columns in LLCCMP through col, then
// ends with LLMONT, which reads the pair entries and the muon count LLCMP has just stored.
constexpr double kPi = fortran::pi<double>;
bool on(int w) { return LLCONS.I(w) == 1; }
int32_t& TI(int w) { return LLTRAI.I(w); }
float& TR(int w) { return LLTRAR.R(w); }
float& PT(int k, int i) { return LLTRAR.R(llt::ptrak(k, i)); }
float& col(int k) { return llmm::col(k); }

// acos and asin of a value rounded beyond +-1.
double acosc(double c) { return std::acos(std::clamp(c, -1.0, 1.0)); }
double asinc(double s) { return std::asin(std::clamp(s, -1.0, 1.0)); }

struct V3 {
  double x = 0, y = 0, z = 0;
  double norm() const { return std::sqrt(x * x + y * y + z * z); }
  double pt() const { return std::sqrt(x * x + y * y); }
};
// A vector of zero length gives 1, the same as parallel, so it cannot win a search for opposite
// directions. The result is not clamped: rounding can leave it slightly beyond +-1, and a caller
// taking its acos has to allow for that.
double cosang(const V3& a, const V3& b) {
  const double n = a.norm() * b.norm();
  return n > 0.0 ? (a.x * b.x + a.y * b.y + a.z * b.z) / n : 1.0;
}
V3 mom(int i) { return {PT(1, i), PT(2, i), PT(3, i)}; }

// Transverse opening-angle cosine of two entries; 1 when either has no pt.
double cos_phi(int a, int b) {
  const double n = double(TR(llt::kPt + a)) * TR(llt::kPt + b);
  if (!(n > 0.0)) return 1.0;
  return (double(PT(1, a)) * PT(1, b) + double(PT(2, a)) * PT(2, b)) / n;
}

int sign_of(double v) { return v < 0 ? -1 : 1; }

// The most back-to-back pair of directions: its cosine (999 when fewer than
// two), acollinearity and signed acoplanarity against the reference.
struct Btb {
  // a and b are indices from 0 into the vector searched. They can be set while found is still
  // false, so test found first.
  bool found = false;
  double acol = 0, acop = 0;
  int a = -1, b = -1;
};
Btb back_to_back(const std::vector<V3>& d, const V3& ref, int code) {
  Btb r;
  double best = 999.0;
  for (size_t i = 0; i < d.size(); ++i)
    for (size_t j = i + 1; j < d.size(); ++j) {
      const double c = cosang(d[i], d[j]);
      if (c < best) {
        best = c;
        r.a = int(i);
        r.b = int(j);
      }
    }
  // Pairs at 90 degrees or less do not count, and the start value 999 of an empty or one-entry
  // list ends here too. Past this point acos(best) lies above pi/2, so acol is below pi/2.
  if (!(best < 0.0)) return r;
  r.found = true;
  if (best < -1.0) {
    REPORT("LLCMP", code, Severity::warning,
           fortran::format(" Illegal value of cosine", fortran::E(9, 6, best), " rounded to -1."));
    best = -1.0;
  }
  r.acol = kPi - std::acos(best);
  if (r.acol < 0.0) {
    REPORT("LLCMP", code + 1, Severity::warning,
           fortran::format(" Illegal value of acol.", fortran::F(9, 6, r.acol), " rounded to 0."));
    r.acol = 0.0;
  }
  const V3& u = d[size_t(r.a)];
  const V3& v = d[size_t(r.b)];
  const double t = u.pt() * v.pt();
  r.acop = t > 0.0 ? asinc((u.x * v.y - v.x * u.y) / t) : 0.0;
  // The sign from the cross product depends on which direction came first in the input list.
  // Turning it here makes the sign run from the direction nearer to ref, whatever the list order.
  if (cosang(u, ref) < cosang(v, ref)) r.acop = -r.acop;
  return r;
}

// The photon list of the class: up to four entries by decreasing energy.
std::vector<int> photon_list() {
  std::vector<int> g;
  // Entries outside the arrays are not photons of this event.
  const int nlist = std::clamp(TI(llt::kNclean), 0, kLlMax);
  auto entry = [](int j) {
    const int e = TI(llt::kBhList + j);
    return e >= 1 && e <= kLlMax ? e : 0;
  };
  if (TI(llt::kNconv) == 0) {
    for (int j = 1; j <= std::min(4, nlist); ++j)
      if (entry(j)) g.push_back(entry(j));
    return g;
  }
  for (int j = 1; j <= nlist && g.size() < 4; ++j)
    if (entry(j) && TI(llt::kConvOf + entry(j)) == 0) g.push_back(entry(j));
  const int first = std::max(1, TI(llt::kLastFd) + 1);
  const int last = int(std::min<int64_t>(int64_t(TI(llt::kLastFd)) + TI(llt::kNconv), kLlMax));
  for (int e = first; e <= last; ++e) {
    g.push_back(e);
    // One insertion step from the back, which relies on the list being in falling order already.
    // With energies 30, 20, 5 and a new 25 it gives 30, 25, 20, 5; equal energies keep the older
    // entry in front. Cutting to four afterwards drops the weakest.
    for (size_t k = g.size() - 1; k > 0 && PT(4, g[k - 1]) < PT(4, g[k]); --k) std::swap(g[k - 1], g[k]);
    if (g.size() > 4) g.resize(4);
  }
  return g;
}

// The acoplanarity of the pair corrected for a photon radiated by muon 1.
double cacop(int m1, const std::vector<int>& gl) {
  const V3 p = mom(m1);
  const double p1 = PT(4, m1), pt1 = p.pt();
  double best = 0.0;
  for (int g : gl) {
    const V3 k = mom(g);
    const double e = PT(4, g);
    const double c = cosang(p, k);
    double cand = 0.0;
    // A cosine strictly inside +-1 keeps s above zero; s, e and p1 are all divisors below.
    if (std::fabs(c) < 1.0 && e > 0.0 && p1 > 0.0) {
      const double s = std::sin(std::acos(c));
      const double t = (1.0 - 90.13 / e) - c;
      const double r = std::clamp((s * s - t * t) / (s * s + t * t), -1.0, 1.0);
      const double s2 = std::sin(std::acos(r));
      const double a = c * s2 / (p1 * s) + r / p1;
      const double b = -s2 / (e * s);
      // With p1 and e the lengths of p and k, a p + b k is a unit vector in their plane, at cosine
      // r to the muon and on the side away from the photon. For c = 0 and e = 45.065, t = -1 gives
      // r = 0, a = 0 and b = -1 / e: it points straight against the photon.
      const double vx = a * p.x + b * k.x, vy = a * p.y + b * k.y;
      const double n = std::sqrt(vx * vx + vy * vy) * pt1;
      if (n > 0.0) {
        const double sn = std::clamp(b * (p.x * k.y - p.y * k.x) / n, -1.0, 1.0);
        const double cs = std::clamp((b * (p.x * k.x + p.y * k.y) + pt1 * pt1 * a) / n, -1.0, 1.0);
        cand = sn < 0.0 ? std::acos(cs) - kPi : kPi - std::acos(cs);
      }
    }
    // The largest correction by size wins and keeps its sign; an empty photon list leaves 0.
    if (std::fabs(cand) > std::fabs(best)) best = cand;
  }
  return best;
}

// The sign of the production-angle cosine from the charges (bits of word 7).
double cthblb_sign(int m1, int m2) {
  // The charges decide only for exactly two high-pt tracks of different charge; else the sign
  // stays +1.
  if (TI(llt::kNhipt) != 2 || TR(llt::kQ + m1) == TR(llt::kQ + m2)) return 1.0;
  const int opt = LLCUMP.I(7);
  for (int k = 1; k <= 2; ++k) {
    const int i = k == 1 ? m1 : m2;
    const float q = TR(llt::kQ + i);
    bool a = true, c = true;
    if (JBIT(opt, 1) && std::fabs(TR(llt::kCosChosen + i)) < 0.7f) {
      qg::Blk b;
      a = b.fetch(qg::kCTRK, TI(llt::kDst + i)) && b.I(QGCIPA.JCNHCV) > 399 && b.I(QGCIPA.JCNHCZ) > 3;
    }
    if (JBIT(opt, 3)) c = JBIT(opt, 4) ? q == 1.0f : q == -1.0f;
    // Muon 2 is looked at only if muon 1 fails the tests. As the charges differ, a negative muon 1
    // and a positive muon 2 say the same thing, and both give -1.
    if (a && c) return (k == 1 ? q < 0.0f : q > 0.0f) ? -1.0 : 1.0;
  }
  return 1.0;
}

// Distance of the calorimeter phi from the nearest TOF bar edge.
double dptof(float phec) {
  if (!std::isfinite(phec)) return 999.9;
  // w is about 0.03927. A phi of 0.05 is nearest to edge 1, so d = 0.0107. The nearest edge is
  // never further than w / 2 away, so the final min only trims rounding.
  const double w = 2.0 * kPi / 160.0;
  const double d = std::fabs(double(phec) - w * std::nearbyint(double(phec) / w));
  return std::min(d, kPi / 160.0);
}

// Columns of muon k (1 or 2), entry i.
void muon_block(int k, int i) {
  // Each muon owns 36 columns, 46-81 and 82-117, and off follows the order of the kMuon tags in
  // LLICMP. A change in one place needs the same change in the other.
  const int b0 = k == 1 ? 46 : 82;
  auto c = [&](int off) -> float& { return col(b0 + off); };
  for (int m = 1; m <= 4; ++m) c(m - 1) = PT(m, i);
  c(4) = TR(llt::kQ + i);
  c(5) = float(TI(llt::kCvHits + i));
  c(6) = float(TI(llt::kCvStereo + i));
  c(9) = TR(llt::kD0 + i);
  c(11) = TR(llt::kZ0 + i);
  c(13) = float(TI(llt::kSector + i));
  c(14) = TR(llt::kPhiSect + i);
  c(16) = TR(llt::kCosChosen + i);
  c(17) = float(TI(llt::kThSource + i));
  c(18) = TR(llt::kTof + i);
  c(21) = TR(llt::kCone + i);
  c(22) = float(TI(llt::kNmb + i));
  c(23) = float(TI(llt::kNme + i));
  c(24) = float(TI(llt::kHcLayers + i));
  c(25) = TR(llt::kStrips + i);
  c(26) = float(2 * TI(llt::kInMe + i) + TI(llt::kInMb + i));
  c(27) = float(TI(llt::kMuBits + i));
  c(30) = TR(llt::kXmu + i);
  c(31) = TR(llt::kYmu + i);
  c(32) = TR(llt::kCosMu + i);
  qg::Blk b;
  if (!b.fetch(qg::kCTRK, TI(llt::kDst + i))) return;
  c(7) = float(b.I(QGCIPA.JCNHCJ));
  c(8) = float(b.I(QGCIPA.JCNHCZ));
  c(10) = b.R(QGCRPA.JCZ0);
  c(12) = b.R(QGCRPA.JCDP);
  c(15) = float(b.I(QGCIPA.JCFTYP));
  c(34) = b.R(QGCRPA.JCWDE);
  c(35) = b.R(QGCRPA.JCWDPI);
  const int ieca = b.I(QGCIPA.JCIECA), neca = qg::count(qg::kECAL);
  c(20) = 0.0f;
  if (ieca > neca) {
    REPORT("LLCMP", k == 1 ? 2 : 3, Severity::warning,
           fortran::format("Illegal cluster number", fortran::I(6, ieca), " >", fortran::I(4, neca),
                           k == 1 ? " pointed to by muon 1 with CTRK number" : " pointed to by muon 2 with CTRK number",
                           fortran::I(3, i)));
  } else if (ieca >= 1) {
    qg::Blk e;
    if (e.fetch(qg::kECAL, ieca)) c(20) = e.R(QGERPA.JEE);
  }
}

// Columns of photon n (1-4), entry g.
void photon_block(int n, int g, int m1, int m2) {
  const int b0 = 118 + 11 * (n - 1);
  auto c = [&](int off) -> float& { return col(b0 + off); };
  for (int m = 1; m <= 4; ++m) c(m - 1) = PT(m, g);
  qg::Blk e;
  // Only the electromagnetic entries carry an ECAL block number.
  const bool ecal = g > TI(llt::kNctr) && g <= TI(llt::kNtot) && TI(llt::kDst + g) >= 1 &&
                    e.fetch(qg::kECAL, TI(llt::kDst + g));
  if (ecal) {
    c(4) = e.R(QGERPA.JEERAW);
    c(5) = float(e.I(QGEIPA.JENBLO));
    c(6) = e.R(QGERPA.JEFRMX);
    const int32_t sour = e.I(QGEIPA.JESOUR);
    // Bits 8 and 9 give 0 to 3, which leaves 4 free to mark an entry without an ECAL block.
    c(7) = float(JBIT(sour, 8) + 2 * JBIT(sour, 9));
  } else {
    c(7) = 4.0f;
  }
  // A positive m1 implies a positive m2, because LLCMP copies i1 to i2 when no partner is found.
  if (m1 > 0) {
    c(8) = float(cosang(mom(g), mom(m1)));
    c(9) = float(cosang(mom(g), mom(m2)));
  }
}

bool counts(int k) {
  const int mode = LLCTMP.I(17 + k), flag = LLCTMP.I(k);
  return (mode == 1 && flag == 1) || (mode == 2 && flag == 0);
}

}  // namespace

// Works in a fixed order: candidates, pair, cuts, bit 9, statistics, then the row. The bit and the
// histograms come before the first return, so they do not depend on whether a row is wanted.
void LLCMP() {
  namespace m = llmm;
  col(40) = 0.0f;
  // The back-to-back flags are this event's: an event without the blocks
  // does not inherit the last one's.
  LLCCMP.I(m::kBtbEc) = LLCCMP.I(m::kBtbMu) = LLCCMP.I(m::kBtbPs) = 0;
  LLCCMP.I(m::kNmu) = 0;
  m::imu1() = m::imu2() = 0;
  for (int k = 1; k <= 17; ++k) LLCTMP.I(k) = 0;

  const int nctr = TI(llt::kNctr), ngood = TI(llt::kNhipt);
  std::vector<int> cand;
  int nacc = 0;
  if (ngood >= 1 && nctr >= 1)
    for (int i = 1; i <= nctr; ++i) {
      if (TI(llt::kHipt + i) != 1 || !(std::fabs(TR(llt::kCosChosen + i)) <= LLCUMP.R(3))) continue;
      if (TI(llt::kMuBits + i) >= 1 && cand.size() < 10) cand.push_back(i);
      // Counts high-pt tracks inside the angle limit with an MB or ME flag, whether or not they
      // have muon bits; cut 3 uses the number.
      if (TI(llt::kInMb + i) > 0 || TI(llt::kInMe + i) > 0) ++nacc;
    }
  int nmu = int(cand.size());
  // Tested on the full candidate count, before nmu can be lowered to 1 below.
  if (nmu < LLCUMP.I(1)) LLCTMP.I(1) = 1;

  double best = -999.0;
  int i1 = 0, i2 = 0;
  bool single = nmu == 1;
  if (nmu >= 2) {
    for (size_t a = 0; a < cand.size(); ++a)
      for (size_t b = a + 1; b < cand.size(); ++b) {
        if (!(cos_phi(cand[a], cand[b]) < LLCUMP.R(2))) continue;
        const double s = double(PT(4, cand[a])) + PT(4, cand[b]);
        if (s > best) {
          best = s;
          i1 = cand[a];
          i2 = cand[b];
        }
      }
    // Several candidates, but no two far enough apart in phi: the one of largest momentum is kept
    // and the event goes on as a single-muon event, with cut 2 failed if two were asked for.
    if (best < 0.0) {
      if (LLCUMP.I(1) >= 2) LLCTMP.I(2) = 1;
      i1 = cand[0];
      for (int c : cand)
        if (PT(4, c) > PT(4, i1)) i1 = c;
      nmu = 1;
      single = true;
    }
  } else if (nmu == 1) {
    i1 = cand[0];
  }
  // The partner of a single muon may be any other high-pt track open enough in phi, with neither
  // muon bits nor the polar-angle limit required. best then holds the partner's momentum, not a
  // sum, and nmu stays 1.
  if (single && ngood >= 2) {
    for (int i = 1; i <= nctr; ++i) {
      if (i == i1 || TI(llt::kHipt + i) != 1 || !(cos_phi(i1, i) < LLCUMP.R(2))) continue;
      if (PT(4, i) > best) {
        best = PT(4, i);
        i2 = i;
      }
    }
  }
  // Equal entries mark a muon without partner, tested further down as i1 != i2; with no candidate
  // both are 0.
  if (best < 0.0) i2 = i1;
  m::imu1() = i1;
  m::imu2() = i2;
  LLCCMP.I(m::kNmu) = nmu;

  const float ebeam = TR(llt::kEbeam);
  if (best >= 0.0) {
    // Rebuilds the direction from pt and the chosen cosine instead of the stored z momentum: for c
    // = 0.6 the z part is 0.75 pt. The clamp keeps the root away from zero.
    auto dir = [](int i) {
      const double c = std::clamp(double(TR(llt::kCosChosen + i)), -0.999999, 0.999999);
      return V3{PT(1, i), PT(2, i), TR(llt::kPt + i) * c / std::sqrt(1.0 - c * c)};
    };
    const double cs = std::max(-1.0, cosang(dir(i1), dir(i2)));
    const double acol = kPi - std::acos(std::min(cs, 1.0));
    col(28) = float(acol);
    float ecm = CLGLOB.R(clg::kEcm);
    if (!(ecm > 30.0f)) {
      REPORT("LLCMP", 1, Severity::warning, "Problems with centre of mass energy");
      ecm = 45.0f;
    }
    // Each term is capped at the beam energy, so one badly measured momentum cannot carry the sum.
    // Momenta 60 and 40 with a beam of 45 and ecm 90 give (45 + 40) / 90 = 0.944 before the
    // cluster is added.
    double vis = std::min(PT(4, i1), ebeam) + std::min(PT(4, i2), ebeam);
    // The list's first entry counts only when this event's list has one.
    const int g1 = TI(llt::kBhList + 1);
    if (TI(llt::kNclean) >= 1 && g1 > 0 && g1 <= kLlMax) vis += std::min(PT(4, g1), ebeam);
    col(25) = float(vis / ecm);
    // Cuts 3 to 5 are left out when one muon is enough, and an event without a pair never reaches
    // them.
    if (LLCUMP.I(1) != 1) {
      if (nacc < LLCUMP.I(4)) LLCTMP.I(3) = 1;
      if (acol * 57.295773 > LLCUMP.R(5)) LLCTMP.I(4) = 1;
      if (col(25) < LLCUMP.R(6)) LLCTMP.I(5) = 1;
    }
  }
  if (TR(llt::kSumE) < LLCUMP.R(8)) LLCTMP.I(6) = 1;
  if (ngood > LLCUMP.I(9)) LLCTMP.I(7) = 1;
  int nfail = 0;
  for (int k = 1; k <= 17; ++k) nfail += LLCTMP.I(k);
  if (nfail == 0) SBIT1(LLCODE(), 9);

  if (on(llc::kStat)) {
    HCDIR("//PAWC/LL", " ");
    // 902 gets a failure only if it was the sole one. In 903, bin 1 is all events, 2 the selected
    // and 3 the rejected.
    for (int k = 1; k <= 17; ++k)
      if (counts(k)) {
        HF1(901, float(k), 1.0f);
        if (nfail == 1) HF1(902, float(k), 1.0f);
      }
    HF1(903, 1.0f, 1.0f);
    HF1(903, nfail == 0 ? 2.0f : 3.0f, 1.0f);
  }

  if (LLNTUP.I(lln::kNcmp) != 1) return;
  // s sets how much an event must offer for a row: -1 and 0 accept no muon, 1 needs one, 2 needs
  // two and 3 the selected bit as well. One muon with s = 2 stops at the second test; two muons
  // failing a cut pass with s = 2 but not with 3.
  const int s = LLCUMP.I(10);
  if (nmu < 1 && s != 0 && s != -1) return;
  if (nmu == 1 && s > 1) return;
  if (nmu >= 1 && !JBIT(LLCODE(), 9) && s > 2) return;
  LLCCMP.I(m::kFillFlag) = 1;
  // Bit k stands for cut k, so cuts 4 and 6 give 8 + 32 = 40. Seventeen bits fit a float exactly.
  int32_t pattern = 0;
  for (int k = 1; k <= 17; ++k)
    if (counts(k)) SBIT1(pattern, k);
  col(40) = float(pattern);

  const std::vector<int> gl = photon_list();
  const V3 ref = i1 > 0 ? mom(i1) : V3{0, 0, 1};

  {
    std::vector<V3> d;
    for (int e = nctr + 1; e <= TI(llt::kNtot); ++e) d.push_back(mom(e));
    const Btb r = back_to_back(d, ref, 4);
    if (r.found) {
      col(34) = float(r.acol);
      col(35) = float(r.acop);
      LLCCMP.I(m::kBtbEc) = r.acol < LLCUMP.R(12);
    }
  }
  const int nmuon = qg::count(qg::kMUON);
  if (nmuon >= 2 && nmuon <= 20) {
    std::vector<V3> d;
    const float zb = TR(llt::kBeamSpot + 2);
    for (int n = 1; n <= nmuon; ++n) {
      qg::Blk b;
      if (!b.fetch(qg::kMUON, n)) continue;
      const int kode = b.I(QGMIPA.JMKODE) % 100;
      // Keeps blocks whose tens digit is 2, and those with units digit 2 and JMFITZ 0: 123 passes
      // at once, 112 only if JMFITZ is 0.
      if (kode / 10 != 2 && !(kode % 10 == 2 && b.I(QGMIPA.JMFITZ) == 0)) continue;
      d.push_back({b.R(QGMRPA.JMX), b.R(QGMRPA.JMY), b.R(QGMRPA.JMZ) - zb});
    }
    const Btb r = back_to_back(d, ref, 6);
    if (r.found) {
      col(36) = float(r.acol);
      col(37) = float(r.acop);
      LLCCMP.I(m::kBtbMu) = r.acol < LLCUMP.R(11);
      double mcos = 0.0, mphi = 999.0;
      for (int k : {r.a, r.b}) {
        const V3& v = d[size_t(k)];
        if (v.norm() > 0.0) mcos = std::max(mcos, std::fabs(v.z) / v.norm());
        const double phi = std::atan2(v.y, v.x) * 180.0 / 3.14159;
        mphi = std::min(mphi, std::fabs(std::fmod(phi, 15.0) - 7.5));
      }
      col(42) = float(mcos);
      col(43) = float(mphi);
    }
  }
  // Strategy -1 keeps a muonless event only if both flags are set, so this test has to wait for
  // the two searches above. The fill flag set earlier is taken back.
  if (nmu < 1 && s == -1 && (LLCCMP.I(m::kBtbMu) == 0 || LLCCMP.I(m::kBtbEc) == 0)) {
    LLCCMP.I(m::kFillFlag) = 0;
    return;
  }
  const int npres = qg::count(qg::kPRES);
  if (npres >= 2 && npres <= 20) {
    std::vector<V3> d;
    for (int n = 1; n <= npres; ++n) {
      qg::Blk b;
      if (!b.fetch(qg::kPRES, n)) continue;
      const double th = b.R(QGPRPA.JPTHET), ph = b.R(QGPRPA.JPPHI);
      d.push_back({std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)});
    }
    const Btb r = back_to_back(d, ref, 8);
    if (r.found) {
      col(38) = float(r.acol);
      col(39) = float(r.acop);
      LLCCMP.I(m::kBtbPs) = r.acol < LLCUMP.R(13);
    }
  }

  if (nmu > 0 && i1 != i2) {
    const double c1 = std::clamp(double(TR(llt::kCosChosen + i1)), -1.0, 1.0);
    const double c2 = std::clamp(double(TR(llt::kCosChosen + i2)), -1.0, 1.0);
    const double t1 = std::acos(c1), t2 = std::acos(c2);
    const double s1 = std::sin(t1), s2 = std::sin(t2);
    col(30) = float((std::fabs(c1) + std::fabs(c2)) / 2.0);
    const double s12 = std::fabs(std::sin(t1 + t2));
    // For polar angles of 90 and 60 degrees s12 = 0.5 and s1 + s2 = 1.866, so the column is 1 /
    // 4.732 = 0.211. Angles adding up to 180 degrees take s12 to 0, hence the guard.
    col(31) = s12 > 0.0 ? float(1.0 / ((s1 + s2) / s12 + 1.0)) : 0.0f;
    const double cdphi = cos_phi(i1, i2);
    const double cross = double(PT(1, i1)) * PT(2, i2) - double(PT(1, i2)) * PT(2, i1);
    col(26) = float(cross >= 0.0 ? kPi - acosc(cdphi) : acosc(cdphi) - kPi);
    col(27) = float(cacop(i1, gl));
    // For a back-to-back pair at 60 and 120 degrees the ratio is -0.866 / 1.732 = -0.5. A negative
    // muon 1 brings the sign -1 and so +0.5, its own cosine.
    col(32) = s1 + s2 > 0.0 ? float(cthblb_sign(i1, i2) * std::sin(t1 - t2) / (s1 + s2)) : 0.0f;
    for (int k = 1; k <= 2; ++k) {
      qg::Blk b;
      if (b.fetch(qg::kCTRK, TI(llt::kDst + (k == 1 ? i1 : i2))))
        col((k == 1 ? 46 : 82) + 19) = float(dptof(b.R(QGCRPA.JCPHEC)));
    }
    if (on(llc::kTrig)) LLTRGM();
  }

  col(1) = float(CLGLOB.I(clg::kRun));
  col(2) = float(CLGLOB.I(clg::kEvent));
  col(3) = CLGLOB.R(clg::kEcm);
  col(4) = float(CLGLOB.I(clg::kFill));
  // A float holds 24 bits exactly, so each 32-bit word is split into two halves of 16.
  col(9) = float(JBYT(CLGLOB.I(clg::kDets), 1, 16));
  col(10) = float(JBYT(CLGLOB.I(clg::kDets), 17, 16));
  col(11) = float(JBYT(CLGLOB.I(clg::kTrgs), 1, 16));
  col(12) = float(JBYT(CLGLOB.I(clg::kTrgs), 17, 16));
  col(13) = float(CLGLOB.I(clg::kNnorm));
  col(14) = float(CLGLOB.I(clg::kNeca));
  col(15) = float(LLNVET.I(3));
  col(16) = LLNVET.R(13);
  col(17) = LLNVET.R(17);
  col(18) = LLNVET.R(19);
  col(19) = LLNVET.R(20);
  col(20) = LLNVET.I(4) != 0 ? 1.0f : 0.0f;
  col(21) = float(ngood);
  col(22) = float(nmu);
  col(23) = TR(llt::kSumE);
  col(24) = gl.empty() ? 0.0f : PT(4, gl[0]);
  col(33) = float(gl.size());
  col(41) = float(TI(llt::kNsplit));
  if (nmu > 0) {
    const float f1 = TR(llt::kPhi + i1), f2 = TR(llt::kPhi + i2);
    // Takes each phi to within 90 degrees of zero by whole half turns, so opposite tracks share
    // one value: 40 and 220 both become 40, and the mean is 40.
    col(29) = ((f1 - 180.0f * float(fortran::nint(f1 / 180.0f))) + (f2 - 180.0f * float(fortran::nint(f2 / 180.0f)))) / 2.0f;
    muon_block(1, i1);
    muon_block(2, i2);
  }
  for (size_t n = 0; n < gl.size(); ++n) photon_block(int(n) + 1, gl[n], i1, i2);
  LLMONT();
}

// Looks up the true particle of each muon through its CTRK block, falls back on muons of the TREE
// list, adds the two most energetic photons and derives the truth of the pair. Without TREE blocks
// only the three zeroed columns change.
void LLMONT() {
  namespace m = llmm;
  col(168) = col(187) = col(188) = 0.0f;
  const int ntree = qg::count("TREE");
  if (ntree == 0) return;
  struct Part {
    int pid = 0, ipar = 0, sflg = 0;
    float p[4] = {0, 0, 0, 0};
  };
  auto part = [&](int n) {
    Part t;
    qg::Blk b;
    // A number out of range or an unreadable block gives a Part of zeros, so a parent pointer can
    // be followed without a check.
    if (n < 1 || n > ntree || !b.fetch("TREE", n)) return t;
    t.pid = b.I(1);
    t.ipar = b.I(2);
    t.sflg = b.I(9);
    for (int k = 0; k < 4; ++k) t.p[k] = b.R(k + 1);
    return t;
  };
  const int nmu = LLCCMP.I(m::kNmu);
  int got[2] = {0, 0};
  auto put = [&](int k, int n, double id) {
    const Part t = part(n);
    for (int w = 0; w < 4; ++w) col((k == 0 ? 169 : 173) + w) = t.p[w];
    col(k == 0 ? 187 : 188) = float(id);
    got[k] = n;
  };
  for (int k = 0; k < 2; ++k) {
    const int i = k == 0 ? m::imu1() : m::imu2();
    if (nmu < k + 1 || i < 1) continue;
    qg::Blk b;
    if (!b.fetch(qg::kCTRK, TI(llt::kDst + i))) continue;
    const int imct = b.I(QGCIPA.JCIMCT);
    if (imct < 1 || imct > ntree || (k == 1 && imct == got[0])) continue;
    const Part t = part(imct);
    double id = t.pid;
    // The parent code goes into the decimals: a 13 from a 15 becomes 13.00015.
    if (std::abs(t.pid) == 13 && t.sflg > 1) id += sign_of(t.pid) * double(part(t.ipar).pid) / 100000.0;
    put(k, imct, id);
  }
  // Runs after both tracks were tried, so it cannot take a particle that a track has matched. The
  // offset marks the fallback: 13 is stored as 100013 and -13 as -100013.
  for (int k = 0; k < 2; ++k) {
    if (got[k] != 0) continue;
    int last = 0;
    for (int n = 1; n <= ntree; ++n)
      if (std::abs(part(n).pid) == 13 && n != got[1 - k]) last = n;
    if (last != 0) {
      const int pid = part(last).pid;
      put(k, last, double(pid) + 100000.0 * sign_of(pid));
    }
  }
  float e1 = 0, e2 = 0, egam = 0;
  int n1 = 0, n2 = 0;
  for (int n = 1; n <= ntree; ++n) {
    const Part t = part(n);
    if (std::abs(t.pid) != 22 || t.sflg >= 2) continue;
    const float e = t.p[3];
    if (e > e1) {
      e2 = e1;
      n2 = n1;
      e1 = e;
      n1 = n;
    } else if (e > e2) {
      e2 = e;
      n2 = n;
    }
    if (e > 0.0f && std::fabs(t.p[2] / e) <= LLCUBH.R(1)) egam = std::max(egam, e);
  }
  if (n1 != 0)
    for (int w = 0; w < 4; ++w) col(177 + w) = part(n1).p[w];
  if (n2 != 0)
    for (int w = 0; w < 4; ++w) col(182 + w) = part(n2).p[w];
  if (got[0] == 0 || got[1] == 0) return;
  const Part a = part(got[0]), b = part(got[1]);
  const double pta = std::hypot(a.p[0], a.p[1]), ptb = std::hypot(b.p[0], b.p[1]);
  const double tcos = pta * ptb > 0.0 ? (double(a.p[0]) * b.p[0] + double(a.p[1]) * b.p[1]) / (pta * ptb) : 1.0;
  col(167) = pta * ptb > 0.0 ? float(asinc((double(a.p[0]) * b.p[1] - double(a.p[1]) * b.p[0]) / (pta * ptb))) : 0.0f;
  col(189) = float(kPi - acosc(cosang({a.p[0], a.p[1], a.p[2]}, {b.p[0], b.p[1], b.p[2]})));
  auto dip = [](const Part& t) { return t.p[3] > 0.0f ? std::fabs(t.p[2] / t.p[3]) : 999.0f; };
  // The opening and angle limits are those LLCMP puts on the measured pair. If the true pair
  // misses one, column 168 keeps its 0.
  if (dip(a) < LLCUMP.R(3) && dip(b) < LLCUMP.R(3) && tcos < LLCUMP.R(2) && a.p[3] > LLDEFC.R(21) &&
      b.p[3] > LLDEFC.R(21)) {
    const float eb = TR(llt::kEbeam);
    float ecm = CLGLOB.R(clg::kEcm);
    if (!(ecm > 30.0f)) ecm = 45.0f;
    col(168) = (std::min(a.p[3], eb) + std::min(b.p[3], eb) + std::min(egam, eb)) / ecm;
  }
}

void LLICMP() {
  for (int k = 18; k <= 34; ++k) LLCTMP.I(k) = 1;
  if (!on(llc::kNtup) && !on(llc::kStat)) return;
  HCDIR("//PAWC/LL", " ");
  if (LLNTUP.I(lln::kNcmp) == 1 && on(llc::kNout)) {
    static const char* const kTags[llmm::kNcol] = {
        "RUNMP",  "EVTMP",  "ECMMP",  "ZORFIL", "CODEMP", "TRIGMP", "PHILTR", "NUMBHA", "DETST1", "DETST2",
        "TRGST1", "TRGST2", "NNORMP", "NECAMP", "FLAGMP", "TMINMP", "TBESMP", "DMINMP", "ZMINMP", "XBARMP",
        "HIGHMP", "XNMU",   "SUMEMP", "EMAXMP", "XTOT1",  "ACOPL",  "CACOP",  "ACOLL",  "PHIMP",  "THETMP",
        "ETA",    "CTHBLB", "NBIGMP", "ECACOL", "ECACOP", "MUACOL", "MUACOP", "PSACOL", "PSACOP", "SELMP",
        "KILLMP", "MUCOS",  "MUPHI",  "PTRGMP", "FFREE"};
    static const char* const kMuon[36] = {"PX",    "PY",    "PZ",   "P",     "Q",     "NACV",  "NSCV",  "NCJ",
                                          "NCZ",   "D0",    "Z0",   "ZUNC",  "DP",    "ISECT", "PSECT", "FITYP",
                                          "COSB",  "COSFL", "TOF",  "DPTOF", "ECLUS", "ESUM",  "MB",    "ME",
                                          "IHCAL", "HADSL", "GEOM", "YESMU", "TRIG",  "CNTRL", "XMU",   "YMU",
                                          "COSM",  "PTRIG", "CFREE", "DFREE"};
    static const char* const kPhot[11] = {"EX", "EY", "EZ", "E", "ERAW", "NBLOK", "EFRAC", "IDET", "COS1T", "COS2T",
                                          "EFREE"};
    static const char* const kMc[24] = {"ACOPMC", "XTOTMC", "PXMC1", "PYMC1", "PZMC1", "PMC1",  "PXMC2", "PYMC2",
                                        "PZMC2",  "PMC2",   "EXMC1", "EYMC1", "EZMC1", "EMC1",  "POINT1", "EXMC2",
                                        "EYMC2",  "EZMC2",  "EMC2",  "POINT2", "IDMC1", "IDMC2", "ACOLMC", ""};
    std::vector<std::string> tags;
    // The names must come out in column order. 45 + 2 * 36 + 4 * 11 + 5 + 23 makes 189, and
    // leaving out the last 23 for real data makes the 166 of kNcolData.
    for (int k = 0; k < 45; ++k) tags.emplace_back(kTags[k]);
    for (int m = 1; m <= 2; ++m)
      for (const char* t : kMuon) tags.push_back(std::string(t) + char('0' + m));
    for (int n = 1; n <= 4; ++n)
      for (const char* t : kPhot) tags.push_back(std::string(t) + char('0' + n));
    for (int u = 1; u <= 5; ++u) tags.push_back("USE" + std::to_string(u) + "MP");
    for (int k = 0; k < 23; ++k) tags.emplace_back(kMc[k]);
    std::string top(LLNAME, 12);
    top.erase(top.find_last_not_of(' ') + 1);
    const std::string rz = "//" + top + "/LL";
    HCDIR(rz, " ");
    std::string now;
    // The directory read back equals rz only if the change worked; otherwise the ntuple is booked
    // in memory. The step back to //PAWC/LL has to precede the booking.
    HCDIR(now, "R");
    const int ncol = LLNTUP.I(lln::kData) == 1 ? llmm::kNcolData : llmm::kNcol;
    HCDIR("//PAWC/LL", " ");
    HBOOKN(900, "LL Muon pair ntuple", ncol, now == rz ? rz : " ", 20000, tags);
  }
  if (on(llc::kStat)) {
    HBOOK1(901, "LL mu pairs: event failed this cut", 17, 0.5f, 17.5f, 0.0f);
    HBOOK1(902, "LL mu pairs: event failed only this cut", 17, 0.5f, 17.5f, 0.0f);
    HBOOK1(903, "LL mu pairs: other", 5, 0.5f, 5.5f, 0.0f);
  }
}
