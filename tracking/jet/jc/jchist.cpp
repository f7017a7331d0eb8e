// The jet chamber's analysis histograms: booking by the analysis cards, the
// per-event filling from the digits of selected sectors and their best track
// segment, and the reduction and statistics table at the end of the job.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/dummy.hpp"
#include "hbook/hbook.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/jc/detail/jchist.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

bool decided = false;  // JCANAM: the switches are decided once a job
// JCANAM sets these switches from the cards, and JCBFIN reads them at the end to pick the matching
// summaries.
bool analysis_on = false;
bool calibration_on = false;
bool z_on = false;
bool lc_hook = false;

// CJAI value n and CJAS value n.
int cjai(int n) { return JCASTR.I(25 + n); }
// The real values start at word 46, directly after the 20 integer words that cjai reads from 26
// on.
float cjas(int n) { return JCASTR.R(45 + n); }

const char* const kTitlesNext[2] = {"NEXT NEIGHB. TRIPLETS$", "2ND NEXT NEIGHB. TRIPLETS$"};

// Turns the sector mask in word 30 into a count in word 1 and a list from word 2. A mask of 5
// (bits 0 and 2) gives a count of 2 and the sectors 1 and 3.
void sector_list(fortran::Common<65>& blk) {
  int n = 0;
  const int mask = blk.I(30);
  for (int s = 1; s <= 24; ++s)
    if ((mask >> (s - 1)) & 1) blk.I(1 + ++n) = s;
  blk.I(1) = n;
}

// Falls back to unit 6 when no output unit is set.
void line(const std::string& text) { fortran::uwrite_line(JCTLUN.I(2) > 0 ? JCTLUN.I(2) : 6, text); }

// The triplet histograms of times (base 0) or z (base 40000) of sector s.
void book_triplets(int value, int s, int base, float range) {
  // Bits 1 and 2 book the summaries of next and second-next neighbours; bits 4 and 8 book a
  // histogram per wire. For times in sector 1 the wires take 130001 to 130159 and the summaries
  // 130160 to 130165, so the block of 200 per sector has no overlap.
  const int sw = cjai(value);
  if (sw & 1) JCWRBK(129960 + base + 200 * s, kTitlesNext[0], 1, 159);
  if (sw & 2) JCWRBK(129963 + base + 200 * s, kTitlesNext[1], 1, 159);
  // The two kinds of neighbours share the per-wire numbers, so only one can be booked, and bit 4
  // wins over bit 8.
  const char* title = (sw & 4) ? "TRIPLE ACCS. NEXT NEIGHBOURS$"
                               : ((sw & 8) ? "TRIPLE ACCS. 2ND NEXT NEIGHBOURS$" : nullptr);
  if (title)
    for (int w = 1; w <= 159; ++w) HBOOK1(129800 + base + 200 * s + w, title, 100, -range, range, 0.0f);
}

}  // namespace

namespace jc {
// Clearing decided makes JCANAM evaluate the cards again in the next job. The other switches must
// go back to false with it, because JCANAM only ever turns them on by a logical or.
void reset_analysis() {
  decided = false;
  analysis_on = false;
  calibration_on = false;
  z_on = false;
  lc_hook = false;
  LTEST = LtestBlock{};
}
XTAVO_JOB_RESET(reset_analysis, kProcessor)
}  // namespace jc

// Books three histograms with consecutive numbers for the sums of v, of v squared and of entries.
// The upper edge ilast + 1 gives a bin of width 1 to each wire.
void JCWRBK(int id, const std::string& title, int ifirst, int ilast) {
  const int n = ilast - ifirst + 1;
  for (int k = 0; k < 3; ++k)
    HBOOK1(id + k, title, n, static_cast<float>(ifirst), static_cast<float>(ilast + 1), 0.0f);
}

// Keeps running sums instead of values: entries 2 and 4 on a wire leave 6, 20 and 2, from which
// JCWRDO later gets the mean 3 and the variance 1.
void JCWRFL(int id, int iwire, float v) {
  const float x = static_cast<float>(iwire);
  HF1(id, x, v);
  HF1(id + 1, x, v * v);
  HF1(id + 2, x, 1.0f);
}

