// Strip and wire clusters stored under their sector bank: the runs of
// channels, their amplitudes in avalanche units, their moments, and the
// cutting of wire runs where the charge-division z jumps.
#include <algorithm>
#include <cmath>
#include <vector>

#include "calorimetry/em/pb/pb.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;
using zebra::bank::nl;

namespace {

// Mean and width of x with weights w; both 0 without weight, the width 0
// when the variance is not positive.
void moments(const std::vector<double>& x, const std::vector<double>& w, float& mean, float& width) {
  double s = 0, sx = 0, sxx = 0;
  for (size_t i = 0; i < x.size(); ++i) s += w[i], sx += w[i] * x[i], sxx += w[i] * x[i] * x[i];
  mean = width = 0;
  if (s == 0) return;
  // The variance is a small difference of large numbers, hence the doubles; rounding can still
  // push it to zero or just below, which the next test turns into width 0.
  const double m = sx / s, var = sxx / s - m * m;
  mean = static_cast<float>(m);
  width = var > 0 ? static_cast<float>(std::sqrt(var)) : 0.0f;
}

// Positions count from 1 and ties keep the earliest: 5, 9, 9 gives 2. Without a positive value the
// result is 0, which callers must accept as a peak position.
int first_peak(int n, const auto& value) {
  int ipeak = 0;
  double best = 0;
  for (int i = 1; i <= n; ++i)
    if (value(i) > best) best = value(i), ipeak = i;
  return ipeak;
}

int lpbct() { return link(RCLINK.I(lk::kDAC), 5); }

// The sector's gain (strips k = 1, wires k = 2), with the messages of a
// missing calibration; 0 when there is none.
float gain(const char* routine, int s, int k) {
  if (!live(RCLINK.I(lk::kDAC))) {
    REPORT(routine, 5, Severity::error, "No Calibration Header bank");
    return 0;
  }
  if (!live(lpbct())) {
    REPORT(routine, 1, Severity::error, "PB Calibration header bank not there");
    return 0;
  }
  const int lga = link(lpbct(), 4);
  if (!live(lga)) {
    REPORT(routine, 2, Severity::error, "PB gains calibration bank not present");
    return 0;
  }
  // Ten words per sector: sector 2, wires, reads word 12. A bank too short for that word counts as
  // gain 0 and ends in the message below.
  const float g = nd(lga) >= 10 * (s - 1) + k ? Q(lga + 10 * (s - 1) + k) : 0.0f;
  if (!(g > 0)) {
    REPORT(routine, 3, Severity::error, fortran::format("ADC to AV conversion = ", fortran::G(14, 5, g)));
    return 0;
  }
  return g;
}

// PBRC word k of sector s; false with the message when the bank is missing.
bool thresholds(const char* routine, int s, int* rc) {
  // Does not check the calibration header itself, so gain must have succeeded first, as it has in
  // PBSTUV and PBSTW.
  const int lrc = link(lpbct(), 6);
  if (!live(lrc)) {
    REPORT(routine, 4, Severity::error, "No PB Offline reclustering calibration bank");
    return false;
  }
  // Fills rc[1] to rc[9], so the caller needs ten elements. Words beyond the end of the bank
  // become 0.
  for (int k = 1; k <= 9; ++k) rc[k] = nd(lrc) >= 9 * (s - 1) + k ? IQ(lrc + 9 * (s - 1) + k) : 0;
  return true;
}

// The sector bank of sector s, booked when missing.
int sector_bank(int s) {
  // A reference to the link word, so that MZBOOK puts the new address straight into the common
  // block.
  int32_t& lse = PBLINT.I(pblint::sector(s));
  if (!live(lse)) {
    int32_t lcl = PBLINT.I(pblint::kCl);
    MZBOOK(ixevent(), lse, lcl, -s, "PBSE", 4, 4, 8, PBZIO.I(1), 0);
  }
  PBLINT.I(pblint::kSector) = lse;
  return lse;
}

// A cluster bank of a chain: at link j of the sector bank first, then
// behind the last one booked (kept in the link word last).
int book_cluster(int s, int j, int32_t& last, const char* name, int nl, int nd, int io) {
  // Whoever drops a chain must also zero its last word, as PBRCLU does; otherwise the next cluster
  // would be attached to the dropped chain instead of to the sector bank.
  int32_t l = 0;
  if (live(last)) {
    int32_t sup = last;
    MZBOOK(ixevent(), l, sup, 0, name, nl, nl, nd, io, 0);
  } else {
    int32_t sup = PBLINT.I(pblint::sector(s));
    MZBOOK(ixevent(), l, sup, -j, name, nl, nl, nd, io, 0);
  }
  last = l;
  return l;
}

// ORs a mask into the bank's status word, leaving bits that are already set untouched.
void set_status(int l, int value) { IQ(l) = static_cast<int32_t>(static_cast<uint32_t>(IQ(l)) | static_cast<uint32_t>(value)); }

}  // namespace

