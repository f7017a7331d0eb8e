// The express line's decision for one event: a preselection on counts and
// forward energies, loose cuts on the flow of tracks and ECAL, tight cuts
// on the flow with the HCAL; and the routines it stands on: acollinearity
// and acoplanarity, the two-jet split of a flow, the jets of an assignment
// and the thrust of a flow.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dst/blk.hpp"
#include "dst/dst.hpp"
#include "dst/qgpos.hpp"
#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "framework/framework.hpp"
#include "libs/px.hpp"
#include "libs/zozoz.hpp"
#include "physics/eflow/eflow.hpp"
#include "physics/selection/hi.hpp"

namespace {

namespace fn = gcefn1;
using fortran::F;
using fortran::I;

// Guards both the banner and the test that HIINIT ran, so neither is repeated for later events.
bool g_banner_done = false;

void line(const std::string& s) { fortran::uwrite_line(CRO.I(cro::kPrintUnit), s); }
std::string f(const fortran::Desc& d) { return fortran::field(d); }
int debug() { return HIFLAG.I(hif::kDebug); }

// The count is held to the size of the object list, so that a damaged word in /GCEFN1/ cannot send
// the loops beyond it. n_class does the same for the tracks (class 1) and ECAL clusters (class 2).
int n_objects() { return std::clamp(GCEFN1.I(fn::kPieces), 0, fn::kMax); }
int n_class(int c) { return std::clamp(GCEFN1.I(fn::items(c)), 0, fn::kMax); }

// Prints the cuts from the same words decide() reads, so a cut that is moved or added has to be
// changed in both places.
void banner() {
  line("");
  line(" " + std::string(15, '=') + " TAVO SUSY hotline flagging " + std::string(15, '='));
  line("");
  line(" Preselection:");
  line(" Min. charged mult:" + f(I(4, HIEPAR.I(hiep::kLnctm))) +
       " Fraction of good tracks:" + f(F(5, 2, HIEPAR.R(hiep::kLctra))));
  line(" Delta t0 (TOF) for 2 tracks event:" + f(F(5, 1, HIEPAR.R(hiep::kLmdt0))) + " ns");
  line(" Max. energy in each side of FD:" + f(F(4, 1, HIEPAR.R(hiep::kLfdma))) +
       " GeV, SW:" + f(F(4, 1, HIEPAR.R(hiep::kLswma))));
  line(" Max. fraction of Ecal energy beyond costheta=" + f(F(6, 3, HIPCUT.R(hipc::kCosefw))) + " :" +
       f(F(4, 2, HIEPAR.R(hiep::kLeefd))));
  line(" Max energy of isolated gamma:" + f(F(5, 1, HIEPAR.R(hiep::kLgama))) + " GeV");
  line("");
  line(" Loose cuts (GCE Ecal only):");
  line(" Min. Pt:" + f(F(6, 1, HIEPAR.R(hiep::kLptmi))) + " GeV. Max cosine(Pmis):" +
       f(F(4, 2, HIEPAR.R(hiep::kLcpmi))) + " Backward cone:" + f(F(6, 1, HIEPAR.R(hiep::kLebak))) + " GeV");
  line(" Acoplanarity:" + f(F(6, 1, HIEPAR.R(hiep::kLacop))) + " degrees");
  line("");
  line(" Tight cuts (GCE Ecal+Hcal):");
  line(" Min. Pt:" + f(F(6, 1, HIEPAR.R(hiep::kTptmi))) +
       " GeV.   Max cosine(Pmis):" + f(F(4, 2, HIEPAR.R(hiep::kTctmi))));
  line(" Min. Mvis/Evis:" + f(F(4, 2, HIEPAR.R(hiep::kTvmra))) +
       "   Backward energy :" + f(F(4, 2, HIEPAR.R(hiep::kTebak))) + " GeV");
  line(" " + std::string(60, '='));
  line("");
}

// The ECAL energy and its part beyond the forward cosine cut.
void forward_ecal() {
  HIGNPR.R(hignpr::kEecal) = HIGNPR.R(hignpr::kEecalf) = 0.0f;
  const int nec = n_class(2);
  qg::Blk e;
  float tot = 0, fwd = 0;
  for (int i = 1; i <= nec; ++i) {
    // A cluster that cannot be fetched is left out of both sums, so the fraction in decide() stays
    // consistent.
    if (!e.fetch(qg::kECAL, GCEFN1.I(fn::item_block(2, i)))) continue;
    const float en = e.R(QGERPA.JEE);
    tot += en;
    if (std::fabs(std::cos(e.R(QGERPA.JETHET))) > HIPCUT.R(hipc::kCosefw)) fwd += en;
  }
  HIGNPR.R(hignpr::kEecal) = tot;
  HIGNPR.R(hignpr::kEecalf) = fwd;
}

// The acoplanarity of the loose stage: the tracks' for two or four tracks,
// else (or without an isolated track of four) the thrust split of flow 1.
float acoplanarity(int nct) {
  float a = -10.0f;
  // Less than two tracks would return -10; decide() asks only from two tracks on.
  if (nct == 2 || nct == 4) {
    HIFIAA(0, 1);
    a = HIAA2J.R(nct == 2 ? hiaa2j::kAcop2 : hiaa2j::kAcop4);
  }
  if (nct == 3 || nct >= 5 || (nct == 4 && a < 0.0f)) {
    // Words 38 and 43 are the marks of flow 1 for the split and the angles. HIFIAA makes a new
    // split only when word 38 is 0, so without this it would use the jets of an earlier event.
    HINTUP.I(38) = HINTUP.I(43) = 0;
    HIFIAA(1, 1);
    a = HIAA2J.R(hiaa2j::acop(1, 1));
  }
  return a;
}

// The energy of the current flow's option inside the cone around the
// missing momentum.
float backward(const char* option) {
  // The axis is the reverse of the momentum in /HIANAL/, so GCE must have filled it with the same
  // option just before.
  const float axis[3] = {-HIANAL.R(hian::kP), -HIANAL.R(hian::kP + 1), -HIANAL.R(hian::kP + 2)};
  float q[4] = {0, 0, 0, 0};
  GCEA(q, axis, 0.707f, option);
  return q[3];
}

// The cuts in order; the reason of the first that rejects, 0 when none.
// Every comparison is written so that a value that is not a number
// rejects rather than passes.
int decide(int& ires) {
  // Apart from the first, a cut set to 0 or less is switched off. ires must come in as 0, since
  // the rejections before the loose stage is passed leave it alone.
  const int nct = n_class(1);
  if (nct < HIEPAR.I(hiep::kLnctm)) return 1;
  const int nctrk = qg::count(qg::kCTRK);
  // A fraction equal to the cut also rejects: 2 good tracks of 10 fail a cut of 0.2. Without any
  // CTRK block the test is skipped, which avoids the division by zero.
  if (const float c = HIEPAR.R(hiep::kLctra); c > 0.0f && nctrk > 0 && float(nct) / float(nctrk) <= c) return 2;
  // The time difference counts only for exactly two tracks and only when both times are usable;
  // otherwise the event goes on.
  if (const float c = HIEPAR.R(hiep::kLmdt0); nct == 2 && c > 0.0f) {
    float t1 = 0, t2 = 0;
    int ok1 = 0, ok2 = 0;
    HIDTOF(GCEFN1.I(fn::item_block(1, 1)), t1, ok1);
    HIDTOF(GCEFN1.I(fn::item_block(1, 2)), t2, ok2);
    if (ok1 == 1 && ok2 == 1 && !(std::fabs(t1 - t2) <= c)) return 3;
  }
  if (const float c = HIEPAR.R(hiep::kLfdma); c > 0.0f) {
    // Two words are added for each side, and each side must pass by itself.
    const float a = GCEFN1.R(4) + GCEFN1.R(7), b = GCEFN1.R(5) + GCEFN1.R(8);
    if (!(a <= c) || !(b <= c)) return 4;
  }
  if (const float c = HIEPAR.R(hiep::kLswma);
      c > 0.0f && (!(GCEFN1.R(fn::kSwForward) <= c) || !(GCEFN1.R(fn::kSwBackward) <= c)))
    return 5;
  // Has to run before the next test, which reads its two sums; with no ECAL energy the fraction is
  // not formed and nothing is rejected.
  forward_ecal();
  if (const float tot = HIGNPR.R(hignpr::kEecal), c = HIEPAR.R(hiep::kLeefd); tot > 0.0f && c > 0.0f) {
    if (!(HIGNPR.R(hignpr::kEecalf) / tot <= c)) return 6;
  }
  HIANAL.I(hian::kPhotons) = 0;
  HIPHOT(1);
  // Word 23 is higamm::p(1, 4), the energy of the first photon. The photons are ordered by falling
  // energy, so asking HIPHOT for one is enough.
  if (const float c = HIEPAR.R(hiep::kLgama); c > 0.0f && HIGAMM.I(higamm::kNgam) >= 1 && HIGAMM.R(23) > c) return 7;
  // p points into /HIANAL/ itself: what GCE writes here is what backward() reads later.
  float* p = &HIANAL.R(hian::kP);
  GCE(p, "HI");
  // Squares are compared to save the root: (3, 4) gives 25 and just passes a cut of 5.
  if (const float c = HIEPAR.R(hiep::kLptmi); c > 0.0f && !(p[0] * p[0] + p[1] * p[1] >= c * c)) return 8;
  // HICOSZ gives -2 for a momentum of length 0, so such an event fails any cut below 2.
  if (const float c = HIEPAR.R(hiep::kLcpmi); c > 0.0f && !(std::fabs(HICOSZ(p)) <= c)) return 9;
  // An acoplanarity of -10, the mark for not computed, rejects here because the cut is positive.
  if (const float c = HIEPAR.R(hiep::kLacop); c > 0.0f && nct >= 2 && !(acoplanarity(nct) >= c)) return 10;
  if (const float c = HIEPAR.R(hiep::kLebak); c > 0.0f && !(backward("HI") <= c)) return 11;
  // The event is loose from here on. Reasons 12-15 therefore come with ires 1 and only deny the
  // tight flag.
  ires = 1;
  // Replaces the momentum by the one with the HCAL; all tight cuts, backward() included, depend on
  // this new value.
  GCE(p, "I");
  if (const float c = HIEPAR.R(hiep::kTptmi); c > 0.0f && !(p[0] * p[0] + p[1] * p[1] >= c * c)) return 12;
  if (const float c = HIEPAR.R(hiep::kTctmi); c > 0.0f && !(std::fabs(HICOSZ(p)) <= c)) return 13;
  if (const float c = HIEPAR.R(hiep::kTvmra); c > 0.0f && p[3] != 0.0f) {
    // The squared ratio of mass to energy is set against the squared cut. Energy 10 and momentum 6
    // give 0.64, which passes a cut of 0.7 (0.49).
    const float r = std::fabs((p[3] * p[3] - p[0] * p[0] - p[1] * p[1] - p[2] * p[2]) / (p[3] * p[3]));
    if (!(c * c <= r)) return 14;
  }
  if (const float c = HIEPAR.R(hiep::kTebak); c > 0.0f && !(backward("I") <= c)) return 15;
  ires = 2;
  return 0;
}

// The jets of the assignment in /HISCRT/; swapped true when the second
// assignment's jet is returned first.
void jets(float* p1, int& mul1, float* p2, int& mul2, bool& swapped) {
  // Needs the count and the jet numbers in /HISCRT/ to belong to the object list now in /GCEFN1/.
  // With no objects both jets come back as zeros.
  const int n = std::clamp(HISCRT.I(hiscrt::kCount), 0, fn::kMax);
  if (debug() >= 1) line(fortran::format(" Entering HIJETB with", I(4, n), " elements"));
  if (debug() >= 2) {
    std::string s;
    for (int b = 1; b <= n; ++b) {
      s += f(I(3, HISCRT.I(hiscrt::jet_of(b))));
      if (b % 25 == 0 || b == n) line(s), s.clear();
    }
  }
  double sum[2][6] = {};
  int mul[2] = {0, 0};
  for (int b = 1; b <= n; ++b) {
    const int c = HISCRT.I(hiscrt::jet_of(b));
    // An object with another number is reported and left out of both jets; the rest are still
    // summed.
    if (c != 1 && c != 2) {
      REPORT("HIJETB", 1, Severity::error, "Wrong jet assignment");
      continue;
    }
    for (int w = 1; w <= 5; ++w) sum[c - 1][w - 1] += GCEFN1.R(fn::piece(b, w));
    const double de = GCEFN1.R(fn::piece(b, 6));
    // The sixth word of an object is added in quadrature, and its root is returned as the sixth
    // word of the jet.
    sum[c - 1][5] += de * de;
    if (GCEFN1.I(fn::piece_id(b)) > 0) ++mul[c - 1];
  }
  // The jet with more energy is returned first. Equal energies count as swapped, so callers must
  // use the flag and not compare again.
  swapped = !(sum[0][3] > sum[1][3]);
  const int a = swapped ? 1 : 0, b = 1 - a;
  auto out = [&](int c, float* q) {
    for (int w = 0; w < 4; ++w) q[w] = float(sum[c][w]);
    const double m2 = sum[c][3] * sum[c][3] - sum[c][0] * sum[c][0] - sum[c][1] * sum[c][1] - sum[c][2] * sum[c][2];
    // A negative squared mass, as rounding can give, is returned as a negative mass: -4 becomes
    // -2.
    q[4] = float(m2 < 0 ? -std::sqrt(-m2) : std::sqrt(m2));
    q[5] = float(std::sqrt(sum[c][5]));
  };
  out(a, p1);
  out(b, p2);
  mul1 = mul[a];
  mul2 = mul[b];
  if (debug() >= 2) {
    line(" Returning fom HIJETB with charged multiplicities:" + f(I(4, mul1)) + f(I(4, mul2)));
    std::string s1 = " P1:", s2 = " P2";
    for (int w = 0; w < 6; ++w) s1 += f(F(8, 2, p1[w])), s2 += f(F(8, 2, p2[w]));
    line(s1);
    line(s2);
  }
}

// The thrust of the objects of the list that belong to assignment c (all
// when c is 0): -1 with none, 1 with one.
float jet_thrust(int c, int n) {
  int m = 0;
  for (int b = 1; b <= n; ++b) {
    if (c != 0 && HISCRT.I(hiscrt::jet_of(b)) != c) continue;
    ++m;
    // The particles go to words 2-2501 of /HISCRT/, at most 500 of them; the jet numbers begin at
    // 2502 and must survive, as the next jet needs them.
    for (int w = 1; w <= 4; ++w) HISCRT.R(hiscrt::particle(m, w)) = GCEFN1.R(fn::piece(b, w));
    // The thrust does not need this word, but the comparison below covers all five; a leftover
    // value would make equal jets look different.
    HISCRT.R(hiscrt::particle(m, 5)) = 0.0f;
  }
  if (m == 0) return -1.0f;
  if (m == 1) return 1.0f;
  // The thrust is a function of the particles alone: the split by the
  // thrust axis and the two-jet clustering often give the same jets, whose
  // thrust is then taken from the last jets.
  struct Kept {
    std::vector<float> p;
    float t = 0;
  };
  // Four places match the two jets of two algorithms, so both thrust jets are still there when the
  // Durham jets are looked up. The places live on across events, which does no harm as the whole
  // input is compared.
  static Kept kept[4];
  static size_t next = 0;
  const float* p = &HISCRT.R(hiscrt::particle(1, 1));
  const size_t words = 5 * size_t(m);
  for (const Kept& k : kept)
    if (k.p.size() == words && std::memcmp(k.p.data(), p, words * sizeof(float)) == 0) return k.t;
  float t = 0, axis[3] = {0, 0, 0};
  int ierr = 0;
  PXTTH3(m, 5, p, t, axis, ierr);
  // A failure is kept as -1 too, so the same particles are not tried again.
  t = ierr != 0 ? -1.0f : t;
  Kept& k = kept[next];
  next = (next + 1) % 4;
  k.p.assign(p, p + words);
  k.t = t;
  return t;
}

}  // namespace

