// Printed tables of the event's pole-tip banks on the log unit: the
// calibrated hits, the tower and strip clusters with their members, the
// muon candidates.
#include <cmath>
#include <string>
#include <vector>

#include "calorimetry/hadron/hp.hpp"
#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::A;
using fortran::F;
using fortran::I;
using fortran::X;

constexpr int kMaxStrips = 500, kMaxTowers = 336, kMaxCandidates = 10;

void log_line(const std::string& line) { fortran::uwrite_line(CRO.I(cro::kPrintUnit), line); }

// A count word of a bank, held as a real, cut to the words there are.
int count(int l, int word, int per, int first) {
  const int n = zebra::bank::int_part(Q(l + word));
  const int room = (zebra::bank::nd(l) - first + 1) / per;
  return n < 0 ? 0 : (n > room ? room : n);
}

}  // namespace

void HPPCAL() {
  const int top = RCLINK.I(lk::kHP);
  const int ca = zebra::bank::live(top) ? zebra::bank::link(top, 1) : 0;
  if (!zebra::bank::live(ca) || zebra::bank::nd(ca) < 1) return;
  const int n = count(ca, 1, 2, 2);
  if (n > 0) {
    log_line(fortran::format("0   Number of Calibrated Towers =", I(4, n)));
    log_line(" Tower Number   Endcap   Sector    Tower   Energy");
    for (int k = 1; k <= n; ++k) {
      int e = 0, s = 0, t = 0;
      HPUNPT(zebra::bank::int_part(Q(ca + 2 * k)), e, s, t);
      log_line(fortran::format(X(10), I(3, k), I(9, e), I(9, s), I(9, t), F(9, 3, Q(ca + 2 * k + 1))));
    }
  }
  const int ms = 2 * n + 2;   // the strip count word
  if (zebra::bank::nd(ca) < ms) return;
  const int m = count(ca, ms, 1, ms + 1);
  if (m <= 0) return;
  log_line(fortran::format("    Number of Calibrated Strips =", I(4, m)));
  log_line(" Strip Number   Endcap   Sector    Layer    Strip");
  for (int k = 1; k <= m; ++k) {
    int e = 0, s = 0, l = 0, st = 0;
    HPUNPS(zebra::bank::int_part(Q(ca + ms + k)), e, s, l, st);
    log_line(fortran::format(X(10), I(3, k), I(9, e), I(9, s), I(9, l), I(9, st)));
  }
}

namespace {

using Summary = void (*)(int, float&, float&, float&, float&, float&, float&, float&);
using Members = void (*)(int, int&, int*, int*, int*, float*);

// Tower or combined clusters, each with its towers.
void tower_clusters(const char* title, const char* bank, void (*count)(int&), Summary summary, Members members) {
  int n = 0;
  count(n);
  if (n <= 0) return;
  log_line(fortran::format(title, I(5, n), "   Clusters  Bank  ", A(bank)));
  std::vector<int> endcap(kMaxTowers), sector(kMaxTowers), tower(kMaxTowers);
  std::vector<float> energy(kMaxTowers);
  for (int k = 1; k <= n; ++k) {
    log_line(" Cluster Number   Energy    Error    Theta    Error      Phi    Error        Z");
    float e, de, th, dth, ph, dph, z = 0;
    summary(k, e, de, th, dth, ph, dph, z);
    log_line(fortran::format(X(10), I(5, k), F(9, 3, e), F(9, 3, de), F(9, 3, th), F(9, 3, dth), F(9, 3, ph),
                             F(9, 3, dph), F(9, 3, z)));
    int nt = 0;
    members(k, nt, endcap.data(), sector.data(), tower.data(), energy.data());
    if (nt <= 0) continue;
    log_line("      Tower Number   Endcap   Sector    Tower   Energy");
    for (int i = 0; i < nt; ++i)
      log_line(fortran::format(X(15), I(3, i + 1), I(9, endcap[i]), I(9, sector[i]), I(9, tower[i]),
                               F(9, 3, energy[i])));
  }
}

void strip_clusters(const char* title, const char* bank, void (*count)(int&),
                    void (*summary)(int, float&, float&, float&, float&, float&)) {
  int n = 0;
  count(n);
  if (n <= 0) return;
  log_line(fortran::format(title, I(5, n), "   Clusters  Bank  ", A(bank)));
  log_line(" Cluster Number   Energy    Error      Phi    Error        Z");
  for (int k = 1; k <= n; ++k) {
    float e, de, ph, dph, z = 0;
    summary(k, e, de, ph, dph, z);
    log_line(fortran::format(X(10), I(5, k), F(9, 3, e), F(9, 3, de), F(9, 3, ph), F(9, 3, dph), F(9, 3, z)));
  }
}

using StripList = void (*)(int, int&, float*, float*, float*, int*, int*, int*, int*);

void strip_members(int k, const char* bank, StripList list) {
  std::vector<float> phi(kMaxStrips), sphi(kMaxStrips), z(kMaxStrips);
  std::vector<int> endcap(kMaxStrips), sector(kMaxStrips), layer(kMaxStrips), strip(kMaxStrips);
  int n = 0;
  list(k, n, phi.data(), sphi.data(), z.data(), endcap.data(), sector.data(), layer.data(), strip.data());
  if (n <= 0) return;
  log_line(fortran::format("0   Bank Number", I(5, k), "  Number of Strips", I(5, n), "  Bank ", A(bank)));
  log_line(" Strip No.    Endcap    Sector     Layer     Strip       Phi     Error         Z");
  for (int i = 0; i < n; ++i)
    log_line(fortran::format(X(7), I(3, i + 1), X(7), I(3, endcap[i]), X(7), I(3, sector[i]), X(7), I(3, layer[i]),
                             X(7), I(3, strip[i]), F(10, 3, phi[i]), F(10, 3, sphi[i]), F(10, 3, z[i])));
}

// The first coarse strip cluster at the azimuth of a candidate, 0 none. The
// final clusters are renumbered when isolated muons are taken out, so the
// candidate's own cluster number need not name its coarse cluster.
int coarse_at(float phi) {
  const int cl = hp::hpcl();
  const int n = cl != 0 ? zebra::bank::int_part(Q(cl + 3)) : 0;
  for (int j = 1; j <= n; ++j)
    if (const int sc = hp::cluster(2, j + 1); sc != 0 && std::fabs(Q(sc + 4) - phi) < 0.001f) return j;
  return 0;
}

struct Candidates {
  int n = 0;
  int icl[kMaxCandidates], iclass[kMaxCandidates];
  float phi[kMaxCandidates], dphi[kMaxCandidates], z[kMaxCandidates];
  Candidates() { HPFMUK(n, icl, iclass, phi, dphi, z); }
};

}  // namespace

