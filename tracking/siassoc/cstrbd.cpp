// The truth of the generated particles: the decaying heavy-flavour hadrons
// and tau leptons, the vertex a particle comes from, and the particles that
// leave a vertex with their charge and momentum balance.
#include <cmath>
#include <string>

#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/siassoc/detail/cstree.hpp"
#include "tracking/siassoc/siassoc.hpp"

namespace {

using fortran::F;
using fortran::I;
using fortran::X;

constexpr int kListRoom = 10;

// Long-lived hadrons whose decay in flight makes a vertex of its own.
bool long_lived(int pid) {
  switch (std::abs(pid)) {
    case 211: case 321: case 310: case 130: case 3122: case 3222: case 3312: case 3322: case 3334: case 3112:
      return true;
    default:
      return false;
  }
}

}  // namespace

void CSTRBD(int& nb, int32_t* jb, int& nd, int32_t* jd, int& ntau, int32_t* jtau) {
  nb = nd = ntau = 0;
  const cs::Tree t;
  if (t.n <= 0) return REPORT("CSTRBD", 1, Severity::warning, "No TREE info available");
  // Each list keeps its first ten entries.
  auto add = [](int& n, int32_t* list, int k) {
    if (n < kListRoom) list[n++] = k;
  };
  for (int k = 1; k <= t.n; ++k) {
    if (!t.decays(k)) continue;
    if (t.quark(k) == 5) add(nb, jb, k);
    else if (t.quark(k) == 4) add(nd, jd, k);
    if (std::abs(t.pid(k)) == 15) add(ntau, jtau, k);
  }
}

void CSTRVX(int jtree, int& jb, int& jd, int& jtau, int& jdif, int& jmv) {
  jb = jd = jtau = jdif = jmv = 0;
  const cs::Tree t;
  if (t.n <= 0) return REPORT("CSTRVX", 1, Severity::warning, "No TREE info available");
  if (jtree < 1 || jtree > t.n)
    return REPORT("CSTRVX", 2, Severity::error, fortran::format("TREE number not valid:", I(6, jtree), I(6, t.n)));
  const float p0[3] = {t.rw(jtree, 7), t.rw(jtree, 8), t.rw(jtree, 9)};
  if (t.parent(jtree) == 0) {
    jmv = jtree;
    return;
  }
  // Up the ancestors; a tree that loops or points outside ends the walk.
  int k = jtree;
  for (int steps = 0; steps <= t.n && k >= 1 && k <= t.n; ++steps) {
    const int q = t.quark(k);
    const bool ends_here = t.distance(k, 10, p0) == 0, decays = t.decay_length(k) > 0;
    if (q == 5 && decays && ends_here) return void(jb = k);
    if (q == 4 && decays && ends_here) return void(jd = k);
    if (std::abs(t.pid(k)) == 15 && ends_here) return void(jtau = k);
    const int eflg = t.iw(k, 10);
    if ((eflg == -1 || eflg == -5) && ends_here && long_lived(t.pid(k))) return void(jdif = k);
    if (t.parent(k) == 0) {
      if (t.distance(k, 7, p0) == 0) jmv = k;
      return;
    }
    k = t.parent(k);
  }
}

void CSTRVT(int jtrvx, float* vtx, int& ntot, int& npos, int& nneg, int32_t* list) {
  for (int k = 0; k < 3; ++k) vtx[k] = 0;
  ntot = npos = nneg = 0;
  const cs::Tree t;
  if (t.n <= 0) return REPORT("CSTRVT", 1, Severity::warning, "No TREE info available");
  if (jtrvx < 0 || jtrvx > t.n)
    return REPORT("CSTRVT", 2, Severity::error, fortran::format("Input vertex is rubbish, JTRVX=", I(5, jtrvx)));
  int32_t pos[50], neg[50], neu[100];
  int nneu = 0;
  float qs = 0, ps[3] = {};
  for (int k = 1; k <= t.n; ++k) {
    if (!t.decays(k)) continue;
    bool product = false;
    if (jtrvx == 0) {
      int b, d, tau, dif, mv;
      CSTRVX(k, b, d, tau, dif, mv);
      product = mv != 0;
    } else {
      int rel = 0;
      CSTRPA(jtrvx, k, rel);
      product = rel == 2;
    }
    if (!product) continue;
    ++ntot;
    const float q = t.rw(k, 6);
    qs += q;
    for (int c = 0; c < 3; ++c) ps[c] += t.rw(k, 1 + c);
    if (q > 0) {
      if (npos < 50) pos[npos++] = k;
      else REPORT("CSTRVT", 11, Severity::error, "Too many positive particles found");
    } else if (q < 0) {
      if (nneg < 50) neg[nneg++] = k;
      else REPORT("CSTRVT", 12, Severity::error, "Too many negative particles found");
    } else {
      if (nneu < 100) neu[nneu++] = k;
      else REPORT("CSTRVT", 13, Severity::error, "Too many neutral particles found");
    }
    for (int c = 0; c < 3; ++c) vtx[c] = t.rw(k, 7 + c);
  }
  // The neutral count is what the caller derives: all products less the charged.
  const float q0 = jtrvx > 0 ? t.rw(jtrvx, 6) : 0.0f;
  const float p0[3] = {jtrvx > 0 ? t.rw(jtrvx, 1) : 0.0f, jtrvx > 0 ? t.rw(jtrvx, 2) : 0.0f,
                       jtrvx > 0 ? t.rw(jtrvx, 3) : 0.0f};
  bool bad = false;
  const int neutral = ntot - npos - nneg;
  if (q0 != qs) {
    bad = true;
    REPORT("CSTRVT", 3, Severity::error,
           fortran::format("Charge not conserved:", I(6, jtrvx), X(3), I(3, npos), I(3, nneg), I(3, neutral),
                           F(6, 1, q0), F(6, 1, qs)));
  }
  if (std::fabs(ps[0] - p0[0]) > 0.01f || std::fabs(ps[1] - p0[1]) > 0.01f || std::fabs(ps[2] - p0[2]) > 0.01f) {
    bad = true;
    REPORT("CSTRVT", 4, Severity::error,
           fortran::format("Mom not conserved:", I(6, jtrvx), X(3), F(8, 3, p0[0]), F(8, 3, p0[1]), F(8, 3, p0[2]),
                           X(3), F(8, 3, ps[0]), F(8, 3, ps[1]), F(8, 3, ps[2])));
  }
  if (bad && (CRO.I(cro::kDebug) > 1 || CSDBUG.I(10) > 0)) {
    // Ten entries of each list to a line.
    const int rows = std::max({(npos + 9) / 10, (nneg + 9) / 10, (nneu + 9) / 10, 1});
    for (int r = 0; r < rows; ++r) {
      std::string line = " ";
      auto part = [&](const int32_t* v, int n) {
        for (int k = 10 * r; k < 10 * r + 10; ++k) line += k < n ? fortran::field(I(4, v[k])) : "    ";
      };
      part(pos, npos), line += "   ", part(neg, nneg), line += "   ", part(neu, nneu);
      print_line(line);
    }
    GOTREE(0);
  }
  int m = 0;
  for (int k = 0; k < npos; ++k) list[m++] = pos[k];
  for (int k = 0; k < nneg; ++k) list[m++] = neg[k];
  for (int k = 0; k < nneu; ++k) list[m++] = neu[k];
}
