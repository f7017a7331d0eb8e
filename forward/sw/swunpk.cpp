// The luminometer's raw data: the link areas, the reading of the raw
// structure SWRA and the unpacking of its pad and sum fields into the event
// work space and the event words.
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "forward/sw/detail/swprint.hpp"
#include "forward/sw/detail/swutil.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

using fortran::I;
using fortran::Z;
using zebra::bank::down;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;

float* work() { return GCBANK.rat(gcbank::NZEBRA); }

using fortran::F;
using sw::is_data;
using sw::is_pad_address;
using sw::is_wedge;

void error_code(int e) { SWFLAG.I(swf::kError) = e; }
void debug(const std::string& line) { sw::print::to_stdout(line); }

// SWRX, the temporary bank of the unpacking: the 16-bit words of the data
// part of one raw bank, one a word.
int32_t& rx(int k) { return IQ(SWLDAT.I(swl::kSwrx) + k); }

void book_swrx(int l, int nswrx) {
  if (sw_level() >= 3) debug(" About to book temporary bank SWRX");
  int32_t swra = SWLDAT.I(swl::kSwra), x = 0;
  if (zebra::bank::ns(swra) >= 5) MZBOOK(ixevent(), x, swra, -5, "SWRX", 0, 0, nswrx, 2, 0);
  else MZBOOK(ixevent(), x, SWLDAT.I(swl::kSwrx), 2, "SWRX", 0, 0, nswrx, 2, 0);
  SWLDAT.I(swl::kSwrx) = x;
  l = SWLDAT.I(swl::kRaw);  // the raw bank may have moved
  for (int k = 1; k <= nswrx; ++k) rx(k) = sw::half(l, k);
}

void drop_swrx() {
  if (int32_t x = SWLDAT.I(swl::kSwrx); live(x)) MZDROP(ixstor(), x, " ");
  SWLDAT.I(swl::kSwrx) = 0;
}

// One end's pad field (words 1 to NData of SWRX): wedge groups of runs;
// errors lose the wedge and are counted over both ends. Returns false when
// the event is to be stopped.
class PadField {
 public:
  // With the online filter the crosstalk matrix (words 1-256 of SWXK) runs
  // over the runs of pads and the filtered words go back into SWRX.
  PadField(int e, int ndata, float offset, int& errors, bool online)
      : e_(e), n_(ndata), offset_(offset), errors_(errors), online_(online) {}

  bool read() {
    if (n_ <= 0) return true;
    int k = 1;
    if (!is_wedge(rx(1))) {
      k = recover(0, 1);
      if (k < 0) return !killed_;
    }
    while (k > 0 && k <= n_ - 2) {
      int next = 0;
      const int kind = wedge(k, next);
      if (kind >= 0) {
        k = recover(kind, next);
        continue;
      }
      if (next > n_ || rx(next) == 0xFFFF || next > n_ - 2) break;
      k = next;
    }
    return !killed_;
  }
  // The field ended without a recovery that found no further wedge group.
  bool whole() const { return whole_; }

 private:
  // Reads the wedge group at k; -1 when whole (next: the word that ended it),
  // else the error kind with next at the faulty word.
  int wedge(int k, int& next) {
    const int w = rx(k);
    const int layer = (w >> 4 & 31) + 1, wedge = (w & 15) + 1;
    if (layer > 19) return next = k, 1;
    layer_ = layer, wedge_ = wedge;
    float p[65] = {};
    if (sw_level() >= 4) debug(" ILAYER,IWEDGE =" + fortran::listed(layer) + fortran::listed(wedge));
    int j = k + 1;
    if (!is_pad_address(rx(j))) return next = j, 2;
    int m = j;
    while (true) {
      const int a = rx(j) & 63;
      if (sw_level() >= 4) debug(" KPAD =" + fortran::listed(a));
      int n = 0;
      m = j + 1;
      while (m <= n_ && is_data(rx(m))) {
        if (a + n + 1 > 64) {
          if (m == n_) break;
          return next = m, 3;
        }
        float v = static_cast<float>(rx(m)) - offset_;
        if (v < -200.0f) {
          v = 0.0f;
          if (sw_level() >= 3)
            debug(fortran::format(" Zeroing layer", I(3, layer), ", wedge ", I(3, wedge), ", pad", I(3, a + n + 1)));
        }
        if (sw_level() >= 4)
          debug(fortran::format(I(6, m), ": IWORD =", Z(8, static_cast<uint32_t>(rx(m))), ", Value =", F(12, 0, v)));
        SWDATA.R(277 + e_ - 1) += 1.0f;
        p[a + n + 1] = v;
        ++n, ++m;
      }
      if (online_) filter(p, a, n, j + 1);
      if (m <= n_ && is_pad_address(rx(m))) {
        j = m;
        continue;
      }
      break;
    }
    const int t1 = layer % 2 == 1 ? 2 * wedge - 1 : sw_wrap(2 * wedge - 2);
    const int t2 = layer % 2 == 1 ? 2 * wedge : 2 * wedge - 1;
    for (int r = 1; r <= 32; ++r) {
      store(r, layer, t1, p[33 - r]);
      store(r, layer, t2, p[32 + r]);
    }
    SWFLAG.I(swf::tower(t1, e_)) = 1;
    SWFLAG.I(swf::tower(t2, e_)) = 1;
    next = m;
    return -1;
  }

