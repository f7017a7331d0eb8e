// The FADC read-out: the pointers to the scanner hits of every crate, the
// analysis of each scanner-hit group into digits, the online digits, and
// the digit banks' storing and trimming.
#include <cstdint>
#include <string>

#include "calib/qo/qo.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/central/cz/cz.hpp"
#include "tracking/central/cz/detail/links.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

using fortran::I;

using cz::detail::lq;
// The bank length sits in the word before the data. A null link counts as length 0, so a length
// test also covers an absent bank.
int nd(int l) { return l > 0 ? IQ(l - 1) : 0; }
uint32_t word(int l, int k) { return static_cast<uint32_t>(IQ(l + k)); }

struct Consts {
  bool loaded = false;
  float tcut1 = 0, tcut2 = 0, minsh = 0;
  bool ios = false;
};
Consts& consts() {
  static Consts c;
  return c;
}
// The cards are read on the first call and kept until cz_reset_pulse_state clears them, so a card
// changed in between has no effect.
const Consts& load() {
  Consts& c = consts();
  if (!c.loaded) {
    c.loaded = true;
    c.tcut1 = cz::card(cz::kTcut, 1);
    c.tcut2 = cz::card(cz::kTcut, 2);
    c.minsh = cz::card(cz::kMnsh, 1);
    c.ios = cz::card_text(cz::kTime, 1) == "IOS ";
  }
  return c;
}

// Position (1-48) of an FADC identifier in the list of logical crate c; 0 when absent.
int channel_of(int c, int id) {
  // A crate outside 1-12 leaves the link at 0; nd then gives 0 and the search falls through to the
  // "absent" answer.
  const int lcr = c >= 1 && c <= 12 ? CZLINK.I(cz::czmx_crate(c)) : 0;
  const int n = std::min(nd(lcr), 48);
  for (int k = 1; k <= n; ++k)
    if (IQ(lcr + k) == id) return k;
  return 0;
}

// Channels per FADC set; the old calibration format leaves the word at 0.
int channels_per_set() {
  const int lct = CZLINK.I(cz::kCZCT);
  const int n = lct > 0 && nd(lct) >= 10 ? IQ(lct + 10) : 0;
  // The result stays within 1-12, so CZUSTO can divide by it and use the remainder as an index
  // into twelve words.
  return n >= 1 && n <= 12 ? n : 12;
}

// The event's CZ bank, booked when CD exists and it does not.
bool cz_bank() {
  if (RCLINK.I(lk::kCZ) > 0) return true;
  if (RCLINK.I(lk::kCD) <= 0) return false;
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kCD), -3, "CZ  ", 10, 10, 10, 2, 0);
  RCLINK.I(lk::kCZ) = l;
  return true;
}

// Makes sure the digit bank exists below CZRA: 48 cluster links, with the cluster count in word 1
// and the keys in words 2-49. Booking can move other banks, so callers must take addresses after
// this call.
bool book_czud() {
  if (CZLINT.I(cz::kLCZUD) > 0) return true;
  if (CZLINT.I(cz::kLCZRA) <= 0) return false;
  int32_t l = 0;
  MZBOOK(ixevent(), l, CZLINT.I(cz::kLCZRA), -4, "CZUD", 48, 48, 49, 2, 0);
  CZLINT.I(cz::kLCZUD) = l;
  return true;
}

// Appends n samples behind the count already in v, so repeated calls join neighbouring hits into
// one run that starts at index 1. Two samples share a word, high half first: s = 0 and 1 come from
// word pos + 1, s = 2 from the high half of pos + 2. Bits 0-5 of a half go to v[0] and bits 8-13
// to v[1].
void unpack(int l, int pos, int n, int& count, cz::IntSamples& v) {
  for (int s = 0; s < n && count < cz::kBins; ++s) {
    const uint32_t w = word(l, pos + 1 + s / 2);
    const uint32_t half = (s % 2 == 0) ? (w >> 16) : (w & 0xFFFFu);
    ++count;
    v[0][count] = static_cast<int>(half & 0x3Fu);
    v[1][count] = static_cast<int>((half >> 8) & 0x3Fu);
  }
}

}  // namespace

