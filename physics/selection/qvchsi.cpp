// /CHARGINO/Rerun: the chargino preselection and the express line run
// again on the event in memory; the header copy of EVT2 follows them and
// the changed bits are listed.
#include <cstdint>
#include <string>

#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "physics/selection/classify.hpp"
#include "libs/evtype.hpp"
#include "physics/selection/vimsel.hpp"
#include "zebra/bank_reads.hpp"

namespace {

constexpr int kEvty = 28, kEvt2 = 29;  // /CRO/ words; REV data words 13 and 14

void out(const std::string& s) { fortran::uwrite_line(6, s); }
std::string bit_name(int word, int bit) { return kEventTypeBits[(word == kEvty ? 0 : 32) + bit - 1]; }
bool on(uint32_t w, int bit) { return (w >> (bit - 1)) & 1u; }

}  // namespace

void QVCHSI() {
  namespace zb = zebra::bank;
  const int lrev = RCLINK.I(lk::kREV);
  if (lrev > 0 && zb::nd(lrev) >= 14) {
    for (int k = 0; k < 2; ++k) {
      const uint32_t head = uint32_t(CRO.I(kEvty + k)), rev = uint32_t(IQ(lrev + 13 + k));
      if (head == rev) continue;
      out(" ** EVTY differs in HEAD and REV **");
      for (int b = 1; b <= 32; ++b)
        if (on(head ^ rev, b))
          out(" " + bit_name(kEvty + k, b) + (on(head, b) ? " set in USHEAD" : " set in REV"));
    }
  }
  const uint32_t before[2] = {uint32_t(CRO.I(kEvty)), uint32_t(CRO.I(kEvt2))};
  uint32_t t = before[1] & ~0x7E00u;  // bits 10-15
  const selection::Classifiers& s = selection::classifiers();
  int loose = 0, tight = 0;
  s.vimsel(loose, tight);
  if (loose & 1) t |= 1u << 9;
  if (loose & 2) t |= 1u << 10;
  if (loose & 4) t |= 1u << 11;
  if (tight > 0) t |= 1u << 12;
  int r = 0;
  s.hielin(r);
  if (r == 1 || r == 2) t |= 1u << 13;
  if (r == 2) t |= 1u << 14;
  CRO.I(kEvt2) = int32_t(t);
  const uint32_t now[2] = {uint32_t(CRO.I(kEvty)), t};
  if (now[0] == before[0] && now[1] == before[1]) {
    out(" ** Event type didnt change after VIMSEL **");
    return;
  }
  out(" ** Event type differs after VIMSEL **");
  for (int k = 0; k < 2; ++k)
    for (int b = 1; b <= 32; ++b)
      if (on(now[k] ^ before[k], b))
        out(" " + bit_name(kEvty + k, b) + (on(now[k], b) ? " set now" : " no longer set"));
}