  // The run of n pads from pad a (counted from 0), its words from word w:
  // every complete group of 16 pads aligned on a multiple of 16 through the
  // matrix, then the whole run written back as words.
  void filter(float* p, int a, int n, int w) {
    if (n < 16) return;
    const int xk = SWLCAL.I(6);
    for (int g = (a + 15) / 16 * 16; g + 16 <= a + n; g += 16) {
      float out[16];
      for (int i = 1; i <= 16; ++i) {
        float s = 0;
        for (int j = 1; j <= 16; ++j) s += Q(xk + j + 16 * (i - 1)) * p[g + j];
        out[i - 1] = s;
      }
      for (int i = 1; i <= 16; ++i) p[g + i] = static_cast<float>(static_cast<int>(offset_ + out[i - 1] + 0.5f)) - offset_;
    }
    for (int k = 0; k < n; ++k) {
      int v = static_cast<int>(offset_ + p[a + 1 + k] + 0.5f);
      if (v > 16383) {
        REPORT("SWUNPK", 9, Severity::warning, "Pad value truncated after correction");
        v = 16383;
      } else if (v < 0) {
        REPORT("SWUNPK", 10, Severity::warning, "Pad value too small after correction");
        v = 0;
      }
      rx(w + k) = v;
    }
  }

  void store(int r, int layer, int t, float v) {
    sww::PADS(r, layer, t, e_) = v;
    sww::TLSUM(layer, t, e_) += v;
    sww::TRSUM(r, t, e_) += layer <= 15 ? v : 2 * v;
  }

  // The words around an error at pos, twenty to a line.
  void dump(int pos) {
    if (layer_ == 0)
      debug(fortran::format(" Error recovery for end ", I(3, e_), ", IXERR,NData =", I(6, pos), I(6, n_)));
    else
      debug(fortran::format(" Error recovery for end, layer, wedge =", I(3, e_), I(3, layer_), I(3, wedge_),
                            ", IXERR,NData =", I(6, pos), I(6, n_)));
    const int first = std::max(pos - 60, 1), last = std::min(pos + 19, n_);
    debug(fortran::format(" Dump of previous", I(3, pos - first), " and next", I(3, last - pos), " words:"));
    for (int k = first; k <= last; k += 20) {
      std::string line(4, ' ');
      for (int i = k; i <= std::min(k + 19, last); ++i) line += fortran::format(fortran::X(1), Z(5, static_cast<uint32_t>(rx(i))));
      debug(line);
    }
  }

  // The next wedge group after an error at word pos; -1 when none.
  int recover(int kind, int pos) {
    static const char* const kText[4] = {"Expected a wedge address", "Layer number greater than 18",
                                         "Pad address word expected", "Found pad 65"};
    REPORT("SWUNPK", 15 + std::min(errors_, 3), Severity::warning,
           kText[kind] + fortran::format(" (data = ", Z(8, static_cast<uint32_t>(rx(pos))), ")"));
    if (sw_level() >= 1) dump(pos);
    if (++errors_ >= 4) {
      REPORT("SWUNPK", 18, Severity::error, "Too many errors; killing the event");
      error_code(9);
      killed_ = true;
      return -1;
    }
    for (int k = pos + 1; k < n_; ++k)
      if (is_wedge(rx(k)) && is_pad_address(rx(k + 1))) return k <= n_ - 2 ? k : -1;
    whole_ = false;
    return -1;
  }

