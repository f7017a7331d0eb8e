// The LL Bhabha class: electron-positron pairs in the electromagnetic
// calorimeter, with the cut statistics and the Bhabha ntuple row.
#include <cmath>
#include <string>
#include <vector>

#include "dst/blk.hpp"
#include "dst/dst.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "kernlib/kernlib.hpp"
#include "physics/leptons/llsel.hpp"

namespace {

constexpr float kRad = 57.295776f;
bool on(int w) { return LLCONS.I(w) == 1; }
int32_t& TI(int w) { return LLTRAI.I(w); }
float& TR(int w) { return LLTRAR.R(w); }
float& PT(int k, int i) { return LLTRAR.R(llt::ptrak(k, i)); }
// Column k of the Bhabha row.
float& col(int k) { return LLCCBH.R(k + 4); }

// Working values of the event shared by the class and its row.
struct Event {
  // 200 lies above the largest possible acollinearity of 180 degrees, so it marks an angle that
  // was not computed.
  float etot = 0.0f, etot3 = 0.0f, acol = 200.0f;
};
Event g_ev;

// Rounding can push the cosine of two nearly parallel or opposite vectors just past 1 in size,
// where acos gives no number.
float clamp_cos(float c) { return c > 1.0f ? 1.0f : c < -1.0f ? -1.0f : c; }

// The zone numbers don't rise with the angle: zone 4 is the narrow band between 1 and 2. The
// number also picks the cut words in LLCBH, so 0.78 gives zone 4 and uses LLCUBH words 8 and 12.
int zone_of(float a) {
  if (a <= 0.76f) return 1;
  if (a <= 0.81f) return 4;
  if (a <= 0.95f) return 2;
  return 3;
}

}  // namespace

// Expected wire hits for a track at this polar angle: 159 in the central region, then fewer as the
// track leaves through the end. For 0.9 the cotangent is 2.065, the bracket gives 56.3, and
// truncating and adding one makes 57. A cosine of 1 or more returns 0 before the root could reach
// zero.
float LLNWMZ(float cost) {
  const float a = std::fabs(cost);
  if (a <= 0.7313537f) return 159.0f;
  if (!(a < 1.0f)) return 0.0f;
  const float cot = a / std::sqrt(1.0f - cost * cost);
  const float n = float(int(146.99f / (cot - 0.26794f) - 25.5f) + 1);
  return n < 0.0f ? 0.0f : n;
}

