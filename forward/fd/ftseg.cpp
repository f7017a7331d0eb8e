// FT candidates and segments: per chamber, hits of at least three wires
// inside one time window, then a straight line through their drift
// distances against the wire positions, the left-right ambiguity decided by
// the better of the two fits.
#include <algorithm>
#include <cmath>

#include "fortran/format.hpp"
#include "forward/fd/fd.hpp"
#include "forward/fd/ft.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::A;
using fortran::I;
using zebra::bank::down;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;

// Starting value of the search for the earliest hit. Times at or above it cannot lead, so if no
// earlier one is left FTLEAD returns lead 0 and FTSORT stops.
constexpr float kNoTime = 10000.0f;

int ftpa(int side) { return side == 1 || side == 2 ? FDLINK.I(fdl::at(fdl::kFt, side)) : 0; }

// Word k of hit h of the wire whose first hit follows position first in
// FTHT ht; 0 outside the bank.
float hit_word(int ht, int first, int h, int k) {
  // Formed in 64 bits, since a large hit number could overflow an int before the range test is
  // made.
  const long long at = static_cast<long long>(first) + 12LL * (h - 1) + k;
  if (first <= 0 || h < 1 || at <= ht || at > ht + nd(ht)) return 0.0f;
  return Q(static_cast<int>(at));
}
// Word 9 is the hit's common time: the mean of A and B for a pair, otherwise that of the single
// signal.
float hit_time(int ht, int first, int h) { return hit_word(ht, first, h, 9); }

bool missing_ftpa(const char* routine, int side) {
  if (live(ftpa(side))) return false;
  REPORT(routine, 1, Severity::error, fortran::format(A(" FTPA bank not found: side "), I(1, side)));
  return true;
}

// The header bank at link j of FTPA, booked when absent.
int header(int side, int j, const char* name) {
  int l = down(ftpa(side), j);
  if (!live(l)) {
    int32_t sup = ftpa(side), b = 0;
    MZBOOK(ixevent(), b, sup, -j, name, 8, 8, 8, 2, 0);
    l = b;
  }
  return l;
}

}  // namespace

void FTCAND(int side) {
  if (missing_ftpa("FTCAND", side)) return;
  if (!live(down(ftpa(side), 1))) return;
  FTLINK.I(ftl::kHh) = down(ftpa(side), 1);
  FTLINK.I(ftl::kTc) = header(side, 3, "FTTC");
  for (int c = 1; c <= 8; ++c) {
    FTLINK.I(ftl::kHt + c) = down(FTLINK.I(ftl::kHh), c);
    if (!live(FTLINK.I(ftl::kHt + c))) continue;
    int32_t sup = FTLINK.I(ftl::kTc);
    int32_t& hl = FTLINK.I(ftl::kHl + c);
    // Each candidate takes four words, the hit number on each wire with 0 for none. The bank is
    // later cut to 4n words, or dropped when n is 0.
    MZBOOK(ixevent(), hl, sup, -c, "FTHL", 0, 0, 500, 2, 0);
    int n = 0;
    FTSORT(side, c, n);
    IQ(FTLINK.I(ftl::kTc) + c) = n;
    if (n == 0)
      MZDROP(ixstor(), hl, " ");
    else if (nd(hl) > 4 * n)
      MZPUSH(ixstor(), hl, 0, 4 * n - nd(hl), " ");
  }
}

// Sweeps through the hits in time order. Each pass takes the earliest current hit, gathers the
// current hits of the other wires inside the window, then moves the leading wire on by one hit.
void FTSORT(int side, int c, int& n) {
  (void)side;
  n = 0;
  const int ht = FTLINK.I(ftl::kHt + c);
  int nh[4], h[4], first[4], wires = 0;
  for (int w = 0; w < 4; ++w) {
    first[w] = link(ht, w + 1);
    // Only hits inside the bank count.
    const int room = first[w] > ht ? (ht + nd(ht) - first[w]) / 12 : 0;
    nh[w] = std::clamp(IQ(ht + w + 1), 0, std::max(room, 0));
    // h is the current hit number of each wire, counted from 1, and 0 once the wire is used up.
    h[w] = nh[w] >= 1 ? 1 : 0;
    if (nh[w] >= 1) ++wires;
  }
  if (wires < 3) return;
  int32_t& hl = FTLINK.I(ftl::kHl + c);
  int previous_lead = 0;
  for (int pass = 0; pass < 80 && wires >= 3; ++pass) {
    int lead = 0;
    float t0 = 0;
    FTLEAD(first, h, lead, t0);
    if (lead == 0) break;
    int cand[4] = {}, in = 0;
    for (int w = 1; w <= 4; ++w) {
      if (h[w - 1] <= 0) continue;
      if (w == lead || hit_time(ht, first[w - 1], h[w - 1]) <= t0 + FTFFS.R(ftf::kWindow)) cand[w - 1] = h[w - 1], ++in;
    }
    // Skips what is left of the last candidate after its leading wire has moved on. With one hit
    // per wire, all inside the window, 1 1 1 1 is stored, and the following 0 1 1 1 is not.
    const bool repeat = n > 0 && IQ(hl + 4 * (n - 1) + lead) == cand[lead - 1] && previous_lead > 0 &&
                        cand[previous_lead - 1] == 0;
    if (in >= 3 && !repeat) {
      FTZSPA(hl, 0, 4 * (n + 1) + 4, 0, 40, "I");
      for (int w = 1; w <= 4; ++w) IQ(hl + 4 * n + w) = cand[w - 1];
      ++n;
    }
    // A wire without further hits retires. Below three wires no candidate can be formed, which
    // ends the loop.
    if (h[lead - 1] < nh[lead - 1])
      ++h[lead - 1];
    else
      h[lead - 1] = 0, --wires;
    previous_lead = lead;
  }
}

