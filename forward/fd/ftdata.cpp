// The FT raw data of a side: the DL300 words expanded into 16-bit values,
// the zero-suppression pointers into run lists per wire, the 8-bit samples
// of A, B and pad into the sample banks FTDC; then the wire signals
// relinearised and the pedestals subtracted.
#include <algorithm>
#include <string>

#include "fortran/format.hpp"
#include "forward/fd/fd.hpp"
#include "forward/fd/ft.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "kernlib/kernlib.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::A;
using fortran::I;
using zebra::bank::down;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;

// The largest value 16 bits can hold. FTUPHP searches FD00 for its first occurrence, and FTUPH1
// compares both pointers of a pair with it.
constexpr int kEnd = 65535;

// These helpers follow the links afresh at each call, because a ZEBRA booking or push may move
// banks and leave a saved address stale.
int sa() { return FTLINK.I(ftl::kSa); }
int fd00() { return down(sa(), 10); }
int hf() { return down(sa(), 2); }
int dl() { return down(sa(), 1); }
// Value k of FD00.
int value(int k) { return k >= 1 && k <= nd(fd00()) ? IQ(fd00() + k) : 0; }

// The runs of a channel of a chamber (first sample number, count) and its
// sample array: calls f(position in the array, count) per run of at least
// one sample.
template <class F>
void each_run(int c, int k, F&& f) {
  int hp = 0, da = 0;
  FTGHPL(c, k, hp);
  FTGDAL(c, k, da);
  // A channel without a run list or without samples is passed over silently, so callers may loop
  // over channel numbers without testing each one.
  if (hp == 0 || da == 0) return;
  const int runs = IQ(hp + 1);
  for (int r = 1, i = 1; r <= runs; ++r) {
    const int n = IQ(hp + 2 * r + 1) - IQ(hp + 2 * r) + 1;
    // An empty run takes up no room in the sample array, so i stays where it is, just as j does in
    // FTUPDA when the samples are stored.
    if (n < 1) continue;
    f(da + i, n);
    i += n;
  }
}

// Both run-list banks of a chamber, booked at link c of FTHF (FTHX next in
// the chain).
void book_lists(int c, int words) {
  // FTHP has 12 links, one per channel, and FTHX has 4, one per wire. Bias 0 hangs FTHX on the
  // next link of FTHP, which is why it is read back elsewhere as LQ(hp).
  int32_t hp = 0, sup = hf();
  MZBOOK(ixevent(), FTLINK.I(ftl::kHp), sup, -c, "FTHP", 12, 0, words, 2, 0);
  hp = FTLINK.I(ftl::kHp);
  MZBOOK(ixevent(), FTLINK.I(ftl::kHx), hp, 0, "FTHX", 4, 0, words, 2, 0);
}
// The links of wire w's entry at offset f of the chamber's lists.
void designate(int w, int f) {
  const int hp = FTLINK.I(ftl::kHp), hx = FTLINK.I(ftl::kHx);
  // Both signals and the pad of a wire were sampled over the same runs, so three channels share
  // one entry: wire 2 sets links 3, 4 and 10. The entry's run count is the word after the address
  // stored here.
  LQ(hp - (2 * w - 1)) = LQ(hp - 2 * w) = LQ(hp - (8 + w)) = hp + f;
  LQ(hx - w) = hx + f;
}

}  // namespace

// Expands the raw words into FD00, lets FTUPHP build the run lists and then FTUPDA the samples,
// which depend on those lists. A missing input bank ends the call without a message; a failed
// unpacking ends in FTSADR.
void FTDATA(int side) {
  const int da = RCLINK.I(lk::kDA);
  if (!live(da)) return;
  FDLINK.I(fdl::kFdra) = down(da, 14);
  if (!live(FDLINK.I(fdl::kFdra))) return;
  const int raw = FDLINK.I(fdl::at(fdl::kFtRaw, side));
  if (!live(raw) || !live(sa())) return;
  FDBLLT.I(3) = 0;
  int32_t out = 0;
  FTBLOW(down(raw, 1), out, nd(down(raw, 1)));
  if (live(out)) {
    // FTBLOW was given no output bank and so booked a free-standing one; it must hang at link 10
    // before fd00() can find it.
    int32_t sup = sa();
    ZSHUNT(ixstor(), out, sup, -10, 0);
  }
  for (int j : {1, 2})
    if (!live(down(sa(), j))) {
      int32_t l = 0, sup = sa();
      MZBOOK(ixevent(), l, sup, -j, j == 1 ? "FTDL" : "FTHF", 8, 8, 8, 2, 0);
    }
  FTLINK.I(ftl::kDl) = dl(), FTLINK.I(ftl::kHf) = hf();
  int nw = 0, status = 0;
  FTUPHP(side, nw, status);
  // Status 0 means dense data and 1 zero-suppressed data, and both leave usable lists. Higher
  // values are errors. FTUPDA then reuses the variable, with 0 as its only success.
  if (status == 0 || status == 1) {
    FTUPDA(side, nw, status);
    if (status == 0) {
      // Once the samples are copied into FTDC the expanded values have served their purpose. The
      // lists and samples stay, since the hit search reads both.
      int32_t l = fd00();
      MZDROP(ixstor(), l, " ");
      return;
    }
    REPORT("FTDATA", 2, Severity::info, "Could not unpack DL300 data: dropping work banks");
  } else {
    REPORT("FTDATA", 1, Severity::info, "Could not unpack hit pointers: dropping work banks");
  }
  FTSADR(" ");
}

