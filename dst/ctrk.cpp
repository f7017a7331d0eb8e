// The CTRK block: one block per central-detector track, with the helix,
// covariance, hit counts, first and last radius, end point, runs test,
// silicon hits, matching likelihoods, Monte-Carlo truth, dE/dx, and the
// extrapolation and association words.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "fortran/hollerith.hpp"
#include "kernlib/kernlib.hpp"
#include "dst/qg.hpp"
#include "libs/qw.hpp"
#include "framework/services.hpp"
#include "zebra/zebra.hpp"
#include "dst/bank_words.hpp"
#include "framework/event_banks.hpp"

namespace {

using namespace zebra::bank;


// The block words by current position.
struct Words {
  int32_t* iw;
  float* rw;
  void I(int pos, int32_t v) const {
    if (pos >= 1 && pos <= 22) iw[pos - 1] = v;
  }
  void R(int pos, float v) const {
    if (pos >= 1 && pos <= 79) rw[pos - 1] = v;
  }
  int32_t I(int pos) const { return pos >= 1 && pos <= 22 ? iw[pos - 1] : 0; }
  float R(int pos) const { return pos >= 1 && pos <= 79 ? rw[pos - 1] : 0.0f; }
};

float phi_of(float y, float x) {
  float p = std::atan2(y, x);
  return p < 0.0f ? p + 2 * fortran::pi<float> : p;
}

// Azimuth difference folded into (-pi, pi].
float fold(float d) { return d - static_cast<float>(static_cast<int>(d / fortran::pi<float>)) * 2 * fortran::pi<float>; }

// The CJ digit structure: one sector bank per sector.
int cj_digits() { return down(down(RCLINK.I(lk::kDA), cjdg::kRawInDA), cjdg::kInRaw); }

// The CJ track top bank.
int cj_tracks() { return down(RCLINK.I(lk::kCJ), cjtk::kTopLink); }

// Angles of an extrapolation point with their errors (track and position
// parts added in quadrature). Without a point only the errors are computed,
// the position parts of the phi and theta errors taken from dph and dth.
void QGFEXT(const Words& w, int lp, float& th, float& dth, float& ph, float& dph, float& r) {
  float c = std::cos(std::atan(w.R(QGCRPA.JCTLAM)));
  float sphi0 = std::sqrt(std::fabs(w.R(QGCRPA.JCEM22)));
  float sthtrk = c * c * std::sqrt(std::fabs(w.R(QGCRPA.JCEM44)));
  float sphi = dph, sth = dth;
  if (lp > 0) {
    float x = rword(lp, ctex::kPoint), y = rword(lp, ctex::kPoint + 1), z = rword(lp, ctex::kPoint + 2),
          e = rword(lp, ctex::kVarPos);
    r = std::sqrt(x * x + y * y + z * z);
    float rxy2 = x * x + y * y;
    th = r > 0.0f ? std::acos(z / r) : 0.0f;
    ph = phi_of(y, x);
    sphi = rxy2 > 0.0f ? std::sqrt(std::fabs(e) / rxy2) : 0.0f;
    sth = r > 0.0f ? std::sqrt(std::fabs(e)) / r : 0.0f;
  }
  dth = std::sqrt(sthtrk * sthtrk + sth * sth);
  dph = std::sqrt(sphi0 * sphi0 + sphi * sphi);
}

// Angles and errors of an extrapolation point into the given positions.
void angles(const Words& w, int lp, int jth, int jdth, int jph, int jdph, int jr) {
  float th = 0.0f, dth = 0.0f, ph = 0.0f, dph = 0.0f, r = 0.0f;
  QGFEXT(w, lp, th, dth, ph, dph, r);
  w.R(jth, th);
  w.R(jdth, dth);
  w.R(jph, ph);
  w.R(jdph, dph);
  w.R(jr, r);
}

void muon_direction(const Words& w, int lp) {
  float px = rword(lp, ctex::kMomentum), py = rword(lp, ctex::kMomentum + 1), pz = rword(lp, ctex::kMomentum + 2);
  float p = std::sqrt(px * px + py * py + pz * pz);
  w.R(QGCRPA.JCTHDM, p > 0.0f ? std::acos(pz / p) : 0.0f);
  w.R(QGCRPA.JCPHDM, phi_of(py, px));
  w.R(QGCRPA.JCVTMU, rword(lp, ctex::kVarPos));
  w.R(QGCRPA.JCVPMU, rword(lp, ctex::kVarAngle));
  w.R(QGCRPA.JCTPMU, rword(lp, ctex::kCovAngPos));
}

// End-cap muon plane code 1-48 to the plane number 1-8 of the hit mask.
constexpr int kEndcapPlane[48] = {6, 6, 8, 8, 6, 8, 5, 5, 7, 7, 5, 7, 2, 2, 4, 4, 2, 4, 1, 1, 3, 3, 1, 3,
                                  1, 1, 3, 3, 1, 3, 2, 2, 4, 4, 2, 4, 5, 5, 7, 7, 5, 7, 6, 6, 8, 8, 6, 8};

// Bits of the muon-hit mask from the hits near an extrapolation point.
void QGMHIT(const Words& w, int lp) {
  float x = rword(lp, ctex::kPoint), y = rword(lp, ctex::kPoint + 1), z = rword(lp, ctex::kPoint + 2);
  float r = std::sqrt(x * x + y * y + z * z);
  float tht = r > 0.0f ? std::acos(z / r) : 0.0f, pht = phi_of(y, x);
  float px = rword(lp, ctex::kMomentum), py = rword(lp, ctex::kMomentum + 1), pz = rword(lp, ctex::kMomentum + 2);
  float p = std::sqrt(px * px + py * py + pz * pz);
  uint32_t mask = static_cast<uint32_t>(w.I(QGCIPA.JCMMSK));
  int32_t name = iword(lp, ctex::kDetector);
  if (name == fortran::hollerith("HB  ")) {
    int lx = down(down(RCLINK.I(lk::kHC), 1), 1);
    float tol = p < 1.0f ? 0.11f : 0.1f / p + 0.01f;
    for (int k = 0; k <= 8 && lx > 0; ++k) {
      int ll = down(lx, k + 3), n = iword(lx, k + 3);
      for (int e = 0; e < n && 6 * e + 3 <= nd(ll); ++e) {
        float t1 = rword(ll, 6 * e + 1), t2 = rword(ll, 6 * e + 2), ph = rword(ll, 6 * e + 3);
        float lo = std::fmin(t1, t2), hi = std::fmax(t1, t2);
        if (std::fabs(fold(pht - ph)) <= tol && lo <= tht + 0.2f && hi >= tht - 0.2f) {
          mask |= 1u << k;
          break;
        }
      }
    }
  } else if (name == fortran::hollerith("MB  ")) {
    int ly = down(down(RCLINK.I(lk::kMU), 1), 2);
    int nh = iword(ly, 1), m = iword(ly, 2);
    float tol = p < 1.0f ? 0.2f : 0.1f / p + 0.1f;
    std::vector<int> pairs;
    for (int j = 1; j <= nh && m > 0 && 3 + (j - 1) * m + 4 <= nd(ly); ++j) {
      int rec = 3 + (j - 1) * m;
      int chamber = iword(ly, rec + 2);
      float ph = static_cast<float>(iword(ly, rec + 4)) * 1e-6f;
      if (ph < 0.0f) ph += 2 * fortran::pi<float>;
      if (std::fabs(fold(pht - ph)) > tol) continue;
      int pair = (chamber + 1) / 2;
      bool seen = false;
      for (int q : pairs) seen = seen || q == pair;
      if (seen) continue;
      if (pairs.size() == 5) break;
      mask |= 1u << (18 + pairs.size());
      pairs.push_back(pair);
    }
  } else if (name == fortran::hollerith("HE  ")) {
    int lz = down(down(RCLINK.I(lk::kHC), 2), 1);
    float tol = p < 1.0f ? 65.0f : 45.0f / p + 20.0f;
    for (int l = 1; l <= 8 && lz > 0 && z != 0.0f; ++l) {
      int ll = down(lz, l + 2), n = iword(lz, l + 2);
      for (int e = 0; e < n && 6 * e + 5 <= nd(ll); ++e) {
        float a = rword(ll, 6 * e + 1), b = rword(ll, 6 * e + 3), rr = rword(ll, 6 * e + 5);
        if (std::cos(a) * z >= 0.0f && std::cos(b) * rr * x >= 0.0f &&
            std::fabs(rr * std::sin(b) - (13.5f * l + std::fabs(z)) * y / std::fabs(z)) <= tol) {
          mask |= 1u << (l + 9);
          break;
        }
      }
    }
  } else if (name == fortran::hollerith("ME  ")) {
    // Pairs of an x and a y coordinate of one plane (codes c and -c).
    int lb = down(down(RCLINK.I(lk::kMU), 2), 2);
    long ne = 0;
    for (int k = 1; k <= 32; ++k) ne += std::max(iword(lb, k), 0);
    ne = std::min<long>(ne, nd(lb) >= 32 ? (nd(lb) - 32) / 5 : 0);
    float zt = r * std::cos(tht);
    float tol = p < 1.0f ? 0.27f : 0.25f / p + 0.02f;
    for (int j = 1; j <= ne; ++j) {
      int ej = 33 + 5 * (j - 1);
      if (rword(lb, ej + 2) * zt < 0.0f) continue;
      int c = int_part(rword(lb, ej + 4));
      if (c < -48 || c > 48 || c == 0) continue;
      for (int k = 1; k <= ne; ++k) {
        int ek = 33 + 5 * (k - 1);
        float zk = rword(lb, ek + 2);
        if (zk * zt < 0.0f || int_part(rword(lb, ek + 4)) != -c) continue;
        float uj = rword(lb, ej), uk = rword(lb, ek);
        float x = c > 0 ? uj : uk, y = c > 0 ? uk : uj;
        float rr = std::sqrt(zk * zk + x * x + y * y);
        if (rr <= 0.0f) continue;
        float dphi = std::fabs(PROXIM(pht - phi_of(y, x), 0.0f));
        if (dphi < tol && std::fabs(tht - std::acos(zk / rr)) < 0.1f)
          mask |= 1u << (22 + kEndcapPlane[std::abs(c) - 1]);
      }
    }
  } else if (name == fortran::hollerith("HP  ")) {
    // Pole-tip clusters: the one with most layers hit near the point wins.
    int lb = down(down(RCLINK.I(lk::kHC), 3), 2);
    float tol = p < 1.0f ? 0.12f : 0.1f / p + 0.02f;
    uint32_t best = 0;
    int nbest = -1;
    for (int lc : chain(down(lb, 4))) {
      uint32_t trial = 0;
      int lh = down(lc, 1);
      for (int q = 1; q <= nd(lh); ++q) {
        int32_t v = int_part(Q(lh + q));
        int s = (v / 100000) % 10;
        float ph = static_cast<float>(2 * s - 3) * 0.3927f + (static_cast<float>(v % 100) - 0.5f) * 0.01227f;
        if (ph < 0.0f) ph += 2 * fortran::pi<float>;
        if (std::fabs(fold(pht - ph)) > tol) continue;
        for (int lk : chain(down(lb, 5))) {
          if (std::fabs(rword(lk, 5) - rword(lc, 4)) > 0.001f || iword(lk, 24) != iword(lc, 9) ||
              iword(lk, 25) != iword(lc, 10) || iword(lk, 26) != iword(lc, 11) || rword(lk, 2) < 0.001f)
            continue;
          float lo = std::fmin(rword(lk, 10), rword(lk, 11)), hi = std::fmax(rword(lk, 10), rword(lk, 11));
          int bit = (v / 100) % 100 - 1;
          if (tht >= lo && tht <= hi && bit >= 0 && bit < 32) trial |= 1u << bit;
          break;
        }
      }
      int n = __builtin_popcount(trial & 0x3ffu);
      if (n > nbest) {
        nbest = n;
        best = trial;
      }
    }
    mask |= best;
  }
  w.I(QGCIPA.JCMMSK, static_cast<int32_t>(mask));
}

// Block number of the object at link 1 of an association bank, or keep.
void associate(const Words& w, int la, int jptr, int jweight) {
  if (la <= 0) return;
  int lo = link(la, ctas::kLinkObject);
  if (lo > 0) w.I(jptr, IQ(lo - 5));
  w.R(jweight, rword(la, ctas::kWeight));
}

}  // namespace

