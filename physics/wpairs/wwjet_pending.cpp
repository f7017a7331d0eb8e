// Stand-in for the W-pair jet finder (WWJET) until its own build arrives:
// exclusive Durham clustering (E scheme) of the objects of the mode word
// into a fixed number of jets, with the resolutions y(n-1) and y(n+1).
#include <cmath>
#include <string>
#include <vector>

#include "physics/wpairs/wpairs.hpp"

namespace {

int digit(int word, int d) {
  for (int i = 1; i < d; ++i) word /= 10;
  return word % 10;
}

struct Obj {
  double p[4];
  int jbase, k;  // jet-number word of the object in /WWTRKS/
};

}  // namespace

void WWJET(int njreq, const std::string&, float& ycut, float& y2, int& ierr) {
  ierr = 1;
  std::vector<Obj> obj;
  const int mode = WWTRKS.I(wwt::kMode);
  auto take = [&](int pbase, int jbase, int fbase, int k) {
    WWTRKS.I(jbase + k) = 0;
    if (WWTRKS.I(fbase + k) == 0) return;
    Obj o{{}, jbase, k};
    for (int c = 0; c < 4; ++c) o.p[c] = WWTRKS.R(pbase + 5 * k + c);
    if (o.p[3] > 0) obj.push_back(o);
  };
  const int nfree = WWTRKS.I(wwt::kNecFree);
  for (int k = 1; k <= WWTRKS.I(wwt::kNct); ++k)
    if (digit(mode, 1) == 1) take(wwt::kCtP, wwt::kCtJet, wwt::kCtFlag, k);
    else WWTRKS.I(wwt::kCtJet + k) = 0;
  for (int k = 1; k <= WWTRKS.I(wwt::kNec); ++k)
    if (digit(mode, k <= nfree ? 2 : 3) == 1) take(wwt::kEcP, wwt::kEcJet, wwt::kEcFlag, k);
    else WWTRKS.I(wwt::kEcJet + k) = 0;
  for (int k = 1; k <= WWTRKS.I(wwt::kNhc); ++k)
    if (digit(mode, 4) == 1) take(wwt::kHcP, wwt::kHcJet, wwt::kHcFlag, k);
    else WWTRKS.I(wwt::kHcJet + k) = 0;
  WWJETZ.I(4) = 0;
  const int n = int(obj.size());
  if (njreq < 1 || njreq > 20 || n < njreq || n > 500) return;
  double evis = 0;
  for (const Obj& o : obj) evis += o.p[3];
  std::vector<std::vector<double>> jet;
  std::vector<int> of(n);
  for (int i = 0; i < n; ++i) jet.push_back({obj[i].p[0], obj[i].p[1], obj[i].p[2], obj[i].p[3]}), of[i] = i;
  std::vector<bool> alive(n, true);
  int left = n;
  double yup = 0, ylo = 0;
  auto y = [&](int a, int b) {
    const auto& u = jet[a];
    const auto& v = jet[b];
    const double pu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    const double pv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const double c = pu > 0 && pv > 0 ? (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / (pu * pv) : 1.0;
    const double e = std::min(u[3], v[3]);
    return 2 * e * e * (1 - c) / (evis * evis);
  };
  while (left > 1) {
    int ba = -1, bb = -1;
    double best = 1e30;
    for (int a = 0; a < n; ++a)
      for (int b = a + 1; b < n && alive[a]; ++b)
        if (alive[b]) {
          const double v = y(a, b);
          if (v < best) best = v, ba = a, bb = b;
        }
    if (left == njreq + 1) ylo = best;
    if (left == njreq) {
      yup = best;
      break;
    }
    for (int c = 0; c < 4; ++c) jet[ba][c] += jet[bb][c];
    alive[bb] = false;
    for (int i = 0; i < n; ++i)
      if (of[i] == bb) of[i] = ba;
    --left;
  }
  int nj = 0;
  std::vector<int> number(n, 0);
  for (int a = 0; a < n; ++a)
    if (alive[a]) {
      number[a] = ++nj;
      const auto& u = jet[a];
      const double m2 = u[3] * u[3] - u[0] * u[0] - u[1] * u[1] - u[2] * u[2];
      for (int c = 0; c < 4; ++c) WWJETZ.R(5 * nj + c) = float(u[c]);
      WWJETZ.R(5 * nj + 4) = float(m2 >= 0 ? std::sqrt(m2) : -std::sqrt(-m2));
    }
  WWJETZ.I(4) = nj;
  for (int i = 0; i < n; ++i) WWTRKS.I(obj[i].jbase + obj[i].k) = number[of[i]];
  ycut = float(yup), y2 = float(ylo);
  ierr = 0;
}