void FTBLOW(int in, int32_t& out, int limit) {
  if (!live(in)) return REPORT("FTBLOW", 1, Severity::error, "No input bank");
  // The two bank addresses sit in a temporary link area so that ZEBRA updates them if the booking
  // or push below moves banks. Clearing its first word at the end switches the area off again.
  MZLINT(ixstor(), "/FDBLLT/", FDBLLT.I(1), FDBLLT.I(3), FDBLLT.I(4));
  FDBLLT.I(3) = in, FDBLLT.I(4) = live(out) ? out : 0;
  // Each 32-bit word yields two 16-bit values, so 10 input words need 20 output words. A negative
  // limit counts as zero.
  const int n = 2 * std::max(0, std::min(nd(in), limit));
  if (FDBLLT.I(4) <= 0)
    MZBOOK(ixevent(), FDBLLT.I(4), FDBLLT.I(4), 1, "FD00", 0, 0, n, 2, 0);
  else if (nd(FDBLLT.I(4)) < n)
    MZPUSH(ixstor(), FDBLLT.I(4), 0, n - nd(FDBLLT.I(4)), " ");
  BLOW(&IQ(FDBLLT.I(3) + 1), &IQ(FDBLLT.I(4) + 1), n, 16);
  out = FDBLLT.I(4);
  FDBLLT.I(1) = 0;
}

void FTUPHP(int side, int& nw, int& status) {
  (void)side;
  nw = 0;
  if (!live(fd00())) {
    status = 2;
    return REPORT("FTUPHP", 2, Severity::error, "No DL300 bank to unpack");
  }
  // IUCOMP gives the 1-based position of the first match, or 0 for none. As nw counts the marker
  // itself, the samples start at value nw + 1.
  nw = IUCOMP(kEnd, &IQ(fd00() + 1), nd(fd00()));
  if (nw == 0) {
    status = 3;
    return REPORT("FTUPHP", 3, Severity::error, "Cannot find end marker");
  }
  const int mode = value(1);
  if (mode == 0) {
    status = 0;
    REPORT("FTUPHP", 1, Severity::warning, "DL300 data has no zero suppression");
    FTUPH0();
  } else if (mode == 1) {
    FTUPH1(nw, status);
  } else {
    status = 4;
    REPORT("FTUPHP", 4, Severity::error, fortran::format(A("Unknown readout mode "), I(12, mode)));
  }
}

// Without zero suppression every module is a full run: its 512 values (A
// and B, then the pad) follow the end marker in module order.
void FTUPH0() {
  // Words the samples of a chamber need: 4 wires times 3 channels times 256 samples. FTUPDA sizes
  // FTDC from this.
  for (int c = 1; c <= 8; ++c) IQ(hf() + c) = 3072;
  for (int m = 1; m <= 32; ++m) {
    const int c = ft::chamber_of_module(m), w = (m - 1) % 4 + 1;
    if (!live(down(hf(), c))) book_lists(c, 36);
    FTLINK.I(ftl::kHp) = down(hf(), c);
    FTLINK.I(ftl::kHx) = LQ(FTLINK.I(ftl::kHp));
    const int f = 3 * (w - 1);
    designate(w, f);
    const int hp = FTLINK.I(ftl::kHp), hx = FTLINK.I(ftl::kHx);
    // One run covering samples 1 to 256. Its data offset steps by 512 a module, so module 3 starts
    // at offset 1025 behind the marker.
    IQ(hp + f + 1) = 1, IQ(hp + f + 2) = 1, IQ(hp + f + 3) = 256;
    IQ(hx + f + 1) = 1, IQ(hx + f + 2) = 1 + 512 * (m - 1), IQ(hx + f + 3) = 256;
  }
}