  int e_, n_;
  float offset_;
  int& errors_;
  bool online_;
  int layer_ = 0, wedge_ = 0;  // the last wedge group begun, for the dumps
  bool killed_ = false, whole_ = true;
};

// The corrected bank of end e made from the raw bank with the filtered pad
// field, words 1 to ndata of SWRX; it replaces the raw bank.
void corrected_bank(int e, int ndata) {
  static const char* const kName[2] = {"SWCR", "SWCL"};
  int32_t swra = SWLDAT.I(swl::kSwra);
  if (int32_t old = link(swra, e + 2); live(old)) MZDROP(ixstor(), old, " ");
  if (sw_level() >= 3) debug(std::string(" About to book bank ") + kName[e - 1]);
  const int n = nd(SWLDAT.I(1 + e));
  int32_t c = 0;
  swra = SWLDAT.I(swl::kSwra);
  MZBOOK(ixevent(), c, swra, -(e + 2), kName[e - 1], 0, 0, n, 2, 0);
  const int l = SWLDAT.I(1 + e);  // the raw bank may have moved
  for (int k = 1; k <= n; ++k) IQ(c + k) = IQ(l + k);
  for (int k = 0; k < ndata; ++k) {
    uint32_t& w = reinterpret_cast<uint32_t&>(IQ(c + 6 + k / 2));
    const uint32_t v = static_cast<uint32_t>(rx(k + 1)) & 0xFFFFu;
    w = k % 2 == 0 ? (w & 0xFFFFu) | v << 16 : (w & 0xFFFF0000u) | v;
  }
  int32_t raw = SWLDAT.I(1 + e);
  MZDROP(ixstor(), raw, " ");
  SWLDAT.I(1 + e) = 0;
  SWLDAT.I(3 + e) = SWLDAT.I(swl::kRaw) = link(SWLDAT.I(swl::kSwra), e + 2);
}

// The sum field, words first to last of SWRX; false when the sums stopped
// at a bad word.
bool sum_field(int e, int first, int last, float offset) {
  const int w0 = rx(first);
  if ((w0 & 0xC000) == 0) {
    int i = first;
    for (int ly = 1; ly <= 19; ++ly)
      for (int w = 1; w <= 16; ++w)
        for (int v = 1; v <= 5; ++v, ++i)
          if (i <= last) sww::SUMS(v, w, ly, e) = static_cast<float>(rx(i)) - offset;
    return true;
  }
  if (!is_wedge(w0)) {
    REPORT("SWUNPK", 14, Severity::error,
           fortran::format("The first sum word (", Z(8, static_cast<uint32_t>(w0)), ") on end", I(2, e),
                           " is invalid-- sums won't be unpacked"));
    return true;
  }
  int k = first;
  while (k <= last) {
    const int w = rx(k);
    if (!is_wedge(w)) {
      REPORT("SWUNPK", 13, Severity::warning,
             fortran::format("Expected a wedge address in sums, got ", Z(8, static_cast<uint32_t>(w))));
      return false;
    }
    const int lf = w >> 4 & 31, wedge = (w & 15) + 1;
    if (lf == 20) {
      if (k + 67 > last) return true;
      SWDATA.I(279 + e - 1) = rx(k + 2) << 16 | rx(k + 3);
      for (int i = 0; i < 16; ++i) {
        SWDATA.I(281 + 16 * (e - 1) + i) = rx(k + 4 + 2 * i) << 16 | rx(k + 5 + 2 * i);
        SWDATA.I(313 + 16 * (e - 1) + i) = rx(k + 36 + 2 * i) << 16 | rx(k + 37 + 2 * i);
      }
      if (k + 69 <= last && !(rx(k + 68) & 0x4000)) {
        SWDATA.R(swd::kPedestal + e - 1) = rx(k + 69) * 0.0625f;
        k += 70;
      } else {
        SWDATA.R(swd::kPedestal + e - 1) = -1.0f;
        k += 68;
      }
      continue;
    }
    if (lf >= 19) {
      REPORT("SWUNPK", 11, Severity::warning,
             fortran::format("Bad layer number (", I(2, lf), ") in sum words -- not unpacked"));
      return false;
    }
    if (sw_level() >= 4) {
      std::string line = fortran::format(fortran::X(1), I(5, k));
      for (int i = 0; i < 12; ++i) {
        line += fortran::format(fortran::X(1), Z(4, static_cast<uint32_t>(k + i <= last ? rx(k + i) : 0)));
        if (i == 5) line += " (followed by";
      }
      debug(line + ")");
    }
    if (k + 5 > last) return true;
    for (int v = 1; v <= 5; ++v) {
      const int s = rx(k + v);
      if (s & 0xC000) {
        REPORT("SWUNPK", 12, Severity::warning,
               fortran::format("Bad sum word:", Z(8, static_cast<uint32_t>(s)), "; S", I(1, e), "/L", I(2, lf + 1), "/W",
                               I(2, wedge)));
        return false;
      }
      sww::SUMS(v, wedge, lf + 1, e) = static_cast<float>(s) - offset;
    }
    k += 6;
  }
  return true;
}