// Books for each selected sector what the bits of values 11 to 15 ask for. JCANA tests the same
// bits when filling, and JCDSTA when reducing, so a bit changed here must change there too.
void JCABOK() {
  for (int i = 1; i <= JCASTR.I(1); ++i) {
    const int s = JCASTR.I(1 + i);
    const int v11 = cjai(11), v13 = cjai(13), v15 = cjai(15);
    if (v11 & 1) {
      JCWRBK(120000 + 10 * s, "PRESAMPLES + Z$", 1, 159);
      JCWRBK(120000 + 10 * s + 5, "PRESAMPLES - Z$", 1, 159);
    }
    if (v11 & 2) {
      HBOOK1(120300 + s, "PRESAMPLES$", 100, -5.0f, 5.0f, 0.0f);
      HIDOPT(120300 + s, "STAT");
    }
    book_triplets(12, s, 0, 2000.0f);
    if (v13 & 1) {
      HBOOK1(150001 + 10 * s, "TRUNCATED MEAN$", 300, 400.0f, 1600.0f, 0.0f);
      HIDOPT(150001 + 10 * s, "STAT");
      HBOOK1(150301 + 10 * s, "WIRES IN TRUNCATED MEAN$", 160, 1.0f, 160.0f, 0.0f);
    }
    if (v13 & 2) {
      HBOOK1(151001 + 10 * s, "LANDAU$", 100, 0.0f, 1600.0f, 0.0f);
      HIDOPT(151001 + 10 * s, "STAT");
    }
    book_triplets(14, s, 40000, 50.0f);
    if (v15 & 1) {
      // The 12 columns take the codes 0 to 11 that JCQUAF fills.
      HTABLE(180000 + s, "HIT FINDING ERRORS ALL DIGITS$", 12, 0.0f, 12.0f, 159, 1.0f, 160.0f, 0.0f);
      HBPROX(180000 + s, 0.0f);
    }
    if (v15 & 2) {
      HTABLE(180100 + s, "HIT FINDING ERRORS ON TRACK WITH MOST HITS$", 12, 0.0f, 12.0f, 159, 1.0f, 160.0f, 0.0f);
      HBPROX(180100 + s, 0.0f);
    }
    if (v15 & 4) {
      HBOOK2(180200 + s, "NUMBER OF DIGITS VS SEGMENTS/SECTOR$", 100, 0.0f, 400.0f, 15, 0.0f, 15.0f, 0.0f);
      HBPRO(180200 + s, 0.0f);
    }
    if (v15 & 8) {
      HBOOK2(180300 + s, "NUMBER OF DIGITS ON TRK WITH MOST$", 81, 0.0f, 162.0f, 81, 0.0f, 162.0f, 0.0f);
      HBPRO(180300 + s, 0.0f);
    }
    // The ten numbers of a sector are shared out tightly: a triple at 0 to 2, a single at 3, a
    // triple at 4 to 6 and a single at 7. A new histogram must not fall inside a triple.
    if (v15 & 16) JCWRBK(180400 + 10 * s, "ALLOWED INTEGRATION LENGTH$", 1, 159);
    if (v15 & 32) HBOOK1(180403 + 10 * s, "ALLOWED INTEGRATION LENGTH$", 32, 0.0f, 32.0f, 0.0f);
    if (v15 & 64) JCWRBK(180404 + 10 * s, "DOS COG INTERVAL$", 1, 159);
    if (v15 & 128) HBOOK1(180407 + 10 * s, "DOS COG INTERVAL$", 16, 0.0f, 16.0f, 0.0f);
  }
}

// The sector list must exist before the booking, which loops over it.
void JCASET() {
  sector_list(JCASTR);
  // Word 1 counts events, and the remaining 240 words give ten to each of the 24 sectors.
  for (int k = 1; k <= 241; ++k) JCASTA.I(k) = 0;
  JCABOK();
}

// Column 0 counts each point once, columns 1 to 10 the flag bits in the order of the mask table,
// and column 11 the points with none of them. A flag of 2049 has two of the bits and fills columns
// 0, 1 and 7.
void JCQUAF(int id, const float* x, const int32_t* f, int n) {
  static const int32_t kMasks[10] = {1, 2, 4, 8, 16, 32, 2048, 4096, 32768, 65536};
  for (int i = 0; i < n; ++i) {
    bool any = false;
    for (int k = 1; k <= 10; ++k)
      if (f[i] & kMasks[k - 1]) HF2(id, static_cast<float>(k), x[i], 1.0f), any = true;
    HF2(id, 0.0f, x[i], 1.0f);
    if (!any) HF2(id, 11.0f, x[i], 1.0f);
  }
}

namespace {

}  // namespace