void LLCBH() {
  const int nctr = TI(llt::kNctr), neca = CLGLOB.I(clg::kNeca);
  for (int k = 1; k <= kLlMax; ++k) TI(llt::kBhList + k) = 0;
  for (int k = 1; k <= 9; ++k) LLCTBH.I(k) = 0;
  LLCCBH.I(2) = LLCCBH.I(3) = 0;
  TI(llt::kNclean) = 0;
  g_ev = Event{};
  // Zero-based view of LLCTBH words 1 to 9, so fail[0] is cut 1 and fail[8] is cut 9.
  int32_t* fail = LLCTBH.at(1);
  if (neca < 1) {
    fail[0] = 1;
  } else {
    // Rejected clusters keep energy 0 here, which places them behind the accepted ones of positive
    // energy in the sort below.
    std::vector<float> e(size_t(neca), 0.0f);
    std::vector<bool> kept(size_t(neca), false);
    for (int k = 1; k <= neca; ++k) {
      // In the event arrays the clusters follow the tracks: with two tracks, cluster 1 is entry 3.
      const int i = nctr + k;
      TI(llt::kInMb + i) = 0;
      if (TI(llt::kNorm + i) == 1 && std::fabs(TR(llt::kCosEc + i)) <= LLCUBH.R(1)) {
        e[size_t(k - 1)] = PT(4, i);
        kept[size_t(k - 1)] = true;
        ++TI(llt::kNclean);
        g_ev.etot += PT(4, i);
      }
    }
    std::vector<int32_t> idx(static_cast<size_t>(neca));
    // Sorts the index by falling energy and leaves e itself in place. The index counts from 1.
    SORTZV(e.data(), idx.data(), neca, 1, 1, 0);
    for (int r = 1; r <= neca && r <= kLlMax; ++r) {
      const int k = idx[size_t(r - 1)];
      // The list takes rejected clusters too, at its end, so readers must stop at the kNclean
      // count. The reverse entry kInMb holds a rank only for accepted clusters.
      TI(llt::kBhList + r) = nctr + k;
      if (kept[size_t(k - 1)]) TI(llt::kInMb + nctr + k) = r;
    }
    const int nkept = TI(llt::kNclean);
    auto energy = [&](int r) { return PT(4, TI(llt::kBhList + r)); };
    if (nkept < 2) {
      fail[1] = 1;
    } else {
      const float ecm = CLGLOB.R(clg::kEcm), eb = TR(llt::kEbeam);
      const float e1 = energy(1), e2 = energy(2);
      g_ev.etot3 = e1 + e2 + (nkept >= 3 ? energy(3) : 0.0f);
      // Cuts 3 to 5 form a chain, so at most one of them is flagged. Later cuts are then not tried
      // and count as not failed in the statistics.
      if (g_ev.etot / ecm < LLCUBH.R(2)) fail[2] = 1;
      else if (g_ev.etot3 / g_ev.etot < LLCUBH.R(3)) fail[3] = 1;
      else if (e1 / g_ev.etot > LLCUBH.R(4)) fail[4] = 1;
      if (!fail[2] && !fail[3] && !fail[4]) {
        const int i1 = TI(llt::kBhList + 1), i2 = TI(llt::kBhList + 2);
        const float a1 = std::fabs(TR(llt::kCosEc + i1)), a2 = std::fabs(TR(llt::kCosEc + i2));
        // The more forward of the two leading clusters decides the zone for the event.
        const int z = zone_of(a1 > a2 ? a1 : a2);
        LLCCBH.I(2) = z;
        const float c = clamp_cos(VDOTN(LLTRAR.rat(llt::ptrak(1, i1)), LLTRAR.rat(llt::ptrak(1, i2)), 3));
        // Back-to-back clusters have cosine -1 and an angle of 180 degrees, which gives an
        // acollinearity of 0.
        g_ev.acol = 180.0f - std::acos(c) * kRad;
        // Unlike the chain above, these three cuts are all tested, so several can be flagged. The
        // zone selects words 5 to 8 for the second cluster's energy and 9 to 12 for the total.
        if (e2 / eb < LLCUBH.R(4 + z)) fail[6] = 1;
        if (g_ev.etot / ecm < LLCUBH.R(8 + z)) fail[7] = 1;
        if (g_ev.acol > LLCUBH.R(13)) fail[8] = 1;
        for (int k = 7; k <= 9; ++k)
          if (fail[k - 1]) SBIT1(LLCCBH.I(3), k);
        if (!fail[6] && !fail[7] && !fail[8]) SBIT1(LLCODE(), 8);
        if (on(llc::kStat)) {
          HCDIR("//PAWC/LL", " ");
          HF1(803, 5.0f, 1.0f);
        }
        // The row is also written when cuts 7 to 9 failed. Their bits go into its SELECT column,
        // so the cuts can be studied from the ntuple.
        if (LLNTUP.I(lln::kNcbh) == 1) LLBFIL();
      }
    }
  }
  if (!on(llc::kStat)) return;
  HCDIR("//PAWC/LL", " ");
  int nfail = 0;
  for (int k = 0; k < 9; ++k) nfail += fail[k] != 0;
  for (int k = 1; k <= 9; ++k) {
    // Mode 1 counts the events failing the cut, mode 2 those not failing it, and other values
    // count nothing. An event without clusters fails cut 1 alone and in mode 1 fills bin 1 of both
    // 801 and 802.
    const int mode = LLCTBH.I(9 + k);
    const bool counted = (mode == 1 && fail[k - 1]) || (mode == 2 && !fail[k - 1]);
    if (!counted) continue;
    HF1(801, float(k), 1.0f);
    if (nfail == 1) HF1(802, float(k), 1.0f);
  }
  HF1(803, 1.0f, 1.0f);
  HF1(803, nfail == 0 ? 2.0f : 3.0f, 1.0f);
}

