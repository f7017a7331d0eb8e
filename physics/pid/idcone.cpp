// Cone energies around a track from the lead-glass block energies of the
// event: the blocks in a window around the track's impact (barrel) or along
// and around its direction (end caps), their neighbours, and the block
// lists of the DST's clusters.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "calorimetry/em/em.hpp"
#include "calorimetry/em/ee/ee.hpp"
#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "framework/reports.hpp"
#include "physics/pid/detail/blocks.hpp"
#include "physics/pid/detail/helpers.hpp"
#include "physics/pid/pid.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

using fortran::I;

using id::detail::Blk;
using id::detail::count;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2 * kPi;
constexpr float kBin = 0.03926991f;  // barrel azimuth bin
constexpr int kBarrelBlocks = 9440;

// The polar angle of each barrel ring of the window search (THBLK), from
// ring 1 to ring 59; a little nearer 90 degrees than the front-face centres
// of EBTHPH (1.6e-4 rad at the end rings).
constexpr std::array<float, 59> kRingTheta = {
    2.52541f, 2.501805f, 2.477727f, 2.452904f, 2.427347f, 2.401037f,
    2.373988f, 2.346183f, 2.317643f, 2.288356f, 2.258343f, 2.227600f,
    2.195033f, 2.162828f, 2.129949f, 2.096403f, 2.062226f, 2.027430f,
    1.992056f, 1.956124f, 1.919677f, 1.882742f, 1.845368f, 1.807586f,
    1.768278f, 1.729806f, 1.691072f, 1.652120f, 1.613007f, 1.570796f,
    1.528585f, 1.489473f, 1.450521f, 1.411787f, 1.373315f, 1.334006f,
    1.296225f, 1.258850f, 1.221916f, 1.185469f, 1.149537f, 1.114163f,
    1.079367f, 1.045190f, 1.011643f, 0.978765f, 0.946560f, 0.913993f,
    0.883249f, 0.853237f, 0.823950f, 0.795409f, 0.767605f, 0.740556f,
    0.714245f, 0.688689f, 0.663866f, 0.639788f, 0.616183f,
};

// The electromagnetic top bank and a bank below it (0 when absent).
int top() { return zebra::bank::live(RCLINK.I(lk::kEC)) ? RCLINK.I(lk::kEC) : 0; }

// The scale from raw block energies (MeV) to the cluster's calibrated GeV.
float scale(const Blk& c) {
  const float eraw = c.R(QGERPA.JEERAW);
  return eraw > 0.001f ? 0.001f * c.R(QGERPA.JEE) / eraw : 0.001f;
}

bool in_list(const std::vector<int>& v, int code) { return std::find(v.begin(), v.end(), code) != v.end(); }

// One part of the cone: the first cone from the window's blocks (the
// nearest always, the others filtered by the cluster with isel 1), the
// second adding the neighbours of every first-cone block once each.
struct Part {
  float e1 = 0, e2 = 0;
  int k = 0, m = 0, l = 0;
  bool full = false;  // the second cone stopped at the list size
  int nblk() const { return full ? k * 10000 : k * 10000 + m * 100 + l; }
};
template <class Energy, class Neighbours>
Part cone_part(const char* routine, const int* list, int n, int isel, const std::vector<int>& cluster,
               Energy energy, Neighbours neighbours, const char* overflow) {
  Part p;
  p.m = n;
  std::vector<int> first, second;
  for (int i = 0; i < n; ++i) {
    if (i > 0 && isel == 1 && !in_list(cluster, list[i])) continue;
    if (in_list(first, list[i])) continue;
    first.push_back(list[i]);
    p.e1 += energy(list[i]);
  }
  p.k = int(first.size());
  second = first;
  p.e2 = p.e1;
  for (int b : first) {
    int32_t nb[8];
    int nn = 0;
    neighbours(b, nb, nn);
    for (int j = 0; j < std::clamp(nn, 0, 8); ++j) {
      if (in_list(second, nb[j]) || (isel == 1 && !in_list(cluster, nb[j]))) continue;
      if (second.size() >= 100) {
        REPORT(routine, 7, Severity::warning, overflow);
        p.full = true;
        return p;
      }
      second.push_back(nb[j]);
      p.e2 += energy(nb[j]);
    }
  }
  p.l = int(second.size());
  return p;
}

