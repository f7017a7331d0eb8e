// The FD dense data written and read back: FDDPAK with the FD-wide packers
// (trigger pattern, scalers, FH words, status), the FK sub-block FKPACK,
// the unpacker FDDUPK into /FDDATU/ and the FK reader FKDGET. Positions
// are word offsets in FDD, so that they stay right when the store moves it.
#include <algorithm>
#include <cmath>
#include <string>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "forward/fd/fb.hpp"
#include "forward/fd/fd.hpp"
#include "forward/fd/fe.hpp"
#include "forward/fd/fk.hpp"
#include "forward/fd/ft.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

using fortran::A;
using fortran::I;
using zebra::bank::down;
using zebra::bank::live;
using zebra::bank::nd;

// Size at which FDDPAK books the bank before trimming it. The allowances it hands the packers
// (120, 150, 100, 9, 50, 50, 9, 5) plus two framing words make 495 per side, so two sides fill 990
// exactly; raising one means raising this too.
constexpr int kMaxWords = 990;

// Last mode FDDPAK reported: 0 none yet, 1 repacking from raw data, 2 online bank present, 3
// keeping an existing offline bank. It only serves to print the message on a change.
int g_mode = 0;
// Remembered presence per data kind. They start true, so the first missing bank gives a warning
// while data present from the start give no message. The arrays are indexed by side 1 or 2 and
// element 0 is unused.
bool g_pd = true, g_sc = true, g_fh = true, g_st[3] = {true, true, true};
bool g_fk[3] = {true, true, true}, g_fl[3] = {true, true, true};

// Reads the link afresh on each call, because a booking or push can move the bank; do not keep the
// address across such calls.
int fdd() { return FDLINK.I(fdl::kFdd); }
// Data word k of FDD.
int32_t& word(int k) { return IQ(fdd() + k); }
int event_number() { return CRO.I(cro::header(hword::kEvt)); }
int low(int32_t w) { return w & 0xFFFF; }
int high(int32_t w) { return static_cast<int>(static_cast<uint32_t>(w) >> 16); }
// Puts lo in the lower and hi in the upper 16 bits, so pack2(3, 5) gives 0x00050003. The shift is
// done unsigned so that a large hi does not overflow a signed int.
int32_t pack2(int lo, int hi) { return static_cast<int32_t>(static_cast<uint32_t>(hi) << 16 | static_cast<uint32_t>(lo & 0xFFFF)); }
// Rounds and clamps to 0..32767, so a packed half is not negative: -1 becomes 0 and 40000 becomes
// 32767.
int limited(double v) { return static_cast<int>(std::clamp(std::round(v), 0.0, 32767.0)); }

// Report on a change of a remembered presence.
void presence(bool& state, bool now, const char* routine, int code, const std::string& gone, const std::string& back) {
  if (state == now) return;
  state = now;
  if (now)
    REPORT(routine, code, Severity::info, back);
  else
    REPORT(routine, code, Severity::warning, gone);
}

// The packers share one contract: pos is the last word already used, the block starts at pos + 1
// with its own length, and pos moves on only when a block was written. The flag tells FDDPAK
// whether to set the side's presence bit.
void FPDPAK(int side, int& pos, int budget, int& packed) {
  packed = 0;
  const int size = side == 1 ? 3 : 9;
  if (budget < size) return REPORT("FPDPAK", 1, Severity::error, "FD pattern data didn't fit in FDD");
  const int p = FDLINK.I(fdl::at(fdl::kPattern, side));
  if (!live(p)) {
    if (g_pd) REPORT("FPDPAK", 2, Severity::warning, "No PD raw data; can't pack PD DD");
    g_pd = false;
    return;
  }
  if (nd(p) < 8) return REPORT("FPDPAK", 2, Severity::error, "trigger pattern data wrong length; not packed");
  packed = 1;
  if (!g_pd) REPORT("FPDPAK", 2, Severity::info, "PD raw data present; can pack PD DD");
  g_pd = true;
  // Squeezes a count into 16 bits: 0 or less gives 0, 1 to 32 stay as they are, and 33 or more
  // gives 0xFFFF.
  auto half = [](int v) { return v <= 0 ? 0 : (v >= 33 ? 0xFFFF : v); };
  word(pos + 1) = size;
  word(pos + 2) = IQ(p + 7);
  word(pos + 3) = nd(p) > 8 ? pack2(half(IQ(p + 9)), half(IQ(p + 8))) : 0;
  if (side == 2) {
    // Side 2 also stores raw words 1 to 6, with the second three in front of the first three.
    static constexpr int kOrder[6] = {4, 5, 6, 1, 2, 3};
    for (int k = 0; k < 6; ++k) word(pos + 4 + k) = IQ(p + kOrder[k]);
  }
  pos += size;
}