void FTLEAD(const int* first, const int* current, int& lead, float& time) {
  lead = 0;
  time = kNoTime;
  // The hits lie in the FTHT of the chamber in hand; first[] point into it.
  for (int w = 1; w <= 4; ++w) {
    if (current[w - 1] <= 0) continue;
    const int at = first[w - 1] + 12 * (current[w - 1] - 1) + 9;
    const float t = at > 0 ? Q(at) : kNoTime;
    // The strict comparison gives equal times to the lower wire number.
    if (t < time) time = t, lead = w;
  }
}

void FTTSEG(int side) {
  static int io = -1;
  if (io < 0) MZFORM("FTTF", "/ 6F 1I 1B", io);
  if (missing_ftpa("FTTSEG", side)) return;
  FTLINK.I(ftl::kTc) = down(ftpa(side), 3);
  if (!live(FTLINK.I(ftl::kTc))) return;
  FTLINK.I(ftl::kTs) = header(side, 4, "FTTS");
  for (int c = 1; c <= 8; ++c) {
    FTLINK.I(ftl::kHl + c) = down(FTLINK.I(ftl::kTc), c);
    if (!live(FTLINK.I(ftl::kHl + c))) continue;
    int32_t sup = FTLINK.I(ftl::kTs);
    int32_t& tf = FTLINK.I(ftl::kTf + c);
    MZBOOK(ixevent(), tf, sup, -c, "FTTF", 10, 0, 80, io, 0);
    int n = 0;
    FTFITS(side, c, n);
    IQ(FTLINK.I(ftl::kTs) + c) = n;
    if (!live(tf)) continue;
    if (n == 0)
      MZDROP(ixstor(), tf, " ");
    else
      MZPUSH(ixstor(), tf, n - zebra::bank::nl(tf), 8 * n - nd(tf), " ");
  }
}

