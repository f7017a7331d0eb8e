// Set M: back-to-back track pairs (lepton pairs in practice). For each
// association algorithm, how well the two fits agree where a pair made at
// one point must: d01 + d02, the acoplanarity, z01 - z02 and the dip sum,
// with their significances, by silicon hit count, detector region, hit
// combination and dip. Simulated events may first have every dip smeared
// for the spread of the centre-of-mass energy; the truth gives the same
// pair quantities.
#include <cmath>
#include <string>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "hbook/hbook.hpp"
#include "kernlib/kernlib.hpp"
#include "libs/qw.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/siassoc_monitor/detail/frame.hpp"
#include "tracking/siassoc_monitor/siassoc_monitor.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using csmon::book1;
using csmon::book2;
using csmon::fill;
using fortran::F;
using fortran::I;
using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nl;
using zebra::bank::rword;

float cut(int k) { return csff_r(csff::kHist, k); }

// The member groups of a family, as bits.
enum Members { kNsi = 1, kDet = 2, kRphi = 4, kZ = 8, kZdet = 16, kTlam = 32 };
struct Family {
  int base;
  const char* text;
  int members;
  float range;
};
const Family kFamilies[] = {
    {2100, "d01+d02", kNsi | kDet | kRphi, 0.2f},   {2200, "d01+d02", kNsi | kDet | kRphi, 0.05f},
    {3100, "d01+d02/error", kNsi | kRphi, 20},       {4100, "dphi", kNsi | kDet | kRphi, 0.01f},
    {4200, "dphi", kNsi | kDet | kRphi, 0.002f},     {5100, "dphi/error", kNsi | kDet | kRphi, 20},
    {6100, "z01-z02", kNsi | kDet | kZ | kZdet | kTlam, 1}, {6200, "z01-z02", kNsi | kDet | kZ | kZdet | kTlam, 0.1f},
    {7100, "z01-z02/error", kNsi | kDet | kZ | kZdet | kTlam, 20},
    {8100, "ddip", kNsi | kDet | kZ | kZdet, 0.025f}, {8200, "ddip", kNsi | kDet | kZ | kZdet, 0.01f},
    {9100, "ddip/error", kNsi | kDet | kZ | kZdet, 20},
};
const char* const kRphiName[2] = {"CJ", "CVCJ"};
const char* const kZName[4] = {"CJ", "CWCJ", "CJCZ", "CWCJCZ"};
const char* const kTlamName[6] = {"all tlam", "tlam=0.0-0.2", "tlam=0.2-0.4", "tlam=0.4-0.6", "tlam=0.6-0.8", "tlam>0.8"};

void book_top() {
  book1(101, "No of CT tracks", 100, 0, 100);
  book1(111, "Momentum, track 1", 100, 0, 100);
  book1(112, "Momentum, track 2", 100, 0, 100);
  book1(113, "pT, track 1", 100, 0, 100);
  book1(114, "pT, track 2", 100, 0, 100);
  book1(115, "cos(theta), track 1", 100, -1, 1);
  book1(116, "cos(theta), track 2", 100, -1, 1);
  book1(121, "cos(2D angle) tracks 1,2", 100, -1, 1);
  book1(122, "cos(3D angle) tracks 1,2", 100, -1, 1);
  book1(161, "True momentum, track 1", 100, 0, 100);
  book1(171, "True cos(2D angle) tracks 1,2", 100, -1, 1);
  book1(172, "True cos(3D angle) tracks 1,2", 100, -1, 1);
  book1(173, "True dphi tracks 1,2", 100, -0.01f, 0.01f);
  book1(174, "True dphi tracks 1,2", 100, -0.002f, 0.002f);
  book1(175, "True ddip tracks 1,2", 100, -0.025f, 0.025f);
  book1(176, "True ddip tracks 1,2", 100, -0.01f, 0.01f);
  book1(201, "Beta, cms energy smearing", 100, -0.005f, 0.005f);
  book2(202, "(costheta,change in tandip)", 50, -1, 1, 50, -0.01f, 0.01f);
}

