// FT hits: leading edges of the wire signals A and B found on the
// zero-suppressed runs, A and B of one pulse paired, the pad summed behind
// it; without sample banks the hits come from the dense data.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "forward/fd/fd.hpp"
#include "forward/fd/ft.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::A;
using fortran::E;
using fortran::I;
using zebra::bank::down;
using zebra::bank::live;
using zebra::bank::nd;

// A pulse found on one signal.
struct Pulse {
  // f and l count from 1 at the sample where the search began. So at + f is the array position of
  // the sample just after the first large step.
  bool found = false;
  int f = 0, l = 0, at = 0;  // first rise, end index, array position searched from
  float t = 0, q = 0, xmax = 0;
};

// The search of one signal inside a run.
struct Signal {
  Signal(int array_, int a_, int left_) : array(array_), a(a_), left(left_) {}
  int array;  // position of the channel's samples
  // a is the 1-based position of the next sample to search in the channel's array, and left is how
  // many samples of the run remain from there.
  int a, left;
  bool search = true;
  Pulse p;
  void find(int s0, int first) {
    // A pulse still waiting for its partner is kept: the search is repeated only after move_on has
    // released it.
    if (!search) return;
    search = false;
    p = Pulse{};
    if (left <= 0) return;
    int ipk = 0;
    // The last argument says whether the array has a sample before this one, which FTFHIT may then
    // read.
    FTFHIT(&Q(array + a), left, p.f, p.l, p.t, p.q, ipk, p.xmax, a > 1);
    p.found = p.f > 0;
    p.at = a;
    // Turns the time from the search start into one on the full sample scale, 20 per sample. For a
    // run starting at sample 11, with nothing searched yet, 200 is added.
    p.t += 20.0f * static_cast<float>(s0 + (a - first) - 1);
  }
  void move_on() {
    // The next search starts with the sample after l. A found pulse has l above 0, so each step
    // shortens what is left.
    a += p.l, left -= p.l;
    search = true;
    p.found = false;
  }
};

int hit_form() {
  static int io = -1;
  // The format is defined once per job: four integers, then repeated groups of three reals and an
  // integer. A hit of 12 words is three such groups, for A, B and pad.
  if (io < 0) MZFORM("FTHT", "4I / 3F 1I", io);
  return io;
}

}  // namespace

void FTHITS(int side) {
  const int io = hit_form();
  const int sb = FDLINK.I(fdl::at(fdl::kSide, side));
  if (side < 1 || side > 2 || !live(sb))
    return REPORT("FTHITS", 1, Severity::error, fortran::format(A(" FDPH bank not found: side "), I(1, side)));
  // A reference into the link area rather than a copy, so the address stays current when later
  // bookings move the bank.
  int32_t& ftpa = FDLINK.I(fdl::at(fdl::kFt, side));
  ftpa = down(sb, 3);
  if (!live(ftpa)) {
    static int pa_io = -1;
    if (pa_io < 0) MZFORM("FTPA", "/ 5I 1B", pa_io);
    int32_t sup = sb;
    MZBOOK(ixevent(), ftpa, sup, -3, "FTPA", 5, 5, 6, pa_io, 0);
  }
  FTLINK.I(ftl::kHh) = down(ftpa, 1);
  if (!live(FTLINK.I(ftl::kHh))) {
    int32_t sup = ftpa;
    MZBOOK(ixevent(), FTLINK.I(ftl::kHh), sup, -1, "FTHH", 8, 8, 8, 2, 0);
  }
  const int sa = FTLINK.I(ftl::kSa);
  // Without both samples and run lists there is nothing to search; the hits are then rebuilt from
  // the dense data, if present, replacing older ones.
  if (!live(sa) || !live(down(sa, 1)) || !live(down(sa, 2))) {
    if (live(FDLINK.I(fdl::kFdd))) {
      int status = 0;
      FTUNPK(side, status, 1);
    }
    return;
  }
  for (int c = 1; c <= 8; ++c) {
    if (!live(down(down(FTLINK.I(ftl::kSa), 1), c))) continue;
    int32_t sup = FTLINK.I(ftl::kHh);
    int32_t& ht = FTLINK.I(ftl::kHt + c);
    // Booked large, filled by FTSEEK, then cut to the nw words in use or dropped when the chamber
    // gave no hit.
    MZBOOK(ixevent(), ht, sup, -c, "FTHT", 4, 0, 1000, io, 0);
    int nw = 0;
    FTSEEK(side, c, nw);
    if (IQ(FTLINK.I(ftl::kHh) + c) == 0)
      MZDROP(ixstor(), ht, " ");
    else if (nd(ht) > nw)
      MZPUSH(ixstor(), ht, 0, nw - nd(ht), " ");
  }
}