// Finds the next run at or above the truncated threshold, starting at ipos, which the caller sets
// to 0 and then hands back unchanged. With threshold 10, the values 0, 12, 15, 3 give ifirst 1 and
// ipos 3, so the length is ipos - ifirst = 2. A run reaching index n, which is included in the
// search, leaves ipos at n + 1, and the following call finds nothing.
void PBRECW(const int32_t* array, float thr, int n, int& ipos, int& ifirst, int& ifound) {
  const int t = static_cast<int>(std::trunc(thr));
  ifound = 0;
  for (int i = ipos; i <= n; ++i) {
    if (array[i] >= t) {
      if (!ifound) ifound = 1, ifirst = i;
    } else if (ifound) {
      ipos = i;
      return;
    }
  }
  ipos = n + 1;
}

// Works in raw counts and channel numbers, with ipeak counted from 1 inside the run. For ifirst
// 100 and amplitudes 2, 6, 2 it gives sum 10, mean 101, width 0.63 and peak 2.
void PBCL(int ifirst, const int32_t* amp, int n, int& ipeak, float& sum, float& mean, float& width) {
  std::vector<double> x, w;
  double s = 0;
  for (int i = 1; i <= n; ++i) x.push_back(ifirst + i - 1), w.push_back(amp[i - 1]), s += amp[i - 1];
  sum = static_cast<float>(s);
  moments(x, w, mean, width);
  ipeak = first_peak(n, [&](int i) { return static_cast<double>(amp[i - 1]); });
}

// Takes the channels within ksize / 2 of the peak, clipped to the run; integer division makes
// sizes 4 and 5 equal. Squared amplitudes weight the mean and width towards the peak, but the sum
// stays linear.
void PBSUBC(int ifirst, const int32_t* amp, int n, int ipeak, float& sum, float& mean, float& width, int ksize) {
  std::vector<double> x, w;
  double s = 0;
  for (int i = std::max(1, ipeak - ksize / 2); i <= std::min(n, ipeak + ksize / 2); ++i) {
    const double a = amp[i - 1];
    x.push_back(ifirst + i - 1), w.push_back(a * a), s += a;
  }
  sum = static_cast<float>(s);
  moments(x, w, mean, width);
}

void PBCLW(int isect, int icode, const float* av, int n, int& ipeak, float& sum, float& mean, float& width) {
  std::vector<double> x, w;
  double s = 0;
  for (int i = 1; i <= n; ++i) {
    // Neighbours within a run are two wire numbers apart, hence the step of 2. Mean and width are
    // in the coordinate PBWPHI returns, not in wire numbers.
    float p = 0;
    PBWPHI(isect, static_cast<float>(icode + 2 * (i - 1)), p);
    x.push_back(p), w.push_back(av[i - 1]), s += av[i - 1];
  }
  sum = static_cast<float>(s);
  moments(x, w, mean, width);
  ipeak = first_peak(n, [&](int i) { return static_cast<double>(av[i - 1]); });
}

