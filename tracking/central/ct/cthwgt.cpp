// The DST hit summary of the vertex and jet chambers: the three busiest
// sectors of each view by hits and by wires hit, and the chamber totals,
// packed into the 224 bits of /QGHWBF/.
#include <algorithm>
#include <cstdint>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/central/central.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/central/ct/detail/store.hpp"
#include "tracking/cv/cv.hpp"

using namespace ct::detail;
namespace f = fortran;

namespace {

// The bit writer's state: next bit (1-32), current word (1-7), bits
// written, bits free.
struct Writer {
  int bit = 1, word = 1, written = 0, free = 224;
} wr;

// The three largest values with their sectors, ties to the later sector.
struct Top {
  int sector[3] = {}, value[3] = {};
  void add(int s, int v) {
    if (v >= value[0]) {
      sector[2] = sector[1], value[2] = value[1];
      sector[1] = sector[0], value[1] = value[0];
      sector[0] = s, value[0] = v;
    } else if (v >= value[1]) {
      sector[2] = sector[1], value[2] = value[1];
      sector[1] = s, value[1] = v;
    } else if (v >= value[2]) {
      sector[2] = s, value[2] = v;
    }
  }
};

void put(uint32_t v, int from, int n) {
  const uint32_t mask = n == 32 ? 0xFFFFFFFFu : (1u << n) - 1;
  uint32_t w = static_cast<uint32_t>(QGHWBF.I(wr.word));
  w = (w & ~(mask << (from - 1))) | ((v & mask) << (from - 1));
  QGHWBF.I(wr.word) = static_cast<int32_t>(w);
}

void advance(int n) {
  wr.bit += n;
  wr.written += n;
  if (wr.bit > 32) wr.bit -= 32, ++wr.word;
}

}  // namespace

void CTHWWR(int value, int nbits) {
  if (nbits < 1 || nbits > 32) {
    REPORT("CTHWWR", 1, Severity::error,
           f::format("Invalid # of bits to be written:", f::I(6, nbits), " (range is 1-32)"));
    return;
  }
  if (wr.free < nbits) {
    REPORT("CTHWWR", 2, Severity::error, "Not enough bits left in output buffer");
    return;
  }
  const uint64_t max = (uint64_t{1} << nbits) - 1;
  const uint32_t v = static_cast<uint32_t>(value < 0 ? 0 : std::min<uint64_t>(static_cast<uint32_t>(value), max));
  const int n1 = std::min(33 - wr.bit, nbits);
  put(v, wr.bit, n1);
  advance(n1);
  if (n1 < nbits) {
    put(v >> n1, wr.bit, nbits - n1);
    advance(nbits - n1);
  }
  wr.free = 224 - wr.written;
}

void CTHWCV(int32_t cvhits[12], int32_t cvwires[12], int32_t cvtot[4], int& iok) {
  for (int j = 0; j < 12; ++j) cvhits[j] = cvwires[j] = 0;
  for (int j = 0; j < 4; ++j) cvtot[j] = 0;
  iok = 1;
  const int lcd = lq(RCLINK.I(lk::kREV), 4);
  RCLINK.I(lk::kCD) = lcd;
  if (lcd <= 0) {
    REPORT("CTHWCV", 1, Severity::warning, "CD does not exist");
    iok = 0;
    return;
  }
  const int lcv = lq(lcd, 1);
  RCLINK.I(lk::kCV) = lcv;
  if (lcv <= 0) {
    REPORT("CTHWCV", 2, Severity::warning, "CV does not exist");
    iok = 0;
    return;
  }
  const int lht = lq(lcv, 1);
  CVLINK.I(cvl::LCVHT) = lht;
  if (lht <= 0) {
    REPORT("CTHWCV", 3, Severity::info, "CVHT does not exist");
    iok = 0;
    return;
  }
  Top hits[2], wires[2];
  for (int s = 1; s <= 72; ++s) {
    const int view = s <= 36 ? 0 : 1;
    const int l = lq(lht, s);
    int nh = 0, nw = 0;
    if (l > 0 && nd(l) >= 2) {
      CVLINK.I(cvl::LCVHS) = l;
      const int n = IQ(l + 1);
      nh = IQ(l + 2);
      for (int w = 4; w <= n + 3 && w <= nd(l); ++w) nw += IQ(l + w) != 0;
    }
    const int sec = s - 36 * view;
    hits[view].add(sec, nh);
    wires[view].add(sec, nw);
    cvtot[2 * view] += nh;
    cvtot[2 * view + 1] += nw;
  }
  for (int r = 0; r < 3; ++r) {
    for (int v = 0; v < 2; ++v) {
      cvhits[4 * r + 2 * v] = hits[v].sector[r], cvhits[4 * r + 2 * v + 1] = hits[v].value[r];
      cvwires[4 * r + 2 * v] = wires[v].sector[r], cvwires[4 * r + 2 * v + 1] = wires[v].value[r];
    }
  }
}