void cz_reset_pulse_state() {
  consts() = Consts{};
  cz_reset_pulse_algorithms();
}
XTAVO_JOB_RESET(cz_reset_pulse_state, kProcessor)

void CZPNTR() {
  if (QOFLAG.I(qoflag::kRefresh) != 0) CZCLNK();
  if (!cz_bank()) return;
  CZLINT.I(cz::kLCZFP) = lq(RCLINK.I(lk::kCZ), 3);
  if (CZLINT.I(cz::kLCZFP) <= 0) {
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kCZ), -3, "CZFP", 12, 12, 12, 2, 0);
    CZLINT.I(cz::kLCZFP) = l;
  }
  if (CZLINK.I(cz::kCZCT) <= 0) {
    REPORT("CZPNTR", 99, Severity::error, "No CZ calibration structure");
    return;
  }
  if (CZLINK.I(cz::kCZMX) <= 0) {
    REPORT("CZPNTR", 999, Severity::error, "No CZ multiplexing data structure");
    return;
  }
  if (CZLINT.I(cz::kLFADC) <= 0) return;
  // The index i is the crate's place in the FADC bank, c its logical number from the card. The
  // pointers hang under c, and word c of CZFP keeps i so that CZUGSH can find the raw data again.
  for (int i = 1; i <= 12; ++i) {
    const int lfadc = CZLINT.I(cz::kLFADC);
    const int lcrate = lq(lfadc, i);
    // The expected number of hits for place i is word 3i - 1, so word 2 for i = 1 and word 35 for
    // i = 12. A bank too short to hold it gives 0 and the crate is skipped.
    const int nexp = 3 * i - 1 <= nd(lfadc) ? IQ(lfadc + 3 * i - 1) : 0;
    const int ndw = nd(lcrate);
    const int c = static_cast<int>(cz::card(cz::kLtoc, i));
    if (lcrate <= 0 || nexp <= 0 || ndw <= 0 || c <= 0 || c > 12) continue;
    IQ(CZLINT.I(cz::kLCZFP) + c) = i;
    CZPBOK(c, nexp);
    // Nothing is booked from here on: the addresses stay.
    const int lpf = LQ(CZLINT.I(cz::kLCZFP) - c);
    // Per channel, lc holds the number of hits and ls the first hit. Per hit, lh holds the header
    // position, ln the channel and lp the number of hits in the group starting there, 0 for a hit
    // that continues a group.
    const int lc = LQ(lpf - 1), ls = LQ(lpf - 2), lh = LQ(lpf - 3), ln = LQ(lpf - 4), lp = LQ(lpf - 5);
    const int lcr = LQ(CZLINT.I(cz::kLFADC) - i);
    int last_id = -999, ich = 0, nsh = 0, group = 0, end_bin = -1;
    bool corrupt = false;
    for (int pos = 1; pos <= ndw;) {
      const uint32_t h = word(lcr, pos);
      // A header word of zero gives up the crate, whereas a header with an identifier or start but
      // no length is stepped over as one word.
      if (h == 0) {
        corrupt = true;
        break;
      }
      // The length is in the top 12 bits, the first sample in the next 12 and the identifier in
      // the low 8. For 0x00501407 this gives n = 5, first = 20, id = 7; the samples fill 3 words
      // and the next header is 4 words on.
      const int n = static_cast<int>(h >> 20), first = static_cast<int>((h >> 8) & 0xFFFu);
      const int id = static_cast<int>(h & 0xFFu);
      if (n == 0) {
        ++pos;
        continue;
      }
      const int nwd = (n + 1) / 2;
      if (first + n > cz::kBins || pos + nwd > ndw) {
        corrupt = true;
        break;
      }
      bool stored = false;
      if (id == last_id) {
        if (IQ(lc + ich) >= 10) {
          REPORT("CZPNTR", 100 * c + ich, Severity::info,
                 fortran::format(" Too many scanner hits for FADC", I(3, id), " in crate", I(3, c)));
        } else {
          ++nsh;
          // A hit starting exactly where the last one ended belongs to the same group. With first
          // = 20 and n = 5 the end is 25; a next hit at 25 gets lp = 0 and raises the group's
          // count to 2.
          if (first == end_bin) {
            IQ(lp + nsh) = 0;
            IQ(lp + group) += 1;
          } else {
            IQ(lp + nsh) = 1;
            group = nsh;
          }
          IQ(lc + ich) += 1;
          IQ(lh + nsh) = pos;
          IQ(ln + nsh) = ich;
          end_bin = first + n;
          stored = true;
        }
      } else {
        const int k = channel_of(c, id);
        if (k == 0) {
          REPORT("CZPNTR", c, Severity::info, fortran::format(" Illegal FADC identifier in crate", I(2, c)));
          // Forgetting the last identifier sends the next header through channel_of again, so it
          // cannot be joined to the channel seen before the illegal one.
          last_id = -999;
        } else {
          ich = k;
          last_id = id;
          ++nsh;
          IQ(ls + ich) = nsh;
          IQ(lc + ich) = 1;
          IQ(lh + nsh) = pos;
          IQ(ln + nsh) = ich;
          IQ(lp + nsh) = 1;
          group = nsh;
          end_bin = first + n;
          stored = true;
        }
      }
      // Stopping at nexp keeps nsh within the count that was given to CZPBOK for this crate.
      if (stored && nsh >= nexp) break;
      pos += 1 + nwd;
    }
    if (corrupt) {
      REPORT("CZPNTR", c + 20, Severity::warning, fortran::format(" Corrupt FADC data in crate", I(3, c)));
      continue;
    }
    IQ(lpf + 1) = 48;
    IQ(lpf + 2) = nsh;
    IQ(lpf + 3) = ndw;
  }
}