namespace hi {
// The next HIELIN then tests the HIINIT mark and prints the banner again.
void forget_first_call() { g_banner_done = false; }
}  // namespace hi

void HIELIN(int& ires) {
  if (!g_banner_done) {
    // The set-up comes before the banner so that the printed cuts are those in force.
    if (HIFLAG.I(hif::kInitDone) != hif::kInitMark) {
      REPORT("HIELIN", 1, Severity::warning, "You forgot to call HIINIT... I Do it for you");
      HIINIT();
    }
    banner();
    g_banner_done = true;
  }
  ires = 0;
  // The marks say what is already computed for this event. If the thrust mark stayed, HITHRU would
  // return at once and leave the axis of the previous event.
  HIANAL.I(hian::kFlow) = HIANAL.I(hian::kThrustFlow) = HIANAL.I(hian::kPhotons) = 0;
  QGFUNS();
  GCDEFI();
  const int reason = decide(ires);
  // Words 2-4 count the outcomes and words 5-19 the reasons. An event that passes the loose cuts
  // and fails on reason 12 raises words 3 and 16; a tight one raises word 4 only.
  ++HIEPAR.I(2 + ires);
  if (reason >= 1) ++HIEPAR.I(4 + reason);
}

// Flow 0 stands for the tracks and ignores njet. For flows 1-4 njet is the number of algorithms to
// evaluate, thrust first, and not a number of jets.
void HIFIAA(int iflow, int njet) {
  if (iflow < 0 || iflow > 4) {
    REPORT("HIFIAA", 1, Severity::error, fortran::format("Wrong parameters:", I(8, iflow), I(8, njet)));
    return;
  }
  if (debug() >= 1) HIENTE("HIFIAA", iflow);
  HINTUP.I(42 + iflow) = 1;
  if (iflow > 0) {
    // An existing split is reused, so whoever starts a new event has to clear the mark in words
    // 38-41 first, as acoplanarity() does for flow 1.
    if (HINTUP.I(37 + iflow) == 0) HIFISP(iflow);
    for (int k = 1; k <= std::min(njet, 2); ++k) {
      const float* j1 = &HISPL2.R(hispl2::vec(iflow, k, 1, 1));
      const float* j2 = &HISPL2.R(hispl2::vec(iflow, k, 2, 1));
      const float acol = HIACOL(j1, j2), acop = HIACOP(j1, j2);
      HIAA2J.R(hiaa2j::acol(iflow, k)) = acol;
      HIAA2J.R(hiaa2j::acop(iflow, k)) = acop;
      if (debug() >= 1)
        line(fortran::format(" Flow/Jet", I(2, iflow), I(2, k), " Acol=", F(6, 1, acol), " Acop=", F(6, 1, acop)));
    }
    return;
  }
  const int nct = n_class(1);
  float p[4][3] = {};
  qg::Blk c;
  // A track that cannot be fetched keeps a zero momentum.
  for (int i = 0; i < std::min(nct, 4); ++i)
    if (c.fetch(qg::kCTRK, GCEFN1.I(fn::item_block(1, i + 1))))
      p[i][0] = c.R(QGCRPA.JCPX), p[i][1] = c.R(QGCRPA.JCPY), p[i][2] = c.R(QGCRPA.JCPZ);
  if (nct == 2) {
    HIAA2J.R(hiaa2j::kAcol2) = HIACOL(p[0], p[1]);
    HIAA2J.R(hiaa2j::kAcop2) = HIACOP(p[0], p[1]);
  } else {
    HIAA2J.R(hiaa2j::kAcol2) = HIAA2J.R(hiaa2j::kAcop2) = -10.0f;
  }
  HIAA2J.R(hiaa2j::kAcol4) = HIAA2J.R(hiaa2j::kAcop4) = -10.0f;
  if (nct != 4) return;
  // Looks for one track with no other in its hemisphere. A positive product of two momenta rules
  // out both tracks, so the partner is skipped when its turn comes.
  bool marked[4] = {};
  for (int i = 0; i < 4; ++i) {
    if (marked[i]) continue;
    bool alone = true;
    for (int m = 0; m < 4; ++m) {
      if (m == i) continue;
      if (p[i][0] * p[m][0] + p[i][1] * p[m][1] + p[i][2] * p[m][2] > 0.0f) {
        marked[i] = marked[m] = true;
        alone = false;
        break;
      }
    }
    if (!alone) continue;
    // The lone track is set against the sum of the other three: (1,0,0) against three of (-1,0,0)
    // gives (-3,0,0). The first such track ends the search; without one the values stay -10 and
    // acoplanarity() turns to the thrust split.
    float rest[3] = {0, 0, 0};
    for (int m = 0; m < 4; ++m)
      if (m != i)
        for (int w = 0; w < 3; ++w) rest[w] += p[m][w];
    HIAA2J.R(hiaa2j::kAcol4) = HIACOL(p[i], rest);
    HIAA2J.R(hiaa2j::kAcop4) = HIACOP(p[i], rest);
    return;
  }
}