void FSCPAK(int side, int& pos, int budget, int& flag) {
  flag = 0;
  if (budget < 37) return REPORT("FSCPAK", 1, Severity::error, "FD trigger data didn't fit in FDD");
  const int sc = FDLINK.I(fdl::at(fdl::kScaler, side));
  if (!live(sc)) return presence(g_sc, false, "FSCPAK", 2, "No SC raw data; can't pack SC DD", "");
  if (nd(sc) < 12) return REPORT("FSCPAK", 3, Severity::error, "not enough raw scaler data; not packed in FD DD");
  flag = 1;
  presence(g_sc, true, "FSCPAK", 2, "", "SC raw data present; can pack SC DD");
  // The scaler words are written only for event numbers divisible by 50, yet flag is already 1.
  // The flag therefore means that raw data were there, not that a block exists.
  if (event_number() % 50 != 0) return;
  // At most 36 scalers plus the length word, which is the 37 words the budget test asks for.
  const int n = std::min(nd(sc), 36);
  word(pos + 1) = n + 1;
  for (int k = 1; k <= n; ++k) word(pos + 1 + k) = IQ(sc + k);
  pos += n + 1;
}

void FHPACK(int side, int& pos, int budget, int& flag) {
  // Side 2 writes no block but still reports success, so its presence bit gets set.
  if (side == 2) {
    flag = 1;
    return;
  }
  flag = 0;
  if (budget < 8) return REPORT("FHPACK", 1, Severity::error, "FD dense data format corrupted");
  const int fh = FDLINK.I(fdl::at(fdl::kFhRaw, 1));
  if (!live(fh)) return presence(g_fh, false, "FHPACK", 2, "No FHT raw data; can't pack FHT DD", "");
  if (nd(fh) < 7) return REPORT("FHPACK", 2, Severity::warning, "HT data wrong length");
  flag = 1;
  presence(g_fh, true, "FHPACK", 2, "", "FH raw data present; can pack FH DD");
  if (event_number() % 100 != 0) return;
  word(pos + 1) = 8;
  for (int k = 1; k <= 7; ++k) word(pos + 1 + k) = IQ(fh + k);
  pos += 8;
}

void FSTPAK(int side, int& pos, int budget, int& flag) {
  flag = 0;
  if (budget < 5) return REPORT("FSTPAK", 1, Severity::error, "FD status data didn't fit in FDD");
  flag = 1;
  const std::string name = fd::side_name(side);
  const int raw = FDLINK.I(fdl::at(fdl::kRawSide, side));
  int event = 0;
  if (!live(raw)) {
    presence(g_st[side], false, "FSTPAK", 2, "no raw data header info; no " + name + " side event number in FD DD", "");
  } else if (nd(raw) <= 5) {
    presence(g_st[side], false, "FSTPAK", 2 + side, "bad raw data header info; no " + name + " side event number in FD DD",
             "");
  } else {
    event = IQ(raw + 6);
    presence(g_st[side], true, "FSTPAK", 2 + side, "", "raw data header info O.K.; evt num packed in FD DD");
  }
  // Must run after the side's other packers, since FKPACK collects error bits in FDDSTA on the
  // way. The event number stays 0 when the raw header is missing or too short.
  word(pos + 1) = 5;
  word(pos + 2) = FDDSTA, word(pos + 3) = event, word(pos + 4) = -1, word(pos + 5) = -1;
  pos += 5;
}

void change_mode(int mode, int code, const char* text) {
  if (g_mode == mode) return;
  g_mode = mode;
  REPORT("FDDPAK", code, Severity::info, text);
}

}  // namespace

namespace fd::detail {
// Puts back the start values of the remembered states; a new remembered flag in this file has to
// be added here as well.
void reset_dense_state() {
  ft::reset_state();
  g_mode = 0;
  g_pd = g_sc = g_fh = true;
  for (int s = 0; s < 3; ++s) g_st[s] = g_fk[s] = g_fl[s] = true;
}
XTAVO_JOB_RESET(reset_dense_state, kProcessor)
}  // namespace fd::detail