// Collects the samples of the group that starts at hit ish. A continuation hit has lp = 0 and
// returns n = 0, so CZUDIG may step through the hits one by one and still treat a group once. An
// unknown crate or hit number also returns n = 0.
void CZUGSH(int icrate, int ish, int& ich, int& n, int& itime, cz::IntSamples& v) {
  n = 0;
  ich = 0;
  itime = 0;
  const int lpf = lq(CZLINT.I(cz::kLCZFP), icrate);
  if (lpf <= 0 || ish < 1 || ish > IQ(lpf + 2)) return;
  const int lh = LQ(lpf - 3), ln = LQ(lpf - 4), lp = LQ(lpf - 5);
  const int k = IQ(lp + ish);
  if (k <= 0) return;
  const int position = IQ(CZLINT.I(cz::kLCZFP) + icrate);
  const int lcr = lq(CZLINT.I(cz::kLFADC), position);
  if (lcr <= 0) return;
  ich = IQ(ln + ish);
  for (int h = ish; h < ish + k && h <= IQ(lpf + 2); ++h) {
    const int pos = IQ(lh + h);
    const uint32_t hw = word(lcr, pos);
    int nh = static_cast<int>(hw >> 20);
    const int first = static_cast<int>((hw >> 8) & 0xFFFu);
    // The start of the group's first hit is the time offset of sample 1 in v; the timing routines
    // add it back.
    if (h == ish) itime = first;
    if (nh <= 0) continue;
    if (first > cz::kBins - 1) break;
    // The first cut keeps the sample numbers below kBins, the second keeps to the words behind the
    // header: with 100 words and the header at 98, at most 4 samples are left.
    nh = std::min(nh, cz::kBins - first);
    nh = std::min(nh, 2 * (nd(lcr) - pos));  // never past the crate bank
    unpack(lcr, pos, nh, n, v);
    if (n >= cz::kBins) break;
  }
}

// Turns counts into amplitudes c1 x / (1 - c2 x), with x taken half a count up: 10 becomes 10.5.
// Without a constants bank of at least 4 words, c1 = 1 and c2 = 0 leave x as it is. d[k][j] is the
// step from sample j to j + 1, so the last one has no partner and is set to 0.
void CZULIN(int n, const cz::IntSamples& v, cz::Samples& a, cz::Samples& d) {
  const int lcf = CZLINK.I(cz::kCZCF);
  const float c1 = nd(lcf) >= 4 ? Q(lcf + 3) : 1.0f, c2 = nd(lcf) >= 4 ? Q(lcf + 4) : 0.0f;
  for (int k = 0; k < 2; ++k) {
    for (int j = 1; j <= n; ++j) {
      const float x = static_cast<float>(v[k][j]) + 0.5f;
      const float den = 1.0f - c2 * x;
      // A pole of the linearisation inside the sample range leaves the sample as measured.
      a[k][j] = den > 1e-6f ? c1 * x / den : c1 * x;
      if (j >= 2) d[k][j - 1] = a[k][j] - a[k][j - 1];
    }
    if (n >= 1) d[k][n] = 0.0f;
  }
}