void barrel_neighbours(int b, int32_t* nb, int& n) { QGNBCT(b, nb, n); }
void endcap_neighbours(int b, int32_t* nb, int& n) { QGNECT(b, nb, n); }
float barrel_energy(int code) {
  float e = 0;
  IDEBEN(code, e);
  return e;
}
float endcap_energy(int code) {
  float e = 0;
  IDEEEN(code, e);
  return e;
}

// The blocks along a direction up to the depth: the first block once the
// path length passes it stops the walk; the longest path first.
void walk(float theta, float phi, float depth, std::vector<int>& out, bool longest_first) {
  int n = 0;
  int32_t list[80];
  float dlen[80];
  QGTRAJ(theta, phi, n, list, dlen);
  n = std::clamp(n, 0, 80);
  float sum = 0;
  int kept = 0, best = 0;
  for (int i = 0; i < n; ++i) {
    ++kept;
    if (dlen[i] > dlen[best]) best = i;
    sum += dlen[i];
    if (sum > depth) break;
  }
  if (kept == 0) return;
  const size_t start = out.size();
  for (int i = 0; i < kept; ++i)
    if (!in_list(out, list[i])) out.push_back(list[i]);
  if (longest_first && out.size() > start) {
    auto it = std::find(out.begin() + long(start), out.end(), list[best]);
    if (it != out.end()) std::iter_swap(out.begin() + long(start), it);
  }
}

}  // namespace

bool id::has_block_energies() {
  const int lec = top();
  if (lec == 0) return false;
  const int leb = zebra::bank::down(lec, 3), lee = zebra::bank::down(lec, 5);
  return (zebra::bank::live(leb) && zebra::bank::live(zebra::bank::down(leb, 2))) ||
         (zebra::bank::live(lee) && zebra::bank::live(zebra::bank::down(lee, 2)));
}

void IDEBNB(float theta, float phi, int* list, int& n, int ishape, float dth, float dph, int nmax) {
  n = -1;
  if (!(dth >= 0 && dth <= kPi) || !(dph >= 0 && dph <= kPi) || ishape < 0 || ishape > 1) return;
  if (!std::isfinite(theta) || !std::isfinite(phi)) return;
  float t = std::fabs(std::fmod(theta, kTwoPi));
  if (t > kPi) t = kTwoPi - t;
  float f = std::fmod(phi, kTwoPi);
  if (f < 0) f += kTwoPi;
  n = 0;
  const int jlo = int(std::lround((f - dph) / kBin)) + 1, jhi = int(std::lround((f + dph) / kBin));
  float dmin = 0;
  for (int ring = 1; ring <= 59; ++ring) {
    const float tr = kRingTheta[ring - 1];
    if (tr < t - dth || tr > t + dth) continue;
    for (int j = jlo; j <= jhi; ++j) {
      // The bin's centre measured on the same turn as the impact.
      const float dp = (float(j) - 0.5f) * kBin - f;
      if (ishape == 1) {
        const float a = (tr - t) / dth, b = dp / dph;
        if (!(a * a + b * b <= 1)) continue;
      }
      if (n >= nmax) continue;
      const int bin = (j - 1 + 160 * 4) % 160 + 1;
      const int code = ring + 59 * (bin - 1);
      const float d = (tr - t) * (tr - t) + dp * dp;
      list[n] = code;
      if (n == 0 || d < dmin) {
        dmin = d;
        std::swap(list[0], list[n]);
      }
      ++n;
    }
  }
}