// HF1 on the unpacking's histogram SWHIST + k, when the histograms are on.
void fill(int k, float x) {
  const int h = SWCARD.I(swc::kHist);
  if (h <= 0 || SWFLAG.I(swf::kHistOn) == 0) return;
  HCDIR("//PAWC/SW", " ");
  if (hbook::exists(h + k)) HF1(h + k, x, 1.0f);
}

// The histograms of each end after both are unpacked: towers with data,
// layer sums, the layer of the shower maximum and the energy sums.
void fill_ends() {
  for (int e = 1; e <= 2; ++e) {
    for (int t = 1; t <= 32; ++t)
      if (SWFLAG.I(swf::tower(t, e)) != 0) fill(2, static_cast<float>(t + 32 * (e - 1)));
    int jmax = 1;
    float total = 0.0f;
    for (int j = 1; j <= 19; ++j) {
      fill(3, swd::lsum(j, e));
      if (swd::lsum(j, e) > swd::lsum(jmax, e)) jmax = j;
      total += swd::lsum(j, e);
    }
    fill(4, static_cast<float>(jmax - 1));
    fill(5, total);
    fill(6, swd::etot(1, e));
    fill(7, swd::etot(2, e));
    fill(8, swd::etot(3, e));
    fill(9, swd::etot(2, e) + 2.0f * swd::etot(3, e));
  }
}

