// The FK calorimeter's event processing: signals of a side, pedestals,
// segment energies, the cluster finder, radius and azimuth of the clusters
// and their bank FKPA; its cards and built-in constants.
#include <cmath>
#include <string>

#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "forward/fd/fd.hpp"
#include "forward/fd/fk.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

using fortran::A;
using fortran::F;
using fortran::I;
using zebra::bank::down;
using zebra::bank::live;

// The segments form a ring: the left neighbour of 1 is 16, and the right neighbour of 16 is 1.
int left_of(int s) { return (s + 14) % 16 + 1; }
int right_of(int s) { return s % 16 + 1; }
int level() { return CRO.I(cro::kDebug); }
uint32_t upper(int32_t w) { return static_cast<uint32_t>(w) >> 16; }

}  // namespace

namespace fd::detail {
// The calibration source flags of an earlier run.
void reset_fk_state() { FKCALF.clear(); }
XTAVO_JOB_RESET(reset_fk_state, kProcessor)
}  // namespace fd::detail

void FKINIT() {
  FKESC.clear();
  for (int w = 321; w <= 324; ++w) FKCALS.R(w) = -1.0f;
  FDCAEN.I(fd::kFK) = 0;
  // FFREAD changes a variable only if its card is given, so the values set here are the defaults:
  // no scale constants, and the energy-radius correction switched on.
  FKRECN.I(fkr::kApply) = 1;
  FFKEY("FKESCALE", FKESC.rat(fke::kAlpha), 2, "REAL");
  FFKEY("FKENRC", FKRECN.at(fkr::kApply), 1, "LOGICAL");
}

void FKSETR() {}
void FKFIN() {}

void FKMONI() {
  if (level() > 0 || CRO.I(cro::kEvent) == 1) REPORT("FKMONI", 99, Severity::info, "Dummy routine called");
}

void FKBAT(int side) {
  FKSEG.clear();
  // The switches of both sides are reset when side 1 is processed, so side 1 has to come first in
  // each event; side 2 relies on that reset.
  if (side == 1)
    for (int s = 1; s <= 2; ++s)
      for (int g = 1; g <= 16; ++g) fkc::calibrated(g, s) = 1;
  FKOUT.clear();
  const int sb = FDLINK.I(fdl::at(fdl::kSide, side));
  // An FKPA that is already there is taken as it is and nothing is computed again. FKOUT then
  // stays empty, so the clusters must be read from the bank.
  if (const int old = down(sb, 5); live(old)) {
    FDLINK.I(fdl::at(fdl::kFk, side)) = old;
    return;
  }
  FKINIC(side);
  float* pre = &fks::at(fks::kPre, 1);
  float* out = &fks::at(fks::kOut, 1);
  float* in = &fks::at(fks::kIn, 1);
  FKDATA(side, pre, out, in);
  FKSUBP(side, pre, out, in);
  for (int g = 1; g <= 16; ++g) {
    // A segment that is switched off keeps the zero energies left by the clear, so it adds nothing
    // to a cluster.
    if (!fkc::calibrated(g, side)) continue;
    const float a = fkc::alpha(side);
    fks::at(fks::kEout, g) = a * fkc::gain(1, g, side) * fks::at(fks::kOut, g);
    // The presampler constant is stored as the ratio BETA/ALPHA, so it is multiplied by ALPHA
    // again.
    fks::at(fks::kEpre, g) = a * fkc::beta(side) * fkc::gain(2, g, side) * fks::at(fks::kPre, g);
    fks::at(fks::kEtot, g) = fks::at(fks::kEpre, g) + fks::at(fks::kEout, g);
  }
  int n = 0;
  FKLSTR(&fks::at(fks::kEtot, 1), &fks::at(fks::kEpre, 1), &fks::at(fks::kEout, 1), n, &fko::seed(1),
         &fko::at(fko::kE, 1), &fko::at(fko::kEpre, 1), &fko::at(fko::kEout, 1), &fko::at(fko::kDe, 1));
  FKOUT.I(fko::kCount) = n;
  if (n > 0) FKOORD(side);
  // A negative count means that FKLSTR rejected the side. The signals are dumped while they are at
  // hand, and the bank is then written with no clusters.
  if (n < 0) {
    FKDUMP(side);
    FKOUT.I(fko::kCount) = 0;
  }
  FKZOUT(side);
  if (level() > 3 && FKOUT.I(fko::kCount) != 0) FKDUMP(side);
}

