// The DST silicon cluster bank QGSI: two packed words per cluster, built
// from the clusters and hits of the event, and the clusters and hits
// rebuilt from it on DST input.
#include <algorithm>
#include <cmath>
#include <vector>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/framework.hpp"
#include "fortran/hollerith.hpp"
#include "kernlib/kernlib.hpp"
#include "tracking/silicon/detail/siutil.hpp"

namespace {

using fortran::I;
using zebra::bank::down;
using zebra::bank::iword;
using zebra::bank::live;
using zebra::bank::nd;

// Clusters packed per SIQGPK call. It sizes the local arrays in SIQGBF, while the total number of
// clusters isn't limited by it.
constexpr int kBatch = 200;

// Out-of-range values stick at the nearest limit instead of wrapping round in their bit field.
int32_t field(int32_t v, int lo, int hi) { return std::clamp(v, lo, hi); }
// Insert value v into bits from (0-based) of width w.
void put(int32_t& word, int32_t v, int from, int w) {
  // The mask keeps the other fields of the word intact and cuts off bits of v that don't fit. For
  // from 16 and w 3 it is 7 << 16. The width must stay below 32, or the shift is undefined.
  const uint32_t mask = ((1u << w) - 1u) << from;
  word = static_cast<int32_t>((static_cast<uint32_t>(word) & ~mask) | ((static_cast<uint32_t>(v) << from) & mask));
}
int32_t get(int32_t word, int from, int w) {
  // The shift is done unsigned so that the top bit, which holds the z-side flag, isn't smeared
  // over the result.
  return static_cast<int32_t>((static_cast<uint32_t>(word) >> from) & ((1u << w) - 1u));
}

// The SI bank of the event: the link word when it holds a live bank, else
// link 8 of CD.
int event_si() {
  // A live link alone is not enough: it must also be the SI bank of the current event's CD.
  // Otherwise both links are looked up afresh and set to 0 if absent, which lets SIQGBU tell a
  // missing CD from a missing SI.
  if (live(RCLINK.I(lk::kSI)) && RCLINK.I(lk::kSI) == down(down(RCLINK.I(lk::kREV), 4), 8)) return RCLINK.I(lk::kSI);
  RCLINK.I(lk::kCD) = live(down(RCLINK.I(lk::kREV), 4)) ? down(RCLINK.I(lk::kREV), 4) : 0;
  const int si = down(RCLINK.I(lk::kCD), 8);
  return RCLINK.I(lk::kSI) = live(si) ? si : 0;
}

}  // namespace

void SIQGPK(int n, const int* icode, const int* nch, const int* ioff, const float* pos, const float*, const float* pulse,
            const float* noise, int32_t* iw) {
  // Cleared first because put replaces only its own bits, and the channel fields are left
  // unwritten when a count or offset exceeds 8.
  for (int i = 0; i < 2 * n; ++i) iw[i] = 0;
  for (int i = 0; i < n; ++i) {
    int32_t& a = iw[2 * i];
    int32_t& b = iw[2 * i + 1];
    put(a, field(fortran::nint(100.0 * pos[i]), 0, 65535), 0, 16);
    if (nch[i] <= 8 && ioff[i] <= 8) {
      put(a, std::max(nch[i], 0) & 7, 16, 3);
      put(a, std::max(ioff[i], 0) & 7, 19, 3);
    }
    // The code splits by decimal digits: 105234 gives q 105 and r 234, hence z side 1, ladder 5,
    // detector 2 and h 34. SIQGUP joins them again as 1000 * 105 + 200 + 34.
    const int q = icode[i] / 1000, r = icode[i] % 1000;
    const int zside = q > 100 ? 1 : 0, ladder = q > 100 ? q - 100 : q;
    const int det = field(r / 100, 0, 3), h = r % 100;
    put(a, field(ladder, 0, 54), 22, 6);
    const double ph = std::max(static_cast<double>(pulse[i]), 2.0);
    // The pulse height is stored as a logarithm in steps of about one percent. A pulse of 100
    // gives 100 * (4.605 - 1), rounded to 361, and unpacks as about 100.5. The floor of 2 keeps
    // the logarithm defined; it stores 0, which unpacks as about 2.72.
    put(b, field(fortran::nint(100.0 * (std::log(ph) - 1.0)), 0, 1023), 0, 10);
    const double nz = 8.0 * noise[i];
    // Noise is logarithmic too, in units of one eighth: 2.0 gives 32 * ln 16, rounded to 89, and
    // returns as about 2.02. Zero or negative noise stores 0 and comes back as 0.125.
    put(b, nz > 0 ? field(fortran::nint(32.0 * std::log(nz)), 0, 255) : 0, 10, 8);
    put(b, det, 23, 2);
    put(b, h > 64 ? 0 : std::max(h, 0), 25, 6);
    put(b, zside, 31, 1);
  }
}