void QGEPST(int itrk, float* xyz, float& dz, float& tlen, int& ierr) {
  xyz[0] = xyz[1] = xyz[2] = 0.0f;
  dz = tlen = 0.0f;
  ierr = 1;
  int ltop = cj_tracks();
  if (ltop <= 0) return;
  if (itrk < 0 || itrk > iword(ltop, cjtk::kTopCount)) {
    ierr = 2;
    set_rcrep("Invalid track number");
    REPORT("QGEPST", 1, Severity::warning);
    return;
  }
  int lep = down(down(ltop, itrk), cjtk::kLinkEnds);
  if (lep <= 0) return;
  if (nd(lep) >= cjte::kStatus) {
    // Every word of the end-point bank is real, the status too.
    ierr = fortran::nint(rword(lep, cjte::kStatus));
    for (int k = 0; k < 3; ++k) xyz[k] = rword(lep, cjte::kEndPoint + k);
    dz = rword(lep, cjte::kEndError);
    tlen = rword(lep, cjte::kLength);
  } else {
    ierr = 3;
    set_rcrep("No end point information stored in bank");
    REPORT("QGEPST", 2, Severity::warning);
  }
}

void QGRUNT(int lctts, float& runt, int& ierr) {
  runt = 0.0f;
  ierr = -1;
  int lth = down(lctts, ctts::kLinkTH), lr1 = down(down(lctts, ctts::kLinkTR), cttr::kLinkRphi), ld = cj_digits();
  if (lth <= 0 || lr1 <= 0 || ld <= 0) return;
  int w5 = iword(lctts, ctts::kNcv);
  int o = w5 / 100 + (w5 % 100) % 20;
  int nhcj = iword(lctts, ctts::kNcj);
  double nplus = 0, nminus = 0;
  int runs = 1;
  float prev = 0.0f;
  // Only positions inside the hit list hold hits. The banks are only read
  // here: the hit list's and residuals' counts are taken once, and a
  // sector's wire bank and its count once for each run of its hits.
  const int ndth = nd(lth), ndr1 = nd(lr1);
  const long last = std::min(static_cast<long>(o) + nhcj, static_cast<long>(ndth));
  int sector = -1, lwire = 0, ndwire = 0;
  for (int pos = static_cast<int>(std::max(static_cast<long>(o) + 1, 1L)); pos <= last; ++pos) {
    long c = std::labs(static_cast<long>(IQ(lth + pos)));
    if (c % 1000000000L >= 100000000L) continue;
    int s = static_cast<int>((c % 1000000) / 10000), h = static_cast<int>(c % 10000);
    if (s > IQ(ld - 2)) continue;
    if (s != sector) {
      const int ls = s >= 1 ? LQ(ld - s) : 0;
      sector = s;
      lwire = ls <= 0 || IQ(ls - 3) < cjdg::kWire ? 0 : link(ls, cjdg::kWire);
      ndwire = lwire > 0 ? nd(lwire) : 0;
    }
    if (lwire <= 0 || ndwire < h) return;
    int wire = h >= 1 ? IQ(lwire + h) : 0;
    if (wire < 5 || wire > 151) continue;
    float r = pos <= ndr1 ? Q(lr1 + pos) : 0.0f;
    if (r < 0.0f) nminus += 1;
    else if (r > 0.0f) nplus += 1;
    else nplus += 0.5, nminus += 0.5;
    if (r * prev < 0.0f) ++runs;
    prev = r;
  }
  double n = nplus + nminus;
  if (n < 15) return;
  double two = 2 * nplus * nminus;
  double v = two * (two - n) / (n * n * (n - 1));
  if (v <= 0) return;
  runt = static_cast<float>((runs - (two / n + 1)) / std::sqrt(v));
  ierr = 0;
}