void FTSEEK(int side, int c, int& nw) {
  (void)side;
  // The first four words hold the hit counts of the wires, so the first hit starts behind them.
  nw = 4;
  IQ(FTLINK.I(ftl::kHh) + c) = 0;
  int32_t& ht = FTLINK.I(ftl::kHt + c);
  for (int w = 1; w <= 4; ++w) {
    int pa = 0, pb = 0, pp = 0, hp = 0;
    FTGDAL(c, 2 * w - 1, pa);
    FTGDAL(c, 2 * w, pb);
    FTGDAL(c, 8 + w, pp);
    FTGHPL(c, 2 * w - 1, hp);
    if (!pa || !pb || !pp || !hp) continue;
    // The link points one word before the wire's first hit, so that word k of the hit is at link +
    // k. Readers of FTHT step on from it by 12.
    LQ(ht - w) = ht + nw;
    IQ(ht + w) = 0;
    const int n_pad = pb - pa;  // the wire's samples per signal
    int first = 1;
    const int runs = IQ(hp + 1);
    for (int r = 1; r <= runs; ++r) {
      const int s0 = IQ(hp + 2 * r), n = IQ(hp + 2 * r + 1) - s0 + 1;
      if (n < 1) continue;
      // Every run gets a fresh search, so no pulse is joined across suppressed samples.
      Signal sa(pa, first, n), sb(pb, first, n);
      for (int guard = 0; guard <= 2 * n + 2; ++guard) {
        sa.find(s0, first);
        sb.find(s0, first);
        if (!sa.p.found && !sb.p.found) break;
        const bool both = sa.p.found && sb.p.found;
        const bool paired = both && std::fabs(sa.p.t - sb.p.t) <= FTFFS.R(ftf::kAbMax);
        // The signal stored alone: the only one, or the earlier one.
        Signal* alone = nullptr;
        // The earlier pulse goes first, A on equal times. The later one stays in its Signal and
        // can still pair with the next pulse of the other.
        if (!paired) alone = !sb.p.found || (sa.p.found && sa.p.t <= sb.p.t) ? &sa : &sb;
        IQ(FTLINK.I(ftl::kHh) + c) += 1;
        IQ(ht + w) += 1;
        nw += 12;
        FTZSPA(ht, 0, nw, 0, 120, " ");
        // Computed after FTZSPA, since enlarging the bank may move it. The clearing below leaves
        // zeros for a signal that was not seen.
        const int h = ht + nw - 12;
        for (int k = 1; k <= 12; ++k) IQ(h + k) = 0;
        auto record = [&](int at, const Pulse& p) {
          Q(h + at + 1) = p.t, Q(h + at + 2) = p.q, Q(h + at + 3) = p.xmax, IQ(h + at + 4) = p.at + p.f;
        };
        int p = 0;
        float time = 0;
        if (paired) {
          record(0, sa.p), record(4, sb.p);
          // The pad sum starts from the middle of the two positions, rounded down: 12 and 15 give
          // 13.
          p = (sa.p.at + sa.p.f + sb.p.at + sb.p.f) / 2;
          time = (sa.p.t + sb.p.t) / 2;
          sa.move_on(), sb.move_on();
        } else {
          record(alone == &sa ? 0 : 4, alone->p);
          p = alone->p.at + alone->p.f;
          time = alone->p.t;
          alone->move_on();
        }
        float sum = 0, peak = 0;
        int offset = 0;
        FTPADP(pp, n_pad, p, sum, peak, offset);
        Q(h + 9) = time, Q(h + 10) = sum, Q(h + 11) = peak, IQ(h + 12) = p + offset;
      }
      // Samples of successive runs lie next to each other in the array, so the next run begins
      // right after this one's n samples.
      first += n;
    }
  }
}