void PBCLUZ(const float* z, const float* av, int n, float& mean, float& width) {
  std::vector<double> x(z, z + std::max(n, 0)), w(av, av + std::max(n, 0));
  moments(x, w, mean, width);
}

void PBSUBZ(const float* z, const float* av, int n, int ipeak, float& mean, float& width, int ksize) {
  std::vector<double> x, w;
  // Same window and squared weights as PBSUBC, so this z describes the core of the cluster around
  // its amplitude peak.
  for (int i = std::max(1, ipeak - ksize / 2); i <= std::min(n, ipeak + ksize / 2); ++i)
    x.push_back(z[i - 1]), w.push_back(static_cast<double>(av[i - 1]) * av[i - 1]);
  moments(x, w, mean, width);
}

// With iflag 0 the strips are summed, tested and stored. Any other iflag books a flagged cluster
// without reading the strips, and only if the sector bank already exists.
void PBSTUV(const int32_t* strips, int s, int ilayer, int ifirst, int nch, int iflag) {
  const float g = gain("PBSTUV", s, 1);
  if (g <= 0 || nch <= 0) return;
  double suma = 0;
  if (iflag == 0) {
    int rc[10];
    if (!thresholds("PBSTUV", s, rc)) return;
    for (int c = ifirst; c < ifirst + nch; ++c)
      if (strips[c] != kNoData) suma += strips[c];
    // Tested in raw counts before anything is booked, so a refused run leaves no trace in banks or
    // counters.
    if (suma < rc[4]) return;
  } else if (!live(PBLINT.I(pblint::sector(s)))) {
    return;
  }
  int lse = sector_bank(s);
  int32_t& last = PBLINT.I(ilayer == 0 ? pblint::last_u(s) : pblint::last_v(s));
  const int lc = book_cluster(s, ilayer + 1, last, ilayer == 0 ? "PBUC" : "PBVC", 1, 14, PBZIO.I(2 + ilayer));
  int32_t lq = 0, sup = lc;
  MZBOOK(ixevent(), lq, sup, -1, ilayer == 0 ? "PBUQ" : "PBVQ", 0, 0, nch, 2, 0);
  // Booking may have moved the sector bank, so its address is read again before the counters are
  // touched.
  lse = PBLINT.I(pblint::sector(s));
  const int ncl = ++IQ(lse + 1 + ilayer);
  Q(lse + 5 + ilayer) += static_cast<float>(suma / g);
  lq = link(last, 1);
  IQ(lq - 5) += 10000 * s + 10 * ncl;
  if (iflag == 0) {
    for (int i = 1; i <= nch; ++i)
      if (strips[ifirst + i - 1] != kNoData) IQ(lq + i) = strips[ifirst + i - 1];
  } else {
    set_status(last, 2);
    // One gain's worth of counts in the middle channel, word 3 of 5, makes the cluster sum about 1
    // after division by g. suma is still 0 here, so the sector total does not grow.
    IQ(lq + nch / 2 + 1) = static_cast<int>(g);
    set_status(lse, 1);
  }
  const int l = last;
  IQ(l - 5) = 10000 * s + ncl;
  IQ(l + 1) = ncl, IQ(l + 2) = ifirst, IQ(l + 3) = nch;
  int ipeak = 0;
  float sum = 0, mean = 0, width = 0;
  PBCL(ifirst, &IQ(lq + 1), nch, ipeak, sum, mean, width);
  IQ(l + 7) = ipeak;
  Q(l + 8) = sum / g;
  PBCNSU(mean, Q(l + 9));
  Q(l + 10) = PBPARM.KSTWID * width;
  // Reuses sum, mean and width, so the full-cluster values must already be in words 8 to 10.
  PBSUBC(ifirst, &IQ(lq + 1), nch, ipeak, sum, mean, width, static_cast<int>(PBPARM.KCSIZS));
  Q(l + 11) = sum / g;
  PBCNSU(mean, Q(l + 12));
  Q(l + 13) = PBPARM.KSTWID * width;
}

