// The silicon-tungsten luminometer block (code 20): per end the pad field
// re-coded per wedge record (a pad mask or runs of pads, values near 1024 in
// 5 bits), the sum data whole and the trigger words in their own widths.
#include <cstdint>
#include <string>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;

constexpr int kCode = 20, kScheme = 4;
constexpr int kPdBits[3] = {0, 14, 5}, kPdOff[3] = {0, 1024, 15};
constexpr int kTrigWords[5] = {0, 31, 31, 127, 127};
constexpr int kMaxRecords = 511;  // the 9-bit record count

int trig_width(int k, int scheme) {
  if (k == 1) return 12;
  if (k <= 4) return 24;
  if (k <= 30) return 32;
  if (k == 31) return 4;
  return scheme <= 2 ? 0 : 32;
}

// The range of a pad value: 2 for 1009..1040, else 1.
int range_of(int v) {
  int r = 1;
  for (int k = 1; k <= 2; ++k)
    if (v >= 1024 - kPdOff[k] && v <= 1023 - kPdOff[k] + (1 << kPdBits[k])) r = k;
  return r;
}

int half(int l, int i) {
  const uint32_t w = static_cast<uint32_t>(IQ(l + 6 + i / 2));
  return static_cast<int>(i % 2 == 0 ? w >> 16 : w & 0xFFFFu);
}

void set_half(int l, int i, int h) {
  uint32_t w = static_cast<uint32_t>(IQ(l + 6 + i / 2));
  w = i % 2 == 0 ? (w & 0xFFFFu) | (static_cast<uint32_t>(h) << 16) : (w & 0xFFFF0000u) | static_cast<uint32_t>(h);
  IQ(l + 6 + i / 2) = static_cast<int32_t>(w);
}

// The pad-field length of a bank of n words with offsets s and t.
int pad_halves(int n, int s, int t) {
  int h = 2 * n - 10;
  if (s >= 0 && s < h) h = s;
  if (t >= 0 && t < h) h = t;
  return h < 0 ? 0 : h;
}

// One wedge record as the packer collects it.
struct Record {
  int wedge = 0, layer = 0;
  int nv = 0;
  uint64_t mask = 0;
  int value[65] = {}, range[65] = {};  // by pad, stored form
  struct Run {
    int first, count, range;
    int v[16];
  } runs[64];
  int nrun = 0;
};

void write_record(const Record& r) {
  DDADD(r.wedge, 4);
  DDADD(r.layer, 5);
  const bool full = r.nv == 64;
  DDADD(full ? 1 : 0, 1);
  const bool mask_mode = (r.nv + 60) / 11 < r.nrun;
  DDADD(mask_mode ? 0 : 1, 1);
  if (mask_mode) {
    if (!full) {
      DDADD(static_cast<int32_t>(r.mask & 0xFFFFFFFFu), 32);
      DDADD(static_cast<int32_t>(r.mask >> 32), 32);
    }
    // Values in pad order, the order the reader takes them in.
    for (int p = 1; p <= 64; ++p) {
      if (!(r.mask >> (p - 1) & 1u)) continue;
      DDADD(r.range[p] - 1, 1);
      DDADD(r.value[p], kPdBits[r.range[p]]);
    }
    return;
  }
  // A full record's runs follow each other from pad 1; runs that do not are
  // rebuilt in pad order.
  Record::Run runs[64];
  int nrun = r.nrun;
  for (int i = 0; i < nrun; ++i) runs[i] = r.runs[i];
  bool sequential = true;
  for (int i = 0, next = 1; i < nrun; next += runs[i].count, ++i)
    if (runs[i].first != next) sequential = false;
  if (full && !sequential) {
    nrun = 0;
    for (int p = 1; p <= 64; ++p) {
      if (nrun == 0 || runs[nrun - 1].range != r.range[p] || runs[nrun - 1].count == 16)
        runs[nrun++] = {p, 0, r.range[p], {}};
      Record::Run& run = runs[nrun - 1];
      run.v[run.count++] = r.value[p];
    }
  }
  DDADD(nrun, 4);
  for (int i = 0; i < nrun; ++i) {
    if (!full) DDADD(runs[i].first - 1, 6);
    DDADD(runs[i].count - 1, 4);
    DDADD(runs[i].range - 1, 1);
    for (int j = 0; j < runs[i].count; ++j) DDADD(runs[i].v[j], kPdBits[runs[i].range]);
  }
}