// Finds the first pulse in n samples: at least two successive differences above the threshold. f =
// 0 reports none. The time comes from the steepest part of the rise, the charge from the samples
// around it.
void FTFHIT(const float* x, int n, int& f, int& l, float& t, float& q, int& ipk, float& xmax, bool before) {
  f = l = ipk = 0;
  t = q = xmax = 0;
  const int32_t method = FTFFS.I(ftf::kMethod);
  const bool dif2 = method == fortran::hollerith("DIF2");
  if (!dif2 && method != fortran::hollerith("DIFF"))
    return REPORT("FTFHIT", 2, Severity::error, "Unknown hit-finding method - " + fortran::hollerith_text(method));
  if (n <= 1) return;
  static thread_local std::vector<float> diff;
  diff.assign(n + 1, 0.0f);
  const float* d = diff.data();  // D(1..n-1) at d[1..n-1]
  auto X = [x](int i) { return x[i - 1]; };
  if (dif2)
    FTDIF2(x, diff.data() + 1, n);
  else
    FTDIFF(x, diff.data() + 1, n);
  // With threshold 5 and differences 1, 8, 9, 7, 2 the second one arms the search, the third sets
  // f = 2 and the fifth ends the rise with l = 6. A single large step falls back to idle.
  const float theta = FTFFS.R(ftf::kStep);
  enum { idle, one_step, rising } state = idle;
  for (int i = 1; i <= n - 1 && l == 0; ++i) {
    const bool big = d[i] > theta;
    if (state == idle) {
      if (big) state = one_step;
    } else if (state == one_step) {
      if (big)
        f = i - 1, state = rising;
      else
        state = idle;
    } else if (!big) {
      l = i + 1;
    }
  }
  if (state != rising) {
    f = 0;
    return;
  }
  // The samples ran out while the signal was still rising, so the pulse ends at the last one.
  if (l == 0) l = n;
  int k = f;
  for (int j = f; j <= std::min(l, n - 1); ++j)
    if (d[j] > d[k]) k = j;
  const float* wt = &FTFFS.R(ftf::kWeights);
  // The time is the mean of up to three steps from the steepest on, weighted by height and table
  // weight. With equal weights and differences 10 at step 3, 5 at step 4 and a negative one next,
  // it is 1000 / 15, about 66.7.
  double weight = wt[2] * d[k], sum = 20.0 * k * weight;
  q = X(k) + X(k + 1);
  if (k + 1 <= n - 1 && d[k + 1] >= 0) {
    const double w = wt[3] * d[k + 1];
    weight += w, sum += 20.0 * (k + 1) * w;
    q += X(k + 2);
    if (k + 2 <= n - 1 && d[k + 2] >= 0) {
      const double w2 = wt[4] * d[k + 2];
      weight += w2, sum += 20.0 * (k + 2) * w2;
    }
  }
  if (weight > 0) {
    t = static_cast<float>(sum / weight);
  } else {
    t = 20.0f * static_cast<float>(k);
    REPORT("FTFHIT", 1, Severity::warning, "Cannot determine hit time: WS <= 0");
  }
  // The peak search starts one sample before the rise. Where the array has none, it starts at
  // sample 1; otherwise index 0 reaches back to the sample preceding x.
  const int lo = f - 1 == 0 && !before ? 1 : f - 1;
  ipk = lo;
  for (int i = lo; i <= l - 1; ++i)
    if (x[i - 1] > x[ipk - 1]) ipk = i;
  xmax = x[ipk - 1];
}

void FTDIFF(const float* x, float* d, int n) {
  for (int i = 1; i <= n - 1; ++i) d[i - 1] = x[i] - x[i - 1];
}

void FTDIF2(const float* x, float* d, int n) {
  if (n < 2) return;
  // The first difference has no sample two places back, so the second sample stands alone, as if a
  // zero preceded it.
  d[0] = x[1];
  for (int i = 2; i <= n - 1; ++i) d[i - 1] = x[i] - x[i - 2];
}

void FTPADP(int pad, int n, int p, float& sum, float& peak, int& offset) {
  sum = peak = 0;
  // Set before the early returns, because the caller adds the offset to the position in either
  // case.
  offset = FTFFS.I(ftf::kPadStart);
  if (pad == 0) return REPORT("FTPADP", 5, Severity::warning, "Link to pad data = 0");
  const int from = FTFFS.I(ftf::kPadStart), count = FTFFS.I(ftf::kPadCount);
  for (int i = from; i <= from + count - 1; ++i) {
    const int at = p + i;
    // Stops at the edge of the wire's pad samples or at the -999 end word. What was summed so far
    // is still handed back.
    if (at < 1 || at > n || Q(pad + at) == -999.0f)
      return REPORT("FTPADP", 1, Severity::warning, "End of pad data during charge sum");
    float v = Q(pad + at);
    if (v < -40.0f) {
      REPORT("FTPADP", 2, Severity::warning, fortran::format(A("Pad value "), E(11, 4, v), A(" too low")));
      v = -40.0f;
    } else if (v > 40.0f) {
      REPORT("FTPADP", 3, Severity::warning, fortran::format(A("Pad value "), E(11, 4, v), A(" too high")));
      v = 40.0f;
    }
    sum += v;
    // The peak is chosen by size but keeps its sign: pad values 3, -7, 5 give -7.
    if (std::fabs(v) > std::fabs(peak)) peak = v, offset = i;
  }
}