void HPPTWC() { tower_clusters("0   Coarse Cluster Towers ", "HPPC", HPFNCT, HPFTWC, HPFATC); }
void HPPTWF() { tower_clusters("0    Final Cluster Towers ", "HPPM", HPFNFT, HPFTWF, HPFATF); }
void HPPSTC() { strip_clusters("0   Coarse Cluster Strips ", "HPSC", HPFNCS, HPFSTC); }
void HPPSTF() { strip_clusters("0    Final Cluster Strips ", "HPSM", HPFNFS, HPFSTF); }
void HPPSCC(int k) { strip_members(k, "HPSC", HPFSCC); }
void HPPSFC(int k) { strip_members(k, "HPSM", HPFSFC); }

void HPPASC() {
  int n = 0;
  HPFNCS(n);
  for (int k = 1; k <= n; ++k) HPPSCC(k);
}

void HPPASF() {
  int n = 0;
  HPFNFS(n);
  for (int k = 1; k <= n; ++k) HPPSFC(k);
}

void HPPMUK() {
  const Candidates c;
  if (c.n <= 0) return;
  log_line(fortran::format("0   Number of Muon Candidates", I(4, c.n), "  Bank  ", A("HPCL")));
  log_line(" Candidate Bank No. Isolated/In Jet 1/2       Phi     Error         Z");
  for (int k = 0; k < c.n; ++k)
    log_line(fortran::format(X(9), I(1, k + 1), X(6), I(3, c.icl[k]), X(19), I(1, c.iclass[k]), F(10, 3, c.phi[k]),
                             F(10, 3, c.dphi[k]), F(10, 3, c.z[k])));
}

void HPPMUS() {
  const Candidates c;
  if (c.n <= 0) return;
  log_line(fortran::format("0   Muon candidates = ", I(1, c.n)));
  for (int k = 0; k < c.n; ++k) {
    log_line(fortran::format("    Muon candidate", I(4, k + 1), "   Bank Number", I(4, c.icl[k]),
                             "  Muon Class (Isolated/In Jet = 1/2)", I(4, c.iclass[k])));
    if (const int j = coarse_at(c.phi[k]); j != 0) HPPSCC(j);
  }
}

// A candidate beyond the tenth has no HPMU bank and prints nothing.
void HPPMUB() {
  int n = 0;
  HPFNMU(n);
  if (n <= 0) return;
  log_line(fortran::format("0   Number of Muon Candidates", I(4, n), "  Bank  ", A("HPMU")));
  for (int k = 1; k <= n; ++k) {
    const int l = hp::cluster(6, k + 5);
    if (l == 0) continue;
    log_line(" Candidate Bank No. Isolated/In Jet 1/2     Theta     Error       Phi     Error         Z     Slope     Chisq");
    const int j = coarse_at(Q(l + 6));
    log_line(fortran::format(X(9), I(1, k), X(6), I(3, j), X(19), I(1, zebra::bank::int_part(Q(l + 2))),
                             F(10, 3, Q(l + 4)), F(10, 3, Q(l + 5)), F(10, 3, Q(l + 6)), F(10, 3, Q(l + 7)),
                             F(10, 3, Q(l + 8)), F(10, 5, Q(l + 9)), F(10, 5, Q(l + 10))));
    if (j != 0) HPPSCC(j);
  }
}
