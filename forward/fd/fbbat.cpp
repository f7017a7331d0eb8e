// The FB event processing of a side: the bank tree FBSI / FBQU / FBPL, the
// tube values of a plane from the raw bank (with the plane's common
// baseline) or from the dense data, and the debug dump.
#include <algorithm>
#include <string>

#include "fortran/format.hpp"
#include "forward/fd/fb.hpp"
#include "forward/fd/fd.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

using fortran::A;
using fortran::I;
using zebra::bank::chain_find;
using zebra::bank::down;
using zebra::bank::iword;
using zebra::bank::live;

// True once the experiment 8 warning is out, so FBODGE, called for every plane, reports it once
// per job until the reset clears it.
bool g_expt8_told = false;

int id_of(int l) { return IQ(l - 5); }
int by_id(int head, int id) {
  return chain_find(head, [id](int l) { return id_of(l) == id; });
}
// The new bank comes back zeroed, with id as its numeric identifier, which by_id searches for.
// With jb = 1 the bank stands alone and sup itself receives its address; with a negative jb it
// hangs from structural link -jb of sup.
int lift(int32_t& sup, int jb, int b, int id) {
  int32_t l = 0;
  MZLIFT(ixevent(), l, sup, jb, fbb::desc(b), 0);
  IQ(l - 5) = id;
  return l;
}

// The FB raw bank of a side when the full raw data are there, else 0.
int raw_bank(int s) {
  if (!live(RCLINK.I(lk::kDA)) || FDLINK.I(fdl::at(fdl::kRawSide, 1)) == 0 ||
      FDLINK.I(fdl::at(fdl::kRawSide, 2)) == 0)
    return 0;
  // The link is looked up once and kept in FDLINK; a zero word means not yet looked up.
  int& l = FDLINK.I(fdl::at(fdl::kFbRaw, s));
  if (l == 0) l = down(FDLINK.I(fdl::at(fdl::kSideRaw, s)), 4);
  return live(l) ? l : 0;
}

}  // namespace

namespace fb::detail {
void reset_bat_state() { g_expt8_told = false; }
XTAVO_JOB_RESET(reset_bat_state, kProcessor)
// The FB raw bank of side s under the full raw data, 0 without.
int raw_of(int s) { return raw_bank(s); }
// The 32 12-bit counts of group g of a raw FB bank.
void unpack_group(int raw, int g, int* counts) {
  // Word 1 of the bank is the time-out flag, so group g fills words 16(g - 1) + 2 to 16g + 1, two
  // tubes a word with the odd tube in the high half. Group 2 starts at word 18, whose bits 16-27
  // give tube 1 and bits 0-11 tube 2.
  for (int k = 1; k <= 16; ++k) {
    const uint32_t w = static_cast<uint32_t>(iword(raw, 1 + 16 * (g - 1) + k));
    counts[2 * k - 2] = static_cast<int>((w >> 16) & 0xFFF);
    counts[2 * k - 1] = static_cast<int>(w & 0xFFF);
  }
}
// A time-out is only reported; the callers go on and unpack the counts.
void report_timeout(int raw, int s, const char* routine) {
  if (iword(raw, 1) == 1) REPORT(routine, 3, Severity::error, fortran::format(A("TIMOUT OCCURED SIDE"), I(2, s)));
}
}  // namespace fb::detail

