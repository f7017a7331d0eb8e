// Small pieces the commands and the histogram stage use: the bad-pad list
// SWOB edited by command (pads of a range of ends, towers, layers and rows
// marked dead or noisy, or taken off the list), and the cluster selector
// with its most-energetic-cluster-of-an-end form.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "fortran/format.hpp"
#include "forward/sw/detail/swutil.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

using zebra::bank::down;
using zebra::bank::live;

void bad(int code, const char* text) { REPORT("SWSOBT", code, Severity::error, text); }

// The pad's entry without its status: end, layer - 1, tower, row.
uint32_t pad_word(int e, int j, int k, int r) {
  return static_cast<uint32_t>(e) << 30 | static_cast<uint32_t>(j - 1) << 25 | static_cast<uint32_t>(k) << 19 |
         static_cast<uint32_t>(r) << 13;
}

// One pad set to status s (0 off the list); the bank at l may move.
void set_pad(int32_t& l, uint32_t pad, int s) {
  const int n = std::clamp(IQ(l + 1), 0, std::max(0, IQ(l - 1) - 1));
  if (s == 0) {
    int kept = 0;
    for (int i = 1; i <= n; ++i) {
      const int32_t w = IQ(l + 1 + i);
      if ((static_cast<uint32_t>(w) & 0xFFFFFF00u) != pad) IQ(l + 2 + kept++) = w;
    }
    if (kept == n) return;
    IQ(l + 1) = kept;
    MZPUSH(ixstor(), l, 0, kept + 1 - IQ(l - 1), "I");
    return;
  }
  for (int i = 1; i <= n; ++i)
    if ((static_cast<uint32_t>(IQ(l + 1 + i)) & 0xFFFFFF00u) == pad) {
      IQ(l + 1 + i) = static_cast<int32_t>(pad | static_cast<uint32_t>(s));
      return;
    }
  MZPUSH(ixstor(), l, 0, n + 2 - IQ(l - 1), "I");
  IQ(l + 1) = n + 1;
  IQ(l + 2 + n) = static_cast<int32_t>(pad | static_cast<uint32_t>(s));
}

}  // namespace

void SWSOBT(int iend, int itower, int ilayer, int irow, int istat) {
  if (iend < 0 || iend > 2)
    return REPORT("SWSOBT", 1, Severity::error,
                  fortran::format("An end value of ", fortran::I(9, iend), " is not valid"));
  if (itower < 0 || itower > 32)
    return REPORT("SWSOBT", 2, Severity::error,
                  fortran::format("A tower value of ", fortran::I(9, itower), " is not valid"));
  if (ilayer < 0 || ilayer > 19)
    return REPORT("SWSOBT", 3, Severity::error,
                  fortran::format("A layer value of ", fortran::I(9, ilayer), " is not valid"));
  if (irow < -2 || irow > 32)
    return REPORT("SWSOBT", 4, Severity::error,
                  fortran::format("A row value of ", fortran::I(9, irow), " is not valid"));
  if (istat < 0 || istat > 2)
    return REPORT("SWSOBT", 5, Severity::error, fortran::format("Invalid pad code:", fortran::I(12, istat)));
  const int swct = sw::swct();
  if (!live(swct)) return bad(6, "Calibration header SWCT doesn't exist");
  int32_t l = down(swct, 6);
  if (!live(l)) {
    if (istat == 0) return;
    int32_t sup = swct;
    MZBOOK(ixcons(), l, sup, -6, "SWOB", 0, 0, 1, SWZIO.I(11) ? SWZIO.I(11) : 2, 0);
    IQ(l + 1) = 0;
  }
  const int e1 = iend == 0 ? 1 : iend, e2 = iend == 0 ? 2 : iend;
  const int k1 = itower == 0 ? 1 : itower, k2 = itower == 0 ? 32 : itower;
  const int j1 = ilayer == 0 ? 1 : ilayer, j2 = ilayer == 0 ? 19 : ilayer;
  const int r1 = irow == 0 || irow == -1 ? 1 : irow == -2 ? 17 : irow;
  const int r2 = irow == 0 || irow == -2 ? 32 : irow == -1 ? 16 : irow;
  for (int e = e1; e <= e2; ++e)
    for (int k = k1; k <= k2; ++k)
      for (int j = j1; j <= j2; ++j)
        for (int r = r1; r <= r2; ++r) set_pad(l, pad_word(e, j, k, r), istat);
  SWLCAL.I(7) = l;
}

namespace {
// What the last selection was asked and gave, for stepping through.
struct Selection {
  int key = -1, ikey = 0, match = 0, result = 0, event = -1;
  float value = 0;
} g_last;
}  // namespace

void SWCSEL(int key, float value, int match, int ikey, int& iclus) {
  const Selection asked{key, ikey, match, 0, CRO.I(cro::kEvent), value};
  auto remember = [&](int result) {
    g_last = asked;
    g_last.result = result;
  };
  if (key < 0 || key > 140) {
    REPORT("SWCSEL", 1, Severity::error, fortran::format("Bad value for KEY:", fortran::I(9, key)));
    return remember(iclus);
  }
  if (ikey < -140 || ikey > 140) {
    REPORT("SWCSEL", 2, Severity::error, fortran::format("Bad value for IKEY:", fortran::I(9, ikey)));
    return remember(iclus);
  }
  const bool again = ikey == 0 && g_last.ikey == 0 && key == g_last.key && match == g_last.match &&
                     value == g_last.value && iclus == g_last.result && asked.event == g_last.event;
  const int first = again ? iclus + 1 : 1;
  int result = 0;
  if (key != 0 || ikey != 0) {
    int n = 0;
    if (sw::fo() > 0 && sw::sw_bank() > 0) SWGNGC(n);
    float best = ikey > 0 ? -1000.0f : 1000.0f, rec[140];
    for (int i = first; i <= n; ++i) {
      SWGTGC(i, rec);
      if (key != 0) {
        const float w = rec[key - 1];
        const bool pass = match < 0 ? w < value : match > 0 ? w > value : std::abs(w - value) < 0.001f * std::abs(value);
        if (!pass) continue;
      }
      if (ikey == 0) {
        result = i;
        break;
      }
      const float w = rec[std::abs(ikey) - 1];
      if (ikey > 0 ? w > best : w < best) best = w, result = i;
    }
  }
  iclus = result;
  remember(result);
}

void SWSELE(int iend, int& icl) {
  if (iend < 0 || iend > 2) {
    REPORT("SWSELE", 1, Severity::error, fortran::format("Bad value for IEND:", fortran::I(12, iend)));
    return;
  }
  SWCSEL(iend == 0 ? 0 : 1, static_cast<float>(iend), 0, 11, icl);
}

namespace sw {
void reset_selection() { g_last = {}; }
XTAVO_JOB_RESET(reset_selection, kProcessor)
}  // namespace sw