void SIQGUP(const int32_t* iw, int& icode, int& nch, int& ioff, float& pos, float&, float& pulse, float& noise) {
  const int32_t a = iw[0], b = iw[1];
  // The ladder's place depends on status bit 1 of the QGSI bank, which SIQGBF sets on the banks it
  // books. SILINK must therefore point to the bank the words came from before this is called.
  // Without the bit, the ladder is taken from five bits of the second word.
  const bool layout2 = live(SILINK.I(silk::kQgsi)) && JBIT(IQ(SILINK.I(silk::kQgsi)), 1) == 1;
  const int ladder = layout2 ? get(a, 22, 6) : get(b, 18, 5);
  icode = 1000 * (100 * get(b, 31, 1) + ladder) + 100 * get(b, 23, 2) + get(b, 25, 6);
  nch = get(a, 16, 3), ioff = get(a, 19, 3);
  pos = static_cast<float>(get(a, 0, 16) / 100.0);
  pulse = static_cast<float>(std::exp(get(b, 0, 10) / 100.0 + 1.0));
  noise = static_cast<float>(std::exp(get(b, 10, 8) / 32.0) * 0.125);
}

void SIQGBF() {
  int si = RCLINK.I(lk::kSI);
  if (si <= 0) {
    const int cd = down(RCLINK.I(lk::kREV), 4);
    if (!live(cd)) return REPORT("SIQGBF", 1, Severity::warning, "No CD bank.");
    si = down(cd, 8);
    if (!live(si)) return REPORT("SIQGBF", 2, Severity::warning, "No SI bank.");
    RCLINK.I(lk::kSI) = si;
  }
  if (!live(down(si, 2))) return REPORT("SIQGBF", 3, Severity::warning, "No SICL bank.");
  if (!live(down(si, 1))) return REPORT("SIQGBF", 4, Severity::warning, "No SIHI bank.");
  if (int32_t old = down(si, 5); live(old)) {
    REPORT("SIQGBF", 5, Severity::warning, "Found QGSI bank prior to booking in SIQGBF");
    MZDROP(ixstor(), old, " ");
  }
  // Read again from the link common, as the drop above went through ZEBRA. From the push onwards
  // the code uses RCLINK directly, because enlarging a bank can move it.
  si = RCLINK.I(lk::kSI);
  const int nl = zebra::bank::nl(si), ns = zebra::bank::ns(si);
  // QGSI hangs from link 5, so an SI bank with four links is first extended by one. Any other
  // count except five is refused.
  if (nl == 4 && ns == 4) MZPUSH(ixstor(), RCLINK.I(lk::kSI), 1, 0, "R");
  else if (nl != 5 || ns != 5)
    return REPORT("SIQGBF", 1, Severity::error,
                  fortran::format("Unknown SI link count:", I(8, nl), " SIQG bank not created"));
  const int n = std::max(0, IQ(RCLINK.I(lk::kSI) + 2));
  int32_t l = 0;
  // One word for the count plus two per cluster: three clusters need 7 words, with the pairs in
  // words 2-3, 4-5 and 6-7.
  MZBOOK(ixevent(), l, RCLINK.I(lk::kSI), -5, "QGSI", 0, 0, 2 * n + 1, 2, 0);
  SILINK.I(silk::kQgsi) = live(l) ? l : 0;
  if (!live(l))
    return REPORT("SIQGBF", 2, Severity::error, fortran::format("LSIQG=", I(12, l), " on return from call to MZBOOK"));
  SBIT1(IQ(l), 1);
  IQ(l + 1) = n;

  int icode[kBatch], nch[kBatch], ioff[kBatch];
  float pos[kBatch], dummy[kBatch] = {}, pulse[kBatch], noise[kBatch];
  int32_t iw[2 * kBatch];
  int collected = 0, written = 0;
  bool told = false;
  // Packs the collected batch and appends it after the entries already written. `written` runs
  // across batches and is held below n, so the bank can't be overrun.
  auto flush = [&] {
    SIQGPK(collected, icode, nch, ioff, pos, dummy, pulse, noise, iw);
    const int q = SILINK.I(silk::kQgsi);
    for (int k = 0; k < collected && written < n; ++k, ++written) IQ(q + 2 + 2 * written) = iw[2 * k], IQ(q + 3 + 2 * written) = iw[2 * k + 1];
    collected = 0;
  };
  // The hits' cluster words and identifiers in the chain's order, read once
  // for every cluster's first hit (nothing below lifts or moves a hit).
  struct HitOf {
    float cluster;
    int id;
  };
  std::vector<HitOf> hits;
  for (int l : zebra::bank::chain(down(RCLINK.I(lk::kSI), 1)))
    hits.push_back({zebra::bank::rword(l, 15), iword(l, 1)});
  // Compares the hit's cluster word, a real number, with the cluster number to within one half.
  // The first match in chain order wins; a cluster without a hit gets code 0.
  auto first_hit = [&hits](int clusid) {
    for (const HitOf& h : hits)
      if (std::fabs(h.cluster - static_cast<float>(clusid)) <= 0.5f) return h.id;
    return 0;
  };
  for (int c : zebra::bank::chain(down(RCLINK.I(lk::kSI), 2))) {
    // The bank was sized from the count in SI, so the loop ends there even if the chain is longer.
    if (written + collected >= n) break;
    icode[collected] = first_hit(iword(c, 1));
    nch[collected] = zebra::bank::int_part(zebra::bank::rword(c, 9));
    ioff[collected] = zebra::bank::int_part(zebra::bank::rword(c, 5) - zebra::bank::rword(c, 10));
    pos[collected] = zebra::bank::rword(c, 5), pulse[collected] = zebra::bank::rword(c, 6);
    noise[collected] = zebra::bank::rword(c, 8);
    if (++collected == kBatch) {
      if (!told) REPORT("SIQGBF", 1, Severity::info, "Internal memory full.  Storing in bank"), told = true;
      flush();
    }
  }
  // Writes the last, partly filled batch.
  if (collected > 0) flush();
}