void HIFISP(int iflow) {
  if (iflow < 1 || iflow > 4) {
    REPORT("HIFISP", 1, Severity::error, fortran::format("Wrong parameters:", I(8, iflow)));
    return;
  }
  if (debug() >= 1) HIENTE("HIFISP", iflow);
  // The split works on the objects of this flow, whichever flow the list
  // held before.
  HIGCE(iflow);
  const int n = n_objects();
  if (debug() >= 2) {
    float s[4] = {0, 0, 0, 0};
    for (int b = 1; b <= n; ++b)
      for (int w = 0; w < 4; ++w) s[w] += GCEFN1.R(fn::piece(b, w + 1));
    line(fortran::format(I(3, n), " elements from GCE; SumP:", F(8, 2, s[0]), F(8, 2, s[1]), F(8, 2, s[2]),
                         F(8, 2, s[3])));
  }
  // Marked as done before the work, so an empty flow or a failed clustering is not repeated by
  // HIFIAA.
  HINTUP.I(37 + iflow) = 1;
  // The three loops run over both algorithms and both jets at once: 2 * 2 * 7 jet words, 2 * 5
  // summary words and 2 * 2 * 6 vector words. An early leave below thus finds zeros and not old
  // results.
  for (int w = 1; w <= 28; ++w) HISPL2.I(hispl2::jet(iflow, 1, 1, w)) = 0;
  for (int w = 1; w <= 10; ++w) HISPL2.I(hispl2::summary(iflow, 1, w)) = 0;
  for (int w = 1; w <= 24; ++w) HISPL2.I(hispl2::vec(iflow, 1, 1, w)) = 0;
  for (int k = 1; k <= 2; ++k) {
    int& njet = HISPL2.I(hispl2::summary(iflow, k, hispl2::kNjet));
    float* v1 = &HISPL2.R(hispl2::vec(iflow, k, 1, 1));
    float* v2 = &HISPL2.R(hispl2::vec(iflow, k, 2, 1));
    bool swapped = false;
    if (n == 0) continue;
    // One or two objects are taken as the jets themselves, in list order and not by energy; each
    // has thrust 1.
    if (n <= 2) {
      njet = n;
      for (int j = 1; j <= n; ++j) {
        for (int w = 1; w <= 6; ++w) HISPL2.R(hispl2::vec(iflow, k, j, w)) = GCEFN1.R(fn::piece(j, w));
        HISPL2.I(hispl2::jet(iflow, k, j, hispl2::kMulj)) = GCEFN1.I(fn::piece_id(j)) > 0 ? 1 : 0;
      }
    } else {
      HISCRT.I(hiscrt::kCount) = n;
      if (k == 1) {
        // HITHRU skips the work if this flow's thrust is known, and the list filled above then
        // still holds the right objects.
        HITHRU(iflow);
        const float* axis = &HIANAL.R(hian::kThrust + 1);
        for (int b = 1; b <= n; ++b)
          HISCRT.I(hiscrt::jet_of(b)) = HICOS3(axis, &GCEFN1.R(fn::piece(b, 1))) > 0.0f ? 1 : 2;
      } else {
        if (debug() >= 2) HIENTE("HIFISP/YYKERN", n);
        int mode = 5, nt = n, ierr = 0;
        YKERN(mode, nt, 6, &GCEFN1.R(fn::piece(1, 1)), ierr);
        // -1 marks a clustering that failed; the jet words keep their zeros.
        if (ierr != 0) {
          njet = -1;
          continue;
        }
        YASSO(2, &HISCRT.R(hiscrt::kAxes), &HISCRT.I(hiscrt::jet_of(1)), ierr);
        if (ierr != 0) {
          njet = -1;
          continue;
        }
        float lo = 0, hi = 0;
        // For two jets the lower bound is the value where a third jet appears (Y23) and the upper
        // one where the two merge (Y12). The call for four gives Y45 and Y34 likewise, and with
        // only three objects both stay 0.
        YYJET(2, lo, hi, ierr);
        HISPL2.R(hispl2::summary(iflow, k, hispl2::kY23)) = lo;
        HISPL2.R(hispl2::summary(iflow, k, hispl2::kY12)) = hi;
        lo = hi = 0;
        if (n > 3) YYJET(4, lo, hi, ierr);
        HISPL2.R(hispl2::summary(iflow, k, hispl2::kY45)) = lo;
        HISPL2.R(hispl2::summary(iflow, k, hispl2::kY34)) = hi;
      }
      int m1 = 0, m2 = 0;
      jets(v1, m1, v2, m2, swapped);
      HISPL2.I(hispl2::jet(iflow, k, 1, hispl2::kMulj)) = m1;
      HISPL2.I(hispl2::jet(iflow, k, 2, hispl2::kMulj)) = m2;
      // The second jet is the weaker one; without energy there all objects fell on one side and
      // only one jet is reported.
      njet = v2[3] != 0.0f ? 2 : 1;
    }
    for (int j = 1; j <= njet; ++j) {
      const float* v = &HISPL2.R(hispl2::vec(iflow, k, j, 1));
      HISPL2.R(hispl2::jet(iflow, k, j, hispl2::kEj)) = v[3];
      HISPL2.R(hispl2::jet(iflow, k, j, hispl2::kDej)) = v[5];
      HISPL2.R(hispl2::jet(iflow, k, j, hispl2::kMj)) = v[4];
      HISPL2.R(hispl2::jet(iflow, k, j, hispl2::kCtj)) = HICOSZ(v);
      HISPL2.R(hispl2::jet(iflow, k, j, hispl2::kPhj)) = std::atan2(v[1], v[0]);
      float t = 1.0f;
      if (n > 2) {
        // The assignment number of the j-th returned jet.
        const int c = swapped ? 3 - j : j;
        // The jets come back ordered by energy, while the numbers in /HISCRT/ are the original
        // ones: after a swap, jet 1 is made of the objects with number 2.
        t = jet_thrust(c, n);
      }
      HISPL2.R(hispl2::jet(iflow, k, j, hispl2::kTj)) = t;
    }
  }
}

