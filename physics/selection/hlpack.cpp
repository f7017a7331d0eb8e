// The heavy-lepton package's routines the heavy-lepton selection calls: the
// cut set and its cards, the event record with the track and cluster
// qualities, the two-track acoplanar class, the track-cluster association,
// the four-vectors and the checked square root and arc cosine.
#include "physics/selection/hlpack.hpp"

#include <algorithm>
#include <cmath>

#include "dst/fixups/fixups.hpp"
#include "dst/qg.hpp"
#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"

namespace {

// Words of track i and cluster j.
float& TR(int base, int i) { return HLODCM.R(base + i); }
// TR and TI address the same words as real or integer, so the caller must pick the one that fits
// the array. Indices start at 1.
int32_t& TI(int base, int i) { return HLODCM.I(base + i); }
constexpr int kAssocCount = 23005;  // clusters: number of associated tracks
// Track m of cluster j is at 24005 + 10 (j - 1) + m; for j = 1000 and m = 10 that is 34005, the
// last word of the block.
constexpr int kAssocList = 24005;   // clusters: up to 10 associated tracks each
constexpr int kMaxAssoc = 10;

}  // namespace

void RHLINI() {
  const float pi = ACOSCK(-1.0f);
  HLCONS.R(1) = pi;
  HLCONS.R(2) = 2.0f * pi;
  HLCONS.R(3) = 180.0f / pi;
  // Entry k - 1 goes to word k. The zeros for words 4 and 9 only hold the place of the two integer
  // cuts.
  const float r[] = {0.5f, 40.0f, 0.15f, 0,    0.985f, 1.0f,  80.0f, 0.15f, 0,    0.1f,  0.2f,  0.05f, 0.15f, 0.5f,
                     0.5f, 7.0f,  70.0f, 7.0f, 0.17f,  5.0f,  2.0f,  0.524f, 1.0f, 4.0f, 0.9f, 0.25f, 2.0f};
  for (int k = 1; k <= 27; ++k) HLCUTS.R(k) = r[k - 1];
  // Has to follow the loop, which writes these two words as reals.
  HLCUTS.I(4) = 2;
  HLCUTS.I(9) = 30;
  struct Card {
    const char* name;
    int word;
  };
  // Words 16 to 19 have no card in this table, so these calls leave them at their start values.
  static constexpr Card kCards[] = {{"D0TGHT", 1},  {"Z0TGHT", 2},  {"PTTGHT", 3},  {"NGDMN", 4},   {"GCOSMX", 5},
                                    {"GPXYMN", 8},  {"GD0MX", 6},   {"GZ0MX", 7},   {"GNCJMN", 9},  {"THRKCT", 14},
                                    {"THRKEC", 15}, {"EEBTHR", 10}, {"EEETHR", 11}, {"DPHIMX", 12}, {"DTHEMX", 13},
                                    {"HLFANG", 22}, {"PISMN1", 20}, {"PISMN2", 21}, {"SUMPMX", 23}, {"CSISMX", 25},
                                    {"EEXTMX", 24}, {"ACOLMN", 26}, {"TMSMN", 27}};
  for (const Card& c : kCards) {
    // Words 4 and 9 hold integers and must be declared so, or a card would be stored in the wrong
    // format.
    if (c.word == 4 || c.word == 9) FFKEY(c.name, HLCUTS.at(c.word), 1, "INTEGER");
    else FFKEY(c.name, HLCUTS.rat(c.word), 1, "REAL");
  }
}

namespace {

void line(const std::string& s) { print_line(s); }
// A label padded to the value column, "=" and the value.
std::string label(int indent, const char* text) {
  // The resize pads short labels and would cut long ones: with an indent of 5, a text of 50
  // characters just fits.
  std::string l(size_t(indent), ' ');
  l += text;
  l.resize(55, ' ');
  return l + "=";
}
// Reads the word as real, which is why RHLPRT prints the integer cuts 4 and 9 by hand.
void value(const char* text, int word, int decimals) {
  line(label(5, text) + fortran::field(fortran::F(6, decimals, HLCUTS.R(word))));
}

}  // namespace