void FKDATA(int side, float* pre, float* out, float* in) {
  const int raw = FDLINK.I(fdl::at(fdl::kFkRaw, side));
  if (live(raw)) {
    for (int j = 1; j <= 16; ++j) {
      // The raw channels are turned by four segments against the numbering used here: channel 1
      // fills segment 5 and channel 13 fills segment 1. The bank holds inner, outer and presampler
      // signals in that order, 16 words each.
      const int s = (j + 3) % 16;  // segment - 1
      in[s] = static_cast<float>(upper(zebra::bank::iword(raw, j)));
      out[s] = static_cast<float>(upper(zebra::bank::iword(raw, 16 + j)));
      pre[s] = static_cast<float>(upper(zebra::bank::iword(raw, 32 + j)));
    }
    return;
  }
  if (live(FDLINK.I(fdl::kFdd))) {
    for (int g = 1; g <= 16; ++g) {
      float v[3];
      int found = 0;
      FKDGET(g, side, v, found);
      // A segment missing from the dense data is given its pedestal, so FKSUBP brings it to
      // exactly zero.
      pre[g - 1] = found ? v[0] : fkc::pedestal(1, g, side);
      out[g - 1] = found ? v[1] : fkc::pedestal(2, g, side);
      in[g - 1] = found ? v[2] : fkc::pedestal(3, g, side);
    }
    return;
  }
  REPORT("FKDATA", 1, Severity::error, "FKDATA called with no FK raw data present!!!");
}

void FKSUBP(int side, float* pre, float* out, float* in) {
  for (int g = 1; g <= 16; ++g) {
    pre[g - 1] -= fkc::pedestal(1, g, side);
    out[g - 1] -= fkc::pedestal(2, g, side);
    in[g - 1] -= fkc::pedestal(3, g, side);
  }
}

void FKLSTR(const float* etot, const float* epre, const float* eout, int& n, int* seeds, float* e, float* ep, float* eo,
            float* de) {
  const float eb = CRO.I(cro::header(hword::kEbea)) * 0.001f;
  for (int k = 0; k < 10; ++k) seeds[k] = 0, e[k] = ep[k] = eo[k] = de[k] = 0.0f;
  bool taken[17] = {};
  float side_sum = 0.0f;
  n = 0;
  for (int pass = 0; pass < 10; ++pass) {
    int seed = 0;
    float best = 0.0f;
    // The highest free segment becomes the seed, and the lower number wins a tie. The test on seed
    // == 0 lets the first free segment in even if its energy is negative.
    for (int g = 1; g <= 16; ++g)
      if (!taken[g] && (seed == 0 || etot[g - 1] > best)) seed = g, best = etot[g - 1];
    if (seed == 0 || best < 0.5f) break;
    const int segs[3] = {left_of(seed), seed, right_of(seed)};
    float ec = 0.0f;
    // Segments that belong to an earlier cluster are left out, so no energy is counted twice.
    for (int g : segs)
      if (!taken[g]) ec += epre[g - 1] + eout[g - 1];
    side_sum += ec;
    // With a 27.5 GeV beam a cluster must lie between -5.5 and 55 GeV and the side sum may not
    // exceed 82.5. One failure rejects the whole side, including clusters already found.
    if (ec < -0.2f * eb || ec > 2.0f * eb || side_sum > 3.0f * eb) {
      REPORT("FKLSTR", 90, Severity::warning,
             fortran::format(A("FK data is rubbish; Eclus, Eside = "), fortran::G(14, 6, ec), fortran::G(14, 6, side_sum)));
      n = -1;
      return;
    }
    // A weak cluster ends the search and is not stored: a seed of 0.6 with 0.1 on each side sums
    // to 0.8 and stops here.
    if (ec < 1.0f) break;
    seeds[n] = seed;
    for (int g : segs) {
      if (taken[g]) continue;
      taken[g] = true;
      ep[n] += epre[g - 1];
      eo[n] += eout[g - 1];
    }
    e[n] = ep[n] + eo[n];
    // The error is 18% times the root of the energy, so 25 GeV gives 0.9 GeV.
    de[n] = 0.18f * std::sqrt(std::fmax(e[n], 0.0f));
    ++n;
  }
  if (n >= 4) REPORT("FKLSTR", 90, Severity::warning, "Nclus > 3");
}