// Relies on the work LLCBH has just done: the sorted list, the zone, the failure bits and the sums
// in g_ev. Word 1 tells LLNFIL that a row is waiting.
void LLBFIL() {
  LLCCBH.I(1) = 1;
  const int nctr = TI(llt::kNctr);
  // The two tracks: the pair of largest momentum sum that is not collinear
  // in the transverse plane, else the two of largest momentum.
  int t1 = 0, t2 = 0;
  float best = -1.0f;
  for (int i = 1; i <= nctr; ++i) {
    if (TI(llt::kNorm + i) != 1) continue;
    for (int j = i + 1; j <= nctr; ++j) {
      if (TI(llt::kNorm + j) != 1) continue;
      const float ti = TR(llt::kPt + i), tj = TR(llt::kPt + j);
      // Cosine of the angle between the tracks in the transverse plane. A track without transverse
      // momentum gets 1, so its pairs are skipped as collinear and nothing is divided by zero.
      const float c = ti > 0.0f && tj > 0.0f ? (PT(1, i) * PT(1, j) + PT(2, i) * PT(2, j)) / (ti * tj) : 1.0f;
      if (!(c < 0.95f)) continue;
      const float s = PT(4, i) + PT(4, j);
      if (s > best) {
        best = s;
        t1 = PT(4, i) >= PT(4, j) ? i : j;
        t2 = PT(4, i) >= PT(4, j) ? j : i;
      }
    }
  }
  // Reached when no pair qualified. One pass keeps the two largest momenta, the old leader moving
  // to second place. With a single good track t2 stays 0.
  if (t1 == 0) {
    for (int i = 1; i <= nctr; ++i) {
      if (TI(llt::kNorm + i) != 1) continue;
      if (t1 == 0 || PT(4, i) > PT(4, t1)) {
        t2 = t1;
        t1 = i;
      } else if (t2 == 0 || PT(4, i) > PT(4, t2)) {
        t2 = i;
      }
    }
  }
  // Returns -1 for a missing track or a failed fetch, a number that matches no cluster below.
  auto ieca_of = [](int t) {
    qg::Blk b;
    return t > 0 && b.fetch(qg::kCTRK, TI(llt::kDst + t)) ? b.I(QGCIPA.JCIECA) : -1;
  };
  const int ie1 = ieca_of(t1), ie2 = ieca_of(t2);
  // The row has room for four clusters, whatever the number accepted.
  const int nkept = TI(llt::kNclean) < 4 ? TI(llt::kNclean) : 4;
  int point[2] = {0, 0};
  col(1) = float(CLGLOB.I(clg::kRun));
  col(2) = float(CLGLOB.I(clg::kEvent));
  col(3) = CLGLOB.R(clg::kEcm);
  col(6) = float(CLGLOB.I(clg::kNnorm));
  col(7) = float(CLGLOB.I(clg::kNeca));
  col(8) = float(TI(llt::kNclean));
  col(9) = g_ev.etot;
  col(10) = g_ev.etot3;
  col(11) = float(LLCCBH.I(2));
  col(12) = g_ev.acol;
  col(13) = float(LLCCBH.I(3));
  const int npres = qg::count(qg::kPRES);
  for (int r = 1; r <= nkept; ++r) {
    const int i = TI(llt::kBhList + r);
    const int ecal = TI(llt::kDst + i);
    int poine = 0;
    if (ie1 == ecal) poine = 1;
    if (ie2 == ecal) poine = 2;
    if (poine) point[poine - 1] = r;
    float cosp = 999.0f, pmult = 0.0f, wbest = 0.0f;
    bool found = false;
    for (int k = 1; k <= npres; ++k) {
      qg::Blk p;
      if (!p.fetch(qg::kPRES, k) || p.I(QGPIPA.JPIECA) != ecal) continue;
      const float w = p.R(QGPRPA.JPWECA);
      // Of several presampler clusters tied to this one, the largest weight wins. The found flag
      // lets the first one in whatever its weight, and without any the cosine column keeps 999.
      if (found && !(w > wbest)) continue;
      found = true;
      wbest = w;
      cosp = std::cos(p.R(QGPRPA.JPTHET));
      pmult = p.R(QGPRPA.JPMULT);
    }
    qg::Blk c;
    c.fetch(qg::kECAL, ecal);
    // Fifteen columns per cluster: the first takes 35 to 49 and the fourth 80 to 94, the end of
    // the row.
    const int b = 35 + 15 * (r - 1);
    for (int k = 1; k <= 4; ++k) col(b + k - 1) = PT(k, i);
    col(b + 4) = c.R(QGERPA.JEERAW);
    col(b + 5) = float(c.I(QGEIPA.JENBLO));
    col(b + 6) = c.R(QGERPA.JEFRMX);
    const int32_t sour = c.I(QGEIPA.JESOUR);
    // Bit 8 adds 1 and bit 9 adds 2, so a cluster with both parts gets 3.
    col(b + 7) = float((JBIT(sour, 8) ? 1 : 0) + (JBIT(sour, 9) ? 2 : 0));
    col(b + 8) = TR(llt::kPhi + i);
    col(b + 9) = TR(llt::kCosEc + i);
    col(b + 10) = cosp;
    col(b + 11) = pmult;
    col(b + 12) = float(c.I(QGEIPA.JENPRE));
    col(b + 13) = float(poine);
  }
  const int tracks[2] = {t1, t2};
  for (int n = 0; n < 2; ++n) {
    const int t = tracks[n];
    if (t == 0) continue;
    qg::Blk b;
    b.fetch(qg::kCTRK, TI(llt::kDst + t));
    // Nine columns per track, 17 to 25 for the first and 26 to 34 for the second.
    const int c0 = 17 + 9 * n;
    for (int k = 1; k <= 4; ++k) col(c0 + k - 1) = PT(k, t);
    col(c0 + 4) = TR(llt::kQ + t);
    // The CV word is packed as 100 x axial + stereo, so the division keeps the axial hits: 1109
    // gives 11.
    col(c0 + 5) = float(b.I(QGCIPA.JCNHCV) / 100);
    const float cost = TR(llt::kCos + t);
    const float nw = LLNWMZ(cost);
    if (nw > 0.0f) col(c0 + 6) = float(b.I(QGCIPA.JCNHCJ)) / nw;
    col(c0 + 7) = cost;
    col(c0 + 8) = float(point[n]);
  }
}