// Takes each group through repair, linearisation, pulse finding, timing, charge and storing.
// Repair must come before CZULIN, since the amplitudes and differences are computed from the
// repaired counts.
void CZUDIG() {
  const Consts& c = load();
  if (!book_czud()) return;
  if (CZLINT.I(cz::kLCZFP) <= 0) {
    REPORT("CZUDIG", 1, Severity::error, " No CZ FADC pointer banks");
    CZURED();
    return;
  }
  static cz::IntSamples v;
  static cz::Samples a, d;
  static cz::Positions ita, itb;
  for (int crate = 1; crate <= 12; ++crate) {
    const int lpf = lq(CZLINT.I(cz::kLCZFP), crate);
    if (lpf <= 0) continue;
    const int nsh = IQ(lpf + 2);
    if (nsh <= 0 || static_cast<float>(nsh) < c.minsh) continue;
    for (int ish = 1; ish <= nsh; ++ish) {
      int ich = 0, n = 0, itime = 0;
      CZUGSH(crate, ish, ich, n, itime, v);
      if (n == 0 || static_cast<float>(itime) > c.tcut2) continue;
      int iflag = 0;
      CZUFIX(n, v, iflag);
      CZULIN(n, v, a, d);
      int npuls = 0;
      CZUFND(n, a, d, npuls, ita, itb, iflag);
      for (int p = 0; p < npuls; ++p) {
        float t[2] = {0, 0}, q[2] = {0, 0};
        if (c.ios)
          CZUTIS(n, itime, a, itb[p], t);
        else
          CZUTDS(n, itime, a, d, ita[p], t);
        // A time of 0 means that none was found. The first test rejects a pulse without a time
        // even when the cut tcut1 is zero or negative.
        if ((t[0] != 0 || t[1] != 0) && (t[0] >= c.tcut1 || t[1] >= c.tcut1)) {
          CZUQLR(n, a, itb[p], t, q);
          CZUSTO(crate, ish, ich, t, q, iflag);
        }
      }
    }
  }
  CZURED();
}

// Unpacks the online digits, three words each from word 2 on, and stores them as CZUDIG does its
// own. They carry hit number 0.
void CZODIG() {
  const Consts& c = load();
  const int lru = CZLINT.I(cz::kLCZRU);
  if (lru <= 0) return;
  if (!book_czud()) return;
  // The booking above may have moved the bank, so its address is read again; inside the loop this
  // is repeated because CZUSTO can book too.
  const int lru2 = CZLINT.I(cz::kLCZRU);
  // Only the digits the bank holds in full.
  const int n = std::min(nd(lru2) >= 1 ? IQ(lru2 + 1) : 0, (nd(lru2) - 1) / 3);
  for (int i = 0; i < n; ++i) {
    const int l = CZLINT.I(cz::kLCZRU);
    const uint32_t wa = word(l, 2 + 3 * i), wb = word(l, 3 + 3 * i), wc = word(l, 4 + 3 * i);
    const int code = static_cast<int>(wa >> 16);
    // The code is 48 (crate - 1) + identifier, with identifiers from 1. Code 100 gives crate 147 /
    // 48 = 3 and identifier 100 - 96 = 4; code 0 gives crate 0 and is refused.
    const int crate = (code + 47) / 48;
    if (crate < 1 || crate > 12) {
      REPORT("CZODIG", 1, Severity::info, fortran::format(" Illegal FADC crate", I(5, crate)));
      continue;
    }
    const int id = code - 48 * (crate - 1);
    const int ich = channel_of(crate, id);
    if (ich == 0) {
      REPORT("CZODIG", 2, Severity::info, fortran::format(" Illegal FADC identifier", I(5, id)));
      continue;
    }
    // Times are packed in units of 1/64 and charges in units of 1/8. The added half unit takes the
    // middle of the packing step: 640 becomes 10.0078.
    const float t[2] = {(static_cast<float>(wa & 0xFFFFu) + 0.5f) / 64.0f,
                        (static_cast<float>(wb >> 16) + 0.5f) / 64.0f};
    const float q[2] = {(static_cast<float>(wb & 0xFFFFu) + 0.5f) / 8.0f,
                        (static_cast<float>(wc >> 16) + 0.5f) / 8.0f};
    const int qual = static_cast<int>(wc & 0xFFFFu);
    if ((t[0] >= c.tcut1 || t[1] >= c.tcut1) && (t[0] < c.tcut2 || t[1] < c.tcut2)) CZUSTO(crate, 0, ich, t, q, qual);
  }
  CZURED();
}