// Finds the sector's segment bank, whose word 1 is the number of segments and whose links 1 to
// nseg lead to them.
void JCGS1(int isect, int& nseg, int& lseg) {
  const int cj = jc::link(jc::link(RCLINK.I(lk::kREV), 4), 2);
  const int l1s = jc::link(jc::link(cj, 3), 1);
  lseg = jc::link(l1s, isect);
  nseg = jc::word(lseg, 1);
}

// One pass keeps the two longest segments. Point counts of 30, 45 and 45 give segment 2 as best
// and 3 as second, both with 45. Without segments the four results stay 0.
void JCTS01(int isect, int& nseg, int& ibest, int& n1, int& isecond, int& n2) {
  int seg = 0;
  JCGS1(isect, nseg, seg);
  ibest = isecond = 0;
  n1 = n2 = 0;
  // Strictly more points: of equal segments the first wins.
  for (int i = 1; i <= nseg; ++i) {
    const int n = jc::word(jc::link(seg, i), 1);
    if (n > n1) {
      // The old best moves down to second place before it is replaced; otherwise its count would
      // be lost.
      isecond = ibest, n2 = n1;
      ibest = i, n1 = n;
    } else if (n > n2) {
      isecond = i, n2 = n;
    }
  }
}

// A segment holds only the numbers of its digits, so the values are looked up in the item bank
// litem. Items fetched for the same segment therefore match entry by entry. ivec must have room
// for maxdim words.
void JCGDS1(int isect, int iseg, int litem, int32_t* ivec, int& npnt, int maxdim) {
  npnt = 0;
  int nseg = 0, seg = 0;
  JCGS1(isect, nseg, seg);
  // The caller sees npnt = 0 after this message, the same as for an empty segment.
  if (iseg > nseg) {
    fortran::uwrite_line(6, " ERROR IN JCGDS1:");
    fortran::uwrite_line(6, " SEGMENT REQUESTED:" + fortran::field(fortran::I(12, iseg)));
    fortran::uwrite_line(6, " TOTAL NUMBER OF SEGMENTS:" + fortran::field(fortran::I(12, nseg)));
    return;
  }
  const int hl = jc::link(jc::link(seg, iseg), 1);
  int n = hl > 0 ? jc::nd(hl) : 0;
  if (n > maxdim) {
    fortran::uwrite_line(6, " WARNING FROM JCGDS1:");
    fortran::uwrite_line(6, " MAXDIM,NPNT:" + fortran::field(fortran::I(12, maxdim)) + fortran::field(fortran::I(12, n)));
    fortran::uwrite_line(6, " IVEC TRUNCATED TO MAXDIM");
    n = maxdim;
  }
  // The sign of a digit number is dropped, as only its size is the index.
  for (int k = 1; k <= n; ++k) ivec[k - 1] = jc::word(litem, std::abs(IQ(hl + k)));
  npnt = n;
}

namespace {

// Item j (the bank at link j of the sector's digits) of the points of
// segment iseg, at most 160.
std::vector<int32_t> segment_items(int s, int iseg, int j) {
  // The buffer length and the maxdim passed below must stay equal.
  std::vector<int32_t> out(160);
  int n = 0;
  JCGDS1(s, iseg, jc::link(jc::link(jc::cjdg(), s), j), out.data(), n, 160);
  out.resize(n);
  return out;
}

// Residuals of the triplets of values v along the wires w.
void triplets(int value, int s, int base, const std::vector<int32_t>& w, const std::vector<float>& v,
              const std::vector<int32_t>& f) {
  // Compares a point with the mean of its neighbours one wire (d = 1) or two wires (d = 2) away on
  // both sides. Points carrying a flag bit of the mask in value 6 are used neither as centre nor
  // as neighbour.
  const int sw = cjai(value), mask = cjai(6);
  const int n = static_cast<int>(w.size());
  for (int d = 1; d <= 2; ++d) {
    // With per-wire histograms the summary is not filled here, because JCDSTA builds it from them
    // under the same number.
    const bool triple = d == 1 ? ((sw & 1) && !(sw & 4)) : ((sw & 2) && !(sw & 8));
    const bool wirewise = d == 1 ? (sw & 4) != 0 : ((sw & 8) && !(sw & 4));
    if (!triple && !wirewise) continue;
    for (int i = d; i < n - d; ++i) {
      if (f[i] & mask) continue;
      int lo = -1, hi = -1;
      // Missing wires and double hits spoil simple index steps, so the wire number is compared. At
      // most d points back are searched and the last match is kept, while the forward search keeps
      // its first, so both are the nearest ones.
      for (int k = std::max(0, i - d); k < i; ++k)
        if (w[k] == w[i] - d && !(f[k] & mask)) lo = k;
      for (int k = i + 1; k <= std::min(n - 1, i + d); ++k)
        if (w[k] == w[i] + d && !(f[k] & mask) && hi < 0) hi = k;
      if (lo < 0 || hi < 0) continue;
      // Values 100, 104 and 110 on successive wires give 105 - 104 = 1; a straight line gives 0.
      const float r = (v[lo] + v[hi]) / 2.0f - v[i];
      if (triple) JCWRFL(129960 + base + 200 * s + (d == 1 ? 0 : 3), w[i], r);
      if (wirewise) HF1(129800 + base + 200 * s + w[i], r, 1.0f);
    }
  }
}

}  // namespace