// The pad field of one bank re-coded; returns the number of records.
int pack_pads(int l, int nhw) {
  Record rec;
  bool open = false, pad_seen = false, new_run = true;
  int pad = 0, ndata = 0, nrec = 0;
  auto complete = [&] {
    if (open && nrec < kMaxRecords) {
      ++nrec;
      write_record(rec);
    }
    open = false;
  };
  for (int i = 0; i <= nhw; ++i) {
    const int h = i < nhw ? half(l, i) : -1;
    if (h < 0 || (h >> 9) == 0x20) {
      complete();
      if (h < 0) break;
      rec = Record{};
      rec.wedge = h & 15;
      rec.layer = (h >> 4) & 31;
      pad_seen = false;
      new_run = true;
      if (rec.layer > 18) {
        REPORT("DDSWPK", 12, Severity::error, fortran::format("Invalid SW layer:", I(6, rec.layer + 1), " (shd be 1-19)"));
        continue;
      }
      open = true;
    } else if ((h >> 14) == 2) {
      if (!open) {
        REPORT("DDSWPK", 14, Severity::error, "SW pad addr. word without preceding wedge no.");
        continue;
      }
      pad = h & 63;
      ndata = 0;
      pad_seen = true;
      new_run = true;
    } else if ((h >> 14) == 0) {
      if (!open || !pad_seen) {
        REPORT("DDSWPK", 15, Severity::error,
               fortran::format("Invalid wedge and pad no. before SW data:", I(6, open ? rec.wedge : -1),
                               I(6, pad_seen ? pad + 1 : -1)));
        open = false;
        continue;
      }
      const int p = pad + 1 + ndata++;
      // A pad outside the wedge, or one named twice, ends the record.
      if (p < 1 || p > 64 || (rec.mask >> (p - 1) & 1u)) {
        REPORT("DDSWPK", 16, Severity::error, fortran::format("Invalid SW pad number:", I(6, p), " (shd be 1-64)"));
        open = false;
        continue;
      }
      const int r = range_of(h);
      const int stored = h - 1024 + kPdOff[r];
      if (new_run || rec.nrun == 0 || rec.runs[rec.nrun - 1].range != r || rec.runs[rec.nrun - 1].count == 16) {
        rec.runs[rec.nrun++] = {p, 0, r, {}};
        new_run = false;
      }
      Record::Run& run = rec.runs[rec.nrun - 1];
      run.v[run.count++] = stored;
      rec.mask |= uint64_t{1} << (p - 1);
      rec.value[p] = stored;
      rec.range[p] = r;
      ++rec.nv;
    } else if (h != 0xFFFF) {
      REPORT("DDSWPK", 17, Severity::error,
             fortran::format("Unknown type of SW half-word: ", fortran::Z(4, static_cast<uint32_t>(h))));
      open = false;
    }
  }
  return nrec;
}

// One side of a pair; false when the block was discarded for overflow.
bool pack_side(int l, int start) {
  const int n = dd::nd(l);
  const int s = IQ(l + 1), t = IQ(l + 2);
  DDADD(s, 16);
  DDADD(t, 16);
  DDADD(IQ(l + 3), 32);
  const bool masks = !(IQ(l + 4) == -1 && IQ(l + 5) == 63);
  DDADD(masks ? 1 : 0, 1);
  if (masks) {
    DDADD(IQ(l + 4), 32);
    DDADD(IQ(l + 5), 6);
  }
  const int ncl_word = PTROUT(), ncl_bit = BITOUT();
  DDADD(0, 9);
  const int ncl = pack_pads(l, pad_halves(n, s, t));
  DDWRIT(ncl_word, ncl_bit, ncl, 9);
  // Sum or trigger data said to start past the bank's last word: there are
  // none to carry, and the reader would find them overflowing the bank.
  const bool s_out = s >= 0 && s / 2 + 5 > n, t_out = t >= 0 && t / 2 + 5 > n;
  if (s_out || t_out) REPORT("DDSWPK", 11, Severity::error, fortran::format("Sum/trigger offsets too large", I(10, s), I(10, t)));
  if (s < 0 || s_out) {
    DDADD(0, 1);
  } else {
    DDADD(1, 1);
    const int first = 5 + s / 2 + 1;
    int ns = t >= 0 ? (t - s) / 2 : n - s / 2 - 5;
    // Only what the bank holds and the 10-bit count can carry.
    if (ns > n - first + 1) ns = n - first + 1;
    if (ns < 0) ns = 0;
    if (ns > 1023) ns = 1023;
    DDADD(ns, 10);
    if (BITOUT() != 1) DDWNXT();
    if (PTROUT() + ns - 1 > dd::kBufWords) {
      DDKILL(kCode, start, 1);
      return false;
    }
    for (int j = 0; j < ns; ++j) DDBUFF(PTROUT() + j) = IQ(l + first + j);
    PTROUT() += ns;
  }
  if (t < 0 || t_out) {
    DDADD(0, 1);
  } else {
    DDADD(1, 1);
    int nt = n - t / 2 - 5;
    if (nt < 1 || nt > kTrigWords[kScheme]) {
      REPORT("DDSWPK", 19, Severity::error,
             fortran::format("SW bank has ", I(4, nt), " trigger wds, expected 0-", I(3, kTrigWords[kScheme])));
      nt = nt < 0 ? 0 : (nt > kTrigWords[kScheme] ? kTrigWords[kScheme] : nt);
    }
    DDADD(nt, 7);
    for (int k = 1; k <= nt; ++k) DDADD(IQ(l + t / 2 + 5 + k), trig_width(k, kScheme));
  }
  return true;
}