void FKGSEG(int side, int seg, int& pre, int& outer, int& inner) {
  const int raw = FDLINK.I(fdl::at(fdl::kFkRaw, side));
  // Turns the segment number into the raw channel order, a rotation by 12: segment 1 reads word
  // 13, segment 5 word 1 and segment 16 word 12. The three values sit in the upper halves of words
  // j, 16 + j and 32 + j.
  const int j = 1 + (seg + 11) % 16;
  inner = high(zebra::bank::iword(raw, j));
  outer = high(zebra::bank::iword(raw, 16 + j));
  pre = high(zebra::bank::iword(raw, 32 + j));
}

// Writes a length word, one 14-word record per cluster and a closing word with two energy sums.
// Missing FK or FL data and truncation are noted as bits in FDDSTA, which FSTPAK stores later.
void FKPACK(int side, int& pos, int free, int& nclus, int& fk_present, int& fl_present) {
  nclus = fk_present = fl_present = 0;
  if (free < 2) return REPORT("FKPACK", 1, Severity::error, "FD shrunk DST raw data format corrupted");
  const std::string name = fd::side_name(side);
  const int fkpa = FDLINK.I(fdl::at(fdl::kFk, side)), raw = FDLINK.I(fdl::at(fdl::kFkRaw, side));
  if (!live(fkpa) || !live(raw)) {
    FDDSTA |= 6;
    return presence(g_fk[side], false, "FKPACK", side, "No FK raw or processed data; can't pack FK DD on " + name + " side",
                    "");
  }
  fk_present = 1;
  presence(g_fk[side], true, "FKPACK", side, "", "FK raw and processed data present; will pack FK DD on " + name + " side");
  float adc[16] = {}, tdc[8] = {};
  int ok = 0;
  FLDATA(side, adc, tdc, ok);
  fl_present = ok;
  if (!ok) FDDSTA |= 0x30;
  presence(g_fl[side], ok != 0, "FKPACK", 3, "No FL raw or processed data; can't pack FL DD on " + name + " side",
           "FL raw and processed data present; can pack FL DD on " + name + " side");
  const int n = fortran::nint(Q(fkpa + 1));
  if (n < 1) {
    // No cluster still gives a valid block of two words, which FDDUPK reads as zero records.
    word(pos + 1) = 2, word(pos + 2) = 0;
    pos += 2;
    return;
  }
  double spre = 0, sout = 0;
  // A cluster takes 11 words after the count word, so cluster c ends at word 11c + 1; a bank of 23
  // words holds two whatever the count says. The sums are taken before the packing loop, so they
  // include clusters that get truncated.
  for (int c = 1; c <= n && 11 * c + 1 <= nd(fkpa); ++c) {
    const int base = fkpa + 11 * (c - 1) + 1;
    spre += Q(base + 3), sout += Q(base + 4);
  }
  int written = 0;
  for (int c = 1; c <= n && 11 * c + 1 <= nd(fkpa); ++c) {
    // Keeps room for one more record and the closing word. With free = 120 the eighth record
    // passes (2 + 98 = 100 against 105) and a ninth does not (114).
    if (2 + 14 * written > free - 15) {
      FDDSTA |= 0x800;
      REPORT("FKPACK", 4, Severity::error, fortran::format(A("FK/FL was truncated in FD DD; cluster,side"), I(3, c), I(2, side)));
      break;
    }
    const int seed = std::clamp(fortran::nint(Q(fkpa + 11 * (c - 1) + 10)), 1, 16);
    const int r = pos + 1 + 14 * written;  // the word before the record
    word(r + 1) = seed;
    int j = 2;
    for (int d = -1; d <= 1; ++d) {
      // The seed and its two neighbours wrap round the 16 segments, and o lies eight further on.
      // For seed 1 and d = -1, s is 16 and o is 8.
      const int s = (seed - 1 + d + 16) % 16 + 1, o = (s + 7) % 16 + 1;
      int v[3], w[3];
      FKGSEG(side, s, v[0], v[1], v[2]);
      FKGSEG(side, o, w[0], w[1], w[2]);
      for (int k = 0; k < 3; ++k) word(r + j++) = pack2(limited(v[k]), limited(w[k]));
    }
    // Groups the segments in fours and picks the opposite group too: seed 7 gives q = 2 and qo =
    // 4. For group 2 the words take adc[5], adc[7], tdc[2] and tdc[3].
    const int q = (seed - 1) / 4 + 1, qo = (q + 1) % 4 + 1;
    for (int qq : {q, qo}) {
      word(r + j++) = pack2(limited(adc[4 * qq - 3]), limited(tdc[2 * qq - 2]));
      word(r + j++) = pack2(limited(adc[4 * qq - 1]), limited(tdc[2 * qq - 1]));
    }
    ++written;
  }
  // Returns the number of clusters found, not written; FDDPAK only tests it for zero.
  nclus = n;
  const int used = 14 * written + 2;
  // The sums are kept in tenths and saturate at 3276.7.
  word(pos + used) = pack2(limited(10 * spre), limited(10 * sout));
  word(pos + 1) = used;
  pos += used;
}