// Fills in two stages: the plots of digit and segment numbers take every selected sector, while
// the rest needs a best segment that passes the cuts. The counters record how many sectors survive
// each step.
void JCANA() {
  ++JCASTA.I(1);
  for (int i = 1; i <= JCASTR.I(1); ++i) {
    const int s = JCASTR.I(1 + i);
    int nseg = 0, ib = 0, n1 = 0, is = 0, n2 = 0;
    JCTS01(s, nseg, ib, n1, is, n2);
    const int cjds = jc::link(jc::cjdg(), s);
    const int ndig = jc::word(cjds, 1);
    const int v15 = cjai(15);
    if ((v15 & 1) && cjds > 0) {
      std::vector<float> x;
      std::vector<int32_t> f;
      for (int h = 1; h <= ndig; ++h) {
        x.push_back(static_cast<float>(jc::word(jc::link(cjds, 3), h)));
        f.push_back(jc::word(jc::link(cjds, 7), h));
      }
      JCQUAF(180000 + s, x.data(), f.data(), static_cast<int>(x.size()));
    }
    if (v15 & 4) HFILL(180200 + s, static_cast<float>(ndig), static_cast<float>(nseg), 1.0f);
    if (v15 & 8) HFILL(180300 + s, static_cast<float>(n1), static_cast<float>(n2), 1.0f);
    if (nseg == 0) continue;
    // Sector s uses the words 10 s - 8 to 10 s - 6, so sector 1 starts at word 2, right after the
    // event count.
    ++JCASTA.I(10 * s - 8);
    // The lower limit is included and the upper one is not.
    if (!(cjai(1) <= n1 && n1 < cjai(2))) continue;
    ++JCASTA.I(10 * s - 7);
    // The second segment must be short or at least as long as value 4: with limits of 20 and 60,
    // 15 and 70 pass while 40 is rejected.
    if (!(n2 < cjai(3) || n2 >= cjai(4))) continue;
    ++JCASTA.I(10 * s - 6);
    // The best segment's points: wire, time, z, charge, flag, FADC item.
    const std::vector<int32_t> w = segment_items(s, ib, 3);
    const std::vector<int32_t> t = segment_items(s, ib, 4);
    const std::vector<int32_t> z = segment_items(s, ib, 5);
    const std::vector<int32_t> q = segment_items(s, ib, 6);
    const std::vector<int32_t> f = segment_items(s, ib, 7);
    const std::vector<int32_t> rec = segment_items(s, ib, 8);
    const int np = static_cast<int>(w.size());
    // Presamples: the two ends' first samples of each point's FADC record.
    if (cjai(11) & 3) {
      for (int k = 0; k < np && k < static_cast<int>(rec.size()); ++k) {
        int lrec = 0;
        JCGRP(s, w[k], rec[k], lrec);
        // A zero length field in the record header means there are no samples to read.
        if (lrec <= 0 || ((static_cast<uint32_t>(IQ(lrec)) >> 20) & 0x3FFu) == 0) continue;
        // The first bin of each end: end 2 (bits 17-22) at +z, end 1 (bits
        // 25-30) at -z.
        const uint32_t word = static_cast<uint32_t>(IQ(lrec + 1));
        // The 6-bit code runs from 0 to 63 and is a zero-based index into JCLINT, whose words
        // count from 1.
        const float ap = static_cast<float>(JCLINT.I(static_cast<int>((word >> 16) & 63u) + 1));
        const float am = static_cast<float>(JCLINT.I(static_cast<int>((word >> 24) & 63u) + 1));
        if (cjai(11) & 1) JCWRFL(120000 + 10 * s, w[k], ap), JCWRFL(120000 + 10 * s + 5, w[k], am);
        if (cjai(11) & 2) HF1(120300 + s, ap, 1.0f), HF1(120300 + s, am, 1.0f);
      }
    }
    std::vector<float> tv(t.begin(), t.end()), zv(z.begin(), z.end()), qv(q.begin(), q.end());
    if (cjai(12) != 0) triplets(12, s, 0, w, tv, f);
    if (cjai(14) != 0) triplets(14, s, 40000, w, zv, f);
    // The truncated mean orders the charges by a histogram of 201 bins instead of a sort and
    // averages those between two fractions of the entries.
    if ((cjai(13) & 1) && cjas(1) <= cjas(2) && n1 <= 210 && np > 0) {
      const float lo = *std::min_element(qv.begin(), qv.end()), hi = *std::max_element(qv.begin(), qv.end());
      // Spreads the charges over the bins from lowest to highest. With lo = 100 and hi = 500 the
      // factor is 0.5, and a charge of 300 goes to bin 101. For equal charges the large constant
      // avoids a division by zero, and they land in bin 1.
      const float fac = hi - lo < 1.0e-6f ? 2.0e8f : 200.0f / (hi - lo);
      std::vector<int> bin(np), count(202, 0);
      for (int k = 0; k < np; ++k) {
        bin[k] = std::min(jc::nint((qv[k] - lo) * fac) + 1, 201);
        ++count[bin[k]];
      }
      int run = 0, lcut = 0, ucut = 0;
      for (int b = 1; b <= 201; ++b) {
        run += count[b];
        // The lower cut is the first bin where the running count reaches the first fraction. The
        // upper one is looked for only from the next bin on.
        if (lcut == 0 && static_cast<float>(run) >= static_cast<float>(n1) * cjas(1)) lcut = b;
        else if (lcut != 0 && ucut == 0 && static_cast<float>(run) >= static_cast<float>(n1) * cjas(2)) ucut = b;
      }
      // No later bin reached the upper fraction, for example with equal charges in bin 1, so the
      // one bin at lcut is averaged.
      if (ucut == 0) ucut = lcut;
      double sum = 0.0;
      int used = 0;
      for (int k = 0; k < np; ++k)
        if (bin[k] >= lcut && bin[k] <= ucut) {
          // The sum takes the charges themselves, so the bins decide only which points count, not
          // the precision of the mean.
          sum += qv[k];
          ++used;
          HF1(150301 + 10 * s, static_cast<float>(w[k]), 1.0f);
        }
      if (used > 0) HF1(150001 + 10 * s, static_cast<float>(sum / used), 1.0f);
    }
    if (cjai(13) & 2)
      for (float v : qv) HF1(151001 + 10 * s, v, 1.0f);
    if (v15 & 2) {
      std::vector<float> x(w.begin(), w.end());
      JCQUAF(180100 + s, x.data(), f.data(), np);
    }
    for (int k = 0; k < np; ++k) {
      const int len = (f[k] >> 6) & 31;
      if (v15 & 16) JCWRFL(180400 + 10 * s, w[k], static_cast<float>(len));
      if (v15 & 32) HF1(180403 + 10 * s, static_cast<float>(len), 1.0f);
      // The printout needs one of the integration-length bits 16 and 32 as well as a length above
      // the reference number of samples.
      if (len > JCDSTR.I(jcdstr::kRefSamples) && (v15 & 48)) {
        fortran::uwrite_line(6, " INTLEN,IWNR,ITIM,IZED,ICHG,IQFL,IPSR");
        std::string l;
        for (int32_t v : {len, w[k], t[k], z[k], q[k], f[k], k < static_cast<int>(rec.size()) ? rec[k] : 0})
          l += fortran::field(fortran::I(12, v));
        fortran::uwrite_line(6, l);
      }
      // Two 4-bit fields of the flag word, from bits 23 and 27, go into the same histograms, so a
      // point makes two entries.
      const int i1 = (f[k] >> 23) & 15, i2 = (f[k] >> 27) & 15;
      if (v15 & 64) JCWRFL(180404 + 10 * s, w[k], static_cast<float>(i1)), JCWRFL(180404 + 10 * s, w[k], static_cast<float>(i2));
      if (v15 & 128) HF1(180407 + 10 * s, static_cast<float>(i1), 1.0f), HF1(180407 + 10 * s, static_cast<float>(i2), 1.0f);
    }
  }
}

