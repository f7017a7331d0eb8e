// The strip step of HB and HE: per read-out unit the fired strips gathered
// into a work list and sorted, the muon search, then strips lined up along
// rays from the interaction point linked into clusters, small clusters
// attached to large neighbours and every cluster of two or more strips
// booked with its energy, direction and strip points.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include <array>
#include <numeric>
#include <type_traits>
#include "calorimetry/hadron/hc.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;

using hc::pi;

// The parameters of a detector in /HCCCOM/.
struct Params {
  float dr, dx, dmax, e, f;
  int small, large;
};
Params params(bool barrel) {
  const int b = barrel ? hcc::kBarrelClus : hcc::kEndcapClus;
  return {HCCCOM.R(b), HCCCOM.R(b + 1), HCCCOM.R(b + 2), HCCCOM.R(b + 3), barrel ? HCCCOM.R(b + 4) : 0.0f,
          HCCCOM.I(b + 5), HCCCOM.I(b + 6)};
}

struct Twin {
  bool barrel;
  const char* sclu, *sclx, *scl1;
  int top_word, ctl_word;
  const char* mh, *ch, *sc;
  int units, hot_word;
};
const Twin kHB{true, "HBSCLU", "HBSCLX", "HBSCL1", lk::kHB, lk::kHCCLinks, "HBMH", "HBCH", "HBSC", 24, 4};
const Twin kHE{false, "HESCLU", "HESCLX", "HESCL1", lk::kHE, lk::kHCCLinks + 1, "HEMH", "HECH", "HESC", 4, 5};

// The end-cap units: two parts of the strip container each.
constexpr int kCase[4][2] = {{1, 4}, {2, 3}, {5, 8}, {6, 7}};

void append(const Twin& t, HcWorkList& w, int k_half, int layer, int strip, float x, float r) {
  if (w.n >= HcWorkList::kMax) {
    REPORT(t.sclx, 5, Severity::warning, "More than 1000 strips in one unit, the rest not read");
    w.n = HcWorkList::kMax + 1;   // reported once
    return;
  }
  const int k = ++w.n;
  w.label[k] = 0, w.next[k] = 0, w.layer[k] = layer, w.strip[k] = strip, w.half[k] = k_half;
  w.x[k] = x, w.r[k] = r;
}

// The raw words of container part p, 0 when absent; false without HSRA.
bool raw_part(const Twin& t, int p, int& words) {
  words = 0;
  const int da = RCLINK.I(lk::kDA);
  if (!live(da)) return false;
  const int hsra = link(da, 10);
  if (!live(hsra)) return REPORT(t.sclx, 3, Severity::warning, "HS raw data bank missing"), false;
  const std::string name = fortran::hollerith_text(IQ(hsra - 4));
  if (name != "HSRA") return REPORT(t.sclx, 4, Severity::warning, "Error in IQIDH(LHSRA) : " + name), false;
  words = link(link(link(hsra, 2), p), 1);
  return true;
}

void gather(const Twin& t, int unit, HcWorkList& w) {
  w.n = 0;
  const int parts = t.barrel ? 1 : 2;
  for (int i = 0; i < parts; ++i) {
    const int p = t.barrel ? unit : 24 + kCase[unit - 1][i];
    int words = 0;
    if (!raw_part(t, p, words)) return;
    for (int k = 1; k <= nd(words) && w.n <= HcWorkList::kMax; ++k) {
      const int32_t code = IQ(words + k);
      if (HSHOTS(code, HSCLNK.I(t.hot_word))) continue;
      int a = 0, half = 0, layer = 0, strip = 0;
      float x = 0, r = 0;
      if (t.barrel)
        HBUNPX(code, a, half, layer, strip, x, r);
      else
        HEUNPX(code, a, half, layer, strip, x, r);
      if (strip != 0) append(t, w, half, layer, strip, x, r);
    }
  }
  w.n = std::min(w.n, HcWorkList::kMax);
}

// Ascending layer * 1000 + strip, equal keys in their order (the order of
// the exchange sort, in n log n); label and next stay where they are.
void sort(HcWorkList& w) {
  const int n = std::clamp(w.n, 0, HcWorkList::kMax);
  std::array<int, HcWorkList::kMax> order;
  std::iota(order.begin(), order.begin() + n, 1);
  std::stable_sort(order.begin(), order.begin() + n,
                   [&](int a, int b) { return w.layer[a] * 1000 + w.strip[a] < w.layer[b] * 1000 + w.strip[b]; });
  auto permute = [&](auto& field) {
    std::array<std::remove_reference_t<decltype(field[0])>, HcWorkList::kMax> copy;
    for (int i = 0; i < n; ++i) copy[static_cast<size_t>(i)] = field[order[static_cast<size_t>(i)]];
    for (int i = 0; i < n; ++i) field[i + 1] = copy[static_cast<size_t>(i)];
  };
  permute(w.layer), permute(w.strip), permute(w.half), permute(w.x), permute(w.r);
}

