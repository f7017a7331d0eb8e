// The luminometer's pad geometry with its survey, the monitor readings of
// the event, the z correction, the bad pads and dead towers, and the gain
// stage.
#include <bitset>
#include <cmath>
#include <string>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "forward/sw/detail/swutil.hpp"
#include "framework/framework.hpp"
#include "kernlib/kernlib.hpp"
#include "fortran/job_state.hpp"

namespace {

using zebra::bank::down;
using zebra::bank::nd;

// Depth offsets of the layers: steps of 0.66 up to layer 15, then 1.04.
constexpr float kDze[19] = {-0.04f, 0.62f, 1.28f, 1.94f, 2.60f, 3.26f, 3.92f, 4.58f, 5.24f, 5.90f,
                            6.56f,  7.22f, 7.88f, 8.54f, 9.20f, 10.24f, 11.28f, 12.32f, 13.36f};
constexpr int kMaptyp[8] = {1, 1, 2, 2, 1, 2, 2, 1};
constexpr float kRadLengths[19] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 18, 20, 22};

// The pattern repeats every four towers, with the first half of the table for odd layers and the
// second for even ones: layer 2, tower 3 takes entry 6, type 2.
int pad_type(int j, int k) { return kMaptyp[(k - 1) % 4 + (j % 2 == 1 ? 0 : 4)]; }

// The record of a bank of records of length n that is valid for the event:
// the last one not later than the event, the first when all are later; 0
// when the bank is not a whole number of records.
int valid_record(int l, int n) {
  const int len = nd(l);
  if (l <= 0 || len < n || len % n != 0) return 0;
  const int date = CRO.I(cro::header(hword::kDate)), time = CRO.I(cro::header(hword::kTime));
  int taken = 0;
  for (int r = 0; r < len / n; ++r) {
    const int rec = l + r * n;
    const int d = IQ(rec + 1), t = IQ(rec + 2);
    // Later records overwrite earlier choices, so the result is the latest valid one only if the
    // bank is in time order.
    if (r == 0 || d < date || (d == date && t <= time)) taken = rec;
  }
  return taken;
}

// The obituary entry of a pad, status bits zero.
int32_t obituary_key(int e, int j, int k, int r) {
  // The end sits at bit 30, the layer from 0 at 25, the tower at 19 and the row at 13: end 1,
  // layer 2, tower 3, row 4 gives 0x42188000.
  return static_cast<int32_t>(static_cast<uint32_t>(e) << 30 | static_cast<uint32_t>(j - 1) << 25 |
                              static_cast<uint32_t>(k) << 19 | static_cast<uint32_t>(r) << 13);
}

}  // namespace

namespace {
bool g_swcsrv_first = true;
void forget_swcsrv() { g_swcsrv_first = true; }
}  // namespace
XTAVO_JOB_RESET(forget_swcsrv, kProcessor)

void SWCSRV() {
  if (g_swcsrv_first) {
    g_swcsrv_first = false;
    for (int j = 0; j < 19; ++j) SWSURV.R(3687 + j) = kRadLengths[j];
  }
  const int sv = sw::item(3);
  if (sv <= 0) {
    REPORT("SWCSRV", 1, Severity::error, "Survey bank does not exist");
    return;
  }
  const float pi = fortran::pi<float>;
  for (int i = 1; i <= 2; ++i)
    for (int k = 1; k <= 32; ++k) {
      // Towers count in opposite directions at the two ends: tower 8 lies at pi at end 1 and at 0
      // at end 2. PROXIM then brings the angle within pi of pi.
      float phi = i == 1 ? pi / 2 + k * pi / 16 : pi / 2 - k * pi / 16;
      phi = PROXIM(phi, pi);
      for (int j = 1; j <= 19; ++j) {
        const float dze = kDze[j - 1] + (pad_type(j, k) == 2 ? 0.08f : 0.0f);
        const float z = Q(sv + 1) + Q(sv + 3) + dze;
        sws::R(j, k, i) = Q(sv + 2);
        sws::PHI(j, k, i) = phi;
        sws::Z(j, k, i) = i == 1 ? z : -z;
      }
    }
  // Towers 1 and 3 are of different pad types in every layer, so their mean is the layer's z
  // between the two types, 0.04 from either.
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 19; ++j) SWSURV.R(j + 19 * (i - 1)) = (sws::Z(j, 1, i) + sws::Z(j, 3, i)) / 2;
}