// Called per event. The cards are examined on the first call only, so later changes to them have
// no effect until reset_analysis runs.
void JCANAM() {
  if (!decided) {
    decided = true;
    // A single nonzero word among the option values 11 to 20 is enough to switch the analysis on.
    for (int n = 11; n <= 20; ++n) analysis_on = analysis_on || cjai(n) != 0;
    for (int n = 11; n <= 30; ++n) calibration_on = calibration_on || JCCSTR.I(25 + n) != 0;
    for (int n = 11; n <= 40; ++n) z_on = z_on || JCZSTR.I(25 + n) != 0;
    lc_hook = JCLSTR.I(26) != 0;
  }
  if (lc_hook) LCBAT();
  if (analysis_on) JCANA();
  if (calibration_on) JCCAL();
  if (z_on) CJZTR();
}

// The calibration-output and z branches fill nothing and sum nothing.
void JCCAL() {}
void JCCBOK() {}
void JCCFIN() {}
void CJZTR() {}
void CJZSTA() {}

// Hooks of the laser package, which is not built.
void JCLSET() { JCLSTR.I(26) = 0; }
// These hooks only leave a mark in LTEST that they were reached; reset_analysis clears the marks.
void CJLAS() { LTEST.cjlas = "CALLED"; }
void JCLRAN() { LTEST.jclran = "CALLED"; }
void CJLSTA() { LTEST.cjlsta = "CALLED"; }