// The unpacking of one end; false when the event is to be stopped.
bool unpack_end(int e, float offset, int& errors) {
  SWDATA.R(167 + e - 1) = SWDATA.R(169 + e - 1) = SWDATA.R(171 + e - 1) = 0.0f;
  SWDATA.R(277 + e - 1) = 0.0f;
  SWDATA.R(swd::kPedestal + e - 1) = -2.0f;
  SWFLAG.I(3 + e) = 0;  // an end without a bank keeps nothing of the last event
  const int unc = SWLDAT.I(1 + e), cor = SWLDAT.I(3 + e);
  const bool useraw = SWCARD.I(swc::kUseraw) != 0;
  const int filter = SWCARD.I(swc::kFilter);
  int l = 0;
  bool raw = false;
  if (live(unc) && (!live(cor) || useraw || filter == 2)) l = unc, raw = true;
  else if (live(cor)) l = cor;
  if (l <= 0) return true;  // this end has no bank: its arrays stay empty
  // The filter runs on an uncorrected bank alone when asked, on one chosen
  // over its corrected bank only at SWFILTER 2, and needs the crosstalk
  // matrix; the pads of an uncorrected bank it does not filter are marked
  // for the crosstalk stage.
  const int xk = SWLCAL.I(6);
  const bool online = raw && (live(cor) ? filter == 2 : filter > 0) && live(xk) && nd(xk) >= 256;
  SWLDAT.I(swl::kRaw) = l;
  SWSTTI.I((raw ? 88 : 90) + e - 1) += 1;
  SWFLAG.I(10) = raw && !online ? 1 : 0;
  const int ndw = nd(l);
  if (ndw < 5) return true;
  SWFLAG.I(3 + e) = std::abs(IQ(l + 3)) & 0x3FFFFFFF;
  SWFLAG.I(2 * e + 4) = IQ(l + 4);
  SWFLAG.I(2 * e + 5) = IQ(l + 5);
  const int w1 = IQ(l + 1), w2 = IQ(l + 2), room = 2 * ndw - 10;
  if (sw_level() >= 3) {
    debug(" In SWUNPK:");
    debug(fortran::format(" Header words: ", I(5, w1), ",", I(5, w2), ",", Z(8, static_cast<uint32_t>(IQ(l + 4))),
                          Z(8, static_cast<uint32_t>(IQ(l + 5)))));
  }
  auto fail = [&](int code, int err, const std::string& text) {
    REPORT("SWUNPK", code, Severity::error, text);
    error_code(err);
    return false;
  };
  if (w1 < -1 || w1 > 20976)
    return fail(2, 4, fortran::format("Offset to sum data (", I(12, w1), ") bad for end", I(2, e)));
  if (w2 < -1 || w2 > 22800)
    return fail(3, 5, fortran::format("Offset to trigger data (", I(12, w2), ") bad for end", I(2, e)));
  if (w1 != -1 && w2 != -1 && w2 < w1)
    return fail(4, 6,
                fortran::format("Trigger offset (", I(12, w2), ") before sum offset (", I(12, w1), ") on end", I(2, e)));
  if (w1 > room)
    return fail(5, 7, fortran::format("Sum offset (", I(12, w1), ") too large for bank (", I(12, room), ") on end", I(2, e)));
  if (w2 > room)
    return fail(6, 8,
                fortran::format("Trigger offset (", I(12, w2), ") too large for bank (", I(12, room), ") on end", I(2, e)));
  const int ntrig = w2 == -1 ? 0 : ndw - 5 - w2 / 2;
  if (ntrig != 0 && ntrig != 31 && ntrig != 45 && ntrig != 52)
    return fail(7, 9, fortran::format("Bad number of trigger words (", I(12, ntrig), ") on end", I(2, e)));
  // The fields never reach past the words before the trigger field.
  const int before = 2 * (ndw - ntrig) - 10;
  const int ndata = std::min(w1 == -1 ? before : w1, before);
  const int nsum = w1 == -1 ? 0 : std::max(0, before - w1);
  const int nswrx = ndata + nsum;
  if (sw_level() >= 4)
    REPORT("SWUNPK", 8, Severity::info,
           fortran::format("NData,NSum,NTrig =", I(5, ndata), I(5, nsum), I(5, ntrig), ", NSWRX =", I(5, nswrx)));
  if (nswrx > 0) {
    book_swrx(l, nswrx);
    PadField pads(e, ndata, offset, errors, online);
    if (!pads.read()) return drop_swrx(), false;
    if (online && pads.whole()) corrected_bank(e, ndata);
    if (nsum > 0 && sum_field(e, ndata + 1, nswrx, offset)) fill(1, static_cast<float>(nswrx));
    drop_swrx();
  }
  l = SWLDAT.I(swl::kRaw);
  for (int i = 0; i < ntrig; ++i) SWDATA.I(swd::kTrig + 52 * (e - 1) + i) = IQ(l + 6 + w2 / 2 + i);
  return true;
}

void remove_bad_pads() {
  const int ob = sw::item(6);
  if (ob <= 0 || nd(ob) < 2 || IQ(ob + 1) <= 0) return;
  const int n = std::min(IQ(ob + 1), nd(ob) - 1);
  for (int i = 1; i <= n; ++i) {
    const uint32_t w = static_cast<uint32_t>(IQ(ob + 1 + i));
    int e, j, k, r;
    if (!sw::obituary_pad(w, e, j, k, r)) continue;
    float& p = sww::PADS(r, j, k, e);
    sww::TLSUM(j, k, e) -= p;
    sww::TRSUM(r, k, e) -= j <= 15 ? p : 2 * p;
    p = 0.0f;
  }
}