void IDEENB(float p, float theta, float phi, int ishape, float depth, float dx, float dy, int* list, int& n,
            int nmax) {
  n = 0;
  if (ishape > 1) {
    REPORT("IDEENB", 1, Severity::error, fortran::format("ISHAPE=", I(4, ishape), " reset to 1"));
    ishape = 1;
  }
  if (!std::isfinite(theta) || !std::isfinite(phi)) return;
  if (ishape == 1 && p > 0.25f && std::isfinite(p)) {
    const float z = EEZOFF(theta, phi, p);
    if (z < -990) {
      REPORT("IDEENB", 2, Severity::error, "EEZOFF failed");
      return;
    }
    const float s = std::fabs(std::sin(kPi / 2 - theta));
    depth = std::max(s > 0 ? z / s : 3.0f, 3.0f);
  }
  std::vector<int> found;
  walk(theta, phi, depth, found, true);
  for (int i = 1; i <= 48; ++i) {
    const float a = float(i) * kTwoPi / 48;
    walk(theta + dx * std::cos(a), phi + dy * std::sin(a), depth, found, false);
  }
  if (found.size() >= 2) {
    // Into rows; the blocks missing within a row between its outermost
    // blocks are filled in.
    const int side = found[0] / 10000;
    bool mismatch = false;
    std::vector<int> rows[100];
    for (int c : found) {
      if (c / 10000 != side) mismatch = true;
      const int r = c / 100 % 100;
      if (r >= 1 && r <= 98) rows[r].push_back(c);
    }
    if (mismatch) REPORT("IDEENB", 3, Severity::warning, "Mis-match in EE Block IEND values");
    for (auto& row : rows) {
      if (row.size() < 2) continue;
      const auto [lo, hi] = std::minmax_element(row.begin(), row.end());
      const int base = *lo / 100 * 100, clo = *lo % 100, chi = *hi % 100;
      for (int col = clo + 1; col < chi; ++col)
        if (!in_list(found, base + col)) found.push_back(base + col);
    }
  }
  for (int c : found) {
    if (n >= nmax) break;
    list[n++] = c;
  }
}

void IDEBEN(int icode, float& e) {
  e = 0;
  const int lec = RCLINK.I(lk::kEC);
  if (lec == 0 || !zebra::bank::live(lec)) return REPORT("IDEBEN", 1, Severity::error, "LEC = 0 !");
  const int leb = zebra::bank::down(lec, 3);
  if (!zebra::bank::live(leb)) return REPORT("IDEBEN", 2, Severity::error, "No EB bank !");
  const int lng = zebra::bank::down(leb, 2);
  if (!zebra::bank::live(lng)) return REPORT("IDEBEN", 3, Severity::error, "No EBNG bank !");
  const int nd = zebra::bank::nd(lng);
  const int nb = std::min(nd >= 1 ? IQ(lng + 1) : 0, (nd - 1) / 2);
  for (int k = 0; k < nb; ++k)
    if (IQ(lng + 2 + 2 * k) == icode) {
      e = float(IQ(lng + 3 + 2 * k));
      return;
    }
}

void IDEEEN(int icode, float& e) {
  e = 0;
  const int lec = top();
  const int lee = lec ? zebra::bank::down(lec, 5) : 0;
  const int lng = zebra::bank::live(lee) ? zebra::bank::down(lee, 2) : 0;
  if (!zebra::bank::live(lng)) return REPORT("IDEEEN", 1, Severity::error, "NO EENG BANK!");
  const int nd = zebra::bank::nd(lng);
  const float count = nd >= 1 ? Q(lng + 1) : 0.0f;
  const int nb = count > 0 && count < 1e6f ? std::min(int(count), (nd - 1) / 3) : 0;
  for (int k = 0; k < nb; ++k) {
    const float q = Q(lng + 2 + 3 * k);
    if (q > 0 && q < 1e6f && int(q) == icode) {
      e = 1000.0f * Q(lng + 3 + 3 * k);
      return;
    }
  }
}

