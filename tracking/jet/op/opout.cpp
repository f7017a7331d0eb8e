// OP's result banks: finding the result of the event and rebuilding it
// from the packed online result carried in the raw data.
#include <cmath>
#include <climits>
#include <cstdint>

#include "framework/blocks.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/op/detail/op.hpp"
#include "tracking/jet/op/op.hpp"
#include "zebra/zebra.hpp"

namespace {

// More hit words than this in one carried result cannot come from one
// chamber event: the result is taken as corrupt.
constexpr int kMaxHitWords = 100000;

uint32_t field(int32_t w, int first, int n) {
  return (static_cast<uint32_t>(w) >> (first - 1)) & ((1u << n) - 1u);
}

// One packed track: two words into the 18-word record r.
void unpack_parameters(int32_t w1, int32_t w2, float* r) {
  bool bad = false;
  float kappa = (static_cast<float>(field(w1, 1, 16)) + 0.5f - 32768.0f) * 2e-07f;
  if (std::fabs(kappa) > 0.0065f) {
    kappa = 10.0f;
    bad = true;
  }
  const float phi = (static_cast<float>(field(w1, 17, 16)) + 0.5f - 32768.0f) * 9.68e-05f;
  const float dip = (static_cast<float>(field(w2, 1, 11)) + 0.5f - 1024.0f) * 0.0031f;
  float z0 = static_cast<float>(field(w2, 12, 9)) + 0.5f - 256.0f;
  if (std::fabs(z0) > 254.0f) {
    z0 = 1e6f;
    bad = true;
  }
  float d0 = (static_cast<float>(field(w2, 21, 12)) + 0.5f - 2048.0f) * 0.05f;
  if (std::fabs(d0) > 100.0f) {
    d0 = 1e6f;
    bad = true;
  }
  for (int k = 0; k < 18; ++k) r[k] = 0.0f;
  r[0] = d0 * std::sin(phi);
  r[1] = -d0 * std::cos(phi);
  r[2] = std::cos(phi);
  r[3] = std::sin(phi);
  r[4] = kappa;
  r[11] = z0;
  r[12] = std::cos(dip);
  r[13] = std::sin(dip);
  r[17] = bad ? 1e6f : 0.0f;
}

// A segment of the track table: sector, side, first position, direction
// and number of hits.
struct Segment {
  int sector = 0, side = 0, first = 0, falling = 0, n = 0;
};

bool read_segment(int table, int at, Segment& g) {
  if (at + 3 > jc::nd(table)) return false;
  const int32_t w1 = IQ(table + at), w2 = IQ(table + at + 1), w3 = IQ(table + at + 2), w4 = IQ(table + at + 3);
  if (w3 < 0 || w3 >= 64 || w4 < 0 || w4 >= 64 || w1 < 0 || w1 > 64) return false;
  g.sector = w1 < 32 ? 32 - w1 : w1 - 32;
  g.side = w1 < 32 ? 1 : 0;
  g.first = w2;
  g.falling = w3 >> 5;
  g.n = 64 * (w3 & 31) + w4;
  return g.sector >= 1 && g.sector <= 24;
}

void drop_at(int32_t& link_word) {
  if (link_word <= 0) return;
  int32_t l = link_word;
  MZDROP(ixstor(), l, " ");
  link_word = 0;
}

}  // namespace

void OPFON4(int32_t& lop) {
  lop = 0;
  const int cjra = jc::cjra();
  if (cjra <= 0 || jc::link(cjra, 3) <= 0) return;
  const int cd = jc::link(RCLINK.I(lk::kREV), 4);
  const int evnt = jc::link(jc::link(cd, 2), 5);
  if (evnt > 0 && jc::link(evnt, 25) > 0) {
    lop = jc::link(evnt, 25);
    return;
  }
  lop = jc::link(jc::link(cjra, 8), 25);
}