int swra() { return dd::link(RCLINK.I(lk::kDA), 22); }

}  // namespace

void DDSWPK() {
  dd::debug(1, " ENTERING DDSWPK");
  const int lda = RCLINK.I(lk::kDA);
  if (lda <= 0 || dd::ns(lda) < 22) {
    if (!(dd::experiment() < 4 && dd::run() < 3614))
      REPORT("DDSWPK", 1, Severity::warning, "No SW data to pack, looks like old structure");
    return;
  }
  const int lsw = LQ(lda - 22);
  if (lsw <= 0) {
    REPORT("DDSWPK", 2, Severity::warning, "SWRA bank absent, cannot pack SW data");
    return;
  }
  const int start = dd::open_block(kCode, kScheme);
  const bool raw = dd::link(lsw, 1) > 0 || dd::link(lsw, 2) > 0;
  const bool cor = dd::link(lsw, 3) > 0 || dd::link(lsw, 4) > 0;
  int kind = 0;
  if (cor && raw) {
    REPORT("DDSWPK", 4, Severity::info, "Will pack raw and corrected data banks");
    kind = 3;
  } else if (cor) {
    kind = 2;
  } else if (raw) {
    REPORT("DDSWPK", 5, Severity::warning, "Corrected raw banks do not exist -- using SWR* banks");
    kind = 1;
  } else {
    REPORT("DDSWPK", 3, Severity::error, "Neither right nor left side raw data banks exist");
  }
  DDWRIT(start, 12, kind, 5);
  for (int pair = 0; pair < 2; ++pair) {
    if (!(kind & (1 << pair))) continue;
    int banks[2] = {dd::link(lsw, 2 * pair + 1), dd::link(lsw, 2 * pair + 2)};
    int count[2] = {0, 0};
    for (int side = 0; side < 2; ++side) {
      const char* which = side == 0 ? "right" : "left";
      if (banks[side] <= 0) {
        REPORT("DDSWPK", 6 + 2 * side, Severity::warning, std::string("No ") + which + " side bank for SW");
        continue;
      }
      count[side] = dd::nd(banks[side]);
      if (count[side] <= 0) {
        REPORT("DDSWPK", 7 + 2 * side, Severity::warning, std::string("No ") + which + " side words for SW");
        count[side] = 0;
        continue;
      }
      if (count[side] < 5) continue;
      // Offsets the 16-bit fields cannot carry: the side goes as absent, so
      // that the reader stays in step.
      const int s = IQ(banks[side] + 1), t = IQ(banks[side] + 2);
      if (s >= 65536 || t >= 65536) {
        REPORT("DDSWPK", 11, Severity::error, fortran::format("Sum/trigger offsets too large", I(10, s), I(10, t)));
        count[side] = 0;
      }
    }
    DDADD(count[0], 16);
    DDADD(count[1], 16);
    for (int side = 0; side < 2; ++side) {
      if (count[side] == 0) continue;
      if (count[side] < 5) {
        REPORT("DDSWPK", 10, Severity::error, fortran::format("Too few header words:", I(6, count[side]), " (shd be 5)"));
        continue;
      }
      if (!pack_side(banks[side], start)) return;
    }
    if (BITOUT() != 1) DDWNXT();
  }
  if (kind != 0) {
    if (dd::ns(lsw) < 7) {
      DDADD(0, 1);
      DDADD(0, 1);
    } else {
      for (int j = 6; j <= 7; ++j) {
        const int lx = LQ(lsw - j);
        const int nx = lx > 0 ? dd::nd(lx) : 0;
        if (nx > 32767) {
          REPORT("DDSWPK", 19, Severity::error, fortran::format("SW extra bank has ", I(12, nx), " words, expected 0 to 2**15"));
        }
        if (nx <= 0 || nx > 32767) {
          DDADD(0, 1);
          continue;
        }
        DDADD(1, 1);
        DDADD(nx, 15);
        if (BITOUT() != 1) DDWNXT();
        if (PTROUT() + nx - 1 > dd::kBufWords) {
          DDKILL(kCode, start, 1);
          return;
        }
        for (int k = 0; k < nx; ++k) DDBUFF(PTROUT() + k) = IQ(lx + 1 + k);
        PTROUT() += nx;
      }
    }
  }
  dd::close_block(kCode, start, "SW");
}