void IDEBCL(int iclus, int* list, int& n, int& ierr) {
  n = 0;
  ierr = 1;
  const int necas = count(qg::kECAL);
  if (iclus < 1 || iclus > necas) {
    REPORT("IDEBCL", 1, Severity::error, fortran::format("No ECAL cluster", I(6, iclus)));
    return;
  }
  QGFUNS();
  const int lg = QGSFUN.I(qg::kGNRL);
  if (!zebra::bank::live(lg)) return REPORT("IDEBCL", 2, Severity::error, "No EB bank!");
  const int lce = zebra::bank::down(lg, 2);
  if (!zebra::bank::live(lce) || zebra::bank::nd(lce) < 3 || IQ(lce + 1) != 1)
    return REPORT("IDEBCL", 3, Severity::error, "No EBNG bank!");
  const int64_t words = zebra::bank::nd(lce) - 3;
  int64_t first = 0;
  Blk c;
  for (int k = 1; k < iclus; ++k) first += c.fetch(qg::kECAL, k) ? std::max(c.I(QGEIPA.JENBLO), 0) : 0;
  c.fetch(qg::kECAL, iclus);
  const int nblo = std::max(c.I(QGEIPA.JENBLO), 0);
  for (int b = 0; b < nblo && first + b < words; ++b) {
    if (n >= 100) {
      REPORT("IDEBCL", 4, Severity::error, "Too many blocks in cluster.");
      break;
    }
    int a = IQ(lce + 4 + int(first + b)) & 0x3fff;
    if (a > kBarrelBlocks) {
      const int m = a - kBarrelBlocks;
      a = (m / 1600) * 10000 + ((m % 1600) / 40) * 100 + m % 40;
    }
    list[n++] = a;
  }
  ierr = 0;
}

namespace {

// The cones of the tracks already done in this event. The electron
// identification runs again on the same tracks with every build of the
// energy flow; a cone is taken again only when everything it was made
// from reads the same (the track's block, the ECAL blocks up to its
// cluster, the event's block energies and cluster block lists, the
// geometry links) and its making said nothing. An event keeps the first
// kKept cones in a table made once (later ones are made each time).
struct ConeMemo {
  static constexpr size_t kKept = 512;
  int32_t event[3] = {};
  struct Entry {
    int ictrk, isel;
    uint64_t inputs;
    int iflag;
    float e1[3], e2[3];
    int nb[3];
  };
  std::vector<Entry> entries = std::vector<Entry>(kKept);
  size_t n = 0;  // entries in use
};

ConeMemo& cone_memo() {
  static ConeMemo m;
  return m;
}

struct Hash {
  uint64_t h = 0x9e3779b97f4a7c15ull;
  void add(uint64_t v) { h = (h ^ v) * 0x100000001b3ull + (h >> 29); }
  void words(const int32_t* w, int n) {
    // Four lanes, joined at the end.
    uint64_t a = 1, b = 2, c = 3, d = 4;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
      a = a * 0x9e3779b1u + uint32_t(w[i]);
      b = b * 0x85ebca77u + uint32_t(w[i + 1]);
      c = c * 0xc2b2ae3du + uint32_t(w[i + 2]);
      d = d * 0x27d4eb2fu + uint32_t(w[i + 3]);
    }
    for (; i < n; ++i) a = a * 0x165667b1u + uint32_t(w[i]);
    add(uint64_t(n)), add(a), add(b), add(c), add(d);
  }
  void block(const Blk& x) {
    add(uint64_t(x.ni) << 32 | uint32_t(x.nr));
    words(x.iw, x.ni);
    words(reinterpret_cast<const int32_t*>(x.rw), x.nr);
  }
  void bank(int l) {
    add(uint32_t(l));
    if (!zebra::bank::live(l)) return;
    const int nd = zebra::bank::nd(l);
    if (nd > 0) words(&IQ(l + 1), nd);
  }
};