void RHLPRT() {
  line(" Cut parameters used for heavy lepton search:");
  line("");
  line("   At least one track must pass following tight cuts:");
  line("");
  value("Maximum |d0| (cm)", 1, 2);
  value("Maximum |z0| (cm)", 2, 2);
  value("Minimum transverse momentum(GeV/c)", 3, 3);
  line("");
  line(label(3, "Minimum number of good central tracks") + fortran::field(fortran::I(3, HLCUTS.I(4))));
  line("");
  value("Maximum |cos(theta) for good central track", 5, 3);
  value("Minimum transverse momentum for good central track", 8, 2);
  value("Maximum |d0| for good central track", 6, 2);
  value("Maximum |z0| for good central track", 7, 2);
  line(label(5, "Minimum number of CJ hits for good central track") + fortran::field(fortran::I(3, HLCUTS.I(9))));
  line("   Requirements on good ecal clusters:");
  value("Threshold energy for accepting EB cluster", 10, 2);
  value("Threshold energy for accepting EE cluster", 11, 2);
  line("   Requirements on 4-vector contributions:");
  value("Minimum momentum for including charged track", 14, 2);
  value("Minimum momentum for including ecal cluster", 15, 2);
  value("Max diff in phi between ctrk and assoc ecal clust", 12, 3);
  value("Max diff in theta betwn ctrk and assoc ecal clust", 13, 3);
  line("   Requirements for missing energy/momentum flag:");
  value("Minimum total visible energy (ctrk+ecal)", 16, 2);
  value("Maximum total visible energy (ctrk+ecal)", 17, 2);
  value("PTOFST (Offset in transverse momentum)", 18, 2);
  value("PTFACT (Scaling factor in transverse momentum)", 19, 2);
  line("     where Pperp >= PTOFST + PTFACT * EVIS");
  line("   Requirements on isolated tracks:");
  value("Half-angle of isolation cone", 22, 3);
  value("Minimum momentum of isolated track candidate", 20, 3);
  value("Minimum momentum of second track in event", 21, 3);
  value("Maximum |cos(theta)|", 25, 3);
  value("Maximum sum of charged energy in search cone", 23, 2);
  value("Maximum extra ecal energy allowed in search cone", 24, 2);
  line("   Dilepton veto cuts:");
  value("Acolinearity cutoff angle", 26, 3);
  value("Transverse mass cutoff", 27, 2);
}

void RHLFIL() {
  // The raw track and cluster words read below are the ones RHLSET books, so RHLSET must have run
  // before.
  QGFILL();
  // Brings a count into 0 to 1000, the length of the arrays. The kept counts go to their own
  // words, so the raw ones stay readable.
  auto limit = [](int n, const char* what, int code) {
    if (n <= hl::kMax) return std::max(n, 0);
    REPORT("RHLFIL", code, Severity::warning,
           fortran::format(fortran::A(what), fortran::I(6, n), fortran::A(" (maximum allowed="), fortran::I(6, hl::kMax)));
    return hl::kMax;
  };
  HLODCM.I(hl::kTracks) = limit(HLODCM.I(hl::kNctr), "Too many charged tracks:", 1);
  HLODCM.I(hl::kClusters) = limit(HLODCM.I(hl::kNeca), "Too many ecal clusters:", 2);
  for (int i = 1; i <= HLODCM.I(hl::kTracks); ++i) {
    const float px = TR(hl::kPx, i), py = TR(hl::kPy, i), pz = TR(hl::kPz, i);
    const float p = std::sqrt(px * px + py * py + pz * pz), pt = std::sqrt(px * px + py * py);
    TR(hl::kP, i) = p;
    TR(hl::kPt, i) = pt;
    float z0 = TR(hl::kZ0, i);
    QGUNCZ(i, z0);
    // Stored back so that RHLCLS later cuts on the same z0 as the quality below.
    TR(hl::kZ0, i) = z0;
    const float d0 = std::fabs(TR(hl::kD0, i)), az0 = std::fabs(z0);
    // Quality 0 is rejected, 1 good, 2 tight; tight is tried only on good tracks. A track of zero
    // momentum gives NaN for pz / p, fails the comparison and stays 0.
    int q = 0;
    if (std::fabs(pz / p) <= HLCUTS.R(5) && d0 <= HLCUTS.R(6) && az0 <= HLCUTS.R(7) && pt >= HLCUTS.R(8) &&
        TI(hl::kNhcj, i) >= HLCUTS.I(9)) {
      q = 1;
      if (pt >= HLCUTS.R(3) && d0 <= HLCUTS.R(1) && az0 <= HLCUTS.R(2)) q = 2;
    }
    TI(hl::kClass, i) = q;
  }
  for (int j = 1; j <= HLODCM.I(hl::kClusters); ++j) {
    const float e = TR(hl::kE, j), th = TR(hl::kThet, j), ph = TR(hl::kPhi, j);
    TR(hl::kCx, j) = e * std::sin(th) * std::cos(ph);
    TR(hl::kCy, j) = e * std::sin(th) * std::sin(ph);
    TR(hl::kCz, j) = e * std::cos(th);
    const int32_t sour = TI(hl::kSour, j);
    // The source bit picks the threshold, and with both bits set passing one is enough. At the
    // start values a cluster of 0.15 is good with bit 128 but not with bit 256 alone.
    int good = ((sour & 128) && e >= HLCUTS.R(10)) || ((sour & 256) && e >= HLCUTS.R(11));
    // Overrides the line above, even for a cluster that passed through bit 128.
    if ((sour & 256) && e > 5.0f && TR(hl::kFrmx, j) >= 0.99f) good = 0;
    TI(hl::kGood, j) = good;
  }
}