void book_companions(int base) {
  switch (base) {
    case 2100: book2(2101, "(d01,d02)", 50, -0.5f, 0.5f, 50, -0.5f, 0.5f); break;
    case 4100: book2(4101, "(phi1,phi2)", 90, 0, 360, 90, 0, 360); break;
    case 6100:
      book2(6101, "(z01,z02)", 100, -2.5f, 2.5f, 100, -2.5f, 2.5f);
      book2(6102, "(z01,z02)", 100, -0.5f, 0.5f, 100, -0.5f, 0.5f);
      book2(6103, "(ctheta,z01-z02)", 100, 0, 1, 100, -1, 1);
      book2(6104, "(ctheta,z01-z02)", 100, 0, 1, 100, -0.1f, 0.1f);
      break;
    case 7100: book2(7103, "(cthe,z01-z02/err)", 100, 0, 1, 100, -20, 20); break;
    case 8100:
      book2(8101, "(dip1,dip2)", 50, -2.5f, 2.5f, 50, -2.5f, 2.5f);
      book2(8103, "(ctheta,ddip)", 100, 0, 1, 100, -0.025f, 0.025f);
      break;
    case 9100: book2(9103, "(cthe,ddip/err)", 100, 0, 1, 100, -20, 20); break;
    default: break;
  }
}

void book_algorithm(int) {
  for (const Family& f : kFamilies) {
    book_companions(f.base);
    auto h = [&f](int k, const std::string& suffix) {
      const std::string text = k >= 70 && f.base == 7100 ? "dz0/err" : f.text;
      book1(f.base + k, text + suffix, 100, -f.range, f.range);
    };
    h(11, "");
    for (int n = 0; n < 3; ++n) h(12 + n, fortran::format("; NSI1=", I(1, n), ", NSI2=", I(1, n)));
    if (f.members & kDet)
      for (int d = 1; d <= 5; ++d) h(30 + d, fortran::format("; detector ", I(1, d)));
    if (f.members & kRphi)
      for (int c = 0; c < 2; ++c) h(51 + c, std::string("; ") + kRphiName[c]);
    if (f.members & kZ)
      for (int c = 0; c < 4; ++c) h(51 + c, std::string("; ") + kZName[c]);
    if (f.members & kZdet)
      for (int d = 1; d <= 5; ++d) h(60 + d, fortran::format("; CWCJCZ, det ", I(1, d)));
    if (f.members & kTlam)
      for (int k = 0; k < 6; ++k) h(70 + k, std::string("; CWCJCZ, ") + kTlamName[k]);
  }
  csmon::minimum_zero();
  HBARX(0);
}

// Sum of the two decimal digits of a silicon hit count word.
int nsi(int f, int word) {
  const int w = iword(f, word);
  return w / 10 % 10 + w % 10;
}
float costheta(float t) { return t / std::sqrt(1 + t * t); }
float fold(float a) {
  if (a < -GCONST.PI) a += GCONST.TWOPI;
  if (a > GCONST.PI) a -= GCONST.TWOPI;
  return a;
}

// The fit of a track for algorithm n: 0 the fit without silicon, else the
// silicon fit of that algorithm.
int fit_of(int ct, int n) {
  if (n == 0) return link(ct, 1);
  for (int f = link(ct, 2); live(f); f = LQ(f))
    if (iword(f, 2) / 1000000 == n) return f;
  return 0;
}

bool passes(int ct) {
  const int f = link(ct, 1);
  if (!live(f) || !live(link(ct, 2))) return false;
  const float p = rword(f, 38), c = std::abs(costheta(rword(f, 14)));
  if (cut(17) > 0 && p < cut(17)) return false;
  if (cut(18) > 0 && p > cut(18)) return false;
  if (cut(19) > 0 && c < cut(19)) return false;
  if (cut(20) > 0 && c > cut(20)) return false;
  return true;
}

void smear() {
  float g = 0, unused = 0;
  GRANOR(g, unused);
  const float beta = cut(23) * g / 91.0f;
  fill(201, beta);
  auto one = [beta](int f, int word) {
    const float t = rword(f, word), c = costheta(t);
    const float cp = (c - beta) / (1 - beta * c), tp = cp / std::sqrt(1 - cp * cp);
    Q(f + word) = tp;
    if (word == 14) fill(202, cp, tp - t);
  };
  for (int ct = link(RCLINK.I(lk::kCS), 3); live(ct); ct = LQ(ct))
    for (int j : {1, 2})
      for (int f = link(ct, j); live(f); f = LQ(f))
        for (int w : {14, 41, 53, 73}) one(f, w);
}

// The two tracks of a pair as the split histograms see them.
struct Pair {
  int ct1, ct2;
  bool p2d, p3d;
  int rphi1, rphi2, z1, z2, det, tlc;
  float act;
};

int rphi_class(int f) { return iword(f, 5) % 100 >= 6 ? 1 : 0; }
int z_class(int f) { return (iword(f, 5) / 100 > 3 ? 1 : 0) + (iword(f, 7) > 3 ? 2 : 0); }
int region(float t) {
  // 0.5, 1.5 and 2.5 over 1.1, bounds excluded.
  const float b[6] = {-2.2727273f, -1.3636364f, -0.45454547f, 0.45454547f, 1.3636364f, 2.2727273f};
  for (int d = 1; d <= 5; ++d)
    if (t > b[d - 1] && t < b[d]) return d;
  return 0;
}