void QGGDED(int lctti, int, int32_t* iwords, float* rwords) {
  int ld = down(lctti, ctti::kLinkDedx);
  if (ld <= 0) return;
  Words w{iwords, rwords};
  w.R(QGCRPA.JCDEDX, rword(ld, ctde::kDedx));
  w.R(QGCRPA.JCDDED, rword(ld, ctde::kError));
  // The hit count is a real word of the dE/dx bank.
  w.I(QGCIPA.JCNHDE, fortran::nint(rword(ld, ctde::kHits)));
  // The weights of the hypotheses p, K, pi, mu, e.
  const int weight[5] = {QGCRPA.JCWDP, QGCRPA.JCWDK, QGCRPA.JCWDPI, QGCRPA.JCWDMU, QGCRPA.JCWDE};
  for (int k = 0; k < 5; ++k) w.R(weight[k], rword(ld, ctde::kWeights + k));
  if (nd(ld) >= ctde::kApplied) w.I(QGCIPA.JCDXBT, iword(ld, ctde::kApplied));
  if (nd(ld) >= ctde::kOccupancy) w.R(QGCRPA.JCQEFF, rword(ld, ctde::kOccupancy));
}

void QGFMCT(int itrk, int& imc) {
  imc = 0;
  int lmc = RCLINK.I(lk::kMC);
  if (lmc <= 0 || down(lmc, 4) <= 0) return;
  int lcd = RCLINK.I(lk::kCD);
  RCLINK.I(lk::kCJ) = down(lcd, cdlink::kCJ);
  RCLINK.I(lk::kCT) = down(lcd, cdlink::kCT);
  int ltop = cj_tracks(), lct = RCLINK.I(lk::kCT);
  int lctts = down(lct, itrk);
  if (ltop <= 0 || lctts <= 0) return;
  int k = ctts::cj_track(iword(lctts, ctts::kSub));
  if (k <= 0) return;
  int lhits = down(down(ltop, k), cjtk::kLinkHits), ld = cj_digits();
  if (lhits <= 0) return;
  int n = nd(lhits);
  if (n > 250) {
    set_rcrep("Too many hits in CT track :" + fortran::field(fortran::I(8, n)));
    REPORT("QGFMCT", 1, Severity::warning);
    return;
  }
  std::vector<int32_t> t(n, 0);
  int last = 0;
  // The truth bank of the sector before, for the run of hits in one sector.
  long sector = -1;
  int l2 = 0, nd2 = 0;
  for (int j = 1; j <= n; ++j) {
    long c = std::labs(static_cast<long>(IQ(lhits + j)));
    // The digits' truth is a reference link of the sector bank.
    if (c / 10000 != sector) {
      sector = c / 10000;
      l2 = down(link(down(ld, static_cast<int>(sector)), cjdg::kTruth), cjdg::kTruthTrack);
      nd2 = l2 > 0 ? nd(l2) : 0;
    }
    int h = static_cast<int>(c % 10000);
    if (l2 <= 0 || h < 1 || h > nd2) {
      imc = last;
      return;
    }
    t[j - 1] = last = IQ(l2 + h);
  }
  for (int a = 0; a < n; ++a) {
    if (t[a] == 0) continue;
    int count = 1;
    for (int b = a + 1; b < n; ++b)
      if (t[b] == t[a]) {
        ++count;
        t[b] = 0;
      }
    // A single hit is no majority.
    if (count > n / 2 && count >= 2) {
      imc = t[a];
      return;
    }
  }
}