void PBSTW(const int32_t* wamp, const int32_t* wdif, int s, int ifirst, int nch, int iflag) {
  if (iflag == 0) {
    // Must come before the counter is read, since the sector bank may not exist yet.
    sector_bank(s);
  } else if (!live(PBLINT.I(pblint::sector(s)))) {
    return;
  }
  const int nw = IQ(PBLINT.I(pblint::sector(s)) + 3);
  if (nw == 192) {
    REPORT("PBSTW", 5, Severity::warning, fortran::format("Too many wire clusters in sector", fortran::I(3, s)));
    return;
  }
  // The count is tested once per run, and a run cut into several clusters can carry it past 192;
  // those later calls return without a message.
  if (nw > 192) return;
  const float g = gain("PBSTW", s, 2);
  if (g <= 0 || nch <= 0) return;
  int lct = lpbct();
  const float zhalf = nd(lct) >= 29 ? Q(lct + 28) : 0, slope = nd(lct) >= 29 ? Q(lct + 29) : 0;
  const int lga = link(lct, 4);
  const int lzt = nl(lga) > 1 ? link(lga, 2) : 0;
  PBLCAL.I(pblcal::kZtab) = lzt;
  // Computes z from the ratio of difference to amplitude, with constants per block of eight wires.
  // Index 100 in sector 2 is block 13, so k = 37 and the table words are 37, 421 and 805. Without
  // a table only the common slope is used, with no offset or quadratic term.
  auto z_of = [&](int l, bool& out, float zlim) {
    const int b = l / 8 + 1;
    float zt1 = slope, zt2 = 0, zt3 = 0;
    if (live(lzt)) {
      const int k = 24 * (s - 1) + b;
      zt1 = k <= nd(lzt) ? Q(lzt + k) : 0;
      zt2 = 384 + k <= nd(lzt) ? Q(lzt + 384 + k) : 0;
      zt3 = nd(lzt) > 744 + 24 * s ? Q(lzt + 768 + k) : 0;
    }
    const float a = static_cast<float>(wamp[l]);
    const float r = a != 0 ? static_cast<float>(wdif[l]) / a : 0.0f;
    const float z = zt3 * r * r + (zt1 != 0 ? zhalf * r / zt1 : 0.0f) + zt2;
    // Written as a negated comparison so that a z that is not a number also counts as out of
    // range.
    out = !(std::fabs(z) <= zlim);
    return z;
  };
  // One W cluster of wires i0 .. i0 + k - 1 of the run.
  auto store = [&](int i0, int k, const std::vector<float>& z, const std::vector<float>& av, float avsum, bool out) {
    int32_t& last = PBLINT.I(pblint::last_w(s));
    const bool first = !live(last);
    const int lw = book_cluster(s, 3, last, "PBWC", 2, 20, PBZIO.I(4));
    if (first) IQ(lw - 5) = 10000 * s + 1;
    for (int j : {1, 2}) {
      int32_t lq = 0, sup = last;
      MZBOOK(ixevent(), lq, sup, -j, j == 1 ? "PBWQ" : "PBWZ", 0, 0, k, 2, 0);
    }
    const int lse = PBLINT.I(pblint::sector(s));
    const int ncl = ++IQ(lse + 3);
    Q(lse + 7) += avsum;
    const int l = last;
    if (out) set_status(l, 1);
    const int lq = link(l, 1), lz = link(l, 2);
    IQ(lq - 5) += 10000 * s + 10 * ncl;
    IQ(lz - 5) += 10000 * s + 10 * ncl;
    // Turns the array index back into a wire number: 3 becomes 7 and 100 becomes 8. A piece
    // starting i0 = 2 places into the latter run begins at wire 12.
    const int c0 = ifirst <= 95 ? 2 * ifirst + 1 : 2 * (ifirst - 96);
    const int c = c0 + 2 * i0;
    IQ(l + 1) = ncl, IQ(l + 2) = c, IQ(l + 3) = k;
    // The flagged call passes empty z and av vectors, so it has to return before the moments are
    // computed.
    if (iflag != 0) {
      set_status(l, 2);
      IQ(lq + k / 2 + 1) = static_cast<int>(g);
      set_status(PBLINT.I(pblint::sector(s)), 1);
      Q(l + 15) = 999.0f;
      return;
    }
    for (int i = 0; i < k; ++i) IQ(lq + 1 + i) = wamp[ifirst + i0 + i], IQ(lz + 1 + i) = wdif[ifirst + i0 + i];
    int ipeak = 0;
    float sum = 0, mean = 0, width = 0;
    PBCLW(s, c, av.data(), k, ipeak, sum, mean, width);
    IQ(l + 7) = ipeak, Q(l + 8) = sum, Q(l + 9) = mean, Q(l + 10) = width;
    const int ks = static_cast<int>(PBPARM.KCSIZW);
    const int j1 = std::max(ipeak - ks / 2, 1), j2 = std::min(k, ipeak + ks / 2);
    int ip2 = 0;
    // With k = 6, peak 5 and ks = 3 the window is places 4 to 6, starting at wire c + 6. The
    // window's own peak goes to ip2 and is discarded. If the window is empty, the full-cluster
    // values are stored again.
    if (j2 >= j1) PBCLW(s, c + 2 * (j1 - 1), av.data() + (j1 - 1), j2 - j1 + 1, ip2, sum, mean, width);
    Q(l + 11) = sum, Q(l + 12) = mean, Q(l + 13) = width;
    PBCLUZ(z.data(), av.data(), k, mean, width);
    Q(l + 15) = mean, Q(l + 16) = width;
    PBSUBZ(z.data(), av.data(), k, ipeak, mean, width, ks);
    Q(l + 17) = mean, Q(l + 18) = width;
    // Combines the core means in words 12 and 17, so both must be written first.
    Q(l + 19) = (Q(l + 12) + Q(l + 17)) / PBPARM.KSQ2;
    Q(l + 20) = (Q(l + 17) - Q(l + 12)) / PBPARM.KSQ2;
  };
  if (iflag != 0) {
    store(0, nch, {}, {}, 0, true);
    return;
  }
  int rc[10];
  if (!thresholds("PBSTW", s, rc)) return;
  // Words 5 and 6 are held in tenths: 25 means a jump limit of 2.5.
  const float zjump = static_cast<float>(rc[5]) / 10, zm = static_cast<float>(rc[6]) / 10, zlim = zhalf + 2 * zm;
  int i0 = 0;
  while (i0 < nch) {
    std::vector<float> z, av;
    double sum = 0;
    int i = i0;
    bool out = false;
    float zi = z_of(ifirst + i, out, zlim);
    for (;;) {
      z.push_back(zi), av.push_back(static_cast<float>(wamp[ifirst + i]) / g);
      sum += wamp[ifirst + i];
      if (i == nch - 1) break;
      bool out2 = false;
      const float z2 = z_of(ifirst + i + 1, out2, zlim);
      // Neighbours stay together if both are out of range, or both are inside and their z differs
      // by less than zjump. With a limit of 5, z values 10, 12, 30 are cut after the second wire;
      // a slow drift is never cut.
      if (!((out && out2) || (!out && !out2 && std::fabs(z2 - zi) < zjump))) break;
      ++i, zi = z2, out = out2;
    }
    // The threshold applies to raw counts, not to the gain-corrected av. A piece that fails moves
    // the start by just one wire and is tried again, so i0 grows on every pass and the loop ends.
    if (sum >= rc[3]) {
      store(i0, i - i0 + 1, z, av, static_cast<float>(sum / g), out);
      i0 = i + 1;
    } else {
      ++i0;
    }
  }
}