// Fits each candidate twice, once for each side of the wires, and keeps the better line if it is
// both clearly better and good enough. n counts the segments stored.
void FTFITS(int side, int c, int& n) {
  n = 0;
  const int hl = FTLINK.I(ftl::kHl + c);
  const int hh = down(ftpa(side), 1), ht = down(hh, c);
  const int t0 = FDLINC.I(33 + side), vd = FDLINC.I(35 + side);
  // Wires 1 and 2 share one drift velocity, 3 and 4 another. Without the calibration banks 5.0 is
  // used for both, and the time offset is 0.
  const float v12 = live(vd) ? Q(vd + 2 * (c - 1) + 1) : 5.0f, v34 = live(vd) ? Q(vd + 2 * (c - 1) + 2) : 5.0f;
  const int ncand = nd(hl) / 4;
  for (int j = 1; j <= ncand; ++j) {
    int pattern = 0;
    float d[4];
    for (int w = 1; w <= 4; ++w) {
      const int h = IQ(FTLINK.I(ftl::kHl + c) + 4 * (j - 1) + w);
      // A negative value marks a wire without a hit; FTDDIS switches off distances and flags for
      // values that are not above zero.
      d[w - 1] = -99.0f;
      if (h <= 0) continue;
      // The pattern records which wires the candidate has, even if FTDDIS later leaves one out
      // because its time lies before the offset. dof shows how many entered the fit.
      pattern |= 1 << (w - 1);
      const float offset = live(t0) ? Q(t0 + 8 * (c - 1) + w) : 0.0f;
      // A time of 400 with no offset becomes 0.4, and at velocity 5 a distance of 2.0.
      d[w - 1] = (hit_time(ht, link(ht, w), h) - offset) * 0.001f;
    }
    float dist[4], x1[4], x2[4];
    int flags[4];
    FTDDIS(d, v12, v34, dist, flags);
    // The same distances are laid to one side of the staggered wires and then to the other; the
    // stagger is what makes the two fits differ.
    for (int w = 0; w < 4; ++w) x1[w] = dist[w] + ft::kStagger[w], x2[w] = -dist[w] + ft::kStagger[w];
    float fit[2][5];
    int dof = 0;
    FTFITL(4, ft::kWireZ, x1, flags, fit[0][0], fit[0][1], dof, fit[0][2], fit[0][3], fit[0][4]);
    FTFITL(4, ft::kWireZ, x2, flags, fit[1][0], fit[1][1], dof, fit[1][2], fit[1][3], fit[1][4]);
    const float v1 = fit[0][2], v2 = fit[1][2];
    // Two perfect fits cannot be told apart, and the ratio below would divide zero by zero.
    if (v1 + v2 == 0.0f) continue;
    // Ranges from -1 to 1 and is positive when the second fit is better: variances 0.03 and 0.01
    // give 0.5. Fits with too few points both return 999, so r is 0.
    const float r = (v1 - v2) / (v1 + v2);
    const float* best = r > 0 ? fit[1] : fit[0];
    // Written as a negated condition so that a NaN in either value also rejects the candidate.
    if (!(std::fabs(r) > FTFFS.R(ftf::kSepMin) && best[2] < FTFFS.R(ftf::kVarMax))) continue;
    int32_t& tf = FTLINK.I(ftl::kTf + c);
    if (!live(tf)) return REPORT("FTFITS", 2, Severity::error, "No FTTF bank");
    ++n;
    FTZSPA(tf, n, 8 * n, 10, 80, " ");
    const int s = tf + 8 * (n - 1);
    Q(s + 1) = best[0], Q(s + 2) = best[1], Q(s + 3) = best[2], Q(s + 4) = r;
    Q(s + 5) = best[3], Q(s + 6) = best[4], IQ(s + 7) = dof, IQ(s + 8) = pattern;
    // Link n points to the word before the candidate's four hit numbers, so a segment leads back
    // to its hits.
    LQ(tf - n) = FTLINK.I(ftl::kHl + c) + 4 * (j - 1);
  }
}

void FTDDIS(const float* d, float v12, float v34, float* dist, int* flags) {
  for (int w = 0; w < 4; ++w) {
    const bool on = d[w] > 0;
    dist[w] = on ? d[w] * (w < 2 ? v12 : v34) : 0.0f;
    flags[w] = on ? 1 : 0;
  }
}

// Least-squares line x = slope * z + intercept over the flagged points, from sums kept in double.
// Points z = 0, 1, 2 with x = 1, 3, 5 give slope 2, intercept 1 and variance 0.
void FTFITL(int n_in, const float* z, const float* x, const int* flags, float& slope, float& intercept, int& dof,
            float& var, float& eslope, float& eintercept) {
  double sz = 0, szz = 0, sx = 0, sxx = 0, szx = 0;
  int n = 0;
  for (int i = 0; i < n_in; ++i) {
    if (flags[i] <= 0) continue;
    ++n;
    sz += z[i], szz += double(z[i]) * z[i], sx += x[i], sxx += double(x[i]) * x[i], szx += double(z[i]) * x[i];
  }
  dof = n_in < 1 ? -2 : n - 2;
  // Two points always fit a line exactly and leave no variance to judge, so 999 is returned as a
  // value for no fit.
  if (n_in < 1 || n <= 2) {
    slope = intercept = 0.0f;
    var = eslope = eintercept = 999.0f;
    return;
  }
  // Zero when the points share one z. The slope is then set to 0 and its errors to 999 instead of
  // dividing.
  const double dz = szz - sz * sz / n;
  const double b = dz != 0 ? (szx - sz * sx / n) / dz : 0.0;
  const double a = (sx - b * sz) / n;
  // The sum of squared residuals, expanded into the sums above and divided by n - 2. Rounding can
  // push a near-perfect fit slightly below zero, hence the cut before the square roots.
  double v = (sxx - 2 * b * szx - 2 * a * sx + 2 * a * b * sz + n * a * a + b * b * szz) / (n - 2);
  if (v < 0) v = 0;
  slope = static_cast<float>(b), intercept = static_cast<float>(a), var = static_cast<float>(v);
  if (dz == 0) {
    eslope = eintercept = 999.0f;
  } else {
    eslope = static_cast<float>(std::sqrt(v / dz));
    eintercept = static_cast<float>(std::sqrt(v * (1.0 / n + (sz / n) * (sz / n) / dz)));
  }
}