// Gives 1 for exactly two accepted tracks that both pass the stricter test, have opposite charges
// and are acoplanar by at least 0.4 rad. The cuts are fixed here, so the HLCUTS cards do not move
// them. Needs p and pt from RHLFIL.
void RHLCLS(int& iout) {
  iout = 0;
  int sel[2] = {0, 0}, n = 0;
  bool clean = true;
  for (int i = 1; i <= HLODCM.I(hl::kTracks); ++i) {
    const float p = TR(hl::kP, i);
    // A cosine of 2 makes a track without momentum fail the cut below, with no division by zero.
    const float c = p > 0.0f ? std::fabs(TR(hl::kPz, i) / p) : 2.0f;
    if (!(std::fabs(TR(hl::kD0, i)) <= 0.5f && std::fabs(TR(hl::kZ0, i)) <= 40.0f && TI(hl::kNhcj, i) >= 30 &&
          TR(hl::kPt, i) >= 0.13f && c <= 0.95f))
      continue;
    // Only the first two are stored but counting goes on, so a third accepted track spoils the
    // event.
    if (n < 2) sel[n] = i;
    ++n;
    if (!(TI(hl::kNhcj, i) >= 80 && c <= 0.7f)) clean = false;
  }
  if (n != 2 || !clean) return;
  const int a = sel[0], b = sel[1];
  if (TR(hl::kQ, a) + TR(hl::kQ, b) != 0.0f) return;
  // Falls back to computing pi if RHLINI has not filled HLCONS.
  const float pi = HLCONS.R(1) > 0.0f ? HLCONS.R(1) : ACOSCK(-1.0f);
  float d = std::fabs(TR(hl::kPhi0, a) - TR(hl::kPhi0, b));
  d = std::fmod(d, 2.0f * pi);
  // Folds the difference into 0 to pi. Angles 0.1 and 6.0 differ by 5.9, which becomes 0.38; pi -
  // d is then 2.76 and the flag is 1. Angles 0.1 and 3.2 leave 0.04 and give 0.
  d = std::min(d, 2.0f * pi - d);
  iout = pi - d >= 0.4f;
}

// Folds an angle into -pi to pi, for example 6.2 to -0.083. fmod keeps the sign of x, so both ends
// need a correction. NaN and infinity come back unchanged and then fail the window cuts in RHLASS.
float MODPHI(float x) {
  const float twopi = 2.0f * 3.14159265f;
  if (!std::isfinite(x)) return x;
  float r = std::fmod(x, twopi);
  if (r > twopi / 2) r -= twopi;
  if (r < -twopi / 2) r += twopi;
  return r;
}

// Ties each good track above pmin to the most energetic good cluster inside the phi and theta
// windows, and lists the track under that cluster for RHL4VC. It reads the classes and good flags,
// so RHLFIL must come first.
void RHLASS() {
  const int nc = HLODCM.I(hl::kClusters);
  for (int j = 1; j <= nc; ++j) TI(kAssocCount, j) = 0;
  // The lower of two cuts, 0.5 at the start values.
  const float pmin = std::min(HLCUTS.R(14), HLCUTS.R(23));
  for (int i = 1; i <= HLODCM.I(hl::kTracks); ++i) {
    TI(hl::kAssoc, i) = 0;
    if (TI(hl::kClass, i) < 1 || !(TR(hl::kP, i) > pmin)) continue;
    int best = 0;
    float emax = 0.0f;
    for (int j = 1; j <= nc; ++j) {
      if (TI(hl::kGood, j) != 1) continue;
      if (!(std::fabs(MODPHI(TR(hl::kPhec, i) - TR(hl::kPhi, j))) <= HLCUTS.R(12))) continue;
      if (!(std::fabs(MODPHI(TR(hl::kThec, i) - TR(hl::kThet, j))) <= HLCUTS.R(13))) continue;
      // Starting from 0, only clusters of positive energy can match; on equal energies the lower
      // index wins.
      if (TR(hl::kE, j) > emax) {
        emax = TR(hl::kE, j);
        best = j;
      }
    }
    if (best == 0) continue;
    TI(hl::kAssoc, i) = best;
    int& n = TI(kAssocCount, best);
    // The limit keeps the write below inside the ten words of this cluster; the eleventh track
    // brings the warning.
    if (n >= kMaxAssoc) {
      REPORT("RHLASS", 1, Severity::warning,
             fortran::format("ECAL clust", fortran::I(3, best), " has more than", fortran::I(3, kMaxAssoc),
                             " assoc tracks"));
      continue;
    }
    HLODCM.I(kAssocList + kMaxAssoc * (best - 1) + n + 1) = i;
    ++n;
  }
}