// The muon candidate under the muon header with numeric identifier id.
int muon_with_id(const Twin& t, int id) {
  const int mh = link(RCLINK.I(t.top_word), 3);
  for (int l : zebra::bank::chain(link(mh, 1)))
    if (IQ(l - 5) == id) return l;
  return 0;
}

void relabel_ring(HcWorkList& w, int start, int label) {
  int k = start;
  do {
    w.label[k] = label;
    k = w.next[k];
  } while (k != start && k != 0);
}

// Linking, renumbering and attaching of the unit's strips.
void link_strips(const Twin& t, HcWorkList& w, const Params& p) {
  const int n = w.n;
  for (int k = 1; k <= n; ++k)
    if (w.label[k] >= 0) w.label[k] = k, w.next[k] = k;
  for (int i = 1; i <= n; ++i) {
    if (w.label[i] <= 0) continue;
    for (int j = i + 1; j <= n; ++j) {
      if (w.label[j] <= 0 || w.label[j] == w.label[i]) continue;
      const float dr = w.r[i] - w.r[j];
      if (std::fabs(dr) > p.dr || w.r[j] == 0) continue;
      if (std::fabs(w.x[i] - w.x[j] - dr * w.x[j] / w.r[j]) > p.dx) continue;
      relabel_ring(w, j, w.label[i]);
      int q = j;
      while (w.next[q] != j) q = w.next[q];
      w.next[q] = w.next[i];
      w.next[i] = j;
    }
  }
  // Renumber in list order, the muon candidates' identifiers with them.
  std::map<int, int> number;
  std::vector<int> count(102, 0);
  int last = 0;
  for (int k = 1; k <= n; ++k) {
    const int old = w.label[k];
    auto it = number.find(old);
    if (it == number.end()) {
      ++last;
      if (last > 100) REPORT(t.scl1, 1, Severity::error, "More than 100 clusters.  Limit max to 100");
      it = number.emplace(old, std::min(last, 100)).first;
      if (old < 0)
        if (const int mu = muon_with_id(t, old); mu != 0) IQ(mu - 5) = -it->second;
    }
    w.label[k] = old < 0 ? -it->second : it->second;
    ++count[static_cast<size_t>(it->second)];
  }
  if (last == 0) return;
  // Attach each small cluster to the nearest strip of a large one.
  std::map<int, std::pair<int, float>> best;   // cluster -> strip, distance
  for (int i = 1; i <= n; ++i) {
    const int c = w.label[i];
    if (c <= 0 || count[static_cast<size_t>(c)] > p.small) continue;
    for (int j = 1; j <= n; ++j) {
      const int cj = w.label[j];
      if (cj <= 0 || cj == c || count[static_cast<size_t>(cj)] < p.large) continue;
      const float d = std::fabs(w.r[j] - w.r[i]) + std::fabs(w.x[j] - w.x[i]);
      auto b = best.try_emplace(c, 0, 1.0e6f).first;
      if (d < b->second.second) b->second = {j, d};
    }
  }
  for (int i = 1; i <= n; ++i) {
    const int c = w.label[i];
    auto b = best.find(c);
    if (c <= 0 || b == best.end() || b->second.first == 0 || b->second.second > p.dmax) continue;
    const int j = b->second.first;
    relabel_ring(w, i, w.label[j]);
    int q = i;
    while (w.next[q] != i) q = w.next[q];
    w.next[q] = w.next[j];
    w.next[j] = i;
    best.erase(b);
  }
}

// Direction of a barrel cluster from the ring at k: theta, dtheta, phi, dphi.
void barrel_direction(int wedge, const HcWorkList& w, const std::vector<int>& ring, float* d) {
  float thmin = 1000, thmax = -1000, phmin = 1000, phmax = -1000;
  for (int k : ring) {
    float z1 = 0, z2 = 0;
    HBGETZ(w.half[k], wedge, w.layer[k], w.strip[k], z1, z2);
    thmin = std::min(thmin, std::atan2(w.r[k], z1));
    thmax = std::max(thmax, std::atan2(w.r[k], z2));
    float xg = 0, yg = 0;
    HBROTA(wedge, w.x[k], w.r[k], xg, yg);
    const float phi = std::fmod(2 * pi() + std::atan2(yg, xg), 2 * pi());
    phmin = std::min(phmin, phi), phmax = std::max(phmax, phi);
  }
  d[0] = (thmin + thmax) / 2, d[1] = std::fabs(thmax - thmin) / 2;
  d[2] = (phmin + phmax) / 2, d[3] = std::fabs(phmax - phmin) / 2;
}