// Everything the cones of a track are made from, as one number.
uint64_t cone_inputs(int ictrk, int isel) {
  Hash h;
  h.add(uint32_t(ictrk)), h.add(uint32_t(isel));
  for (int w : {QGCRPA.JCTHEC, QGCRPA.JCPHEC, QGCRPA.JCP, QGCIPA.JCIECA, QGERPA.JEERAW, QGERPA.JEE, QGEIPA.JENBLO})
    h.add(uint32_t(w));
  Blk t;
  const bool has_track = t.fetch(qg::kCTRK, ictrk);
  h.add(has_track);
  if (has_track) h.block(t);
  const int nec = count(qg::kECAL);
  h.add(uint32_t(nec));
  const int ieca = has_track ? t.I(QGCIPA.JCIECA) : 0;
  Blk c;
  for (int k = 1; k <= std::min(ieca, nec); ++k) {
    h.add(c.fetch(qg::kECAL, k));
    h.block(c);
  }
  const int lec = RCLINK.I(lk::kEC);
  h.add(uint32_t(lec)), h.add(uint32_t(top()));
  if (const int l = top()) {
    for (int d : {3, 5}) {
      const int ld = zebra::bank::down(l, d);
      h.add(uint32_t(ld));
      if (zebra::bank::live(ld)) h.bank(zebra::bank::down(ld, 2));
    }
  }
  const int lg = QGSFUN.I(qg::kGNRL);
  h.add(uint32_t(lg));
  if (zebra::bank::live(lg)) h.bank(zebra::bank::down(lg, 2));
  for (int w = 1; w <= 21; ++w) h.add(uint32_t(EECLNK.I(w)));
  return h.h;
}

void cone_compute(int ictrk, int isel, int& iflag, float* econe, float* econe2, int* nblk);

}  // namespace

void IDCONE(int ictrk, int isel, int& iflag, float* econe, float* econe2, int* nblk) {
  iflag = 0;
  for (int k = 0; k < 3; ++k) econe[k] = econe2[k] = 0, nblk[k] = 0;
  QGFUNS();
  if (isel > 1) {
    REPORT("IDCONE", 1, Severity::error, fortran::format("ISEL=", I(3, isel), " not yet implemented"));
    return;
  }
  ConeMemo& m = cone_memo();
  const int32_t event[3] = {CRO.I(cro::kEventsRead), CRO.I(cro::kRun), CRO.I(cro::kEvent)};
  if (!std::equal(event, event + 3, m.event)) {
    std::copy(event, event + 3, m.event);
    m.n = 0;
  }
  const uint64_t inputs = cone_inputs(ictrk, isel);
  for (size_t k = 0; k < m.n; ++k) {
    const ConeMemo::Entry& e = m.entries[k];
    if (e.ictrk != ictrk || e.isel != isel || e.inputs != inputs) continue;
    iflag = e.iflag;
    std::copy(e.e1, e.e1 + 3, econe);
    std::copy(e.e2, e.e2 + 3, econe2);
    std::copy(e.nb, e.nb + 3, nblk);
    return;
  }
  const int64_t said = framework::reports_issued();
  cone_compute(ictrk, isel, iflag, econe, econe2, nblk);
  if (framework::reports_issued() != said || m.n == ConeMemo::kKept) return;
  ConeMemo::Entry& e = m.entries[m.n++];
  e = {ictrk, isel, inputs, iflag, {}, {}, {}};
  std::copy(econe, econe + 3, e.e1);
  std::copy(econe2, econe2 + 3, e.e2);
  std::copy(nblk, nblk + 3, e.nb);
}