void OPDDU4(int& iret) {
  iret = 8;
  int32_t lout = 0;
  OPFOR4(lout);
  if (lout > 0) {
    iret = 1;
    return;
  }
  OPFRDD.clear();
  MZLINT(ixstor(), "/OPFRDD/", OPFRDD.I(1), OPFRDD.I(3), OPFRDD.I(7));
  // 4 CJRA, 5 CJPE, 6 the packed result.
  const int cjra = jc::cjra();
  OPFRDD.I(4) = cjra;
  OPFRDD.I(6) = jc::nl(cjra) >= 28 ? jc::link(cjra, 28) : 0;
  auto release = [] { OPFRDD.I(1) = 0; };
  if (cjra <= 0 || jc::link(cjra, 3) <= 0 || OPFRDD.I(6) <= 0) return release();
  if (jc::nl(cjra) < 8) return release();
  if (jc::link(cjra, 8) > 0) {
    iret = 1;
    return release();
  }
  int32_t l = 0;
  MZBOOK(ixevent(), l, OPFRDD.I(4), -8, "CJPE", 25, 25, 25, 2, 0);
  OPFRDD.I(5) = l;
  IQ(l + 1) = 24;
  const int packed = OPFRDD.I(6);
  if (jc::nl(packed) < 26 || jc::link(packed, 25) <= 0) return release();
  const int table = jc::link(packed, 25);
  const int ntrk = jc::word(table, 1);
  // Every track takes at least its segment-count word.
  if (ntrk < 0 || ntrk > jc::nd(table) - 1) return release();

  // First walk: the hit counts, and the table checked whole.
  int total = 0;
  {
    int at = 2;
    for (int j = 1; j <= ntrk; ++j) {
      const int nseg = jc::word(table, at);
      if (at > jc::nd(table) || nseg < 0 || nseg > (jc::nd(table) - at) / 4) return release();
      ++at;
      for (int g = 0; g < nseg; ++g, at += 4) {
        Segment sg;
        if (!read_segment(table, at, sg)) return release();
        total += sg.n;
        if (total > kMaxHitWords) return release();
      }
    }
  }

  l = 0;
  {
    int32_t sup = OPFRDD.I(5);
    MZBOOK(ixevent(), l, sup, -25, "CJOP", 4, 4, ntrk + 1, 2, -1);
  }
  OPFRDD.I(3) = jc::link(OPFRDD.I(5), 25);
  IQ(OPFRDD.I(3) + 1) = ntrk;
  MZBOOK(ixevent(), l, OPFRDD.I(3), -1, "CJP4", 0, 0, ntrk + 1, 2, -1);
  MZBOOK(ixevent(), l, OPFRDD.I(3), -3, "CJT4", 0, 0, 18 * ntrk, 3, 0);
  const int params = jc::link(OPFRDD.I(6), 26);
  if (params <= 0) {
    drop_at(LQ(OPFRDD.I(3) - 3));
  } else {
    const int cjt4 = jc::link(OPFRDD.I(3), 3);
    const int np = jc::nd(params);
    for (int j = 1; j <= ntrk; ++j) {
      // A track whose words are missing keeps an unusable record.
      float* r = &Q(cjt4 + 1 + 18 * (j - 1));
      if (2 * j <= np) {
        unpack_parameters(IQ(params + 2 * j - 1), IQ(params + 2 * j), r);
      } else {
        r[4] = 10.0f;
        r[17] = 1e6f;
      }
    }
    // The carried word plus 10000, wrapping as the word arithmetic does.
    IQ(jc::link(OPFRDD.I(3), 1) + 1) =
        np > 2 * ntrk ? static_cast<int32_t>(10000u + static_cast<uint32_t>(IQ(params + 2 * ntrk + 1))) : 10000;
  }
  // Second walk: the positions and counts; CJH4 booked with the total.
  {
    const int t = jc::link(OPFRDD.I(6), 25);
    const int cjp4 = jc::link(OPFRDD.I(3), 1);
    int at = 2, pos = 1;
    for (int j = 1; j <= ntrk; ++j) {
      const int nseg = IQ(t + at);
      ++at;
      int count = 0;
      for (int g = 0; g < nseg; ++g, at += 4) {
        Segment sg;
        read_segment(t, at, sg);
        count += sg.n;
      }
      IQ(cjp4 + 1 + j) = pos;
      IQ(OPFRDD.I(3) + 1 + j) = count;
      pos += count;
    }
  }
  MZBOOK(ixevent(), l, OPFRDD.I(3), -2, "CJH4", 0, 0, total, 2, 0);
  // Third walk: the hit words.
  {
    const int t = jc::link(OPFRDD.I(6), 25);
    const int cjh4 = jc::link(OPFRDD.I(3), 2);
    const int cjdg = jc::link(OPFRDD.I(4), 3);
    int at = 2, out = 0;
    for (int j = 1; j <= ntrk; ++j) {
      const int nseg = IQ(t + at);
      ++at;
      for (int g = 0; g < nseg; ++g, at += 4) {
        Segment sg;
        read_segment(t, at, sg);
        const int cjds = jc::link(cjdg, sg.sector);
        const int map = jc::link(OPFRDD.I(6), sg.sector);
        if (cjds <= 0) {
          drop_at(LQ(OPFRDD.I(5) - 25));
          return release();
        }
        const int ndig = jc::word(cjds, 1);
        const int cjdn = jc::link(cjds, 3);
        for (int i = 0; i < sg.n; ++i, ++out) {
          // A first position of a damaged table may be anything.
          const int64_t p = sg.falling ? int64_t{sg.first} - i : int64_t{sg.first} + i;
          const int digit = p >= 1 && p <= INT32_MAX ? jc::word(map, static_cast<int>(p)) : 0;
          if (digit < 1 || digit > ndig) continue;  // left 0: skipped later
          int wire = jc::word(cjdn, digit);
          if (wire < 1 || wire > 160) wire = 0;
          IQ(cjh4 + 1 + out) = static_cast<int32_t>(static_cast<uint32_t>(sg.side ? 1 : 0) |
                                                    (static_cast<uint32_t>(sg.sector) << 3) |
                                                    (static_cast<uint32_t>(digit & 0x1FFF) << 9) |
                                                    (static_cast<uint32_t>(wire) << 23));
        }
      }
    }
  }
  drop_at(LQ(OPFRDD.I(4) - 28));
  iret = 0;
  release();
}
