// Barrel lead-glass block geometry, the owner of a block in the DST's packed
// block lists, and the Monte-Carlo smearing of the EB cluster energies.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "dst/fixups/eb.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/qg.hpp"
#include "dst/qgpos.hpp"
#include "calorimetry/em/eb/eb.hpp"
#include "calorimetry/em/em.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

// The smearing factors by row and column and the rows' lower edges.
struct SmearTable {
  bool made = false;
  std::array<std::array<float, 160>, 59> f{};
  std::array<float, 59> edge{};
  // The generator starts from the same seed at each build and every cell draws two numbers, so the
  // table is reproducible. Changing the loop order would give each cell another factor.
  void make(float factor) {
    int64_t k = 1;
    auto next = [&k] { return k = (k * 1229 + 351750) % 1664501; };
    for (int q = 0; q < 59; ++q) {
      for (int c = 0; c < 160; ++c) {
        // The offset keeps u1 above 0.0111, so the logarithm stays finite and g within about 3
        // either way: with factor 1 the smearing stays between 0.94 and 1.06. The cap at 1 keeps
        // the square root's argument from going negative.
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

// The lead-glass package's block directions.
void QGTHPH(int iblk, float theta[3], float phi[3]) { EBTHPH(iblk, theta, phi); }

// Finds the ECAL cluster that owns a block address; iblk stays 0 when none does or a bank is
// unusable. The packed list holds the clusters' blocks one after another, so j runs on across
// clusters and each takes its own JENBLO entries.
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
      // Larger values pack three numbers. For 11123, m is 1683, which splits into 1, 2 and 3 and
      // gives address 10203.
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

// The caller's arrays must have room for 1000 entries. A failed load leaves n at 0.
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
    // Whole MeV, as the unpacking and the packed DSTs write them.
    energy[k] = static_cast<float>(std::min(IQ(ng + 3 + 2 * k), 99999));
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

// The blocks and their owners are looked up once per run and event, then reused for each cluster.
// The energy is the plain sum; the angle is a mean weighted by the cube root of block energy, so
// blocks of 8 and 1 GeV weigh about 2 to 1.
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
    // From MeV to GeV.
    const float ek = event_blocks.energy[k] * 0.001f;
    e += ek;
    // A block of no or negative energy carries no weight.
    const float w = ek > 0 ? std::pow(ek, 0.33333f) : 0.0f;
    sum += w;
    th += w * event_blocks.theta[k];
  }
  // Without a block of positive energy there is no weight to divide by, and the angle already in
  // the ECAL block is used.
  if (sum > 0) th /= sum;
  else th = fixups::rword("ECAL", iblk, QGERPA.JETHET);
}

void QGEBSD(int jpos, int iblk, float value) { fixups::set_rword("ECAL", iblk, jpos, value); }

void QGEBSM(float factor) {
  // Stored before the checks, so it is recorded even when nothing gets smeared.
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
  // The table is built with the first factor that gets here and kept until qgebsm::forget.
  if (!smear_table.made) smear_table.make(factor);
  const auto& ei = QGEIPA;
  const auto& er = QGERPA;
  for (int k = 1; k <= n; ++k) {
    const int sour = fixups::iword("ECAL", k, ei.JESOUR);
    if (!pure_eb(sour)) continue;
    const float phi = fixups::rword("ECAL", k, er.JEPHI), thet = fixups::rword("ECAL", k, er.JETHET);
    const float cf = phi / 6.283185f * 160;
    // A phi of 3.2 gives 81.49 and so column 82. The inner clamp and the finite test keep the
    // conversion to int defined; a phi that is not finite goes to column 1.
    const int col = std::clamp(1 + (std::isfinite(cf) ? static_cast<int>(std::clamp(cf, -1e6f, 1e6f)) : 0), 1, 160);
    int row = 59;
    // Takes the first row whose lower edge is not above the angle; angles below all the edges stay
    // in row 59.
    for (int q = 0; q < 59; ++q)
      if (thet >= smear_table.edge[q]) {
        row = q + 1;
        break;
      }
    const float f = smear_table.f[row - 1][col - 1];
    // Raw and corrected energy get the same factor, so their ratio is kept.
    fixups::set_rword("ECAL", k, er.JEERAW, fixups::rword("ECAL", k, er.JEERAW) * f);
    fixups::set_rword("ECAL", k, er.JEE, fixups::rword("ECAL", k, er.JEE) * f);
  }
}

namespace qgebsm {
// Row and column count from 1; 0 means no table yet or an index outside it.
float factor(int q, int c) {
  if (!smear_table.made || q < 1 || q > 59 || c < 1 || c > 160) return 0;
  return smear_table.f[q - 1][c - 1];
}
void forget() {
  // Clearing the flag is enough, since make overwrites every factor and edge.
  smear_table.made = false;
  event_blocks = {};
}
}  // namespace qgebsm