// Copies the monitor readings valid for the event into SWDATA. The words are zeroed first, so a
// missing header or record leaves 0 rather than the last event's values.
void SWUNPT() {
  for (int w = 345; w <= 434; ++w) SWDATA.R(w) = 0.0f;
  if (sw::swct() <= 0) return;
  const int n = CRO.I(cro::kRun) < 4315 ? 14 : 16;
  if (const int rec = valid_record(sw::item(8), n)) {
    for (int w = 0; w < 4; ++w) SWDATA.R(428 + w) = static_cast<float>(IQ(rec + 3 + w));
    for (int w = 0; w < 7; ++w) SWDATA.R(421 + w) = IQ(rec + 7 + w) / 100.0f;
    SWDATA.R(432) = IQ(rec + 14) / 100.0f;
    // The short records carry no jet-chamber readings: those words stay 0.
    if (n == 16) SWDATA.R(433) = IQ(rec + 16) / 100.0f, SWDATA.R(434) = IQ(rec + 15) / 100.0f;
  }
  if (const int rec = valid_record(sw::item(10), 78))
    for (int w = 0; w < 76; ++w) SWDATA.R(345 + w) = IQ(rec + 3 + w) / 10.0f;
}

void SWZCOR(int iend, float& z) {
  const int sv = sw::item(3);
  if (sv <= 0) {
    REPORT("SWZCOR", 1, Severity::error, "Survey bank does not exist");
    return;
  }
  // Mean of the four monitors divided by 10000, less the survey term that SWCSRV already put into
  // z. Four readings of 15000 give 1.5 before the subtraction; the sign follows the side of the
  // end.
  const float s = (SWDATA.R(swd::kMonitors) + SWDATA.R(429) + SWDATA.R(430) + SWDATA.R(431)) / 40000.0f - Q(sv + 3);
  z = iend == 1 ? z + s : z - s;
}

void SWGOBT(int iend, int itower, int ilayer, int irow, int& ibad) {
  // An invalid pad or a missing obituary reads as a good pad.
  ibad = 0;
  if (CRO.I(cro::kExperiment) >= 1000) return;
  auto bad = [](const char* what, int v, int code) {
    REPORT("SWGOBT", code, Severity::warning,
           fortran::format("A", what, " value of ", fortran::I(9, v), " is not valid"));
  };
  if (iend < 1 || iend > 2) return bad("n end", iend, 1);
  if (itower < 1 || itower > 32) return bad(" tower", itower, 2);
  if (ilayer < 1 || ilayer > 19) return bad(" layer", ilayer, 3);
  if (irow < 1 || irow > 32) return bad(" row", irow, 4);
  if (sw::swct() <= 0) {
    REPORT("SWGOBT", 5, Severity::warning, "Calibration header SWCT doesn't exist");
    return;
  }
  const int ob = sw::item(6);
  if (ob <= 0 || nd(ob) < 1) return;
  // The low status byte is shifted out of both sides, so an entry matches on its address alone.
  const uint32_t key = static_cast<uint32_t>(obituary_key(iend, ilayer, itower, irow)) >> 8;
  // The count in the bank's first word is held to the bank's length, so a count too large does not
  // read beyond it.
  const int n = std::min(IQ(ob + 1), nd(ob) - 1);
  for (int i = 1; i <= n; ++i) {
    const uint32_t w = static_cast<uint32_t>(IQ(ob + 1 + i));
    if (w >> 8 == key) {
      ibad = static_cast<int>(w & 0xFF);
      return;
    }
  }
}