namespace {

// Words copied whole from the read cursor into bank l from word first.
bool take_words(int l, int first, int n) {
  if (PTRIN() < 1 || PTRIN() + n - 1 > dd::kBufWords) return false;
  for (int j = 0; j < n; ++j) IQ(l + first + j) = DDBUFF(PTRIN() + j);
  PTRIN() += n;
  return true;
}

// One side rebuilt; false when the routine stops.
bool unpack_side(int l, int scheme) {
  const int n = dd::nd(l);
  int32_t s = 0, t = 0, v = 0;
  DDTAKE(s, 16);
  DDTAKE(t, 16);
  if (s == 65535) s = -1;
  if (t == 65535) t = -1;
  IQ(l + 1) = s;
  IQ(l + 2) = t;
  DDTAKE(IQ(l + 3), 32);
  DDTAKE(v, 1);
  if (v == 0) {
    IQ(l + 4) = -1;
    IQ(l + 5) = 63;
  } else {
    DDTAKE(IQ(l + 4), 32);
    DDTAKE(IQ(l + 5), scheme == 1 ? 4 : 6);
  }
  const int nhw = pad_halves(n, s, t);
  int32_t ncl = 0;
  DDTAKE(ncl, 9);
  int nh = 0;
  auto put = [&](int h) {
    if (nh >= nhw) {
      REPORT("DDSWUP", 6, Severity::error, fortran::format("Too many half words:", I(6, nh + 1), " (shd be ", I(6, nhw), ")"));
      return false;
    }
    set_half(l, nh++, h);
    return true;
  };
  for (int rec = 0; rec < ncl; ++rec) {
    int32_t wl = 0, full = 0, mode = 0;
    DDTAKE(wl, 9);
    if (!put(0x4000 + wl)) return false;
    DDTAKE(full, 1);
    DDTAKE(mode, 1);
    int prev = 0;  // the pad last written, 0 for none
    auto value = [&](int p, int r) {
      int32_t x = 0;
      DDTAKE(x, kPdBits[r]);
      if (p != prev + 1 || prev == 0) {
        if (!put(0x8000 + (p - 1))) return false;
      }
      prev = p;
      return put(x + 1024 - kPdOff[r]);
    };
    if (mode == 1) {
      int32_t nrun = 0;
      DDTAKE(nrun, 4);
      int next = 1;
      for (int i = 0; i < nrun; ++i) {
        int32_t first = 0, count = 0, r = 0;
        if (full)
          first = next;
        else {
          DDTAKE(first, 6);
          ++first;
        }
        DDTAKE(count, 4);
        DDTAKE(r, 1);
        for (int j = 0; j <= count; ++j)
          if (!value(first + j, r + 1)) return false;
        next = first + count + 1;
      }
    } else {
      uint64_t mask = ~uint64_t{0};
      if (!full) {
        int32_t m1 = 0, m2 = 0;
        DDTAKE(m1, 32);
        DDTAKE(m2, 32);
        mask = static_cast<uint32_t>(m1) | uint64_t{static_cast<uint32_t>(m2)} << 32;
      }
      for (int p = 1; p <= 64; ++p) {
        if (!(mask >> (p - 1) & 1u)) continue;
        int32_t r = 0;
        DDTAKE(r, 1);
        if (!value(p, r + 1)) return false;
      }
    }
  }
  while (nh < nhw) set_half(l, nh++, 0xFFFF);
  DDTAKE(v, 1);
  if (v == 1) {
    int32_t ns = 0;
    DDTAKE(ns, 10);
    if (s / 2 + 5 + ns > n) {
      REPORT("DDSWUP", 7, Severity::error, "Unpacking sum data would overflow bank");
      return false;
    }
    if (BITIN() != 1) DDRNXT();
    if (!take_words(l, s / 2 + 6, ns)) return false;
  }
  DDTAKE(v, 1);
  if (v == 1) {
    int32_t nt = kTrigWords[scheme];
    if (scheme >= 3) DDTAKE(nt, 7);
    if (t / 2 + 5 + nt > n) {
      REPORT("DDSWUP", 8, Severity::error, "Unpacking trigger data would overflow bank");
      return false;
    }
    for (int k = 1; k <= nt; ++k) {
      const int w = trig_width(k, scheme);
      int32_t x = 0;
      if (w > 0) DDTAKE(x, w);
      IQ(l + t / 2 + 5 + k) = x;
    }
  }
  return true;
}

}  // namespace