void FBBAT(int s) {
  FBWORK.I(1) = s;
  // Registers the link area with ZEBRA on the first call. Words 3-4 become structural links and
  // 5-16 reference links, which ZEBRA keeps up to date when it moves banks.
  if (FBLINK.I(1) == 0) MZLINT(ixstor(), "/FBLINK/", FBLINK.I(1), FBLINK.I(5), FBLINK.I(16));
  // The side's previous tree goes first, and its link is zeroed so that the new FBSI does not
  // chain to a dropped bank.
  if (int32_t old = FBLINK.I(2 + s); live(old)) MZDROP(ixstor(), old, " ");
  FBLINK.I(2 + s) = 0;
  lift(FBLINK.I(2 + s), 1, fbb::kSide, s);
  for (int q = 1; q <= 4; ++q) {
    FBWORK.I(2) = q;
    const int cs = FDLINC.I(43 + s);
    if (!live(cs)) return REPORT("FBBAT", 90, Severity::fatal, "No FB side calibration bank !");
    FBLINC.I(4) = by_id(down(cs, 1), q);
    if (!FBLINC.I(4)) return REPORT("FBBAT", 90 + q, Severity::fatal, "No FB quadrant calibration bank !");
    int32_t si = FBLINK.I(2 + s);
    FBLINK.I(5) = lift(si, -1, fbb::kQuad, q);
    int hits = 0, lines = 0;
    for (int p = 1; p <= 3; ++p) {
      FBWORK.I(3) = p;
      // FBLINE and FBLPOS take their tube factors from this link, so it must point to plane p
      // before they run.
      FBLINC.I(5) = by_id(down(FBLINC.I(4), 1), p);
      if (!FBLINC.I(5)) return REPORT("FBBAT", 95 + p, Severity::fatal, "No FB plane calibration bank !");
      FBDDIN();
      // FBDDIN left the number of present tubes in word p. With none it has dropped the plane bank
      // and zeroed FBLINK 6, so FBLINE must not be called.
      if (IQ(FBLINK.I(5) + p) != 0) {
        hits += IQ(FBLINK.I(5) + p);
        FBLINE();
        lines += IQ(FBLINK.I(5) + p + 3);
      }
    }
    // A quadrant survives only with two lines or more over its three planes. Raw data flag all 32
    // tubes of a plane as present, so there the line count decides. The links to the dropped banks
    // are cleared with it.
    if (hits == 0 || lines < 2) {
      int32_t qu = FBLINK.I(5);
      MZDROP(ixstor(), qu, " ");
      FBLINK.I(5) = FBLINK.I(6) = FBLINK.I(7) = 0;
    } else {
      FBSPT();
      IQ(FBLINK.I(2 + s) + 1) += IQ(FBLINK.I(5) + 8) + IQ(FBLINK.I(5) + 9);
    }
  }
  FBZOUT();
}

void FBDDIN() {
  const int s = FBWORK.I(1), q = FBWORK.I(2), p = FBWORK.I(3);
  const bool fwd = fbg::forward(s, q, p) != 0;
  int hp = p;
  // Only the plane to be read is remapped; the forward flag and the bank identifier keep the
  // logical plane p.
  if (CRO.I(cro::kExperiment) > 7) FBODGE(hp);
  const int hq = fbg::hw_quadrant(s, q);
  int* values = &FBWORK.I(4);
  int* flags = &FBWORK.I(36);
  int r = 0;
  std::fill(values, values + 32, 0);
  std::fill(flags, flags + 32, 0);
  const int side_raw = FDLINK.I(fdl::at(fdl::kSideRaw, s));
  // Raw values arrive with the baseline already subtracted, so r stays 0. Dense values are
  // absolute, and their plane reference is fetched by the negative plane number and subtracted
  // below.
  if (live(side_raw) && live(down(side_raw, 4))) {
    bool found = false;
    FBRWIN(hp, hq, s, values, found);
    std::fill(flags, flags + 32, found ? 1 : 0);
  } else if (!live(FDLINK.I(fdl::kFdd))) {
    REPORT("FBDDIN", 9, Severity::info, " NO FB DATA");
  } else {
    int ref[32], f[32];
    FBDGET(-hp, hq, s, ref, f);
    r = ref[0];
    FBDGET(hp, hq, s, values, flags);
  }
  int32_t qu = FBLINK.I(5);
  const int pl = FBLINK.I(6) = lift(qu, -2, fbb::kPlane, p);
  // The reference stays with the plane because tube() needs it for its hit limit. With r = 200, a
  // count of 0 is stored as -200 and an absent tube, read as -1, as -201.
  IQ(pl + 33) = r;
  int n = 0;
  for (int t = 1; t <= 32; ++t) {
    // For a plane that is not forward the order is reversed: tube 1 takes the 32nd value read.
    IQ(pl + t) = (fwd ? values[t - 1] : values[32 - t]) - r;
    n += flags[t - 1] != 0;
  }
  IQ(FBLINK.I(5) + p) = n;
  if (n == 0) {
    int32_t l = FBLINK.I(6);
    MZDROP(ixstor(), l, " ");
    FBLINK.I(6) = 0;
  }
}