void QGTEXT(int lctts, int, int32_t* iwords, float* rwords) {
  Words w{iwords, rwords};
  for (int j : {QGCIPA.JCIPRE, QGCIPA.JCIECA, QGCIPA.JCITOF, QGCIPA.JCIHCA, QGCIPA.JCIMUO}) w.I(j, -1);
  int lte = down(lctts, ctts::kLinkTE);
  int first = down(lte, ctte::kLinkPoints);
  if (first <= 0) return;
  auto is = [](int lp, const char* n) { return iword(lp, ctex::kDetector) == fortran::hollerith(n); };
  auto ecal = [&](int lp) { angles(w, lp, QGCRPA.JCTHEC, QGCRPA.JCDTHE, QGCRPA.JCPHEC, QGCRPA.JCDPHE, QGCRPA.JCRECA); };
  auto hcal = [&](int lp) { angles(w, lp, QGCRPA.JCTHHC, QGCRPA.JCDTHH, QGCRPA.JCPHHC, QGCRPA.JCDPHH, QGCRPA.JCRHCA); };
  auto muon = [&](int lp) { angles(w, lp, QGCRPA.JCTHMU, QGCRPA.JCDTHM, QGCRPA.JCPHMU, QGCRPA.JCDPHM, QGCRPA.JCRMUO); };
  for (int lp : chain(first)) {
    if (is(lp, "EB  ")) {
      ecal(lp);
      for (int j : {QGCIPA.JCITOF, QGCIPA.JCIECA, QGCIPA.JCIPRE}) w.I(j, 0);
    } else if (is(lp, "HB  ") || is(lp, "HE  ") || is(lp, "HP  ") || is(lp, "HX  ")) {
      hcal(lp);
      w.I(QGCIPA.JCIHCA, 0);
      QGMHIT(w, lp);
    } else if (is(lp, "ME  ")) {
      muon(lp);
      w.I(QGCIPA.JCIMUO, 0);
      muon_direction(w, lp);
      QGMHIT(w, lp);
    }
  }
  for (int lp : chain(first)) {
    if (is(lp, "EE  ")) {
      ecal(lp);
      for (int j : {QGCIPA.JCIECA, QGCIPA.JCIPRE}) w.I(j, 0);
    } else if (is(lp, "HE  ")) {
      hcal(lp);
      w.I(QGCIPA.JCIHCA, 0);
      QGMHIT(w, lp);
    } else if (is(lp, "MB  ")) {
      muon(lp);
      w.I(QGCIPA.JCIMUO, 0);
      muon_direction(w, lp);
      QGMHIT(w, lp);
    }
  }
}