void slush() {
  for (int i = 0; i < 15; ++i) SWDATA.I(swd::kSlushR + i) = SWDATA.I(swd::kSlushL + i) = 0;
  SWDATA.I(swd::kNSlushR) = SWDATA.I(swd::kNSlushL) = 0;
  const int ls[2] = {SWLDAT.I(swl::kSwsr), SWLDAT.I(swl::kSwsl)};
  for (int s = 0; s < 2; ++s) {
    if (!live(ls[s]) || nd(ls[s]) < 1) continue;
    const int n = std::min({IQ(ls[s] + 1), nd(ls[s]) - 1, 100});
    SWDATA.I(swd::kNSlushR + s) = IQ(ls[s] + 1);
    for (int i = 0; i < n; ++i) SWDATA.I((s == 0 ? swd::kSlushR : swd::kSlushL) + i) = IQ(ls[s] + 2 + i);
  }
  const bool both = live(ls[0]) && live(ls[1]);
  SWFLAG.I(swf::kTagger) = both && (SWDATA.I(swd::kNSlushR) >= 6 || SWDATA.I(swd::kNSlushL) >= 1) ? 1 : 0;
  if (SWFLAG.I(swf::kTagger) != 0) SWUNWT();
}

}  // namespace

namespace sww {
float& PADS(int r, int l, int t, int e) { return work()[kPads - 1 + pad(r, l, t, e)]; }
float& PCOR(int r, int l, int t, int e) { return work()[kPcor - 1 + pad(r, l, t, e)]; }
float& DPAD(int r, int l, int t, int e) { return work()[kDst - 1 + pad(r, l, t, e)]; }
float& SUMS(int v, int w, int l, int e) {
  return work()[kSum - 1 + (v - 1) + 5 * (w - 1) + 80 * (l - 1) + 1520 * (e - 1)];
}
float& TLSUM(int l, int t, int e) { return work()[kTlsum - 1 + (l - 1) + 19 * (t - 1) + 608 * (e - 1)]; }
float& TRSUM(int r, int t, int e) { return work()[kTrsum - 1 + (r - 1) + 32 * (t - 1) + 1024 * (e - 1)]; }
int32_t& NPAD(int r, int t, int e) { return GCBANK.I(kNpad + (r - 1) + 32 * (t - 1) + 1024 * (e - 1)); }
void reserve() { MZWORK(ixstor(), GCBANK.I(gcbank::WS), GCBANK.I(kEnd - 1), 0); }
void ensure() { MZWORK(ixstor(), GCBANK.I(gcbank::WS), GCBANK.I(kEnd - 1), 2); }
void clear(int first, int n) {
  for (int k = 0; k < n; ++k) GCBANK.I(first + k) = 0;
}
}  // namespace sww

namespace {
bool g_swlinks_declared = false;
void forget_swlinks() { g_swlinks_declared = false; }
}  // namespace
XTAVO_JOB_RESET(forget_swlinks, kProcessor)

void SWLNKS() {
  if (g_swlinks_declared) return;
  g_swlinks_declared = true;
  MZLINK(ixstor(), "/SWLDAT/", SWLDAT.I(swl::kSwra), SWLDAT.I(swl::kSwra), SWLDAT.I(20));
  MZLINK(ixstor(), "/SWLCAL/", SWLCAL.I(1), SWLCAL.I(1), SWLCAL.I(28));
}