// Replaces the sums filled by JCWRFL with means and their errors. In iopt, bit 1 shows the spread
// instead of the error of the mean, bit 2 prints and deletes the result, and bit 8 keeps the
// companion histograms.
void JCWRDO(int id, int iopt, float scale) {
  // The three histograms are needed together. Without bit 8 the last two are deleted below, so a
  // second call for the same number does nothing.
  if (!HEXIST(id) || !HEXIST(id + 1) || !HEXIST(id + 2)) return;
  std::string title;
  int nx = 0, ny = 0, nwt = 0, loc = 0;
  float xmi = 0, xma = 0, ymi = 0, yma = 0;
  HGIVE(id, title, nx, xmi, xma, ny, ymi, yma, nwt, loc);
  std::vector<float> sv(nx), s2(nx), sn(nx), mean(nx, 0.0f), spread(nx, 0.0f);
  HUNPAK(id, sv.data(), "HIST", 0);
  HUNPAK(id + 1, s2.data(), "HIST", 0);
  HUNPAK(id + 2, sn.data(), "HIST", 0);
  for (int i = 0; i < nx; ++i) {
    // A bin without entries keeps 0 for mean and error, which also avoids dividing by 0.
    if (sn[i] <= 0.1f) continue;
    const float m = sv[i] / sn[i];
    float var = s2[i] / sn[i] - m * m;
    // Sums of 6, 20 and 2 give a variance of 1: the error is 1 with bit 1 set, and 0.71 for the
    // mean without it.
    if (!(iopt & 1)) var /= sn[i];
    mean[i] = scale * m;
    // Rounding can make the variance of nearly equal values slightly negative, and the root would
    // then not be a number.
    spread[i] = scale * (var > 0.0f ? std::sqrt(var) : 0.0f);
  }
  // The contents have been copied out above, so the sums can be cleared to make room for the
  // means.
  HRESET(id, " ");
  HPAK(id, mean.data());
  HPAKE(id, spread.data());
  if (iopt & 8) {
    HRESET(id + 1, " ");
    HPAK(id + 1, spread.data());
  } else {
    HDELET(id + 1);
    HDELET(id + 2);
  }
  HIDOPT(id, "ROTA");
  HIDOPT(id, "PERR");
  if (iopt & 2) {
    HPRINT(id);
    HDELET(id);
  }
}

namespace {
// JCGAUS receives x alone and so reads its parameters from here, where JCFITG puts the starting
// values before the fit.
struct {
  double a, mean, sigma;
} PARS;
float JCGAUS(float x) {
  if (PARS.sigma < 1.0e-6) return -1000.0f;
  const double t = ((x - PARS.mean) / PARS.sigma) * ((x - PARS.mean) / PARS.sigma) / 2.0;
  // Beyond 85 the exponential nears the smallest normal float, so it is cut to 0.
  return t >= 85.0 ? 0.0f : static_cast<float>(PARS.a * std::exp(-t));
}
}  // namespace