void QGTTOF(int lctts, int, int32_t* iwords, float* rwords) {
  Words w{iwords, rwords};
  int la = down(down(lctts, ctts::kLinkTI), ctti::kLinkTof);
  if (la <= 0) return;
  int l1 = link(la, ctas::kLinkObject), l2 = link(la, ctas::kLinkPoint);
  float s = rword(l2, ctex::kPath), t = rword(l1, tofhit::kTime);
  if (t > 0.0f) {
    float beta = 33.333332f * s / t;
    w.R(QGCRPA.JCBETA, beta);
    w.R(QGCRPA.JCDBET, beta * rword(l1, tofhit::kTimeError) / t);
  }
  associate(w, la, QGCIPA.JCITOF, QGCRPA.JCWTOF);
}

void QGTPRE(int lctts, int, int32_t* iwords, float* rwords) {
  Words w{iwords, rwords};
  int lti = down(lctts, ctts::kLinkTI);
  if (nd(lti) >= ctti::kMuonWeights + 2 && QGCRPA.JCMWD1 >= 1) {
    w.R(QGCRPA.JCMWD1, rword(lti, ctti::kMuonWeights));
    w.R(QGCRPA.JCMWD2, rword(lti, ctti::kMuonWeights + 1));
    w.R(QGCRPA.JCMWD3, rword(lti, ctti::kMuonWeights + 2));
  }
  associate(w, down(down(lti, ctti::kLinkEm), ctti::kEmLinkPres), QGCIPA.JCIPRE, QGCRPA.JCWPRE);
}