void FDDPAK() {
  if (live(FDLINK.I(fdl::kOnlineFdd))) return change_mode(2, 2, "Online DD present, dense data will not be repacked");
  int pos = 0;
  bool fresh = false;
  if (!live(FDLINK.I(fdl::at(fdl::kSideRaw, 1))) || !live(FDLINK.I(fdl::at(fdl::kSideRaw, 2))) || !live(RCLINK.I(lk::kFD))) {
    if (!live(fdd()))
      return REPORT("FDDPAK", 3, Severity::error,
                    "FD dense data will NOT be packed; no raw, processed or dense data present.");
    // The kept bank's length goes through the size check below, while fresh stays false so that
    // the bank is not trimmed.
    pos = nd(fdd());
    if (g_mode != 3) {
      g_mode = 3;
      REPORT("FDDPAK", 1, Severity::info, "No raw data; dense data will not be repacked");
      REPORT("FDDPAK", 2, Severity::info, "Offline dense data will be stored in DD");
    }
  } else {
    change_mode(1, 1, "Raw data present; dense data will be repacked");
    if (live(fdd())) {
      int32_t old = fdd();
      MZDROP(ixstor(), old, " ");
    }
    int32_t l = 0, fo = RCLINK.I(lk::kFO);
    MZBOOK(ixevent(), l, fo, -2, "FDD ", 0, 0, kMaxWords, 2, 0);
    FDLINK.I(fdl::kFdd) = l;
    fresh = true;
    for (int s = 1; s <= 2; ++s) {
      const int base = pos;
      word(base + 1) = 2;
      // Version 5 goes in the upper half of the side's second word; the lower half starts empty
      // and collects the presence bits through flag().
      word(base + 2) = 5 << 16;
      FDDSTA = 0;
      pos = base + 2;
      int block = pos;
      auto flag = [&](int v) { word(base + 2) |= v; };
      auto tag = [&](int32_t t) {
        // Marks the block just written by a bit in the upper half of its length word. If a packer
        // wrote nothing, the mark lands where the next block's length goes; FSTPAK comes last and
        // assigns that word afresh, so a stray mark does not survive.
        if (block + 1 <= kMaxWords) word(block + 1) |= t;
      };
      int nclus = 0, fk = 0, fl = 0, f = 0;
      FKPACK(s, pos, 120, nclus, fk, fl);
      tag(0x10000);
      if (fk) flag(1);
      if (fl) flag(2);
      block = pos;
      // With FK present but no cluster the FB block is left out and its bit set all the same;
      // FDDUPK copes by finding no FB tag.
      if (fk && nclus == 0) {
        flag(4);
      } else {
        FBPACK(s, pos, 150, f);
        tag(0x40000);
        if (f) flag(4);
        block = pos;
      }
      struct Packer {
        void (*pack)(int, int&, int, int&);
        int budget;
        int32_t tag, flag;
      };
      const Packer middle[3] = {{FTPACK, 100, 0x80000, 8}, {FEPACK, 9, 0x100000, 0x10}, {FPDPAK, 50, 0x200000, 0x20}};
      for (const Packer& p : middle) {
        p.pack(s, pos, p.budget, f);
        tag(p.tag);
        if (f) flag(p.flag);
        block = pos;
      }
      if (nclus == 0) {
        flag(0x200);
      } else {
        FSCPAK(s, pos, 50, f);
        tag(0x2000000);
        if (f) flag(0x200);
        block = pos;
      }
      FHPACK(s, pos, 9, f);
      tag(0x400000);
      if (f) flag(0x40);
      block = pos;
      FSTPAK(s, pos, 5, f);
      tag(0x4000000);
      if (f) flag(0x400);
      // Replaces the provisional 2 by the true length. For side 1 this is also the offset at which
      // readers look for side 2.
      word(base + 1) = pos - base;
    }
  }
  if (pos > kMaxWords) {
    REPORT("FDDPAK", 1, Severity::error, "Data in FDD bank badly corrupted");
  } else if (fresh && pos < kMaxWords) {
    int32_t l = fdd();
    // A negative increment cuts off the unused tail, for example -590 when 400 words were filled.
    // The push can change the address, hence the link is stored again.
    MZPUSH(ixstor(), l, 0, pos - kMaxWords, " ");
    FDLINK.I(fdl::kFdd) = l;
  }
  const int da = RCLINK.I(lk::kDA);
  if (!live(da)) return REPORT("FDDPAK", 1, Severity::error, "HEY, no raw data bank. Can't store FDD");
  int32_t fdra = down(da, 14);
  if (!live(fdra)) {
    int32_t sup = da;
    MZBOOK(ixevent(), fdra, sup, -14, "FDRA", 4, 4, 0, 2, 0);
  } else if (zebra::bank::ns(fdra) < 4) {
    MZPUSH(ixstor(), fdra, 4 - zebra::bank::nl(fdra), 0, " ");
  }
  // Fetched again through the DA link because the booking or push above may have moved banks.
  fdra = down(RCLINK.I(lk::kDA), 14);
  FDLINK.I(fdl::kFdra) = fdra;
  if (down(fdra, 4) != fdd()) {
    int32_t sup = fdra;
    ZSHUNT(ixstor(), fdd(), sup, -4, 0);
  }
  // From here on, a further call returns at the top as long as this link is live, so the bank is
  // not packed twice.
  FDLINK.I(fdl::kOnlineFdd) = down(fdra, 4);
}

