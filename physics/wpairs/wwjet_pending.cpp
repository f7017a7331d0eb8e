// Stand-in for the jet lane's WWJET, dropped at the merge: exclusive
// Durham clustering (E scheme) of the objects of the object-mode word to
// njreq jets; ycut and y2 the upper and lower end of the resolution range
// of that many jets. Jet numbers are written back for tracks and ECAL and
// HCAL clusters.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "physics/wpairs/wpairs.hpp"
#include "physics/wpairs/wwql.hpp"

void WWJET(int njreq, const std::string& chopt, float& ycut, float& y2, int& ierr) {
  ierr = 1;
  WWJETZ.I(4) = 0;
  (void)chopt;
  static float v[5 * wwt::kMaxObjects];
  static int32_t idst[wwt::kMaxObjects], jet[wwt::kMaxObjects];
  int n = 0, nt = 0, e = 0;
  WWMGET("WW", n, v, idst, jet, nt, e);
  if (n <= 0 || e != 0 || njreq < 1 || njreq > 20) return;
  struct J {
    double p[4];
    std::vector<int> members;
  };
  std::vector<J> js;
  double evis = 0;
  for (int k = 0; k < n; ++k) {
    js.push_back({{v[5 * k], v[5 * k + 1], v[5 * k + 2], v[5 * k + 3]}, {k}});
    evis += v[5 * k + 3];
  }
  auto y = [evis](const J& a, const J& b) {
    const double pa = std::sqrt(a.p[0] * a.p[0] + a.p[1] * a.p[1] + a.p[2] * a.p[2]);
    const double pb = std::sqrt(b.p[0] * b.p[0] + b.p[1] * b.p[1] + b.p[2] * b.p[2]);
    double c = pa > 0 && pb > 0 ? (a.p[0] * b.p[0] + a.p[1] * b.p[1] + a.p[2] * b.p[2]) / (pa * pb) : 1.0;
    c = std::max(-1.0, std::min(1.0, c));
    const double m = std::min(a.p[3], b.p[3]);
    return evis > 0 ? 2 * m * m * (1 - c) / (evis * evis) : 0.0;
  };
  double ylow = 0, yhigh = 1;
  while (true) {
    double best = 1e30;
    size_t bi = 0, bj = 0;
    for (size_t i = 0; i < js.size(); ++i)
      for (size_t j = i + 1; j < js.size(); ++j)
        if (const double t = y(js[i], js[j]); t < best) best = t, bi = i, bj = j;
    if (js.size() <= size_t(njreq)) {
      yhigh = js.size() > 1 ? best : 1.0;
      break;
    }
    ylow = best;
    for (int i = 0; i < 4; ++i) js[bi].p[i] += js[bj].p[i];
    js[bi].members.insert(js[bi].members.end(), js[bj].members.begin(), js[bj].members.end());
    js.erase(js.begin() + long(bj));
  }
  if (js.size() < size_t(njreq)) return;
  ycut = float(yhigh), y2 = float(ylow);
  WWJETZ.I(4) = njreq;
  for (int k = wwt::kCtJet + 1; k <= wwt::kCtJet + wwt::kMaxCt; ++k) WWTRKS.I(k) = 0;
  for (int k = wwt::kEcJet + 1; k <= wwt::kEcJet + wwt::kMaxEc; ++k) WWTRKS.I(k) = 0;
  for (int k = wwt::kHcJet + 1; k <= wwt::kHcJet + wwt::kMaxHc; ++k) WWTRKS.I(k) = 0;
  for (int j = 1; j <= njreq; ++j) {
    const J& q = js[size_t(j - 1)];
    for (int i = 0; i < 4; ++i) WWJETZ.R(5 * j + i) = float(q.p[i]);
    const double m2 = q.p[3] * q.p[3] - q.p[0] * q.p[0] - q.p[1] * q.p[1] - q.p[2] * q.p[2];
    WWJETZ.R(5 * j + 4) = float(m2 >= 0 ? std::sqrt(m2) : -std::sqrt(-m2));
    for (int k : q.members) {
      // Tracks come first in the object list; clusters follow by kind.
      const int d = idst[k];
      int place = 0;
      if (k < nt) {
        place = d >= 1 && d <= 500 ? WWTRKS.I(wwt::kCtOf + d) : 0;
        if (place > 0) WWTRKS.I(wwt::kCtJet + place) = j;
      } else if (d >= 1 && d <= 500 && (place = WWTRKS.I(wwt::kEcOf + d)) > 0 &&
                 WWTRKS.I(wwt::kEcDst + place) == d) {
        WWTRKS.I(wwt::kEcJet + place) = j;
      } else if (d >= 1 && d <= 500 && (place = WWTRKS.I(wwt::kHcOf + d)) > 0) {
        WWTRKS.I(wwt::kHcJet + place) = j;
      }
    }
  }
  ierr = 0;
}