// Builds the vectors from clusters first, then from the good tracks not listed under a used
// cluster, so a particle seen in both is not counted twice. The totals go to words 2 to 5. Needs
// the lists from RHLASS.
void RHL4VC() {
  P4VEC.clear();
  const int nt = HLODCM.I(hl::kTracks), nc = HLODCM.I(hl::kClusters);
  std::vector<bool> marked(size_t(nt) + 1, false);
  int n = 0;
  // False once the list is full (the vector refused with the message).
  auto add = [&](float px, float py, float pz, float e, int code) {
    // With 200 vectors the last one fills words 802 to 805, the end of the block. The false result
    // makes the calling loop stop.
    if (n >= 200) {
      REPORT("RHL4VC", code, Severity::warning,
             fortran::format("Too many 4-vectors found, maximum is", fortran::I(6, 200)));
      return false;
    }
    const float v[4] = {px, py, pz, e};
    for (int c = 0; c < 4; ++c) P4VEC.R(6 + 4 * n + c) = v[c];
    P4VEC.I(1) = ++n;
    return true;
  };
  for (int j = 1; j <= nc; ++j) {
    const float e = TR(hl::kE, j);
    if (TI(hl::kGood, j) != 1 || !(e >= HLCUTS.R(15))) continue;
    const int na = std::clamp(TI(kAssocCount, j), 0, kMaxAssoc);
    float s = 0.0f;
    for (int m = 1; m <= na; ++m) {
      const int i = HLODCM.I(kAssocList + kMaxAssoc * (j - 1) + m);
      if (i < 1 || i > nt) continue;
      // Marked tracks are skipped in the track loop, since the cluster's vector already stands for
      // them.
      marked[size_t(i)] = true;
      s += TR(hl::kP, i);
    }
    s = std::min(s, 46.0f);
    // The larger of cluster energy and summed track momentum wins, the latter capped at 46. With e
    // = 10 and s = 15, f is 1.5 and the vector has length 15; with s = 8 it stays at 10.
    const float f = s < e ? 1.0f : s / e;
    // Adds a mass of 0.1396 per attached track; a cluster without tracks is taken as massless.
    const float en = na > 0 ? std::sqrt(f * e * f * e + (0.1396f * float(na)) * (0.1396f * float(na))) : f * e;
    if (!add(f * TR(hl::kCx, j), f * TR(hl::kCy, j), f * TR(hl::kCz, j), en, 1)) break;
  }
  for (int i = 1; i <= nt; ++i) {
    const float p = TR(hl::kP, i);
    if (marked[size_t(i)] || TI(hl::kClass, i) < 1 || !(p >= HLCUTS.R(14))) continue;
    // Scales momentum above 46 down to 46 and keeps the direction: p = 92 gives f = 0.5. The
    // constant in the energy below is 0.1396 squared.
    const float f = p > 46.0f ? 46.0f / p : 1.0f;
    if (!add(f * TR(hl::kPx, i), f * TR(hl::kPy, i), f * TR(hl::kPz, i), std::sqrt(f * p * f * p + 0.019488158f), 2))
      break;
  }
  // The sums start from zero because of the clear at the top.
  for (int v = 0; v < n; ++v)
    for (int c = 0; c < 4; ++c) P4VEC.R(2 + c) += P4VEC.R(6 + 4 * v + c);
}

// Negative arguments give 0, and only those below -0.01 are reported, so small rounding losses
// pass silently. NaN fails both comparisons and also gives 0.
float SQRTCK(float x) {
  if (x >= 0) return std::sqrt(x);
  if (x < -0.01f)
    REPORT("SQRTCK", 1, Severity::error,
           fortran::format(fortran::A("SQRT function called with argument="), fortran::E(14, 6, x)));
  return 0.0f;
}

// Clamps the argument to the valid range and reports only beyond 1.001 in size: 1.0005 silently
// gives 0. NaN is passed on as NaN.
float ACOSCK(float x) {
  if (std::fabs(x) > 1.001f)
    REPORT("ACOSCK", 1, Severity::error,
           fortran::format(fortran::A("ACOS function called with argument="), fortran::E(14, 6, x)));
  if (!(x == x)) return std::acos(x);
  return std::acos(std::clamp(x, -1.0f, 1.0f));
}
