// The presampler fix-up of simulated events: PRES clusters in sectors that
// were inefficient in the real run assigned to the event are removed, and
// the CTRK and ECAL blocks that pointed to them are repaired.
#include <algorithm>
#include <array>
#include <cstdint>

#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/run_table.hpp"
#include "dst/qgpos.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"

namespace {

using zebra::bank::down;
using zebra::bank::live;

// First run of a period and its left and right sector masks; sector s is
// the bit of value 2^(2s-1).
struct Period {
  int first;
  uint32_t left, right;
};
constexpr std::array<Period, 30> kPeKill = {{
    {1, 0, 0},
    {5361, 0, 0x800000},
    {5604, 0, 0},
    {6002, 0x8, 0},
    {6127, 0x8, 0x20},
    {7046, 0x80000, 0x80A00000},
    {7200, 0x80000, 0xA00000},
    {7315, 0x80800, 0xA00000},
    {7515, 0x8080800, 0xA00000},
    {7575, 0x80800, 0xA80000},
    {7676, 0x8080800, 0xA80000},
    {8024, 0x80000000, 0},
    {8249, 0x80000008, 0},
    {8832, 0x80000208, 0x8000002},
    {8892, 0x80000000, 0},
    {9260, 0x80000000, 0xA000},
    {9414, 0x80000008, 0xA000},
    {9900, 0x80000008, 0xA020},
    {10010, 0x8000000A, 0xA020},
    {10403, 0x8002000A, 0xA020},
    {10423, 0x8000000A, 0xA020},
    {11006, 0x80000008, 0x8000800},
    {11071, 0x80020008, 0x8000800},
    {11513, 0x80000008, 0x8000800},
    {11667, 0x80020008, 0x8000800},
    {12018, 0x80000008, 0x8000800},
    {12860, 0x80800008, 0x8000800},
    {14769, 0x80800008, 0x8000802},
    {16002, 0xAAAAAAAA, 0xAAAAAAAA},
    {16238, 0x80800008, 0x8000802},
}};


// A block bank of the addressing table that is missing or empty, told.
void check_bank(int t, int code) {
  const std::string name = qg::block_name(t);
  const int l = down(qg::header(), t);
  if (!live(l)) return REPORT("QGPEFX", code, Severity::info, name + " bank does not exist.");
  if (IQ(l - 5) < 1) REPORT("QGPEFX", code + 1, Severity::error, name + " bank has 0 rows!");
}

// The CTRK blocks of every CTRK bank of the chain that point to PRES block
// n lose the pointer, those beyond it follow it down; the tracks that
// pointed to it.
int repoint_tracks(int n) {
  const int32_t id = fortran::hollerith("CTRK");
  const int jp = QGCIPA.JCIPRE, jw = QGCRPA.JCWPRE;
  int count = 0;
  for (int l : zebra::bank::chain(down(qg::header(), qg::kCTRK))) {
    const int nblk = IQ(l - 5), nd = IQ(l - 1), w1 = nd >= 1 ? IQ(l + 1) : -1;
    if (IQ(l - 4) != id || nblk < 1 || w1 < 0 || w1 > nd - 1) continue;
    const int ni = w1 / nblk, nr = (nd - 1 - w1) / nblk;
    if (jp < 1 || jp > ni) continue;
    for (int k = 1; k <= nblk; ++k) {
      int32_t& ipre = IQ(l + 1 + (k - 1) * ni + jp);
      if (ipre == n) {
        ipre = 0;
        if (jw >= 1 && jw <= nr) Q(l + 1 + nblk * ni + (k - 1) * nr + jw) = 0.0f;
        ++count;
      } else if (ipre > n) {
        --ipre;
      }
    }
  }
  return count;
}

}  // namespace

void QGPEFX() {
  const int lqg = qg::header();
  if (!live(lqg)) return REPORT("QGPEFX", 1, Severity::error, "QG bank does not exist.");
  if (!live(down(lqg, qg::kPRES))) return REPORT("QGPEFX", 2, Severity::info, "PRES bank does not exist.");
  QGFUNS();
  if (!live(down(lqg, qg::kGNRL))) return REPORT("QGPEFX", 3, Severity::error, "GNRL bank does not exist.");
  check_bank(qg::kCTRK, 4);
  check_bank(qg::kECAL, 6);
  if (fixups::iword("GNRL", 1, QGGIPA.JGIEXP) < 1000)
    return REPORT("QGPEFX", 8, Severity::info, "Will not kill PE sectors in data.");
  int irun = 0, ievt = 0;
  QGRUEV(irun, ievt);
  const Period& p = *(std::upper_bound(kPeKill.begin() + 1, kPeKill.end(), irun,
                                       [](int run, const Period& q) { return run < q.first; }) -
                      1);
  for (int n = QGSFUN.I(16 + qg::kPRES); n >= 1; --n) {
    if (!(fixups::iword("PRES", n, QGPIPA.JPSOUR) & 32)) continue;
    const float phi = fixups::rword("PRES", n, QGPRPA.JPPHI), thet = fixups::rword("PRES", n, QGPRPA.JPTHET);
    const int s = ((zebra::bank::int_part(16.0f * phi / 6.283185f + 16.0f) % 16) + 16) % 16 + 1;
    const bool left = thet > 2.525f && thet < 2.75f, right = thet > 0.4f && thet < 0.625f;
    if (!left && !right) continue;
    if (!((left ? p.left : p.right) & (1u << (2 * s - 1)))) continue;
    REPORT("QGPEFX", left ? 100 + s : 116 + s, Severity::info,
           fortran::format(left ? "Removed PRES cluster from left sector " : "Removed PRES cluster from right sector",
                           fortran::I(3, s)));
    fixups::set_gnrl_count(QGGIPA.JGNPRE, QGSFUN.I(16 + qg::kPRES) - 1);
    if (repoint_tracks(n) != fixups::iword("PRES", n, QGPIPA.JPNCTR))
      REPORT("QGPEFX", 9, Severity::error, "Mismatch of number of CTRK segments pointing to PRES row.");
    if (const int ieca = fixups::iword("PRES", n, QGPIPA.JPIECA); ieca > 0) {
      int npre = 0, oki = 0, okr = 0;
      float r = 0;
      QGFWRD("ECAL", ieca, QGEIPA.JENPRE, npre, oki, 0, r, okr);
      if (!live(down(lqg, qg::kECAL)))
        REPORT("QGPEFX", 11, Severity::error, "PRES segment points to missing ECAL bank.");
      else if (!oki || npre < 1)
        REPORT("QGPEFX", 10, Severity::error, "Mismatch of number of PRES segments pointing to ECAL row.");
      else
        QGSWRD("ECAL", ieca, QGEIPA.JENPRE, npre - 1, oki, 0, 0.0f, okr);
    }
    fixups::remove_block(qg::kPRES, n, "QGPEFX", 12);
  }
}