// The starting values come from the histogram's own mean, rms and entries. Without a usable rms no
// fit is tried: the parameters return as 0, and chi2 and the errors as 1.0e6, so that the result
// carries no weight.
void JCFITG(int id, float& a, float& xmean, float& sigma, float& chi2, int& ic, float* errors) {
  std::string title;
  int nx = 0, ny = 0, nwt = 0, loc = 0;
  float xmi = 0, xma = 0, ymi = 0, yma = 0;
  HGIVE(id, title, nx, xmi, xma, ny, ymi, yma, nwt, loc);
  const float mean = HSTATI(id, 1, "HIST", 0), rms = HSTATI(id, 2, "HIST", 0);
  int entries = 0;
  HNOENT(id, entries);
  const float width = nx > 0 ? (xma - xmi) / static_cast<float>(nx) : 0.0f;
  // The area of a Gaussian is the amplitude times sigma times 2.506628, the root of two pi. A bin
  // width of 2, 500 entries and an rms of 10 give about 39.9.
  const float amp = rms > 0.0f ? width * static_cast<float>(entries) / (2.506628f * rms) : 0.0f;
  if (rms > 1.0e-6f) {
    double p[3] = {amp, mean, rms};
    PARS = {p[0], p[1], p[2]};
    const float step[3] = {amp, mean, rms}, lo[3] = {0.0f, -1.0e8f, -1.0e8f}, hi[3] = {1.0e8f, 1.0e8f, 1.0e8f};
    float sig[3] = {}, cov[6] = {};
    ic = 1000002;
    HFITL(id, JCGAUS, 3, p, chi2, ic, sig, cov, step, lo, hi);
    a = static_cast<float>(p[0]);
    xmean = static_cast<float>(p[1]);
    sigma = static_cast<float>(p[2]);
    for (int k = 0; k < 3; ++k) errors[k] = sig[k];
    return;
  }
  fortran::uwrite_line(6, " " + std::string(80, '*'));
  fortran::uwrite_line(6, " BAD STARTING VALUES FOR GAUSS FIT:");
  fortran::uwrite_line(6, " ID:" + fortran::field(fortran::I(8, id)));
  fortran::uwrite_line(6, " ENTRIES:" + fortran::field(fortran::I(10, entries)));
  fortran::uwrite_line(6, " PARAMETERS:" + fortran::field(fortran::E(15, 8, amp)) +
                              fortran::field(fortran::E(15, 8, mean)) + fortran::field(fortran::E(15, 8, rms)));
  fortran::uwrite_line(6, " " + std::string(80, '*'));
  a = xmean = sigma = 0.0f;
  chi2 = 1.0e6f;
  for (int k = 0; k < 3; ++k) errors[k] = 1.0e6f;
}

namespace {
// The per-wire histograms IBASE + ISTEP w summarised into the triple ID, by
// their statistics (fit false) or by Gaussian fits.
void summarise_wires(bool fit, int id, int ibase, int ifirst, int ilast, int istep, int iopt, float scale) {
  // A summary that was not booked beforehand is made here, with the title of a wire histogram if
  // there is one.
  if (!HEXIST(id)) {
    std::string title;
    int nx = 0, ny = 0, nwt = 0, loc = 0;
    float xmi = 0, xma = 0, ymi = 0, yma = 0;
    if (HEXIST(ibase + ifirst)) HGIVE(ibase + ifirst, title, nx, xmi, xma, ny, ymi, yma, nwt, loc);
    JCWRBK(id, title, ifirst, ilast);
  }
  for (int w = ifirst; w <= ilast; ++w) {
    const int h = istep * w + ibase;
    if (!HEXIST(h)) continue;
    const float sum = HSUM(h);
    float value = 0.0f, half = 0.0f;
    bool take = false;
    // The statistics need 2 entries and a fit 30; a wire with fewer leaves its bin empty.
    if (!fit && sum >= 2.0f) {
      const float mean = HSTATI(h, 1, "HIST", 0), rms = HSTATI(h, 2, "HIST", 0);
      take = true;
      // Bit 2 selects the width instead of the mean. For the mean, bit 1 takes the width itself as
      // the half interval in place of the error of the mean.
      if (!(iopt & 2)) {
        value = mean;
        half = (iopt & 1) ? rms : rms / std::sqrt(sum);
      } else {
        value = rms;
        half = rms / std::sqrt(sum);
      }
    } else if (fit && sum >= 30.0f) {
      float a = 0, m = 0, sg = 0, chi2 = 0, err[3] = {};
      int ic = 0;
      JCFITG(h, a, m, sg, chi2, ic, err);
      take = true;
      if (iopt & 2) {
        value = sg;
        half = err[2];
      } else {
        value = m;
        half = (iopt & 1) ? sg : err[1];
      }
    }
    if (take) {
      // Two entries placed evenly about the value carry both numbers through the sums: 10 with
      // half = 2 is filled as 8 and 12, with mean 10 and variance 4.
      JCWRFL(id, w, value - half);
      JCWRFL(id, w, value + half);
    }
    // Without bit 8 the wire histogram is deleted even if it had too few entries to be used.
    if (!(iopt & 8)) HDELET(h);
  }
  // Must follow the whole loop, since it turns the sums into means and deletes the two companions.
  JCWRDO(id, 0, scale);
}
}  // namespace