void CTHWCJ(int32_t cjdigs[6], int32_t cjwires[6], int32_t cjtot[2], int& iok) {
  for (int j = 0; j < 6; ++j) cjdigs[j] = cjwires[j] = 0;
  cjtot[0] = cjtot[1] = 0;
  iok = 1;
  const int ldig = lq(RCLINK.I(lk::kDA), 2);
  if (ldig <= 0) {
    REPORT("CTHWCJ", 1, Severity::warning, "CJDIG does not exist");
    iok = 0;
    return;
  }
  const int lev = lq(ldig, 3);
  if (lev <= 0) {
    REPORT("CTHWCJ", 2, Severity::warning, "DIGEV does not exist");
    iok = 0;
    return;
  }
  Top digs, wires;
  for (int s = 1; s <= 24; ++s) {
    const int l = lq(lev, s);
    int nd_ = 0, nw = 0;
    if (l > 0 && nd(l) >= 1 && IQ(l + 1) > 0) {
      const int ln = lq(l, 2);
      if (ln <= 0) {
        REPORT("CTHWCJ", 3, Severity::info, "DIGN does not exist");
      } else {
        for (int w = 1; w <= 159 && w <= nd(ln); ++w) {
          nd_ += IQ(ln + w);
          nw += IQ(ln + w) != 0;
        }
      }
    }
    digs.add(s, nd_);
    wires.add(s, nw);
    cjtot[0] += nd_;
    cjtot[1] += nw;
  }
  for (int r = 0; r < 3; ++r) {
    cjdigs[2 * r] = digs.sector[r], cjdigs[2 * r + 1] = digs.value[r];
    cjwires[2 * r] = wires.sector[r], cjwires[2 * r + 1] = wires.value[r];
  }
}

void CTHWPK(const int32_t cvhits[12], const int32_t cvwires[12], const int32_t cjdigs[6], const int32_t cjwires[6],
            const int32_t cvtot[4], const int32_t cjtot[2], int32_t out[7]) {
  QGHWBF.clear();
  wr = Writer{};
  auto cv = [](const int32_t* list, int view, int width) {
    for (int r = 0; r < 3; ++r) {
      CTHWWR(list[4 * r + 2 * view], 6);
      CTHWWR(list[4 * r + 2 * view + 1], width);
    }
  };
  cv(cvwires, 0, 4);
  cv(cvhits, 0, 5);
  cv(cvwires, 1, 3);
  cv(cvhits, 1, 4);
  for (const int32_t* list : {cjwires, cjdigs}) {
    for (int r = 0; r < 3; ++r) {
      CTHWWR(list[2 * r], 5);
      CTHWWR(list[2 * r + 1], 8);
    }
  }
  CTHWWR(cvtot[0], 5);
  CTHWWR(cvtot[1], 5);
  CTHWWR(cjtot[0], 8);
  CTHWWR(cjtot[1], 8);
  for (int j = 0; j < 7; ++j) out[j] = QGHWBF.I(j + 1);
}

void CTHWGT() {
  int32_t cvh[12], cvw[12], cvt[4], cjd[6], cjw[6], cjt[2], out[7];
  int iok = 0;
  CTHWCV(cvh, cvw, cvt, iok);
  if (!iok) REPORT("CTHWGT", 1, Severity::info, "CV hit info not found");
  CTHWCJ(cjd, cjw, cjt, iok);
  if (!iok) REPORT("CTHWGT", 2, Severity::info, "CJ hit info not found");
  CTHWPK(cvh, cvw, cjd, cjw, cvt, cjt, out);
}