// Direction and extent of an end-cap cluster at the reference plane:
// theta, dtheta, phi, dphi, then yc, dy, xc, dx.
void endcap_direction(int unit, const HcWorkList& w, const std::vector<int>& ring, float* d) {
  float xmin = 1e6f, xmax = -1e6f, ymin = 1e6f, ymax = -1e6f, zlast = 1;
  for (int k : ring) {
    float x1 = 0, x2 = 0;
    HEGETX(unit, w.layer[k], w.strip[k], x1, x2);
    const float s = w.r[k] != 0 ? 426.5f / std::fabs(w.r[k]) : 1.0f;
    xmin = std::min(xmin, x1 * s), xmax = std::max(xmax, x2 * s);
    ymin = std::min(ymin, w.x[k] * s), ymax = std::max(ymax, w.x[k] * s);
    zlast = w.r[k];
  }
  const float xc = (xmin + xmax) / 2, dx = std::fabs(xmax - xmin) / 2;
  const float yc = (ymin + ymax) / 2, dy = std::fabs(ymax - ymin) / 2;
  const float p1 = std::atan2(ymax, xmax), p2 = std::atan2(ymin, xmin);
  float phi = (p1 + p2) / 2;
  if (phi < 0) phi += 2 * pi();
  const float zs = zlast < 0 ? -426.5f : 426.5f;
  auto theta = [&](float a, float b) {
    return std::acos(std::clamp(zs / std::sqrt(a * a + b * b + 426.5f * 426.5f), -1.0f, 1.0f));
  };
  const float t1 = theta(std::fabs(yc) + dy, std::fabs(xc) + dx), t2 = theta(std::fabs(yc) - dy, std::fabs(xc) - dx);
  d[0] = (t1 + t2) / 2, d[1] = std::fabs(t1 - t2) / 2, d[2] = phi, d[3] = std::fabs(p1 - p2) / 2;
  d[4] = yc, d[5] = dy, d[6] = xc, d[7] = dx;
}

void book_clusters(const Twin& t, int unit, HcWorkList& w, const Params& p) {
  int m = 1;
  for (int k = 1; k <= w.n; ++k) {
    const bool muon = w.label[k] < 0;
    const int c = std::abs(w.label[k]);
    w.label[k] = c;
    if (c < m) continue;
    std::vector<int> ring;
    int q = k;
    do {
      ring.push_back(q);
      q = w.next[q];
    } while (q != k && q != 0 && ring.size() <= static_cast<size_t>(w.n));
    if (ring.size() < 2) {
      w.label[k] = m++;
      continue;
    }
    int per_layer[10] = {}, mask = 0;
    for (int s : ring) {
      w.label[s] = m;
      const int l = std::clamp(w.layer[s], 1, 9);
      ++per_layer[l];
      mask |= 1 << (l - 1);
    }
    const int ns = static_cast<int>(ring.size());
    float d[8] = {};
    if (t.barrel) {
      barrel_direction(unit, w, ring, d);
      HBSPAN(d[2], d[3], d[0], d[1], p.f * p.e * static_cast<float>(ns));
    } else {
      endcap_direction(unit, w, ring, d);
    }
    int32_t sup = link(RCLINK.I(t.top_word), 2), l = 0;
    MZBOOK(ixevent(), l, sup, -2, t.sc, 2, 0, 19 + 2 * ns, hc::ioch_words(), 0);
    ++IQ(link(RCLINK.I(t.top_word), 2) + 2);
    int most = 0, lowest = 0;
    for (int y = 1; y <= 9; ++y) {
      if (per_layer[y] > per_layer[most]) most = y;
      if (lowest == 0 && per_layer[y] > 0) lowest = y;
    }
    auto cap = [&](int y) { return static_cast<uint32_t>(std::min(per_layer[y], 100)); };
    IQ(l + 1) = 9, IQ(l + 2) = ns, IQ(l + 3) = mask, IQ(l + 4) = most, IQ(l + 5) = lowest;
    IQ(l + 6) = per_layer[most];
    IQ(l + 8) = static_cast<int32_t>(cap(1) | cap(2) << 8 | cap(3) << 16 | cap(4) << 24);
    IQ(l + 9) = static_cast<int32_t>(cap(5) | cap(6) << 8 | cap(7) << 16 | cap(8) << 24);
    IQ(l + 10) = t.barrel ? static_cast<int32_t>(cap(9)) : 0;
    Q(l + 11) = static_cast<float>(ns) * p.e;
    for (int i = 0; i < 4; ++i) Q(l + 12 + i) = d[i];
    for (int i = 0; i < 4; ++i) Q(l + 16 + i) = t.barrel ? 0.0f : d[4 + i];
    for (int i = 0; i < ns; ++i) {
      const int s = ring[static_cast<size_t>(i)];
      float a = w.x[s], b = w.r[s];
      if (t.barrel) HBROTA(unit, w.x[s], w.r[s], a, b);
      Q(l + 20 + 2 * i) = a, Q(l + 21 + 2 * i) = b;
    }
    if (muon) {
      // A candidate rejected for its nearby strips leaves its strips
      // labelled without a bank.
      IQ(l + 7) = 1;
      if (const int mu = muon_with_id(t, -c); mu != 0) {
        LQ(l - 2) = mu;
        IQ(mu - 5) = c;
      }
    }
    ++m;
  }
}