void LLICBH() {
  // Words 10 to 18 are the counting modes of the nine cuts, here all set to count failures.
  for (int k = 10; k <= 18; ++k) LLCTBH.I(k) = 1;
  if (on(llc::kNtup) || on(llc::kStat)) HCDIR("//PAWC/LL", " ");
  if (LLNTUP.I(lln::kNcbh) == 1 && on(llc::kNout)) {
    // The tags must keep the column order of LLBFIL: 16 for the event, 2 x 9 for the tracks and 4
    // x 15 for the clusters, 94 in all.
    std::vector<std::string> tags = {"RUN",   "EVT",   "ECM",    "LLCODE", "TRIG",  "NNORM", "NECA",  "NCLEAN",
                                     "ETOT",  "ETOT3", "ZONE",   "ACOL",   "SELECT", "AFREE", "BFREE", "CFREE"};
    for (const char* n : {"1", "2"})
      for (const char* t : {"PX", "PY", "PZ", "P", "Q", "NSCV", "FCJ", "COST", "POINT"}) tags.push_back(t + std::string(n));
    for (const char* n : {"1", "2", "3", "4"})
      for (const char* t : {"EX", "EY", "EZ", "E", "ERAW", "NBLOK", "EFRAC", "IDET", "PHI", "COSE", "COSP", "PMULT",
                            "NPRES", "POINE", "EFREE"})
        tags.push_back(t + std::string(n));
    ll::book_row_ntuple(800, "LL Bhabha ntuple", tags, 20000);
  }
  if (on(llc::kStat)) {
    HCDIR("//PAWC/LL", " ");
    HBOOK1(801, "LL Bhabhas: event failed this cut", 9, 0.5f, 9.5f, 0.0f);
    HBOOK1(802, "LL Bhabhas: event failed only this cut", 9, 0.5f, 9.5f, 0.0f);
    // LLCBH fills bin 1 for each event, 2 for passed, 3 for failed, and 5 for events that got as
    // far as the zone cuts.
    HBOOK1(803, "LL Bhabhas: other", 5, 0.5f, 5.5f, 0.0f);
  }
}
