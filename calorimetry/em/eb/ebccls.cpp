// Coarse clusters: the calibrated blocks above threshold grouped into
// connected sets (sides and corners, across the phi wrap), dead blocks
// bridging their neighbours; the threshold raised in busy events.
#include <algorithm>
#include <cmath>

#include "calorimetry/em/eb/detail/ebutil.hpp"
#include "calorimetry/em/eb/eb.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "framework/framework.hpp"
#include "kernlib/kernlib.hpp"

namespace {

using eb::detail::map_coarse;
using eb::detail::map_energy;
using eb::detail::map_row;
using fortran::F;
using fortran::I;
using fortran::X;
using zebra::bank::down;
using zebra::bank::nd;

constexpr int kBins = 8000;

// The blocks of EBNG (address, MeV) that lie inside the bank.
int ebng_blocks(int l) {
  if (nd(l) < 1) return 0;
  return std::clamp(IQ(l + 1), 0, (nd(l) - 1) / 2);
}

// The hit list EBHL: 4 columns of rows.
int hl_rows() { return nd(EBXLNT.I(eblt::kEBHL)) / 4; }
int32_t& hl_int(int column, int row) { return IQ(EBXLNT.I(eblt::kEBHL) + (column - 1) * hl_rows() + row); }
float& hl_real(int column, int row) { return Q(EBXLNT.I(eblt::kEBHL) + (column - 1) * hl_rows() + row); }

}  // namespace

void eb::detail::stamp(int l) {
  int date = 0, hhmm = 0;
  DATIME(date, hhmm);
  int32_t d[2], t[2];
  DATIMH(d, t);
  const std::string tod = fortran::hollerith_unpack(t, 8);
  const int sec = (tod[6] >= '0' && tod[6] <= '9' ? 10 * (tod[6] - '0') : 0) + (tod[7] >= '0' && tod[7] <= '9' ? tod[7] - '0' : 0);
  IQ(l + 4) = date % 1000000;
  IQ(l + 5) = hhmm * 100 + sec;
}

void eb::detail::finish_cluster(int cluster, int bl, int lp, int first, int nh, int peaks) {
  const int ix = ixstor();
  if (nh > 1) EBSORT(nh, &Q(EBXLNT.I(eblt::kEBMP)), &IQ(EBXLNT.I(eblt::kEBLK) + first));
  lift(ebzb::kEBBL, EBXLNT.I(bl), EBXLNT.I(cluster), -2, ixevent(), 4 * nh, -1);
  const int lbl = EBXLNT.I(bl), llk = EBXLNT.I(eblt::kEBLK), lim = EBXLNT.I(eblt::kEBIM);
  int np = 0;
  for (int k = 0; k < nh; ++k) {
    const int a = IQ(llk + first + k);
    Q(lbl + 1 + 2 * k) = static_cast<float>(a), Q(lbl + 2 + 2 * k) = map_energy(a);
  }
  for (int k = 0; k < nh; ++k) {
    const int a = IQ(llk + first + k);
    const float off = zebra::bank::live(lim) ? Q(lim + 2 * kBlocks + a) : 0.0f;
    if (off == 0.0f) continue;
    Q(lbl + 2 * nh + 1 + 2 * np) = static_cast<float>(a), Q(lbl + 2 * nh + 2 + 2 * np) = off;
    ++np;
  }
  IQ(EBXLNT.I(cluster) + 4) = np;
  if (np < nh) MZPUSH(ix, EBXLNT.I(bl), 0, -2 * (nh - np), "I");

  const int npk = EBXTMP.I(ebtmp::kPeaks) - peaks;
  if (npk >= 2) EBSORT(npk, &Q(EBXLNT.I(eblt::kEBMP)), &IQ(EBXLNT.I(eblt::kEBPK) + peaks + 1));
  lift(ebzb::kEBLP, EBXLNT.I(lp), EBXLNT.I(cluster), -3, ixevent(), std::max(npk, 0), -1);
  for (int k = 1; k <= npk; ++k) IQ(EBXLNT.I(lp) + k) = IQ(EBXLNT.I(eblt::kEBPK) + peaks + k);
  EBXLNT.I(eblt::kCalc) = EBXLNT.I(cluster);
  EBCALC();
}

void eb::detail::lift_cluster(int word, int header, int c) {
  if (c == 1) {
    lift(ebzb::kEBCL, EBXLNT.I(word), EBXLNT.I(header), -1, ixevent());
  } else {
    int32_t prev = EBXLNT.I(word);
    lift(ebzb::kEBCL, EBXLNT.I(word), prev, 0, ixevent());
  }
  IQ(EBXLNT.I(word) + 1) = c;
}