// The members of one family for value v.
void fill_members(const Family& f, const Pair& p, int nsi1, int nsi2, float v) {
  if (nsi1 == nsi2 && nsi1 <= 2) fill(f.base + 12 + nsi1, v);
  if ((f.members & kDet) && p.det > 0) fill(f.base + 30 + p.det, v);
  if ((f.members & kRphi) && p.rphi1 == p.rphi2) fill(f.base + 51 + p.rphi1, v);
  if (!(f.members & kZ) || p.z1 != p.z2) return;
  fill(f.base + 51 + p.z1, v);
  if (p.z1 != 3) return;
  if (p.det > 0) fill(f.base + 60 + p.det, v);
  if ((f.members & kTlam) && nsi1 == 2 && nsi2 == 2) fill(f.base + 70, v), fill(f.base + 70 + p.tlc, v);
}

void fill_algorithm(const Pair& p, int n) {
  const int f1 = fit_of(p.ct1, n), f2 = fit_of(p.ct2, n);
  if (!f1 || !f2)
    return REPORT("CSHISM", 11, Severity::warning,
                  fortran::format("Missing CSCF bank for track", I(3, iword(f1 ? p.ct2 : p.ct1, 1)), ", ISI=", I(1, n),
                                  " : ", I(10, f1), I(10, f2)));
  if (!csmon::enter_algorithm(csmon::kM, n)) return;
  // Hit counts of algorithm 0 from the first silicon fits.
  const int s1 = n == 0 ? link(p.ct1, 2) : f1, s2 = n == 0 ? link(p.ct2, 2) : f2;
  const float d = rword(f1, 13) + rword(f2, 13), sd = std::sqrt(rword(f1, 21) + rword(f2, 21));
  const float dphi = fold(rword(f1, 12) - rword(f2, 12) + GCONST.PI), sphi = std::sqrt(rword(f1, 18) + rword(f2, 18));
  const float dz = rword(f1, 74) - rword(f2, 74), sz = std::sqrt(rword(f1, 89) + rword(f2, 89));
  const float dt = rword(f1, 73) + rword(f2, 73), st = std::sqrt(rword(f1, 84) + rword(f2, 84));
  auto family = [](int base) -> const Family& {
    for (const Family& f : kFamilies)
      if (f.base == base) return f;
    return kFamilies[0];
  };
  if (p.p2d) {
    fill(2101, rword(f1, 13), rword(f2, 13));
    fill(4101, rword(f1, 12) * GCONST.RADDEG, rword(f2, 12) * GCONST.RADDEG);
    const float v[6] = {d, d, d / sd, dphi, dphi, dphi / sphi};
    const int bases[6] = {2100, 2200, 3100, 4100, 4200, 5100};
    for (int k = 0; k < 6; ++k) {
      fill(bases[k] + 11, v[k]);
      fill_members(family(bases[k]), p, nsi(s1, 9), nsi(s2, 9), v[k]);
    }
  }
  if (p.p3d) {
    fill(6101, rword(f1, 74), rword(f2, 74)), fill(6102, rword(f1, 74), rword(f2, 74));
    fill(6103, p.act, dz), fill(6104, p.act, dz), fill(7103, p.act, dz / sz);
    fill(8101, rword(f1, 73), rword(f2, 73)), fill(8103, p.act, dt), fill(9103, p.act, dt / st);
    const float v[6] = {dz, dz, dz / sz, dt, dt, dt / st};
    const int bases[6] = {6100, 6200, 7100, 8100, 8200, 9100};
    for (int k = 0; k < 6; ++k) {
      fill(bases[k] + 11, v[k]);
      fill_members(family(bases[k]), p, nsi(s1, 10), nsi(s2, 10), v[k]);
    }
  }
}

void truth(const Pair& p) {
  const int k1 = iword(p.ct1, 8), k2 = iword(p.ct2, 8);
  if (k1 < 1 || k2 < 1)
    return REPORT("CSHISM", 4, Severity::warning, fortran::format("Couldnt find TREE tracks: ITREE1,ITREE2=", I(7, k1), I(7, k2)));
  // An index beyond the entries the bank holds has no truth to show.
  const int n = csmon::tree_entries();
  if (CRO.I(cro::header(hword::kExpt)) <= 999 || k1 > n || k2 > n) return;
  using csmon::tree_real;
  const float q1[3] = {tree_real(k1, 1), tree_real(k1, 2), tree_real(k1, 3)};
  const float q2[3] = {tree_real(k2, 1), tree_real(k2, 2), tree_real(k2, 3)};
  const float qt1 = std::hypot(q1[0], q1[1]), qt2 = std::hypot(q2[0], q2[1]);
  const float dphi = fold(std::atan2(q1[1], q1[0]) - std::atan2(q2[1], q2[0]) + GCONST.PI);
  const float ddip = q1[2] / qt1 + q2[2] / qt2;
  if (p.p2d) fill(161, std::sqrt(qt1 * qt1 + q1[2] * q1[2])), fill(171, VDOTN(q1, q2, 2));
  if (p.p3d) fill(172, VDOTN(q1, q2, 3));
  if (p.p2d) fill(173, dphi), fill(174, dphi);
  if (p.p3d) fill(175, ddip), fill(176, ddip);
}