void SWREAD() {
  for (int w = 6; w <= 9; ++w) SWFLAG.I(w) = 0;
  const int rev = RCLINK.I(lk::kREV);
  if (!live(rev)) {
    REPORT("SWREAD", 1, Severity::error, "No raw data banks");
    return error_code(1);
  }
  RCLINK.I(lk::kDA) = down(rev, 3);
  const int da = RCLINK.I(lk::kDA);
  if (da <= 0) {
    REPORT("SWREAD", 2, Severity::error, "No raw data banks");
    return error_code(1);
  }
  const int swra = down(da, 22);
  SWLDAT.I(swl::kSwra) = swra;
  if (swra <= 0) {
    if (CRO.I(cro::kExperiment) % 1000 > 3) REPORT("SWREAD", 3, Severity::error, "No SW raw data banks");
    return error_code(1);
  }
  // The raw banks' headers at debug level 2, their word kinds from level 3.
  if (sw_level() >= 2) SWPRA2(sw_level());
  if (int32_t rx = SWLDAT.I(swl::kSwrx); live(rx) && IQ(rx - 4) == fortran::hollerith("SWRX")) {
    SWSTTI.I(85) += 1;
    MZDROP(ixstor(), rx, " ");
  }
  SWLDAT.I(swl::kSwrx) = 0;
  for (int k = 1; k <= 4; ++k) SWLDAT.I(1 + k) = link(swra, k);
  auto has = [](int k) { return SWLDAT.I(1 + k) > 0; };
  if (has(1) && has(4) && !has(2) && !has(3)) REPORT("SWREAD", 4, Severity::info, "SWRR matched with SWCL");
  else if (!has(1) && has(2) && has(3) && !has(4)) REPORT("SWREAD", 4, Severity::info, "SWRL matched with SWCR");
  const bool slush = zebra::bank::nl(swra) >= 7;
  SWLDAT.I(swl::kSwsr) = slush ? link(swra, 6) : 0;
  SWLDAT.I(swl::kSwsl) = slush ? link(swra, 7) : 0;
  static const int kOrder[4] = {3, 4, 1, 2};  // SWCR, SWCL, SWRR, SWRL
  static const char* const kNames[5] = {"", "SWRR", "SWRL", "SWCR", "SWCL"};
  static const int kCode[5] = {0, 7, 8, 5, 6};
  for (int k : kOrder) {
    int32_t l = SWLDAT.I(1 + k);
    if (l <= 0) continue;
    SWSTTI.I(80 + k) += 1;
    if (nd(l) < 5) {
      REPORT("SWREAD", kCode[k], Severity::error, std::string(kNames[k]) + " bank is too small - dropping");
      MZDROP(ixstor(), l, " ");
      SWLDAT.I(1 + k) = 0;
    }
  }
  if (SWLDAT.I(swl::kSwsr) > 0) SWSTTI.I(86) += 1;
  if (SWLDAT.I(swl::kSwsl) > 0) SWSTTI.I(87) += 1;
  if (!has(1) && !has(2) && !has(3) && !has(4)) {
    REPORT("SWREAD", 9, Severity::error, "Neither right nor left end raw data banks exist");
    return error_code(2);
  }
  sw_done(1);
}

void SWUNPK() {
  sww::reserve();
  sww::clear(sww::kPads, sww::kPad);
  sww::clear(sww::kSum, sww::kSums);
  sww::clear(sww::kTlsum, sww::kTl + 2 * sww::kTr);
  for (int w = 1; w <= 166; ++w) SWDATA.I(w) = 0;
  for (int w = 173; w <= 276; ++w) SWDATA.I(w) = 0;
  for (int w = 279; w <= 344; ++w) SWDATA.I(w) = 0;
  for (int w = swf::kTowers; w <= swf::kTowers + 63; ++w) SWFLAG.I(w) = 0;
  SWFLAG.I(81) = 0;
  float offset = 1024.0f;
  if (const int ot = sw::item(7); ot > 0 && nd(ot) >= 1) {
    offset = static_cast<float>(IQ(ot + 1));
  } else {
    REPORT("SWUNPK", 1, Severity::warning, "SWOT bank not available - can't subtract pedestals");
  }
  int errors = 0;
  for (int e = 1; e <= 2; ++e)
    if (!unpack_end(e, offset, errors)) return;
  remove_bad_pads();
  for (int k = 0; k < sww::kPad; ++k) work()[sww::kPcor - 1 + k] = work()[sww::kPads - 1 + k];
  for (int e = 1; e <= 2; ++e) {
    for (int t = 1; t <= 32; ++t) {
      if (SWFLAG.I(swf::tower(t, e)) == 0) continue;
      for (int j = 1; j <= 19; ++j) {
        swd::tsum(t, e) += sww::TLSUM(j, t, e);
        swd::lsum(j, e) += sww::TLSUM(j, t, e);
      }
      for (int r = 1; r <= 32; ++r) {
        int n = 0;
        for (int j = 1; j <= 19; ++j) n += sww::PCOR(r, j, t, e) > 8.0f;
        sww::NPAD(r, t, e) = n;
        swd::rsum(r, e) += sww::TRSUM(r, t, e);
      }
    }
    float l1 = swd::lsum(1, e), l2 = 0.0f, l3 = 0.0f;
    for (int j = 2; j <= 15; ++j) l2 += swd::lsum(j, e);
    for (int j = 16; j <= 19; ++j) l3 += swd::lsum(j, e);
    swd::etot(1, e) = l1, swd::etot(2, e) = l2, swd::etot(3, e) = l3;
    SWDATA.R(swd::kEnergy + e - 1) = l1 + l2 + 2 * l3;
  }
  slush();
  sw_done(2);
  fill_ends();
}