int eb::detail::grow(int a, void (*step)(), int& first, int& peaks) {
  append_reached(a);
  first = EBXTMP.I(ebtmp::kReadEnd);
  EBXTMP.I(ebtmp::kReadPos) = first;
  peaks = EBXTMP.I(ebtmp::kPeaks);
  step();
  while (EBXTMP.I(ebtmp::kReadPos) < EBXTMP.I(ebtmp::kReadEnd)) {
    ++EBXTMP.I(ebtmp::kReadPos);
    step();
  }
  return EBXTMP.I(ebtmp::kReadEnd) - first + 1;
}

void EBSORT(int n, const float* e, int32_t* list) {
  // list[] is 1-based in the description: list[k - 1] here.
  for (int g = n / 2; g >= 1; g /= 2)
    for (int i = 1; i <= n - g; ++i)
      for (int j = i; j >= 1 && e[list[j - 1]] < e[list[j + g - 1]]; j -= g) std::swap(list[j - 1], list[j + g - 1]);
}

void EBCCLS() {
  EBCBGN();
  const int m = EBXTMP.I(ebtmp::kHits);
  for (int i = 1; i <= m; ++i) {
    if (hl_int(3, i) != 0) continue;
    const int c = EBXTMP.I(ebtmp::kCoarse) + 1;
    if (c > EBXPRM.I(ebprm::kMaxCoarse)) {
      REPORT("EBCCLS", 1, Severity::error, "*** Error in EBCCLS *** Number of clusters exceeds its limit");
      EBXTMP.I(ebtmp::kCoarseStatus) = 3;
      break;
    }
    const int a = hl_int(1, i);
    hl_int(3, i) = c;
    map_coarse(a) = c;
    eb::detail::lift_cluster(eblt::kCoarse, eblt::kEBCH, c);
    EBXTMP.I(ebtmp::kCoarse) = c;
    EBXTMP.I(ebtmp::kDeadJoined) = 0;
    int first = 0, peaks = 0;
    const int nh = eb::detail::grow(a, EBCLNK, first, peaks);
    IQ(EBXLNT.I(eblt::kCoarse) + 2) = nh;
    IQ(EBXLNT.I(eblt::kCoarse) + 3) = EBXTMP.I(ebtmp::kDeadJoined);
    EBXTMP.I(ebtmp::kLargest) = std::max(EBXTMP.I(ebtmp::kLargest), nh);
    eb::detail::finish_cluster(eblt::kCoarse, eblt::kCoarseBL, eblt::kCoarseLP, first, nh, peaks);
  }
  EBCEND();
}

void EBCBGN() {
  for (int w : {ebtmp::kCoarseStatus, ebtmp::kCoarse, ebtmp::kReadPos, ebtmp::kReadEnd, ebtmp::kPeaks,
                ebtmp::kLargest, ebtmp::kHits})
    EBXTMP.I(w) = 0;
  const int ev = ixevent();
  eb::detail::lift(ebzb::kEBCH, EBXLNT.I(eblt::kEBCH), RCLINK.I(lk::kEB), -3, ev);
  eb::detail::stamp(EBXLNT.I(eblt::kEBCH));
  EBXLNT.I(eblt::kEBNG) = down(RCLINK.I(lk::kEB), 2);
  const int n = ebng_blocks(EBXLNT.I(eblt::kEBNG));
  eb::detail::lift(ebzb::kEBSP, EBXLNT.I(eblt::kEBSP), EBXLNT.I(eblt::kEBMW), -2, ev);
  EBCDCH();
  eb::detail::lift(ebzb::kEBHL, EBXLNT.I(eblt::kEBHL), EBXLNT.I(eblt::kEBMW), -3, ev, 4 * n, -1);
  eb::detail::lift(ebzb::kEBMP, EBXLNT.I(eblt::kEBMP), EBXLNT.I(eblt::kEBMW), -4, ev, -1, eb::kBlocks);
  eb::detail::lift(ebzb::kEBLK, EBXLNT.I(eblt::kEBLK), EBXLNT.I(eblt::kEBMW), -5, ev, n + EBXDED.I(1), -1);
  eb::detail::lift(ebzb::kEBPK, EBXLNT.I(eblt::kEBPK), EBXLNT.I(eblt::kEBMW), -6, ev, n, -1);
  int m = 0;
  if (EBXTMP.I(ebtmp::kCoarseStatus) == 0) {
    // MeV, held to the integer range (a threshold beyond it takes no block).
    float t = 1000.0f * EBXPRM.R(ebprm::kThresholdNow);
    if (!(t == t)) t = 0;
    t = std::clamp(t, -2.0e9f, 2.0e9f);
    const int tm = static_cast<int>(t >= 0 ? std::floor(t + 0.5f) : std::ceil(t - 0.5f));
    const int lng = EBXLNT.I(eblt::kEBNG);
    for (int k = 1; k <= n; ++k) {
      const int a = IQ(lng + 2 * k), e = IQ(lng + 2 * k + 1);
      // Every block at or above the threshold is a hit, one of 0 MeV at a
      // threshold of 0 too; a dead one among them is marked dead below.
      if (e < tm) continue;
      ++m;
      hl_int(1, m) = a, hl_real(2, m) = e * 0.001f, hl_int(3, m) = 0, hl_int(4, m) = 0;
      map_energy(a) = e * 0.001f, map_row(a) = m, map_coarse(a) = 0;
    }
  }
  EBXTMP.I(ebtmp::kHits) = m;
  for (int k = 2; k <= EBXDED.I(1) + 1; ++k) {
    const int d = EBXDED.I(k);
    if (d < 1 || d > eb::kBlocks) continue;
    map_energy(d) = -1.0f, map_coarse(d) = 0;
  }
}

