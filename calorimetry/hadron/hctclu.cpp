// The TCLU step of HB and HE: one tower cluster per tower hit, with its
// direction, its energy corrected for the chamber gain and, in the barrel,
// the share of the second amplitude.
#include <cmath>

#include "calorimetry/hadron/hc.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;

struct Twin {
  const char* routine;
  int top_word;
  const char* ch, *pc;
  int header_size;
  bool share;
  Severity bad_gain;
};
const Twin kHB{"HBTCLU", lk::kHB, "HBCH", "HBPC", 2, true, Severity::warning};
const Twin kHE{"HETCLU", lk::kHE, "HECH", "HEPC", 3, false, Severity::error};

void tclu(const Twin& t) {
  int32_t top = RCLINK.I(t.top_word);
  if (!live(top)) return;
  if (!live(link(top, 2))) {
    int32_t l = 0;
    MZBOOK(ixevent(), l, top, -2, t.ch, t.header_size, t.header_size, t.header_size, 2, 0);
  }
  const int head = link(RCLINK.I(t.top_word), 2);
  const int hh = link(RCLINK.I(t.top_word), 1);
  if (live(link(head, 1)) || !live(hh) || !live(link(hh, 1))) return;
  const int n = std::min(IQ(hh + 1), nd(link(hh, 1)) / 8);
  if (n <= 0) return;
  const float scale = HCCCOM.R(hcc::kScale) > 0 ? 30.0f / HCCCOM.R(hcc::kScale) : 1.0f;
  for (int i = 1; i <= n; ++i) {
    int32_t sup = link(RCLINK.I(t.top_word), 2), l = 0;
    MZBOOK(ixevent(), l, sup, -1, t.pc, 1, 0, 15, hc::ioch_words(), 0);
    const int hits = link(link(RCLINK.I(t.top_word), 1), 1);
    const int second = t.share ? link(link(RCLINK.I(t.top_word), 1), 2) : 0;
    const int o = hits + 8 * (i - 1);
    const float e = Q(o + 6), theta = Q(o + 1), phi = Q(o + 3);
    IQ(l + 1) = 2;
    IQ(l + 2) = i;
    Q(l + 4) = e;
    Q(l + 5) = 1.2f * std::sqrt(std::max(e, 0.0f));
    Q(l + 6) = theta, Q(l + 7) = Q(o + 2), Q(l + 8) = phi, Q(l + 9) = Q(o + 4);
    Q(l + 10) = std::sin(theta) * std::cos(phi);
    Q(l + 11) = std::sin(theta) * std::sin(phi);
    Q(l + 12) = std::cos(theta);
    const float ec = e * scale;
    float g = 0;
    int mask = 0;
    const int hw = zebra::bank::int_part(Q(o + 7)), tower = zebra::bank::int_part(Q(o + 8));
    HTGTGF(hw, tower, g, mask);
    if (!(g > 0)) {
      REPORT(t.routine, 1, t.bad_gain,
             fortran::format("Bad gain correction:", fortran::F(14, 6, g), " Hwedge/Tower=", fortran::I(4, hw),
                             fortran::I(4, tower)));
      g = 1.0f;
    }
    Q(l + 13) = ec / g;
    Q(l + 14) = 1.2f * std::sqrt(std::max(ec, 0.0f)) / g;
    IQ(l + 3) = mask;
    if (live(second) && nd(second) >= 8 * i && e != 0) Q(l + 15) = Q(second + 8 * (i - 1) + 6) / e;
  }
  IQ(link(RCLINK.I(t.top_word), 2) + 1) = n;
}

}  // namespace

void HBTCLU() { tclu(kHB); }
void HETCLU() { tclu(kHE); }