// p1 and p2 must each have room for six values: four-momentum, mass and energy error.
void HIJETB(float* p1, int& mul1, float* p2, int& mul2) {
  bool swapped = false;
  jets(p1, mul1, p2, mul2, swapped);
}

void HITHRU(int iflow) {
  // Returning early also leaves the object list untouched; callers that need the list of this flow
  // must fill it themselves.
  if (iflow == 0 || iflow == HIANAL.I(hian::kThrustFlow)) return;
  if (debug() >= 2) HIENTE("HITHRU", iflow);
  HIGCE(iflow);
  const int n = n_objects();
  if (debug() >= 2) line(fortran::format(" Calling PXXTH3 with", I(3, n), " elements"));
  float t = 0, axis[3] = {0, 0, 0};
  int ierr = 0;
  PXTTH3(n, 6, &GCEFN1.R(fn::piece(1, 1)), t, axis, ierr);
  // The axis is stored in the three words behind the thrust value, where HIFISP picks it up.
  for (int w = 0; w < 3; ++w) HIANAL.R(hian::kThrust + 1 + w) = axis[w];
  if (ierr != 0) {
    const std::string text = fortran::format(" Problem with event", I(6, CRO.I(cro::kEvent)), " Mode:",
                                             hi::flow_code(iflow), " code:", I(5, ierr));
    if (debug() >= 1) line(text);
    REPORT("HITHRU", 1, Severity::error, text.substr(1));
    t = -1.0f;
  }
  HIANAL.R(hian::kThrust) = t;
  // Set even after an error, so a failing flow is tried once per event; its thrust is then -1 and
  // the code stays in the error word.
  HIANAL.I(hian::kThrustFlow) = iflow;
  HIANAL.I(hian::kThrustError) = ierr;
}
