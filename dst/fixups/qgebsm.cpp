// Barrel lead-glass block geometry, the owner of a block in the DST's packed
// block lists, and the Monte-Carlo smearing of the EB cluster energies.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "dst/dst.hpp"
#include "dst/fixups/detail/blocks.hpp"
#include "dst/fixups/eb.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/qg.hpp"
#include "dst/qgpos.hpp"
#include "calorimetry/em/eb/eb.hpp"
#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

// Lower edge, centre and upper edge of the 30 block rows of the +z half.
constexpr float kThList[30][3] = {
    {0.60401f, 0.61602f, 0.62804f}, {0.62756f, 0.63963f, 0.65171f}, {0.65125f, 0.66371f, 0.67618f},
    {0.67575f, 0.68854f, 0.70134f}, {0.70092f, 0.71410f, 0.72729f}, {0.72691f, 0.74041f, 0.75394f},
    {0.75356f, 0.76747f, 0.78139f}, {0.78105f, 0.79528f, 0.80952f}, {0.80919f, 0.82382f, 0.83847f},
    {0.83817f, 0.85311f, 0.86808f}, {0.86780f, 0.88313f, 0.89849f}, {0.89824f, 0.91388f, 0.92954f},
    {0.93042f, 0.94645f, 0.96251f}, {0.96234f, 0.97866f, 0.99501f}, {0.99487f, 1.01155f, 1.02825f},
    {1.02815f, 1.04510f, 1.06207f}, {1.06200f, 1.07928f, 1.09659f}, {1.09656f, 1.11408f, 1.13164f},
    {1.13163f, 1.14946f, 1.16732f}, {1.16736f, 1.18540f, 1.20348f}, {1.20354f, 1.22186f, 1.24020f},
    {1.24030f, 1.25880f, 1.27732f}, {1.27746f, 1.29618f, 1.31492f}, {1.31510f, 1.33397f, 1.35286f},
    {1.35424f, 1.37328f, 1.39235f}, {1.39261f, 1.41176f, 1.43094f}, {1.43123f, 1.45050f, 1.46980f},
    {1.47013f, 1.48946f, 1.50882f}, {1.50919f, 1.52858f, 1.54800f}, {1.54841f, 1.57080f, 1.59319f}};

// The azimuths of the three points across each column's block, the block
// tilted about its pivot and the two half-barrels shifted apart.
struct PhiList {
  float v[160][3];
  PhiList() {
    constexpr float kStep = 0.03926991f, kTilt = 0.01001819f;
    const float ct = std::cos(kTilt), st = std::sin(kTilt);
    for (int i = 1; i <= 160; ++i) {
      const float a = (i - 0.5f) * kStep, b = i * kStep;
      const float px = 299.5f * std::cos(b), py = 299.5f * std::sin(b);
      const float offsets[3] = {-4.771f, 0.0f, 4.771f};
      for (int k = 0; k < 3; ++k) {
        const float X = offsets[k];
        const float x = 245.5f * std::cos(a) - X * std::sin(a), y = X * std::cos(a) + 245.5f * std::sin(a);
        float rx = px + (x - px) * ct - (y - py) * st, ry = py + (x - px) * st + (y - py) * ct;
        rx += (i >= 41 && i <= 120) ? -0.1225f : 0.1225f;
        v[i - 1][k] = std::atan2(ry, rx);
      }
    }
  }
};

// The smearing factors by row and column and the rows' lower edges.
struct SmearTable {
  bool made = false;
  std::array<std::array<float, 160>, 59> f{};
  std::array<float, 59> edge{};
  void make(float factor) {
    int64_t k = 1;
    auto next = [&k] { return k = (k * 1229 + 351750) % 1664501; };
    for (int q = 0; q < 59; ++q) {
      for (int c = 0; c < 160; ++c) {
        const float u1 = std::min(1.0f, static_cast<float>(next()) / 1664501 * 0.988891f + 0.011108996f);
        const float u2 = static_cast<float>(next()) / 1664501;
        const float g = std::sqrt(-2 * std::log(u1)) * std::cos(6.283185f * u2);
        f[q][c] = 1 + factor * 0.02f * g;
      }
      float th[3], ph[3];
      QGTHPH(q + 1, th, ph);
      edge[q] = th[0];
    }
    made = true;
  }
} smear_table;

}  // namespace

void QGTHPH(int iblk, float theta[3], float phi[3]) {
  static const PhiList phlist;
  for (int k = 0; k < 3; ++k) theta[k] = phi[k] = 0;
  if (iblk < 1 || iblk > 9440) return;
  const int c = (iblk - 1) / 59, r = iblk - 59 * c;
  for (int k = 0; k < 3; ++k) {
    theta[k] = r <= 30 ? fortran::pi<float> - kThList[r - 1][2 - k] : kThList[60 - r - 1][k];
    phi[k] = phlist.v[c][k];
  }
}

void QGEBBC(int addr, int& iblk) {
  iblk = 0;
  QGFUNS();
  const int lg = QGSFUN.I(qg::kGNRL);
  if (!zebra::bank::live(lg)) return REPORT("QGEBBC", 1, Severity::error, "No GNRL bank!!");
  const int lce = zebra::bank::ns(lg) >= 2 ? LQ(lg - 2) : 0;
  if (!zebra::bank::live(lce)) return REPORT("QGEBBC", 2, Severity::error, "No packed blocks!!");
  if (IQ(lce + 1) != 1)
    return REPORT("QGEBBC", 3, Severity::error, fortran::format("Unknown packing code ", fortran::I(6, IQ(lce + 1))));
  // The packed words the bank holds, whatever its counts claim.
  const int64_t entries = std::min<int64_t>(int64_t{IQ(lce + 2)} + IQ(lce + 3), IQ(lce - 1) - 3);
  int64_t j = 0;
  int n = 0;
  QGNBLK("ECAL", n);
  for (int c = 1; c <= n; ++c) {
    const int nblo = fixups::iword("ECAL", c, QGEIPA.JENBLO);
    for (int b = 0; b < nblo && j < entries; ++b, ++j) {
      int a = IQ(lce + 4 + static_cast<int>(j)) & 0x3fff;
      if (a > 9440) {
        const int m = a - 9440;
        a = (m / 1600) * 10000 + ((m % 1600) / 40) * 100 + m % 40;
      }
      if (a == addr) {
        iblk = c;
        return;
      }
    }
  }
}