void FKOORD(int side) {
  for (int n = 1; n <= FKOUT.I(fko::kCount); ++n) {
    const int k = fko::seed(n);
    const float outer = fks::at(fks::kOut, k);
    // The ratio uses signals after pedestal subtraction. An outer signal near zero or below gives
    // the fixed value 1.0e6 instead of a division.
    const float ratio = outer > 1e-6f ? fkc::gain(3, k, side) * fks::at(fks::kIn, k) / outer : 1.0e6f;
    const float el = fks::at(fks::kEtot, left_of(k)), er = fks::at(fks::kEtot, right_of(k));
    const float sum = er + fks::at(fks::kEtot, k) + el;
    // The asymmetry is positive towards the right neighbour: energies 2, 10 and 4 give (4 - 2) /
    // 16 = 0.125. Neighbours count here even if another cluster owns them.
    const float asym = sum != 0.0f ? (er - el) / sum : 0.0f;
    float r = 0.0f, dphi = 0.0f, dr = 0.0f, ddphi = 0.0f;
    FKRPHI(ratio, asym, r, dphi);
    if (r > 0.0f) {
      FKSRPH(ratio, asym, r, dphi, dr, ddphi);
    } else {
      // FKRPHI signals failure by a radius that is not positive. Its size is kept and a dr of zero
      // or less marks the failure: -250 is stored as 250 with dr -40 and code 91, while -310 gives
      // 310, dr -100 and code 92.
      const int code = -r > 300.0f ? 92 : 91;
      dr = -std::fabs(r + 210.0f);
      ddphi = 1.0f;
      r = -r;
      REPORT("FKOORD", code, Severity::warning,
             fortran::format(A("No FK radius calculated for cluster "), I(3, n), A(" side "), I(2, side)));
    }
    fko::at(fko::kR, n) = r;
    fko::at(fko::kDr, n) = dr;
    fko::at(fko::kRatio, n) = ratio;
    fko::at(fko::kAsym, n) = asym;
    // The offset dphi is in units of half a segment, 11.25 degrees. Segment 5 with dphi 0.5 gives
    // 4.5 * 22.5 + 5.625 = 106.875.
    fko::at(fko::kPhi, n) = (k - 0.5f) * 22.5f + dphi * 180.0f * 0.0625f;
    fko::at(fko::kDphi, n) = ddphi * 180.0f * 0.0625f;
  }
}

void FKZOUT(int side) {
  const int n = std::max(FKOUT.I(fko::kCount), 0);
  int32_t sup = FDLINK.I(fdl::at(fdl::kSide, side)), l = 0;
  if (!live(sup)) return;
  MZBOOK(ixevent(), l, sup, -5, "FKPA", 0, 0, 11 * n + 1, 3, 0);
  FDLINK.I(fdl::at(fdl::kFk, side)) = l;
  Q(l + 1) = static_cast<float>(n);
  // This is the word order of a cluster in FKPA. The 0 stands for the seed segment, which is an
  // integer in FKOUT and is converted to a float. Cluster 2 starts at word 13.
  static constexpr int kOrder[11] = {fko::kE, fko::kDe, fko::kEpre, fko::kEout, fko::kR, fko::kDr,
                                     fko::kPhi, fko::kDphi, 0, fko::kRatio, fko::kAsym};
  for (int c = 1; c <= n; ++c)
    for (int j = 0; j < 11; ++j)
      Q(l + 11 * (c - 1) + 2 + j) = kOrder[j] ? fko::at(kOrder[j], c) : static_cast<float>(fko::seed(c));
}

void FKDUMP(int side) {
  if (level() == 0) return;
  REPORT("FKDUMP", 1, Severity::info, fortran::format(A("FKSEG for side "), I(2, side)));
  print_line(fortran::format(fortran::X(2), "IPHI", fortran::X(6), fortran::X(8), "Pre ", fortran::X(8), "Out ", fortran::X(8),
                             "In  ", fortran::X(8), "Epre", fortran::X(8), "Eout"),
             1, 1);
  // Both tables list only segments with some energy, so those switched off do not appear.
  auto shown = [](int g) { return fks::at(fks::kEpre, g) != 0.0f || fks::at(fks::kEout, g) != 0.0f; };
  for (int g = 1; g <= 16; ++g)
    if (shown(g))
      print_line(fortran::format(I(6, g), fortran::X(6), F(12, 2, fks::at(fks::kPre, g)), F(12, 2, fks::at(fks::kOut, g)),
                                 F(12, 2, fks::at(fks::kIn, g)), F(12, 2, fks::at(fks::kEpre, g)), F(12, 2, fks::at(fks::kEout, g))));
  print_line(fortran::format(fortran::X(2), "IPHI", fortran::X(1), "SwCal", fortran::X(6), "PedPre", fortran::X(6), "PedOut",
                             fortran::X(6), "PedIn ", fortran::X(10), "CalPre", fortran::X(10), "CalOut", fortran::X(10), "CalIn "),
             1, 1);
  for (int g = 1; g <= 16; ++g)
    if (shown(g))
      print_line(fortran::format(I(6, g), fortran::L(6, fkc::calibrated(g, side) != 0), F(12, 2, fkc::pedestal(1, g, side)),
                                 F(12, 2, fkc::pedestal(2, g, side)), F(12, 2, fkc::pedestal(3, g, side)),
                                 F(16, 4, fkc::gain(1, g, side)), F(16, 4, fkc::gain(2, g, side)), F(16, 4, fkc::gain(3, g, side))));
  print_line("");
}