void FTUPH1(int nw, int& status) {
  status = 1;
  for (int c = 1; c <= 8; ++c) IQ(hf() + c) = 0;
  // fill[c] counts the list words used in chamber c, while o is the offset of the next run's
  // values behind the end marker and runs on across chambers.
  int fill[9] = {}, o = 1, previous_c = 0, previous_w = 0;
  // Pairs start at value 5. With nw = 9 there are two, in values 5 to 8; with nw = 10 the third
  // pair picks up the marker as its end, which is the odd count reported below.
  const int pairs = std::max(0, (nw - 4) / 2);
  for (int j = 1; j <= pairs; ++j) {
    const int start = value(3 + 2 * j), end = value(4 + 2 * j);
    if (start == kEnd) break;
    if (end == kEnd) {
      status = 11;
      REPORT("FTUPH1", 1, Severity::error, "Odd number of hit pointers found");
      break;
    }
    // A pointer holds the module, counted from 0, times 256 plus the sample, counted from 0.
    // Pointer 515 is thus module 3, sample 4.
    if (start / 256 != end / 256) {
      status = 12;
      REPORT("FTUPH1", 2, Severity::error, "Start and End pointers not in same module");
      break;
    }
    const int m = start / 256 + 1, c = ft::chamber_of_module(m), w = (m - 1) % 4 + 1;
    if (c == 0 || start < 0) {
      // Only modules 1-32 are read out: a pointer beyond them is damage.
      status = 12;
      REPORT("FTUPH1", 4, Severity::error, fortran::format(A("Hit pointer of module "), I(6, m), A(" outside the read-out")));
      break;
    }
    if (c != previous_c) {
      // A chamber's pointers must come in one block. A list that already exists when the chamber
      // changes means its data were interrupted by another chamber.
      if (live(down(hf(), c))) {
        status = 13;
        REPORT("FTUPH1", 3, Severity::error,
               fortran::format(A("Data for chamber "), I(1, c), A(" out of sequence")));
        break;
      }
      book_lists(c, 500);
      previous_w = 0;
    }
    FTLINK.I(ftl::kHp) = down(hf(), c);
    FTLINK.I(ftl::kHx) = LQ(FTLINK.I(ftl::kHp));
    if (w != previous_w) {
      // A new wire opens an entry at the current fill, and the extra word kept here is its run
      // count, raised once per run below.
      designate(w, fill[c]);
      fill[c] += 1;
    }
    if (nd(FTLINK.I(ftl::kHp)) - fill[c] < 3) {
      MZPUSH(ixstor(), FTLINK.I(ftl::kHp), 0, 50, " ");
      MZPUSH(ixstor(), FTLINK.I(ftl::kHx), 0, 50, " ");
    }
    // The addresses are taken only now, because the pushes above may have moved either bank.
    const int hp = FTLINK.I(ftl::kHp), hx = FTLINK.I(ftl::kHx);
    const int e_hp = link(hp, 2 * w - 1), e_hx = link(hx, w);
    IQ(e_hp + 1) += 1, IQ(e_hx + 1) += 1;
    // A run whose end comes before its start holds no samples.
    const int n = end - start + 1, held = std::max(n, 0);
    IQ(hp + fill[c] + 1) = start % 256 + 1, IQ(hp + fill[c] + 2) = end % 256 + 1;
    IQ(hx + fill[c] + 1) = o, IQ(hx + fill[c] + 2) = n;
    fill[c] += 2;
    // A run of 10 samples needs 30 words in FTDC (A, B and pad) but takes only 20 values in FD00,
    // where A and B share one value.
    IQ(hf() + c) += 3 * held;
    o += 2 * held;
    previous_c = c, previous_w = w;
  }
  for (int c = 1; c <= 8; ++c) {
    int32_t hp = down(hf(), c);
    if (!live(hp)) continue;
    int32_t hx = LQ(hp);
    // The negative increment cuts the unused tail off the generously booked lists.
    if (nd(hp) > fill[c]) MZPUSH(ixstor(), hp, 0, fill[c] - nd(hp), " ");
    if (live(hx) && nd(hx) > fill[c]) MZPUSH(ixstor(), hx, 0, fill[c] - nd(hx), " ");
  }
}