void CZUSTO(int icrate, int ish, int ich, const float t[2], const float q[2], int iflag) {
  const int nset = channels_per_set();
  // The key names the crate and channel set: crate 3, channel 14 with 12 channels per set gives 10
  // * 3 + 1 + 1 = 32.
  const int key = 10 * icrate + (ich - 1) / nset + 1;
  int lud = CZLINT.I(cz::kLCZUD);
  if (lud <= 0 || ich < 1 || ich > 48) return;
  int n = IQ(lud + 1), j = 0;
  for (int k = 1; k <= n; ++k)
    if (IQ(lud + 1 + k) == key) j = k;
  if (j == 0) {
    if (n >= 48) {
      REPORT("CZUSTO", 2, Severity::info, fortran::format(" More than", I(4, 48), " FADC clusters"));
      return;
    }
    j = ++n;
    IQ(lud + 1) = n;
    IQ(lud + 1 + j) = key;
    CZUBOK(j);
    // CZUBOK books banks, so the address held from before may no longer be valid.
    lud = CZLINT.I(cz::kLCZUD);
  }
  const int lua = LQ(lud - j);
  if (IQ(lua + 1) >= 300) {
    REPORT("CZUSTO", 1, Severity::info, fortran::format(" Cluster with more than", I(4, 300), " digits"));
    return;
  }
  const int m = ++IQ(lua + 1);
  const int p = (ich - 1) % nset + 1;
  // Per channel of the set, words 2-13 keep the number of its first digit and words 14-25 its
  // digit count. Channel 14 with 12 per set is p = 2.
  if (IQ(lua + 1 + p) == 0) IQ(lua + 1 + p) = m;
  IQ(lua + 13 + p) += 1;
  IQ(LQ(lua - 1) + m) = ich;
  Q(LQ(lua - 2) + m) = t[0];
  Q(LQ(lua - 3) + m) = t[1];
  Q(LQ(lua - 4) + m) = q[0];
  Q(LQ(lua - 5) + m) = q[1];
  IQ(LQ(lua - 6) + m) = iflag;
  IQ(LQ(lua - 8) + m) = ish;
}

// Cuts the digit banks to the digits they hold; run once filling is finished, since CZUSTO counts
// on the full room for 300 digits.
void CZURED() {
  const int ix = ixstor();
  if (CZLINT.I(cz::kLCZUD) <= 0) return;
  const int n = IQ(CZLINT.I(cz::kLCZUD) + 1);
  for (int j = 1; j <= n; ++j) {
    // The cluster address is kept in the link area, not in a local, because MZPUSH moves banks and
    // ZEBRA updates the link area with them.
    CZLINT.I(13) = LQ(CZLINT.I(cz::kLCZUD) - j);
    if (CZLINT.I(13) <= 0) continue;
    const int m = IQ(CZLINT.I(13) + 1);
    for (int k = 1; k <= IQ(CZLINT.I(13) - 2); ++k) {
      int32_t l = LQ(CZLINT.I(13) - k);
      if (l > 0 && IQ(l - 1) > m) MZPUSH(ix, l, 0, m - IQ(l - 1), "I");
    }
  }
  CZLINT.I(13) = 0;
  const int lud = CZLINT.I(cz::kLCZUD);
  // What stays is n links and n + 1 words, the count and the keys. For n = 5 both the 48 links and
  // the 49 words shrink by 43.
  if (IQ(lud - 3) > n || IQ(lud - 1) > n + 1) MZPUSH(ix, CZLINT.I(cz::kLCZUD), n - IQ(lud - 3), n + 1 - IQ(lud - 1), "I");
}
