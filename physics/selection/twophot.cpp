// Two-photon selections: a tagged event, an untagged exclusive final state
// of few tracks identified by their energy loss, and an untagged inclusive
// event of low visible energy with some mass in the calorimeter.
#include <algorithm>
#include <array>
#include <cmath>

#include "dst/blk.hpp"
#include "dst/fixups/fixups.hpp"
#include "physics/selection/selections.hpp"

namespace {

const auto& ci = QGCIPA;
const auto& cr = QGCRPA;

// The GNRL block (false when the event has none).
bool gnrl(qg::Blk& g) { return g.fetch(qg::kGNRL, 1) && g.nr > 0; }

// Accepted clusters of the untagged selections: the counted ones with some
// energy; calls f on each.
template <class F>
void accepted_clusters(F f) {
  qg::Blk b;
  for (int k = 1, n = qg::count(qg::kECAL); k <= n; ++k)
    if (b.fetch(qg::kECAL, k) && b.R(QGERPA.JEE) > 1e-10f && selection::counted_cluster(b)) f(b);
}

float unconstrained_z0(int k) {
  float z0 = 0;
  QGUNCZ(k, z0);
  return z0;
}

}  // namespace

void RTWOPH(int& twop) {
  twop = 0;
  qg::Blk b;
  b.fetch(qg::kGNRL, 1);
  const float minegy = 0.35f * b.R(QGGRPA.JGEBEA);
  int n = 0;
  for (int k = 1, nt = qg::count(qg::kCTRK); k <= nt; ++k)
    if (b.fetch(qg::kCTRK, k) && b.I(ci.JCNHCJ) >= 20 && std::fabs(b.R(cr.JCD0)) <= 2.5f &&
        std::fabs(b.R(cr.JCZ0)) <= 50 && b.R(cr.JCR1) <= 75 && selection::pt(b) >= 0.1f)
      ++n;
  if (n <= 1) return;
  auto tagged = [&](const char* type, int pos) {
    for (int k = 1, nb = qg::count(type); k <= nb; ++k)
      if (b.fetch(type, k) && b.has_r(pos) && b.R(pos) >= minegy) return true;
    return false;
  };
  if (tagged("FDET", QGFRPA.JFE) || tagged("SIW ", QGSRPA.JSE)) {
    twop = 1;
    return;
  }
  for (int k = 1, nb = qg::count(qg::kECAL); k <= nb; ++k)
    if (b.fetch(qg::kECAL, k) && b.I(QGEIPA.JESOUR) != 128 && b.R(QGERPA.JEERAW) >= minegy &&
        b.I(QGEIPA.JENBLO) > 1 && b.R(QGERPA.JEFRMX) <= 0.99f) {
      twop = 1;
      return;
    }
}

bool QVGGSE() {
  qg::Blk g;
  if (!gnrl(g)) return false;
  const float h = 0.5f * g.R(QGGRPA.JGEBEA);
  const int nt = qg::count(qg::kCTRK);
  if (!(g.R(QGGRPA.JGSEB) + g.R(QGGRPA.JGSEE) <= h) || nt < 2) return false;
  int ng = 0, npos = 0, nneg = 0, n02 = 0, ppos = 0, pneg = 0;
  float pall = 0, pg = 0, qs = 0;
  std::array<float, 10> wdp{};
  qg::Blk b;
  for (int k = 1; k <= nt; ++k) {
    if (!b.fetch(qg::kCTRK, k)) continue;
    pall += b.R(cr.JCP);
    const float pt = selection::pt(b);
    if (!(pt >= 0.05f && b.I(ci.JCNHCJ) >= 20 && std::fabs(b.R(cr.JCD0)) <= 10 && std::fabs(b.R(cr.JCZ0)) <= 50))
      continue;
    const float q = b.R(cr.JCQ), w = std::fabs(b.R(cr.JCWDP));
    if (ng < 10) wdp[size_t(ng)] = w;
    ++ng;
    pg += b.R(cr.JCP);
    qs += q;
    if (q > 0) ++npos;
    if (q < 0) ++nneg;
    if (pt > 0.2f) {
      ++n02;
      if (w >= 0.001f) ++(q > 0 ? ppos : pneg);
    }
  }
  return ppos >= 1 && pneg >= 1 && n02 >= 2 && npos >= 1 && nneg >= 1 && ng <= 10 && pg <= h &&
         std::fabs(qs) <= 1 && pall - pg <= pg && !(npos == 1 && nneg == 1 && (wdp[0] < 0.001f || wdp[1] < 0.001f));
}