// Reads the obituary once into one bit a pad, in place of a search by SWGOBT for each of them,
// then marks the dead towers. As there, the first entry for a pad decides and later ones are
// ignored.
void SWBADT(int& n) {
  SWDEDT.clear();
  n = 0;
  // Each pad's status as the first matching obituary entry gives it.
  static std::bitset<sww::kPad> seen, bad;
  seen.reset(), bad.reset();
  const int ob = sw::item(6);
  if (ob > 0 && nd(ob) >= 1 && CRO.I(cro::kExperiment) < 1000) {
    const int m = std::min(IQ(ob + 1), nd(ob) - 1);
    for (int i = 1; i <= m; ++i) {
      const uint32_t w = static_cast<uint32_t>(IQ(ob + 1 + i));
      int e, j, k, r;
      // An entry with bits 9-13 set matches no pad.
      if ((w >> 8 & 31) != 0 || !sw::obituary_pad(w, e, j, k, r)) continue;
      const int p = sww::pad(r, j, k, e);
      if (seen[p]) continue;
      seen[p] = true;
      bad[p] = (w & 0xFF) != 0;
    }
  }
  for (int e = 1; e <= 2; ++e)
    for (int j = 1; j <= 19; ++j)
      for (int k = 1; k <= 32; ++k) {
        int rows = 0;
        for (int r = 1; r <= 32; ++r) rows += bad[sww::pad(r, j, k, e)];
        // A tower is dead in a layer from 9 bad rows of 32 on; 8 still leave it alive.
        if (rows > 8) {
          SWDEDT.R(e + 2 * (j - 1) + 38 * (k - 1)) = 1.0f;
          ++n;
        }
      }
  if (sw_level() > 2) {
    print_line(fortran::format(" SWBADT: ", fortran::I(4, n), " dead towers"));
    for (int k = 1; k <= 32; ++k)
      for (int j = 1; j <= 19; ++j)
        for (int e = 1; e <= 2; ++e)
          if (SWDEDT.R(e + 2 * (j - 1) + 38 * (k - 1)) != 0.0f)
            print_line(fortran::format("   end", fortran::I(2, e), ", layer", fortran::I(3, j - 1), ", tower",
                                       fortran::I(3, k)));
  }
}

// Applies the gains to the pads in place and rebuilds the sums from the result, so a second call
// on the same event would apply the gains twice. Without the gain bank pads and sums stay as they
// were, yet the stage is marked done.
void SWGAIN() {
  const int ga = sw::item(4);
  if (ga > 0) {
    for (int w = 1; w <= 172; ++w) SWDATA.R(w) = 0.0f;
    for (int e = 1; e <= 2; ++e) {
      const int le = down(ga, e);
      for (int j = 1; j <= 19; ++j) {
        const int lj = down(le, j);
        // A full bank holds 32 towers of 32 rows. With a missing or shorter one the layer's pads
        // keep their values but still enter the sums.
        const bool gains = lj > 0 && nd(lj) >= 1024;
        // Three groups of layers have a total for each end: layer 1 in words 167-168, layers 2-15
        // in 169-170 and layers 16-19 in 171-172.
        const int total = j == 1 ? 167 : (j <= 15 ? 169 : 171);
        for (int k = 1; k <= 32; ++k) {
          if (SWFLAG.I(swf::tower(k, e)) == 0) continue;
          for (int r = 1; r <= 32; ++r) {
            float& p = sww::PCOR(r, j, k, e);
            if (gains) p *= Q(lj + 32 * (k - 1) + r);
            swd::rsum(r, e) += p;
            swd::tsum(k, e) += p;
            swd::lsum(j, e) += p;
            SWDATA.R(total + e - 1) += p;
          }
        }
      }
    }
  }
  sw_done(4);
}