void DDSWUP() {
  dd::debug(1, " ENTERING DDSWUP");
  int ierr = 0;
  DDFIND(kCode, ierr);
  if (ierr != 0) {
    if (!(dd::experiment() < 4 && dd::run() < 3617))
      REPORT("DDSWUP", 1, Severity::warning, "Unable to find start of packed SW data");
    return;
  }
  const int block = PTRIN();
  int scheme = 0;
  const int nwords = dd::read_header("DDSWUP", kCode, kScheme, scheme, "SW");
  int32_t kind = 0;
  DDREAD(block, 12, kind, 5);
  // KIND 0 is an SWRA without end banks: it comes back as that, so that
  // packing it again gives the same block.
  if (nwords <= 0 || (nwords == 1 && kind != 0)) return;
  DDRNXT();
  int32_t* slot = dd::da_link(22);
  if (slot == nullptr || !dd::replace_existing(*slot, "DDSWUP", 4, 3, "SWRA", "SW")) return;
  dd::debug(1, " BOOKING SWRA BANK");
  const int nlinks = scheme == 4 ? 7 : 5;
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kDA), -22, "SWRA", nlinks, nlinks, 1, 2, 0);
  if (kind == 0) return;
  static const char* const kNames[4] = {"SWRR", "SWRL", "SWCR", "SWCL"};
  for (int pair = 0; pair < 2; ++pair) {
    if (!(kind & (1 << pair))) continue;
    int32_t count[2] = {0, 0};
    DDTAKE(count[0], 16);
    DDTAKE(count[1], 16);
    for (int side = 0; side < 2; ++side) {
      if (count[side] <= 0) continue;
      const int j = 2 * pair + side + 1;
      dd::debug(1, std::string(" BOOKING ") + (side == 0 ? (pair == 0 ? "SWRR" : "SWCR") : "SWRL") + " BANK");
      int32_t sup = swra();
      MZBOOK(ixevent(), l, sup, -j, kNames[j - 1], 0, 0, count[side], 2, 0);
    }
    for (int side = 0; side < 2; ++side) {
      if (count[side] == 0) continue;
      if (count[side] < 5) {
        REPORT("DDSWUP", 5, Severity::error, fortran::format("Too few header words:", I(6, count[side]), " (shd be 5)"));
        continue;
      }
      if (!unpack_side(dd::link(swra(), 2 * pair + side + 1), scheme)) return;
    }
    if (BITIN() != 1) DDRNXT();
  }
  if (scheme != 4) return;
  for (int j = 6; j <= 7; ++j) {
    int32_t extra = 0, nx = 0;
    DDTAKE(extra, 1);
    if (extra != 1) continue;
    DDTAKE(nx, 15);
    if (nx <= 0) continue;
    dd::debug(1, j == 6 ? " BOOKING SW EXTRA RIGHT BANK" : " BOOKING SW EXTRA LEFT BANK");
    int32_t sup = swra();
    MZBOOK(ixevent(), l, sup, -j, j == 6 ? "SWSR" : "SWSL", 0, 0, nx, 2, 0);
    if (BITIN() != 1) DDRNXT();
    if (!take_words(dd::link(swra(), j), 1, nx)) return;
  }
}