void EBCDCH() {
  const int lng = EBXLNT.I(eblt::kEBNG), n = ebng_blocks(lng), lsp = EBXLNT.I(eblt::kEBSP);
  EBXPRM.R(ebprm::kThresholdNow) = EBXPRM.R(ebprm::kThreshold);
  for (int k = 1; k <= n; ++k) {
    const int a = IQ(lng + 2 * k), e = IQ(lng + 2 * k + 1);
    // A bad pair stops the analysis of the event.
    auto stop = [k](int code, const char* what, int value, const char* tail, int status) {
      REPORT("EBCDCH", code, Severity::error,
             fortran::format(what, "\"", I(8, value), "\"", " of the ", I(4, k), "-th pair", tail));
      REPORT("EBCDCH", 2, Severity::error, "EB processing for this event stops.");
      EBXTMP.I(ebtmp::kCoarseStatus) = status;
    };
    if (a < 1 || a > eb::kBlocks) return stop(1, "The address ", a, " in EBNG bank is out of range.", 1);
    if (e < 0) return stop(3, "The energy ", e, " in EBNG bank is < 0.", 2);
    ++IQ(lsp + std::min(e / 10 + 1, kBins));
  }
  const int max = EBXPRM.I(ebprm::kMaxHits);
  if (IQ(lsp + kBins) > max) {
    REPORT("EBCDCH", 4, Severity::error, "Too many hard hits ( > 80 GeV, i.e. ADC overflow)");
    REPORT("EBCDCH", 5, Severity::error,
           fortran::format("Number of the hard hits = ", I(5, IQ(lsp + kBins)), X(5), " EB analysis is skipped."));
    EBXTMP.I(ebtmp::kCoarseStatus) = 3;
    return;
  }
  float t = 0.0f;
  int removed = 0;
  for (int j = 1; n - removed > max; ++j) {
    t += 0.01f;
    if (j == kBins - 1) break;
    removed += IQ(lsp + j);
  }
  const float card = EBXPRM.R(ebprm::kThreshold);
  if (card + 0.0001f < t) {
    EBXPRM.R(ebprm::kThresholdNow) = t;
    REPORT("EBCDCH", 6, Severity::warning,
           fortran::format("Too many hits.", " Threshold is raised from ", F(7, 3, card), " to ", F(7, 3, t),
                           " (GeV)"));
  }
}

void EBCLNK() {
  const int a = IQ(EBXLNT.I(eblt::kEBLK) + EBXTMP.I(ebtmp::kReadPos));
  const int c = IQ(EBXLNT.I(eblt::kCoarse) + 1);
  const float e = map_energy(a);
  int flag = e >= 0.0f ? 1 : 0;
  int list[8], nn = 0;
  EBNBCT(a, list, nn);
  const int direct = nn == 5 ? 3 : 4;
  for (int j = 0; j < nn; ++j) {
    const int b = list[j];
    const float eb = map_energy(b);
    if (eb == 0.0f) continue;
    if (flag == 1 && j < direct && e < eb) flag = 0;
    if (map_coarse(b) == 0) {
      map_coarse(b) = c;
      eb::detail::append_reached(b);
      if (eb < 0.0f) {
        ++EBXTMP.I(ebtmp::kDeadJoined);
      } else {
        hl_int(3, map_row(b)) = c;
      }
    } else if (map_coarse(b) != c) {
      EBXTMP.I(ebtmp::kCoarseStatus) = 4;
      REPORT("EBCLNK", 1, Severity::fatal, "2 clusters clash during coarse cluster analysis. Please notify the author.");
      return;
    }
  }
  if (e >= 0.0f) {
    hl_int(4, map_row(a)) = flag;
    if (flag == 1) eb::detail::append_peak(a);
  }
}

void EBCEND() { IQ(EBXLNT.I(eblt::kEBCH) + 1) = EBXTMP.I(ebtmp::kCoarse); }