void FDDUPK(int run, int event, const int32_t* w, int n, int& ok) {
  ok = 0;
  for (int k = 3; k <= 20; ++k) FDDATU.I(k) = 0;
  for (int k = 117; k <= 532; ++k) FDDATU.I(k) = 0;
  // In these two ranges -1 marks a value not filled, which FKDGET relies on to tell a missing
  // segment from a zero reading.
  for (int k = 21; k <= 116; ++k) FDDATU.I(k) = -1;
  for (int k = 533; k <= 1324; ++k) FDDATU.I(k) = -1;
  // Reads outside the n input words give 0, so a damaged length or offset cannot lead past the
  // input.
  auto at = [&](int k) { return k >= 1 && k <= n ? w[k - 1] : 0; };
  const int nr = at(1);
  for (int s = 1; s <= 2; ++s) {
    const int base = s == 1 ? 0 : nr;
    if (s == 2 && (nr < 1 || nr >= n)) break;
    const int len = std::min(at(base + 1), n - base);
    if (len <= 2) continue;
    const int v = high(at(base + 2)), flags = low(at(base + 2));
    if (v != FDDVER) {
      if (s == 1)
        REPORT("FDDUPK", 91, Severity::warning, fortran::format(A("Found FD DD vn "), I(2, v), A(" expected "), I(2, FDDVER)));
      else
        REPORT("FDDUPK", 3, Severity::info, fortran::format(A("Mixed FD DD versions :- "), I(2, FDDVER), I(2, v)));
      FDDVER = v;
    }
    // Old data without FK give up the whole event, with ok left 0; from version 2 the other
    // sub-blocks are still looked for.
    if (!(flags & 1) && v < 2) return;
    int head = 0, nrec = 0;
    if (!(flags & 1)) {
      // No FK data: no records.
    } else if (v < 2) {
      head = base + 3;
      nrec = std::max((at(head) & 0xFFFF) - 1, 0) / 14;
    } else {
      for (int r = 3; r <= len;) {
        const int32_t x = at(base + r);
        if (x & 0x10000) {
          head = base + r;
          break;
        }
        // A zero length would keep the walk on the same word for good.
        if (low(x) == 0) break;
        r += low(x);
      }
      if (head) {
        const int l = low(at(head));
        nrec = std::max(l - 2, 0) / 14;
        // A block without the closing word is one word shorter: length 30 gives two records
        // directly, while 29 gives one by the first formula and two by this one, and the larger
        // count is taken.
        if (std::max(l - 1, 0) / 14 > nrec) {
          REPORT("FDDUPK", 92, Severity::warning, "Slightly corrupted FD Dense Data; will be fixed");
          nrec = std::max(l - 1, 0) / 14;
        }
      }
    }
    // Records beyond the side or the eight the block holds are not read.
    nrec = std::min({nrec, 8, std::max(0, (base + len - head) / 14)});
    FDDATU.I(2 + s) = nrec;
    for (int k = 1; k <= nrec; ++k) {
      const int r = head + 14 * (k - 1);  // the word before the record
      const int seed = at(r + 1);
      FDDATU.I(4 + 8 * (s - 1) + k) = seed;
      for (int j = 1; j <= 9; ++j) {
        const int32_t x = at(r + 1 + j);
        FDDATU.I(117 + 72 * (s - 1) + 9 * (k - 1) + j - 1) = low(x);
        FDDATU.I(261 + 72 * (s - 1) + 9 * (k - 1) + j - 1) = high(x);
        // Undoes the packing order of FKPACK: three kinds for each of the neighbours -1, 0 and +1.
        // Word j = 6 is kind 3 of the seed segment itself.
        const int kind = (j - 1) % 3 + 1, d = (j - 1) / 3 - 1;
        // A seed outside 1 to 16 keeps its raw halves above but is not entered in the map by
        // segment.
        if (seed < 1 || seed > 16) continue;
        const int sg = (seed - 1 + d + 16) % 16 + 1, op = (sg + 7) % 16 + 1;
        FDDATU.I(20 + 48 * (s - 1) + 16 * (kind - 1) + sg) = low(x);
        FDDATU.I(20 + 48 * (s - 1) + 16 * (kind - 1) + op) = high(x);
      }
      for (int m = 0; m < 4; ++m) {
        const int32_t x = at(r + 11 + m);
        FDDATU.I(405 + 64 * (s - 1) + 8 * (k - 1) + 2 * m) = low(x);
        FDDATU.I(405 + 64 * (s - 1) + 8 * (k - 1) + 2 * m + 1) = high(x);
      }
    }
    // The FB sub-block: after the FK records in old data, by its tag later.
    if (!(flags & 4)) {
      if (v < 2) return;
      continue;
    }
    int fb = 0;
    if (v < 2) {
      fb = head + low(at(head));
    } else {
      for (int r = 3; r <= len;) {
        const int32_t x = at(base + r);
        if (x & 0x40000) {
          fb = base + r;
          break;
        }
        if (low(x) == 0) break;
        r += low(x);
      }
    }
    if (fb == 0 || fb > base + len || low(at(fb)) <= 1) continue;
    // The unpackers get the word before the block, as the packers do.
    int pos = fb - 1, status = 0;
    const int end = std::min(n, base + len);
    if (v <= 5) FBUN10(w, end, s, pos, status);
    else FBUN16(w, end, s, pos, status);
    if (!status) return;
  }
  // Stored last, because FKDGET takes matching run and event numbers as proof that the block is
  // ready.
  FDDATU.I(1) = run, FDDATU.I(2) = event;
  ok = 1;
}

// Gives the three values of one segment, unpacking the event first if /FDDATU/ holds another one.
// Bad arguments, or a side without records, leave -1 in all three and found at 0.
void FKDGET(int seg, int side, float* values, int& found) {
  values[0] = values[1] = values[2] = -1.0f;
  found = 0;
  if (FDDATU.I(1) != CRO.I(cro::kRun) || FDDATU.I(2) != CRO.I(cro::kEvent)) {
    const int l = fdd();
    if (!live(l)) return REPORT("FKDGET", 1, Severity::error, " LFDD link does not exist");
    int ok = 0;
    FDDUPK(CRO.I(cro::kRun), CRO.I(cro::kEvent), &IQ(l + 1), nd(l), ok);
    if (!ok) return REPORT("FKDGET", 2, Severity::warning, " Could not UNPACK FD data");
  }
  if (seg < 1 || seg > 16 || side < 1 || side > 2 || FDDATU.I(2 + side) <= 0) return;
  // The kinds lie 16 words apart: segment 3 of side 2 reads words 71, 87 and 103.
  for (int k = 0; k < 3; ++k) values[k] = static_cast<float>(FDDATU.I(20 + 48 * (side - 1) + seg + 16 * k));
  found = values[0] != -1.0f;
}