void JCWRHS(int id, int ibase, int ifirst, int ilast, int istep, int iopt, float scale) {
  summarise_wires(false, id, ibase, ifirst, ilast, istep, iopt, scale);
}

void JCWRGS(int id, int ibase, int ifirst, int ilast, int istep, int iopt, float scale) {
  summarise_wires(true, id, ibase, ifirst, ilast, istep, iopt, scale);
}

// Prints the counters and then reduces the histograms. The reduction replaces the sums, so it
// belongs after the last event.
void JCDSTA() {
  const std::string stars(80, '*');
  auto count_line = [](const std::string& text, int n) {
    std::string t = " " + text;
    t.resize(50, ' ');
    line(t + fortran::field(fortran::I(8, n)));
  };
  line(" " + stars);
  line("");
  line(" Analysis statistics:");
  line("");
  count_line("events entering JCANA", JCASTA.I(1));
  line(" " + stars);
  for (int i = 1; i <= JCASTR.I(1); ++i) {
    const int s = JCASTR.I(1 + i);
    line(" " + stars);
    line("");
    line(" Analysis statistics per sector:");
    line("");
    count_line("events with at least 1 track segment", JCASTA.I(10 * s - 8));
    count_line("events with at least 1 good track segment", JCASTA.I(10 * s - 7));
    count_line("events with only 1 good track segment", JCASTA.I(10 * s - 6));
    line(" " + stars);
  }
  // The mean of two neighbours minus the middle point has 1.2247 times the spread of a single
  // point when the three errors are equal and independent. Multiplying by this factor brings it
  // back to the resolution of one point.
  constexpr float kScale = 0.8164970f;
  for (int i = 1; i <= JCASTR.I(1); ++i) {
    const int s = JCASTR.I(1 + i);
    if (cjai(11) & 1) {
      JCWRDO(120000 + 10 * s, 0, 1.0f);
      JCWRDO(120005 + 10 * s, 0, 1.0f);
    }
    for (int value : {12, 14}) {
      const int sw = cjai(value);
      if (sw == 0) continue;
      const int base = value == 12 ? 0 : 40000;
      // Without per-wire histograms the summaries were filled directly by JCWRFL and only need
      // reducing.
      if (!(sw & 4) && !(sw & 8)) {
        if (sw & 1) JCWRDO(129960 + base + 200 * s, 1, kScale);
        if (sw & 2) JCWRDO(129963 + base + 200 * s, 1, kScale);
      } else {
        // The summary number follows the kind of neighbours that filled the wire histograms, with
        // bit 4 again taking precedence.
        const int id = (sw & 8) && !(sw & 4) ? 129963 + base + 200 * s : 129960 + base + 200 * s;
        // Both options contain bit 2, so the summary shows the width per wire, from the fit if bit
        // 16 is set and from the rms otherwise.
        const int opt = (sw & 32) ? 6 : 2;
        if (sw & 16) JCWRGS(id, 129800 + base + 200 * s, 1, 159, 1, opt, kScale);
        else JCWRHS(id, 129800 + base + 200 * s, 1, 159, 1, opt, kScale);
      }
    }
    // Option 1 shows the spread of the values on a wire, not the error of their mean.
    if (cjai(15) & 16) JCWRDO(180400 + 10 * s, 1, 1.0f);
    if (cjai(15) & 64) JCWRDO(180404 + 10 * s, 1, 1.0f);
  }
}

void JCBSET() {
  JCHSET();
  JCCSET();
  JCASET();
  LCSETR();
  JCZSET();
}

// Relies on the switches that JCANAM set. If no event reached it they are still false, and only
// the file on unit JCTLUN.I(6) may be closed.
void JCBFIN() {
  if (lc_hook) LCFIN();
  if (analysis_on) JCDSTA();
  if (calibration_on) JCCFIN();
  if (z_on) CJZSTA();
  if (JCTMUN.I(6) != 0) fortran::uclose(JCTLUN.I(6));
}