void QGEBBL(int& n, int* addr, float* energy) {
  n = 0;
  QGUPNG();
  using zebra::bank::down;
  using zebra::bank::live;
  const int ec = down(RCLINK.I(lk::kREV), 5);
  RCLINK.I(lk::kEC) = ec;
  const int eb = live(ec) ? down(ec, 3) : 0;
  RCLINK.I(lk::kEB) = eb;
  const int ng = live(eb) ? down(eb, 2) : 0;
  EBXLNT.I(eblt::kEBNG) = ng;
  const int count = live(ng) && IQ(ng - 1) >= 1 ? IQ(ng + 1) : 0;
  if (count <= 0) return REPORT("QGEBBL", 2, Severity::error, "QGEBBL: Fail in load-up of the barrel blocks");
  n = count;
  if (n > 1000) {
    REPORT("QGEBBL", 1, Severity::warning,
           fortran::format("Too large NBLK=", fortran::I(5, n), ". Force NBLK=", fortran::I(5, 1000)));
    n = 1000;
  }
  // Pairs the bank does not hold are not read.
  n = std::min(n, (IQ(ng - 1) - 1) / 2);
  for (int k = 0; k < n; ++k) {
    addr[k] = IQ(ng + 2 + 2 * k);
    energy[k] = std::min(Q(ng + 3 + 2 * k), 99999.0f);
  }
}

namespace {
// The event's blocks with their owners and centre angles.
struct BlockList {
  int run = 0, event = 0, n = 0;
  bool any = false;
  std::array<int, 1000> addr{}, owner{};
  std::array<float, 1000> energy{}, theta{};
} event_blocks;
}  // namespace

void QGEBRA(int iblk, float& e, float& th) {
  const int run = CRO.I(cro::kRun), evt = CRO.I(cro::kEvent);
  if (!event_blocks.any || event_blocks.run != run || event_blocks.event != evt) {
    event_blocks.any = true, event_blocks.run = run, event_blocks.event = evt;
    QGEBBL(event_blocks.n, event_blocks.addr.data(), event_blocks.energy.data());
    for (int k = 0; k < event_blocks.n; ++k) {
      QGEBBC(event_blocks.addr[k], event_blocks.owner[k]);
      float t[3], p[3];
      QGTHPH(event_blocks.addr[k], t, p);
      event_blocks.theta[k] = t[1];
    }
  }
  e = th = 0;
  float sum = 0;
  for (int k = 0; k < event_blocks.n; ++k) {
    if (event_blocks.owner[k] != iblk) continue;
    const float ek = event_blocks.energy[k] * 0.001f;
    e += ek;
    // A block of no or negative energy carries no weight.
    const float w = ek > 0 ? std::pow(ek, 0.33333f) : 0.0f;
    sum += w;
    th += w * event_blocks.theta[k];
  }
  if (sum > 0) th /= sum;
  else th = fixups::rword("ECAL", iblk, QGERPA.JETHET);
}

void QGEBSD(int jpos, int iblk, float value) { fixups::set_rword("ECAL", iblk, jpos, value); }

void QGEBSM(float factor) {
  fixups_pending::ebsm_factor = factor;
  QGFUNS();
  int n = 0;
  QGNBLK("ECAL", n);
  if (fixups::iword("GNRL", 1, QGGIPA.JGIEXP) <= 1007 || n <= 0) return;
  if (factor <= 0.1f) {
    char line[80];
    std::snprintf(line, sizeof line, "EB MC smearing program too small RFACT %g", factor);
    print_line(line);
    print_line("RFACT=1.0 is recommended for 97,98 data");
    return;
  }
  if (!smear_table.made) smear_table.make(factor);
  const auto& ei = QGEIPA;
  const auto& er = QGERPA;
  for (int k = 1; k <= n; ++k) {
    const int sour = fixups::iword("ECAL", k, ei.JESOUR);
    if ((sour & 128) == 0 || (sour & 256) != 0) continue;
    const float phi = fixups::rword("ECAL", k, er.JEPHI), thet = fixups::rword("ECAL", k, er.JETHET);
    const float cf = phi / 6.283185f * 160;
    const int col = std::clamp(1 + (std::isfinite(cf) ? static_cast<int>(std::clamp(cf, -1e6f, 1e6f)) : 0), 1, 160);
    int row = 59;
    for (int q = 0; q < 59; ++q)
      if (thet >= smear_table.edge[q]) {
        row = q + 1;
        break;
      }
    const float f = smear_table.f[row - 1][col - 1];
    fixups::set_rword("ECAL", k, er.JEERAW, fixups::rword("ECAL", k, er.JEERAW) * f);
    fixups::set_rword("ECAL", k, er.JEE, fixups::rword("ECAL", k, er.JEE) * f);
  }
}

namespace qgebsm {
float factor(int q, int c) {
  if (!smear_table.made || q < 1 || q > 59 || c < 1 || c > 160) return 0;
  return smear_table.f[q - 1][c - 1];
}
void forget() {
  smear_table.made = false;
  event_blocks = {};
}
}  // namespace qgebsm