bool QVFUGG() {
  qg::Blk g;
  if (!gnrl(g)) return false;
  auto small = [](float x) { return std::fabs(x) < 0.01f; };
  int ng = 0, np = 0, npb = 0;
  float qs = 0;
  bool kaon = false, electron = false;
  std::array<float, 10> pts{};
  qg::Blk b;
  for (int k = 1, nt = qg::count(qg::kCTRK); k <= nt; ++k) {
    if (!b.fetch(qg::kCTRK, k)) continue;
    const float pt = selection::pt(b);
    if (!(std::fabs(b.R(cr.JCR1)) <= 50 && std::fabs(unconstrained_z0(k)) <= 50 && b.I(ci.JCNHDE) >= 20 &&
          pt >= 0.08f))
      continue;
    if (ng < 10) pts[size_t(ng)] = pt;
    ++ng;
    const float q = b.R(cr.JCQ);
    qs += q;
    const float we = b.R(cr.JCWDE), wmu = b.R(cr.JCWDMU), wpi = b.R(cr.JCWDPI), wk = b.R(cr.JCWDK),
                wp = b.R(cr.JCWDP);
    if (std::fabs(wk) > 0.01f && small(wpi) && small(wmu) && small(we)) kaon = true;
    if (std::fabs(we) > 0.01f && small(wpi) && small(wk) && small(wmu)) electron = true;
    if (std::fabs(wp) > 0.01f && small(wpi) && small(wmu) && small(we)) {
      if (q == 1) ++np;
      if (q == -1) ++npb;
    }
  }
  std::sort(pts.begin(), pts.end());
  float esum = 0;
  accepted_clusters([&](const qg::Blk& c) { esum += c.R(QGERPA.JEE); });
  if (esum > 10) return false;
  if (ng == 2) return qs == 0 && (pts[8] > 0.5f || kaon || np + npb > 0);
  if (ng >= 3 && ng <= 5) return std::fabs(qs) <= 1 && !electron && (np == 0 || npb > 0);
  return false;
}

bool QVUTGG() {
  qg::Blk g;
  if (!gnrl(g)) return false;
  const float eb = g.R(QGGRPA.JGEBEA);
  int n = 0;
  qg::Blk b;
  for (int k = 1, nt = qg::count(qg::kCTRK); k <= nt; ++k)
    if (b.fetch(qg::kCTRK, k) && std::fabs(b.R(cr.JCD0)) <= 10 && std::fabs(unconstrained_z0(k)) <= 50 &&
        b.I(ci.JCNHCJ) >= 20 && selection::pt(b) >= 0.05f)
      ++n;
  if (n <= 2) return false;
  float es = 0, px = 0, py = 0, pz = 0;
  bool any = false;
  accepted_clusters([&](const qg::Blk& c) {
    const float e = c.R(QGERPA.JEE), th = c.R(QGERPA.JETHET), ph = c.R(QGERPA.JEPHI);
    es += e;
    px += e * std::sin(th) * std::cos(ph);
    py += e * std::sin(th) * std::sin(ph);
    pz += e * std::cos(th);
    any = true;
  });
  if (!any) return false;
  const float m2 = es * es - (px * px + py * py + pz * pz);
  const float m = m2 > 0 ? std::sqrt(m2) : m2;
  return es <= 0.5f * eb && m > 2;
}