void FTUPDA(int side, int nw, int& status) {
  status = 0;
  if (!live(fd00())) {
    status = 2;
    return REPORT("FTUPDA", 2, Severity::error, "No raw data bank");
  }
  if (!live(hf())) {
    status = 3;
    return REPORT("FTUPDA", 3, Severity::error, "No hit pointer header bank FTHF");
  }
  for (int c = 1; c <= 8; ++c) {
    const int hp = down(hf(), c);
    if (!live(hp) || !live(LQ(hp))) continue;
    // One word more than the samples need; it takes the -999 that FTPADP recognises as the end of
    // the pad data.
    const int size = std::max(0, IQ(hf() + c)) + 1;
    int32_t sup = dl();
    MZBOOK(ixevent(), FTLINK.I(ftl::kDc), sup, -c, "FTDC", 12, 0, size, 3, 0);
    const int dc = FTLINK.I(ftl::kDc);
    Q(dc + size) = -999.0f;
    const int hx = LQ(down(hf(), c));
    int q = 0;
    for (int w = 1; w <= 4; ++w) {
      const int e = link(hx, w);
      if (e == 0) continue;
      const int runs = IQ(e + 1);
      int n_w = 0;
      for (int r = 1; r <= runs; ++r) n_w += std::max(0, IQ(e + 2 * r + 1));
      // The samples must fit the bank and come from inside the values.
      if (q + 3 * n_w > size - 1) {
        status = 4;
        return REPORT("FTUPDA", 4, Severity::error, "DL300 samples do not fit their hit pointers");
      }
      // A wire's samples lie as all of A, then all of B, then all of the pad. With 10 samples at q
      // = 0 they fill words 1-10, 11-20 and 21-30. FTSEEK relies on this when it takes B minus A
      // as the sample count.
      LQ(dc - (2 * w - 1)) = dc + q, LQ(dc - 2 * w) = dc + q + n_w, LQ(dc - (8 + w)) = dc + q + 2 * n_w;
      for (int r = 1, j = 0; r <= runs; ++r) {
        const int o = IQ(e + 2 * r), n = IQ(e + 2 * r + 1);
        if (n < 1) {
          REPORT("FTUPDA", 1, Severity::warning, fortran::format(A("Zero length hit - wire "), I(1, w)));
          continue;
        }
        // The run's last value is at nw + o + 2n - 1. The sum is formed in 64 bits so that damaged
        // offsets cannot overflow it.
        if (static_cast<long long>(nw) + o + 2LL * n - 1 > nd(fd00()) || o < 1) {
          status = 4;
          return REPORT("FTUPDA", 4, Severity::error, "DL300 samples do not fit their hit pointers");
        }
        const int32_t* v = &IQ(fd00() + nw + o);
        // The first n values carry A in the low byte and B in the next one; the following n carry
        // the pad, in a byte that depends on the chamber.
        FTUPBY(v, &Q(dc + q + j + 1), 1, n, 63);
        FTUPBY(v, &Q(dc + q + n_w + j + 1), 2, n, 63);
        FTUPBY(v + n, &Q(dc + q + 2 * n_w + j + 1), ft::pad_byte(c), n, 63);
        j += n;
      }
      q += 3 * n_w;
    }
  }
  (void)side;
}

void FTUPBY(const int32_t* in, float* out, int byte, int n, int max) {
  for (int i = 0; i < n; ++i) {
    // Value 0x4105 gives 5 for byte 1 and 65 for byte 2, which a maximum of 63 then cuts to 63
    // with a warning.
    int b = (in[i] >> (byte == 2 ? 8 : 0)) & 0xFF;
    if (b > max) {
      REPORT("FTUPBY", 1, Severity::warning, fortran::format(A("Byte value "), I(12, b), A(" too high")));
      b = max;
    }
    out[i] = static_cast<float>(b);
  }
}

void FTRELN(int side) {
  if (side < 1 || side > 2 || !live(dl())) return;
  for (int c = 1; c <= 8; ++c) {
    if (!live(down(dl(), c))) continue;
    // Channels 1 to 8 are the A and B signals; the pads, 9 to 12, keep their values.
    for (int k = 1; k <= 8; ++k) each_run(c, k, [](int at, int n) { FTRLDL(&Q(at), n, ft::kLinearity); });
  }
}

void FTRLDL(float* x, int n, float p) {
  // With p = 0.5 a sample of 31.5 becomes 32 / 0.75, about 42.7. The step is not linear, so
  // exchanging it with the pedestal subtraction would change the results.
  for (int i = 0; i < n; ++i) x[i] = (x[i] + 0.5f) / (1.0f - p * (x[i] + 0.5f) / 64.0f);
}

void FTSUBP(int side) {
  if (side < 1 || side > 2 || !live(dl())) return;
  const int pe = FDLINC.I(29 + side);
  if (!live(pe) || nd(pe) < 96)
    return REPORT("FTSUBP", 1, Severity::error, fortran::format(A("No pedestal bank for chamber "), I(2, 1)));
  for (int c = 1; c <= 8; ++c) {
    if (!live(down(dl(), c))) continue;
    for (int k = 1; k <= 12; ++k) {
      // Twelve pedestals per chamber, hence the 96 words required above; chamber 2, channel 3 uses
      // word 15. VBIAS adds its constant, so the pedestal goes in negated.
      const float ped = Q(FDLINC.I(29 + side) + 12 * (c - 1) + k);
      each_run(c, k, [ped](int at, int n) { VBIAS(&Q(at), -ped, &Q(at), n); });
    }
  }
}
