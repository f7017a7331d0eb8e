// Stand-in for the W-pair jets until they are built: cone jets (scheme
// "C", NJREQ 0) of the selected tracks and ECAL clusters only, seeded by
// the most energetic free object; any other request fails. WWNSUM of the
// same group sums a jet's objects.
#include <algorithm>
#include <cmath>
#include <vector>

#include "dst/blk.hpp"
#include "dst/dst.hpp"
#include "fortran/units.hpp"
#include "fortran/format.hpp"
#include "physics/wpairs/wwll.hpp"

namespace {

struct Obj {
  float p[4];
  int jet_word;  // /WWTRKS/ word of its jet number
};

// Selected tracks and ECAL clusters; a cluster with a track keeps only the
// energy the track does not explain.
std::vector<Obj> objects() {
  std::vector<Obj> o;
  for (int n = 1; n <= WWTRKS.I(wwt::kNct); ++n) {
    if (WWTRKS.I(wwt::kCtFlag + n) == 0) continue;
    const float* v = WWTRKS.rat(wwt::kCtP + 5 * n);
    o.push_back({{v[0], v[1], v[2], v[3]}, wwt::kCtJet + n});
  }
  const int nfree = WWTRKS.I(wwt::kNecFree);
  for (int n = 1; n <= WWTRKS.I(wwt::kNec); ++n) {
    if (WWTRKS.I(wwt::kEcFlag + n) == 0) continue;
    const float* v = WWTRKS.rat(wwt::kEcP + 5 * n);
    float e = v[3];
    if (n > nfree) {
      float pt = 0.0f;
      const int blk = WWTRKS.I(wwt::kEcDst + n);
      for (int t = 1; t <= WWTRKS.I(wwt::kNct); ++t) {
        qg::Blk b;
        b.fetch("CTRK", WWTRKS.I(wwt::kCtDst + t));
        if (b.I(QGCIPA.JCIECA) == blk) pt += b.R(QGCRPA.JCP);
      }
      e = std::max(0.0f, e - pt);
    }
    const float pv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const float s = pv > 0.0f ? e / pv : 0.0f;
    o.push_back({{v[0] * s, v[1] * s, v[2] * s, e}, wwt::kEcJet + n});
  }
  return o;
}

float cosang(const float* a, const float* b) {
  const float na = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  const float nb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
  return na > 0.0f && nb > 0.0f ? (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (na * nb) : -2.0f;
}

void five(const float* s, float* p) {
  for (int k = 0; k < 4; ++k) p[k] = s[k];
  const float m2 = s[3] * s[3] - s[0] * s[0] - s[1] * s[1] - s[2] * s[2];
  p[4] = std::copysign(std::sqrt(std::fabs(m2)), m2);
}

}  // namespace

void WWJET(int njreq, const char* chopt, float& ycut, float& y2, int& ierr) {
  ierr = 0;
  WWJETZ.I(4) = 0;
  for (int n = 1; n <= WWTRKS.I(wwt::kNct); ++n) WWTRKS.I(wwt::kCtJet + n) = 0;
  for (int n = 1; n <= WWTRKS.I(wwt::kNec); ++n) WWTRKS.I(wwt::kEcJet + n) = 0;
  if (njreq != 0 || !chopt || (chopt[0] != 'C' && chopt[0] != 'c')) {
    ierr = 1;
    return;
  }
  std::vector<Obj> o = objects();
  std::vector<int> free(o.size());
  for (size_t k = 0; k < o.size(); ++k) free[k] = int(k);
  std::sort(free.begin(), free.end(), [&](int a, int b) { return o[a].p[3] > o[b].p[3]; });
  struct J {
    float s[4];
    std::vector<int> members;
  };
  std::vector<J> jets;
  const float cmin = std::cos(ycut);
  std::vector<bool> used(o.size(), false);
  for (int seed : free) {
    if (used[seed]) continue;
    float axis[3] = {o[seed].p[0], o[seed].p[1], o[seed].p[2]};
    J j{};
    for (int pass = 0; pass < 2; ++pass) {
      j = J{};
      for (int k : free)
        if (!used[k] && (k == seed || cosang(axis, o[k].p) >= cmin)) {
          j.members.push_back(k);
          for (int i = 0; i < 4; ++i) j.s[i] += o[k].p[i];
        }
      for (int i = 0; i < 3; ++i) axis[i] = j.s[i];
    }
    for (int k : j.members) used[k] = true;
    if (j.s[3] >= y2) jets.push_back(j);
    else
      for (int k : j.members) WWTRKS.I(o[k].jet_word) = -1;
  }
  std::sort(jets.begin(), jets.end(), [](const J& a, const J& b) { return a.s[3] > b.s[3]; });
  const int nj = std::min<int>(int(jets.size()), 19);
  for (int j = 0; j < int(jets.size()); ++j)
    for (int k : jets[j].members) WWTRKS.I(o[k].jet_word) = j < nj ? j + 1 : -1;
  for (int j = 0; j < nj; ++j) five(jets[j].s, WWJETZ.rat(5 * (j + 1)));
  WWJETZ.I(4) = nj;
}

void WWJPRT() {
  using namespace fortran;
  for (int j = 1; j <= WWJETZ.I(4); ++j) {
    const float* v = WWJETZ.rat(5 * j);
    uwrite_line(6, format(A(" Jet"), I(3, j), F(10, 4, v[0]), F(10, 4, v[1]), F(10, 4, v[2]), F(10, 4, v[3]),
                          F(10, 4, v[4])));
  }
}

void WWNSUM(int jetno, float* p, int& ierr) {
  ierr = 0;
  float s[4] = {0, 0, 0, 0};
  for (const Obj& o : objects())
    if (jetno == 0 || WWTRKS.I(o.jet_word) == jetno)
      for (int k = 0; k < 4; ++k) s[k] += o.p[k];
  five(s, p);
}