void QGTECA(int lctts, int, int32_t* iwords, float* rwords) {
  Words w{iwords, rwords};
  int lem = down(down(down(lctts, ctts::kLinkTI), ctti::kLinkEm), ctti::kEmLinkCluster);
  if (link(lem, ctas::kLinkObject) > 0) associate(w, lem, QGCIPA.JCIECA, QGCRPA.JCWECA);
}

void QGTHCA(int lctts, int, int32_t* iwords, float* rwords) {
  Words w{iwords, rwords};
  associate(w, down(down(lctts, ctts::kLinkTI), ctti::kLinkHadron), QGCIPA.JCIHCA, QGCRPA.JCWHCA);
}

void QGTMUO(int lctts, int, int32_t* iwords, float* rwords) {
  Words w{iwords, rwords};
  associate(w, down(down(lctts, ctts::kLinkTI), ctti::kLinkMuon), QGCIPA.JCIMUO, QGCRPA.JCWMUO);
}

void QGCTRK() {
  int lct = RCLINK.I(lk::kCT);
  if (lct <= 0) {
    set_rcrep("No CT header bank found.");
    REPORT("QGCTRK", 1, Severity::info);
    return;
  }
  QGLINT.I(4) = cj_tracks();
  // Tracks beyond the bank's links have no CTTS bank: the count is cut to them.
  for (int i = std::min(iword(lct, ctts::kTopCount), IQ(lct - 2)); i >= 1; --i) {
    int32_t iwa[22] = {};
    float rwa[79] = {};
    Words w{iwa, rwa};
    lct = RCLINK.I(lk::kCT);
    int lctts = down(lct, i);
    if (lctts <= 0) continue;
    QGLINT.I(7) = lctts;
    w.I(QGCIPA.JCFTYP, iword(lctts, ctts::kFit));
    w.I(QGCIPA.JCNHCV, iword(lctts, ctts::kNcv));
    w.I(QGCIPA.JCNHCJ, iword(lctts, ctts::kNcj));
    w.I(QGCIPA.JCNHCZ, iword(lctts, ctts::kNcz));
    w.I(QGCIPA.JCCVHT, iword(lctts, ctts::kPattern));
    const int helix[5] = {QGCRPA.JCKAPP, QGCRPA.JCPHI0, QGCRPA.JCD0, QGCRPA.JCTLAM, QGCRPA.JCZ0};
    for (int k = 0; k < 5; ++k) w.R(helix[k], rword(lctts, ctts::kHelix + k));
    if (w.R(QGCRPA.JCPHI0) < 0.0f) w.R(QGCRPA.JCPHI0, w.R(QGCRPA.JCPHI0) + 2 * fortran::pi<float>);
    const int em[15] = {QGCRPA.JCEM11, QGCRPA.JCEM21, QGCRPA.JCEM22, QGCRPA.JCEM31, QGCRPA.JCEM32,
                        QGCRPA.JCEM33, QGCRPA.JCEM41, QGCRPA.JCEM42, QGCRPA.JCEM43, QGCRPA.JCEM44,
                        QGCRPA.JCEM51, QGCRPA.JCEM52, QGCRPA.JCEM53, QGCRPA.JCEM54, QGCRPA.JCEM55};
    for (int k = 0; k < 15; ++k) w.R(em[k], rword(lctts, ctts::kCov + k));
    w.R(QGCRPA.JCCHIR, rword(lctts, ctts::kChiXY));
    w.R(QGCRPA.JCCHI3, rword(lctts, ctts::kChiZ));
    w.R(QGCRPA.JCPX, rword(lctts, ctts::kPx));
    w.R(QGCRPA.JCPY, rword(lctts, ctts::kPy));
    w.R(QGCRPA.JCPZ, rword(lctts, ctts::kPz));
    w.R(QGCRPA.JCQ, rword(lctts, ctts::kCharge));

    int lth = down(lctts, ctts::kLinkTH);
    QGLINT.I(8) = lth;
    if (lth > 0) {
      int lx = down(lth, ctth::kLinkX), ly = down(lth, ctth::kLinkY);
      if (lx > 0 && ly > 0) {
        int w5 = iword(lctts, ctts::kNcv);
        int o = w5 / 100 + w5 % 100;
        auto radius = [&](int h) {
          float x = rword(lx, h), y = rword(ly, h);
          return std::sqrt(x * x + y * y);
        };
        w.R(QGCRPA.JCR1, radius(o + 1));
        w.R(QGCRPA.JCR2, radius(o + iword(lctts, ctts::kNcj)));
      }
      float xyz[3], dz, tlen;
      int ierr;
      QGEPST(i, xyz, dz, tlen, ierr);
      if (ierr == 0) {
        w.R(QGCRPA.JCEPZ, xyz[2]);
        w.R(QGCRPA.JCEPDZ, dz);
        w.R(QGCRPA.JCTLEN, tlen);
      }
      float runt;
      QGRUNT(lctts, runt, ierr);
      w.R(QGCRPA.JCRUNT, runt);
      int nsi = ctts::silicon_hits(iword(lctts, ctts::kCode));
      for (int j = 1; j <= nsi; ++j) {
        int c = iword(lth, j), ib = 0;
        services.SILTOB((c / 1000) % 100, ib);
        if (ib == 1) w.I(QGCIPA.JCSIH1, c);
        if (ib == 2) w.I(QGCIPA.JCSIH2, c);
      }
    }

    float px = w.R(QGCRPA.JCPX), py = w.R(QGCRPA.JCPY), pz = w.R(QGCRPA.JCPZ);
    float p = std::sqrt(px * px + py * py + pz * pz);
    w.R(QGCRPA.JCP, p);
    float kap = w.R(QGCRPA.JCKAPP), tl = w.R(QGCRPA.JCTLAM);
    double v = 0.0;
    if (kap != 0.0f) v += double(p) * p / (double(kap) * kap) * w.R(QGCRPA.JCEM11);
    if (tl != 0.0f && p > 0.0f) v += std::pow(double(pz), 4) / (double(p) * p) / (double(tl) * tl) * w.R(QGCRPA.JCEM44);
    w.R(QGCRPA.JCDP, static_cast<float>(std::sqrt(std::fabs(v))));

    int32_t mllh = 0;
    for (int k = 0; k < 3; ++k) {
      float m = rword(lctts, ctts::kQualCV + k);
      if (m < -2.3f) m = -2.3f;
      float f = m <= 100.0f ? (m + 2.3f) * 10.0f : 1023.0f;
      int32_t q = static_cast<int32_t>(std::lround(f));
      if (q > 1023) q = 1023;
      mllh += q << (10 * k);
    }
    w.I(QGCIPA.JCMLLH, mllh);

    bool extrapolate = true;
    if (QGLINT.I(4) <= 0) {
      if (kap == 0.0f) {
        set_rcrep("No CT momentum, no CJ bank, skip track.");
        REPORT("QGCTRK", 3, Severity::error);
        continue;
      }
      float hx[5] = {kap, w.R(QGCRPA.JCPHI0), w.R(QGCRPA.JCD0), tl, w.R(QGCRPA.JCZ0)};
      float xd[6] = {};
      int icode = 0;
      QWXCYL(hx, 200.0f, 200.0f, 160.0f, xd, icode);
      w.R(QGCRPA.JCR2, std::sqrt(xd[0] * xd[0] + xd[1] * xd[1]));
      w.R(QGCRPA.JCR1, std::fabs(w.R(QGCRPA.JCD0)));
    } else {
      int lcj = down(QGLINT.I(4), i);
      QGLINT.I(5) = lcj;
      int lep = down(lcj, cjtk::kLinkEnds);
      QGLINT.I(6) = lep;
      if (lcj <= 0) {
        extrapolate = false;
      } else {
        w.R(QGCRPA.JCZ0UC, rword(lcj, cjtk::kZ0));
        w.R(QGCRPA.JCTLUC, rword(lcj, cjtk::kTanl));
        if (lep <= 0) {
          extrapolate = false;
        } else {
          // The helix points nearest the first and the last hit.
          const int first = cjte::kFirst + cjte::kPoint, last = cjte::kLast + cjte::kPoint;
          if (w.R(QGCRPA.JCR1) < 1.0f) w.R(QGCRPA.JCR1, std::hypot(rword(lep, first), rword(lep, first + 1)));
          if (w.R(QGCRPA.JCR2) < 1.0f) w.R(QGCRPA.JCR2, std::hypot(rword(lep, last), rword(lep, last + 1)));
          if (kap == 0.0f) {
            set_rcrep("No CT momentum, CJ used");
            REPORT("QGCTRK", 2, Severity::warning);
            w.R(QGCRPA.JCPX, rword(lcj, cjtk::kP));
            w.R(QGCRPA.JCPY, rword(lcj, cjtk::kP + 1));
            w.R(QGCRPA.JCPZ, rword(lcj, cjtk::kP + 2));
            w.R(QGCRPA.JCQ, rword(lcj, cjtk::kCharge));
            w.R(QGCRPA.JCCHIR, rword(lcj, cjtk::kChi2R));
            w.R(QGCRPA.JCCHI3, rword(lcj, cjtk::kChi3));
            for (int k = 0; k < 5; ++k) w.R(helix[k], rword(lcj, cjtk::kHelix + k));
            if (w.R(QGCRPA.JCPHI0) < 0.0f) w.R(QGCRPA.JCPHI0, w.R(QGCRPA.JCPHI0) + 2 * fortran::pi<float>);
          }
        }
      }
    }

    if (extrapolate) {
      lctts = down(RCLINK.I(lk::kCT), i);
      QGTEXT(lctts, i, iwa, rwa);
      if (RCLINK.I(lk::kMC) > 0) {
        int imc = 0;
        QGFMCT(i, imc);
        if (imc > 0) {
          int itree = w.I(QGCIPA.JCIMCT), icode = w.I(QGCIPA.JCPTYP);
          QGFTYP(imc, itree, icode);
          w.I(QGCIPA.JCIMCT, itree);
          w.I(QGCIPA.JCPTYP, icode);
        }
      }
      lctts = down(RCLINK.I(lk::kCT), i);
      int lti = down(lctts, ctts::kLinkTI);
      QGLINT.I(9) = lti;
      if (lti > 0) {
        QGGDED(lti, i, iwa, rwa);
        QGTTOF(lctts, i, iwa, rwa);
        QGTPRE(lctts, i, iwa, rwa);
        QGTECA(lctts, i, iwa, rwa);
        QGTHCA(lctts, i, iwa, rwa);
        QGTMUO(lctts, i, iwa, rwa);
      }
    }
    int nio = 0, nro = 0;
    QGSBLK("CTRK", i, QGCIPA.NCI, iwa, nio, QGCRPA.NCR, rwa, nro);
  }
}