void FBRWIN(int plane, int quadrant, int s, int* values, bool& found) {
  int raw[32] = {};
  found = false;
  std::fill(values, values + 32, 0);
  if (!live(RCLINK.I(lk::kDA)) || FDLINK.I(fdl::at(fdl::kRawSide, 1)) == 0 ||
      FDLINK.I(fdl::at(fdl::kRawSide, 2)) == 0)
    return REPORT("FBRWIN", 2, Severity::error, "No FB data, but FBRWIN called!!!");
  const int l = raw_bank(s);
  if (!l) return REPORT("FBRWIN", 2, Severity::error, "No FB data, but FBRWIN called!!!");
  fb::detail::report_timeout(l, s, "FBRWIN");
  // Groups run plane fastest: quadrant 2, plane 3 is group 6.
  fb::detail::unpack_group(l, 3 * (quadrant - 1) + plane, raw);
  float baseline = 0.0f;
  FBPED(raw, values, baseline);
  found = true;
}

void FBPED(const int* raw, int* out, float& baseline) {
  int bins[205] = {};
  // Bins of 20 counts; the largest 12-bit count, 4095, falls in the last bin, 204.
  for (int t = 0; t < 32; ++t) ++bins[std::clamp(raw[t] / 20, 0, 204)];
  int m = 0;
  // The fullest bin marks the baseline, the lowest one on a tie. The baseline is the mean of the
  // bin centres within two bins of it, so a few tubes with large pulses do not pull it. With all
  // 32 tubes at 205 it is 210, and each output is -5.
  for (int j = 1; j < 205; ++j)
    if (bins[j] > bins[m]) m = j;
  double sum = 0.0, n = 0.0;
  for (int j = std::max(0, m - 2); j <= std::min(204, m + 2); ++j) sum += bins[j] * (20.0 * j + 10.0), n += bins[j];
  if (n > 0) baseline = static_cast<float>(sum / n);
  for (int t = 0; t < 32; ++t) out[t] = static_cast<int>(static_cast<float>(raw[t]) - baseline);
}

void FBODGE(int& plane) {
  if (CRO.I(cro::kExperiment) != 8) return;
  if (!g_expt8_told) {
    g_expt8_told = true;
    REPORT("FBODGE", 91, Severity::warning, " S2Q4 planes remapped for Expt 8 ");
  }
  // Planes 1 and 3 change places and 2 stays. Side and quadrant come from FBWORK, which must be
  // set before the call.
  if (FBWORK.I(1) == 2 && FBWORK.I(2) == 4) plane = 4 - plane;
}

void FBDBG(const char* options, const char* text) {
  REPORT("FBDBG", 1, Severity::info, text);
  const std::string o = options;
  const bool all = o.find('*') != std::string::npos;
  auto has = [&](char c) { return all || o.find(c) != std::string::npos; };
  if (has('B'))
    for (int s = 1; s <= 2; ++s)
      if (live(FBLINK.I(2 + s))) DZSHOW("FBSI", ixstor(), FBLINK.I(2 + s), "BDV", 0, 0, 0, 0);
  if (has('C'))
    for (int s = 1; s <= 2; ++s)
      if (live(FDLINC.I(43 + s))) DZSHOW("FBCS", ixstor(), FDLINC.I(43 + s), "BDV", 0, 0, 0, 0);
  // The asterisk does not cover T; this bank is shown only when the letter is given.
  if (o.find('T') != std::string::npos && live(FBLINC.I(6))) DZSHOW("FBLINC", ixstor(), FBLINC.I(6), "BV", 0, 0, 0, 0);
  if (has('P'))
    for (int s = 1; s <= 2; ++s)
      if (live(FDLINK.I(fdl::at(fdl::kFb, s)))) DZSHOW("FBPA", ixstor(), FDLINK.I(fdl::at(fdl::kFb, s)), "BV", 0, 0, 0, 0);
}