void scl1(const Twin& t, int unit, HcWorkList& w, int nmu) {
  const Params p = params(t.barrel);
  if (w.n > nmu) link_strips(t, w, p);
  book_clusters(t, unit, w, p);
}

void sclu(const Twin& t) {
  int32_t top = RCLINK.I(t.top_word);
  if (!live(top)) return;
  if (!live(link(top, 3))) {
    int32_t l = 0;
    MZBOOK(ixevent(), l, top, -3, t.mh, 1, 1, 1, 2, 0);
  }
  top = RCLINK.I(t.top_word);
  if (!live(link(top, 2))) {
    int32_t l = 0;
    MZBOOK(ixevent(), l, top, -2, t.ch, 3, 3, 3, 2, 0);
  } else if (iword(link(top, 2), 2) != 0) {
    return REPORT(t.sclu, 1, Severity::warning, std::string(t.sclu) + " called again in one event, no action taken.");
  }
  const int ctl = RCLINK.I(t.ctl_word);
  const bool muon = iword(ctl, 5) != 0, clusters = iword(ctl, 4) != 0;
  auto w = std::make_unique<HcWorkList>();
  for (int unit = 1; unit <= t.units; ++unit) {
    gather(t, unit, *w);
    if (w->n < 2) continue;
    sort(*w);
    int nmu = 0;
    if (muon) nmu = t.barrel ? HBSCMU(unit, *w) : HESCMU(unit, *w);
    if (clusters) scl1(t, unit, *w, nmu);
  }
}

}  // namespace

void HBSCLU() { sclu(kHB); }
void HESCLU() { sclu(kHE); }
void HBSCLX(int iwedge, HcWorkList& w) { gather(kHB, iwedge, w); }
void HESCLX(int iquad, HcWorkList& w) { gather(kHE, iquad, w); }
void HBSORT(HcWorkList& w) { sort(w); }
void HESORT(HcWorkList& w) { sort(w); }
void HBSCL1(int iwedge, HcWorkList& w, int nmu) { scl1(kHB, iwedge, w, nmu); }
void HESCL1(int iquad, HcWorkList& w, int nmu) { scl1(kHE, iquad, w, nmu); }

void HBSPAN(float phi, float dphi, float& theta, float& dtheta, float emin) {
  const int head = link(RCLINK.I(lk::kHB), 2);
  if (!live(head)) return REPORT("HBSPAN", 1, Severity::warning, "No HBCH bank present, matching failed");
  int n = 0;
  float lo = 1e6f, hi = -1e6f;
  for (int l : zebra::bank::chain(link(head, 1))) {
    if (nd(l) < 9) continue;
    const float tt = Q(l + 6), dt = Q(l + 7), pt = Q(l + 8), dp = Q(l + 9), et = Q(l + 4);
    if (std::fabs(pt - phi) < dp + dphi && std::fabs(tt - theta) < dt + dtheta && et > emin) {
      ++n;
      lo = std::min(lo, tt - dt), hi = std::max(hi, tt + dt);
    }
  }
  if (n == 0) return REPORT("HBSPAN", 1, Severity::info, "No match between strips and towers");
  const float a = std::max(theta - dtheta, lo), b = std::min(theta + dtheta, hi);
  theta = (a + b) / 2, dtheta = std::fabs(b - a) / 2;
}