void pair(int ct1, int ct2) {
  const int f1 = link(ct1, 1), f2 = link(ct2, 1);
  float x[3], p1[3], p2[3], q = 0;
  int e = 0;
  QWOTOP(&Q(f1 + 11), x, p1, q, CTOCR.R(ctocr::kField), e);
  QWOTOP(&Q(f2 + 11), x, p2, q, CTOCR.R(ctocr::kField), e);
  const float c2 = VDOTN(p1, p2, 2), c3 = VDOTN(p1, p2, 3);
  Pair p{ct1, ct2, false, false, 0, 0, 0, 0, 0, 0, 0};
  p.p2d = (cut(21) == 0 || c2 <= cut(21)) && !JBIT(IQ(ct1), 2) && !JBIT(IQ(ct2), 2);
  p.p3d = (cut(22) == 0 || c3 <= cut(22)) && !JBIT(IQ(ct1), 3) && !JBIT(IQ(ct2), 3);
  if (p.p2d) SBIT1(IQ(ct1), 2), SBIT1(IQ(ct2), 2);
  if (p.p3d) SBIT1(IQ(ct1), 3), SBIT1(IQ(ct2), 3);
  p.rphi1 = rphi_class(f1), p.rphi2 = rphi_class(f2), p.z1 = z_class(f1), p.z2 = z_class(f2);
  const float t1 = rword(f1, 14), cos1 = costheta(t1), cos2 = costheta(rword(f2, 14));
  p.det = region(t1);
  p.tlc = std::min(int(std::abs(t1) / 0.2f) + 1, 5);
  p.act = (std::abs(cos1) + std::abs(cos2)) / 2;
  csmon::enter(csmon::kM);
  truth(p);
  if (p.p2d) {
    fill(111, rword(f1, 38)), fill(112, rword(f2, 38)), fill(113, rword(f1, 39)), fill(114, rword(f2, 39));
    fill(115, cos1), fill(116, cos2), fill(121, c2);
  }
  if (p.p3d) fill(122, c3);
  const int hh = link(RCLINK.I(lk::kCS), 8);
  if (!live(hh)) return;
  for (int n = 0; n <= nl(hh); ++n)
    if (n == 0 || live(link(hh, n))) fill_algorithm(p, n);
}

}  // namespace

void CSHISM() {
  const int calls = csmon::count_call(csmon::kM);
  if (calls == 1) {
    csmon::make_directory(csmon::kM);
    book_top();
    csmon::book_per_algorithm(csmon::kM, book_algorithm);
    csmon::finish_directory();
    csmon::minimum_zero();
    print_line("          CSHISM cuts:", 1);
    auto row = [](const char* text, int k) {
      print_line(fortran::format(fortran::X(5), text, F(10, 3, cut(k)), F(10, 3, cut(k + 1))));
    };
    row("Min, max track momentum          : ", 17);
    row("Min, max track cos(theta)        : ", 19);
    row("Max cos(omega12); 2D,3D          : ", 21);
    print_line(fortran::format(fortran::X(5), "Centre of mass energy spread     : ", F(10, 3, cut(23))), 0, 1);
  }
  csmon::enter(csmon::kM);
  const int cs = RCLINK.I(lk::kCS);
  if (!live(cs)) return;
  fill(101, float(iword(cs, 1)));
  if (cut(23) > 0 && CRO.I(cro::header(hword::kExpt)) > 999) {
    REPORT("CSHISM", 23, Severity::warning,
           fortran::format("Smear tandip assuming cms energy spread =", F(7, 3, cut(23)), " GeV"));
    smear();
  }
  ZSORT(ixstor(), LQ(cs - 3), 18);
  for (int t1 = link(cs, 3); live(t1); t1 = LQ(t1)) {
    if (!passes(t1)) continue;
    for (int t2 = link(cs, 3); live(t2); t2 = LQ(t2))
      if (iword(t2, 1) < iword(t1, 1) && passes(t2)) pair(t1, t2);
  }
}