void SIQGBU() {
  const int gnrl = down(RCLINK.I(lk::kQG), 1);
  if (!live(RCLINK.I(lk::kQG)) || !live(gnrl)) return REPORT("SIQGBU", 2, Severity::info, "No GNRL bank.");
  int jq = 0;
  // Finds the link number of QGSI by bank name, which ZEBRA keeps at offset -4. If several match,
  // the last is used.
  for (int j = 1; j <= zebra::bank::ns(gnrl); ++j)
    if (const int l = down(gnrl, j); live(l) && IQ(l - 4) == fortran::hollerith("QGSI")) jq = j;
  if (jq == 0) return REPORT("SIQGBU", 1, Severity::info, "No QGSI bank hanging from GNRL bank.");
  if (!event_si()) {
    if (!RCLINK.I(lk::kCD)) return REPORT("SIQGBU", 3, Severity::error, "No CD bank.");
    REPORT("SIQGBU", 4, Severity::info, "No SI bank found.  Creating and reading algn.");
    if (!si::detail::book_si("SIQGBU")) return REPORT("SIQGBU", 5, Severity::error, "Failed to create SI bank.  Skip.");
  }
  // Old clusters and hits go before rebuilding, and their counts are zeroed with them so that SI
  // never announces banks that are gone.
  if (int32_t old = down(RCLINK.I(lk::kSI), 2); live(old)) {
    REPORT("SIQGBU", 6, Severity::info, "Dropping pre-existing SICL chain.");
    MZDROP(ixstor(), old, "L");
    IQ(RCLINK.I(lk::kSI) + 2) = 0;
  }
  if (int32_t old = down(RCLINK.I(lk::kSI), 1); live(old)) {
    REPORT("SIQGBU", 7, Severity::info, "Dropping pre-existing SIHI chain.");
    MZDROP(ixstor(), old, "L");
    IQ(RCLINK.I(lk::kSI) + 1) = 0;
  }
  // Looked up again by link number, since booking and dropping may have moved the banks and made
  // earlier addresses stale.
  const int g2 = down(RCLINK.I(lk::kQG), 1);
  int32_t src = down(g2, jq);
  if (!live(g2) || !live(src))
    return REPORT("SIQGBU", 8, Severity::error, "GNRL or QGSI bank lost in ZEBRA garbage collection.");
  if (int32_t old = down(RCLINK.I(lk::kSI), 5); live(old)) MZDROP(ixstor(), old, " ");
  if (zebra::bank::ns(RCLINK.I(lk::kSI)) >= 5) MZCOPY(ixevent(), src, ixevent(), RCLINK.I(lk::kSI), -5, "S");
  const int copy = down(RCLINK.I(lk::kSI), 5);
  if (live(copy) && IQ(copy - 4) == fortran::hollerith("QGSI")) {
    SILINK.I(silk::kQgsi) = copy;
  } else {
    REPORT("SIQGBU", 9, Severity::error, "Copy of QGSI bank failed.  Set ptr to QG tree.");
    SILINK.I(silk::kQgsi) = down(down(RCLINK.I(lk::kQG), 1), jq);
  }
  // As many entries as the bank holds.
  const int n = std::clamp(iword(SILINK.I(silk::kQgsi), 1), 0, (nd(SILINK.I(silk::kQgsi)) - 1) / 2);
  int skipped = 0;
  for (int i = 1; i <= n; ++i) {
    const int32_t w[2] = {IQ(SILINK.I(silk::kQgsi) + 2 * i), IQ(SILINK.I(silk::kQgsi) + 2 * i + 1)};
    int icode = 0, nch = 0, ioff = 0;
    float pos = 0, dummy = 0, pulse = 0, noise = 0;
    SIQGUP(w, icode, nch, ioff, pos, dummy, pulse, noise);
    const int ladder = icode / 1000;
    int k = 1;
    for (int l : zebra::bank::chain(down(RCLINK.I(lk::kSI), 2))) k += iword(l, 2) == ladder;
    // Cluster numbers are 1000 * ladder + k, so k must keep to three digits: ladder 5 with k 1000
    // would give 6000, which belongs to ladder 6.
    if (k > 999) {
      REPORT("SIQGBU", 10, Severity::warning,
             fortran::format("Too many clusters on ladder ", I(3, ladder), ": skip this one"));
      ++skipped;
      continue;
    }
    const int c = si::detail::book(ixevent(), RCLINK.I(lk::kSI), 2, "SICL", 0, 0, 11, SIZBIO.I(sizb::kSicl));
    if (!live(c)) {
      REPORT("SIQGBU", 11, Severity::error, fortran::format("Error booking SICL bank ", I(5, i), " Skipping remainder."));
      // Counts this entry and all after it: a failure at entry 4 of 10 adds 7.
      skipped += n - i + 1;
      break;
    }
    IQ(c + 1) = 1000 * ladder + k, IQ(c + 2) = ladder, IQ(c + 3) = k / 100 % 10, IQ(c + 4) = 0;
    // The bank keeps no single channel heights, so the cluster is rebuilt with one channel, at the
    // truncated position, carrying the whole pulse.
    Q(c + 5) = pos, Q(c + 6) = pulse, Q(c + 7) = 0, Q(c + 8) = noise, Q(c + 9) = 1.0f;
    Q(c + 10) = std::trunc(pos), Q(c + 11) = pulse;
  }
  // Equals the number of SICL banks actually booked, and is set before SIZHIT runs.
  IQ(RCLINK.I(lk::kSI) + 2) = n - skipped;
  SIZHIT();
  si::detail::monte_carlo("SIQGBU", 12);
}