namespace {

void cone_compute(int ictrk, int isel, int& iflag, float* econe, float* econe2, int* nblk) {
  Blk t, c;
  if (!t.fetch(qg::kCTRK, ictrk)) return;
  const float th = t.R(QGCRPA.JCTHEC), ph = t.R(QGCRPA.JCPHEC), p = std::max(t.R(QGCRPA.JCP), 0.0f);
  if (!(std::fabs(std::cos(th)) <= 0.98f)) return;
  const int ieca = t.I(QGCIPA.JCIECA);
  if (ieca < 1 || ieca > count(qg::kECAL) || !c.fetch(qg::kECAL, ieca)) {
    REPORT("IDCONE", 2, Severity::warning, "No associated cluster. ECONE and ECONE2 zero");
    return;
  }
  if (top() == 0) {
    REPORT("IDCONE", 3, Severity::error, "LEC = 0. ECONE and ECONE2 zero.");
    return;
  }
  // The cluster's blocks decide the parts searched, and with isel 1 filter
  // the cones; without a list the impact's polar angle decides.
  int cl[100], ncl = 0, ierr = 0;
  IDEBCL(ieca, cl, ncl, ierr);
  if (ierr != 0 && isel == 1) {
    REPORT("IDCONE", 4, Severity::warning, "Cluster not found. Continue with IDSEL=0");
    isel = 0;
  }
  const std::vector<int> cluster(cl, cl + ncl);
  bool barrel = false, endcap = false;
  if (ierr == 0) {
    for (int b : cluster) (b <= kBarrelBlocks ? barrel : endcap) = true;
  } else {
    (std::fabs(std::cos(th)) < 0.81f ? barrel : endcap) = true;
  }
  iflag = (barrel ? 1 : 0) + (endcap ? 2 : 0);
  const float r = scale(c);
  int list[100], n = 0;
  if (barrel) {
    IDEBNB(th, ph, list, n, 1, 0.03f, 0.03f, 100);
    if (n <= 0) {
      REPORT("IDCONE", 5, Severity::warning, "IDEBNB failed, ECONE and ECONE2 zero for EB");
    } else {
      const Part b = cone_part("IDCONE", list, n, isel, cluster, barrel_energy, barrel_neighbours,
                               "Number of EB blocks exceeds array dimension");
      econe[0] = b.e1 * r, econe2[0] = b.e2 * r, nblk[0] = b.nblk();
    }
  }
  if (endcap) {
    IDEENB(p, th, ph, 1, 11.0f, 0.03f, 0.03f, list, n, 100);
    if (n <= 0) {
      REPORT("IDCONE", 6, Severity::warning, "IDEENB failed, ECONE and ECONE2 zero for EE");
    } else {
      const Part e = cone_part("IDCONE", list, n, isel, cluster, endcap_energy, endcap_neighbours,
                               "Number of EE blocks exceeds array dimension");
      econe[1] = e.e1 * r, econe2[1] = e.e2 * r, nblk[1] = e.nblk();
    }
  }
  econe[2] = econe[0] + econe[1];
  econe2[2] = econe2[0] + econe2[1];
  nblk[2] = nblk[0] + nblk[1];
}

}  // namespace

void IDECON(int ictrk, int isel, float& econe, float& econe2, int& nblk) {
  econe = econe2 = 0;
  nblk = 0;
  QGFUNS();
  Blk t, c;
  if (!t.fetch(qg::kCTRK, ictrk)) return;
  const float th = t.R(QGCRPA.JCTHEC), ph = t.R(QGCRPA.JCPHEC);
  if (!(std::fabs(std::cos(th)) <= 0.81f)) return;
  const int ieca = t.I(QGCIPA.JCIECA);
  if (ieca < 1 || ieca > count(qg::kECAL) || !c.fetch(qg::kECAL, ieca)) return;
  if (top() == 0) {
    REPORT("IDECON", 3, Severity::error, "LEC = 0. ECONE and ECONE2 zero.");
    return;
  }
  int cl[100], ncl = 0, ierr = 0;
  if (isel == 1) {
    IDEBCL(ieca, cl, ncl, ierr);
    if (ierr != 0) {
      REPORT("IDECON", 1, Severity::warning, "Cluster not found. Continue with IDSEL=0");
      isel = 0;
    }
  }
  int list[100], n = 0;
  IDEBNB(th, ph, list, n, 1, 0.03f, 0.03f, 100);
  if (n <= 0) {
    REPORT("IDECON", 2, Severity::warning, "IDEBNB failed, ECONE, ECONE2 zero");
    return;
  }
  // Blocks in list order up to the first without energy.
  int m = 0;
  while (m < n && barrel_energy(list[m]) > 0) ++m;
  const Part b = cone_part("IDECON", list, m, isel, std::vector<int>(cl, cl + ncl), barrel_energy, barrel_neighbours,
                           "Number of EB blocks exceeds array dimension");
  if (!(b.e1 > 0)) return;
  const float r = scale(c);
  econe = b.e1 * r;
  econe2 = b.e2 * r;
  nblk = b.full ? b.k * 10000 : b.k * 10000 + n * 100 + b.l;
}
