// The muon detectors' event content: barrel hits by status and track use,
// end-cap clusters, strips and matched pairs, truth hits, and the muon
// tracks of barrel, end caps and matching with the calorimeter candidates.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "display/display.hpp"
#include "display/qh_bundles.hpp"
#include "display/qh_det.hpp"
#include "calorimetry/hadron/hp.hpp"
#include "display/qh_det_services.hpp"
#include "display/qh_primitives.hpp"
#include "calorimetry/hadron/hc.hpp"
#include "fortran/hollerith.hpp"
#include "fortran/format.hpp"
#include "muon/mb/mb.hpp"
#include "muon/me/me.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"

namespace {

using fortran::F;
using fortran::I;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;
using zebra::bank::nl;

constexpr int kMaxCandidates = 100000;  // HP muon candidates drawn at most

void marker(const char* b) {
  int e = 0;
  QHSPMT(b, e);
}
void line(const char* b) {
  int e = 0;
  QHSPLT(b, e);
}
// Returns 0 when the muon bank is not live, and the link itself may be empty, so callers test the
// result with live() before reading from it.
int mu(int j) {
  const int l = RCLINK.I(lk::kMU);
  return live(l) ? link(l, j) : 0;
}
int mb_hits() { return live(mu(1)) ? link(mu(1), 2) : 0; }

// Whether hit n (1-based) of the hit bank is bad: its wire or chamber's
// status, or one of its words 11-13 out of range.
bool bad_hit(int lh, int nw, int n) {
  // Two header words, the hit count and the words per hit, come before the records, so word k of
  // hit n is at w + k.
  const int w = lh + 2 + nw * (n - 1);
  const int wire = IQ(w + 3);
  // A wire number outside 1 to kMbWires is not looked up and does not make the hit bad by itself.
  if (wire >= 1 && wire <= kMbWires && mbc::ok(wire, mbc::kWireBad) != 0) return true;
  // In records of 10 words or fewer, words 11 to 13 would belong to the following hits.
  if (nw <= 10) return false;
  // The words are integers in units of 0.0001, so the limit of 900 is passed above a stored
  // 9000000.
  for (int k = 11; k <= 13; ++k)
    if (float(IQ(w + k)) * 0.0001f > 900.0f) return true;
  return false;
}

// Marks the points of one truth bank, found through link 4 of the MC bank and then link j. Returns
// before the marker bundle is changed when the bank is missing or its width is unusable.
void truth(int j, const char* bundle, const char* standard) {
  qhdet::pick(0);
  const int lmc = RCLINK.I(lk::kMC);
  const int lhd = live(lmc) ? link(lmc, 4) : 0;
  const int l = live(lhd) ? link(lhd, j) : 0;
  if (!live(l) || nd(l) < 1 || !std::isfinite(Q(l + 1))) return;
  // The bank's first word is the record width stored as a float. It is clamped before rounding so
  // that a huge value still fits an int.
  const int nw = int(std::lround(std::clamp(Q(l + 1), -1e6f, 1e6f)));
  if (nw < 1) return;
  // At most 100 points are taken.
  const int n = std::min(nd(l) / nw, 100);
  if (n < 1) return;
  std::vector<float> x, y, z;
  for (int k = 0; k < n; ++k) {
    const int w = l + k * nw;
    // Records narrower than 5 words have no point.
    if (k * nw + 5 > nd(l)) break;
    x.push_back(Q(w + 3)), y.push_back(Q(w + 4)), z.push_back(Q(w + 5));
  }
  marker(bundle);
  if (!x.empty()) qhprim::pm3(int(x.size()), x.data(), y.data(), z.data());
  marker(standard);
}

// Tells whether a direction can be drawn; MMDREC skips tracks whose direction is all zero.
bool nonzero(const float* d) { return d[0] != 0 || d[1] != 0 || d[2] != 0; }

}  // namespace

// Collects hit points, at most nmax. Status is: 0 takes all, 1 good, 2 bad. Use it: 0 all hits, 1
// and 2 track hits by the sign of their code, 3 the hits listed under link 4. n is set to 0 only
// after the bank has passed the checks, so the caller must clear it first, as MBDHIT does.
void MBHGET(int is, int it, int& n, int nmax, float* x, float* y, float* z) {
  const int lh = mb_hits();
  if (!live(lh) || nd(lh) < 2) return;
  const int nh = IQ(lh + 1), nw = IQ(lh + 2);
  if (nh < 1 || nw < 6) return;
  // The header's hit count is limited to the records the bank really holds.
  const int nrec = std::min(nh, (nd(lh) - 2) / nw);
  n = 0;
  // A hit outside the records (a track's code 0) has no status: good.
  auto take = [&](int hit, bool needs_record) {
    const bool record = hit >= 1 && hit <= nrec;
    if (needs_record && !record) return false;
    if (is == 1 || is == 2) {
      const bool bad = record && bad_hit(lh, nw, hit);
      // Rejects a bad hit when good ones are wanted and a good hit when bad ones are wanted.
      if ((is == 1) == bad) return false;
    }
    return true;
  };
  // Turns r, phi and z into x, y and z. Points beyond nmax are dropped without notice.
  auto add = [&](float r, float ph, float zz) {
    if (n >= nmax) return;
    x[n] = r * std::cos(ph), y[n] = r * std::sin(ph), z[n] = zz;
    ++n;
  };
  auto own = [&](int hit) {
    const int w = lh + 2 + nw * (hit - 1);
    // Stored integers are scaled: word 4 of 5072000 is a radius of 507.2, word 5 of 1570796 is
    // 1.570796 radians.
    add(float(IQ(w + 4)) * 1e-4f, float(IQ(w + 5)) * 1e-6f, float(IQ(w + 6)) * 1e-4f);
  };
  if (it == 0) {
    for (int h = 1; h <= nrec; ++h)
      if (take(h, true)) own(h);
  } else if (it == 1 || it == 2) {
    for (int lt : zebra::bank::chain(link(mu(1), 3))) {
      const int lc = link(lt, 1);
      // Takes the smallest of the track's own count, the codes present and the points that fit
      // after the first 30 words. A track bank of 70 words has room for (70 - 30) / 4 = 10. A
      // negative result skips the loop.
      const int nt = std::min({nd(lt) >= 2 ? int(IQ(lt + 2)) : 0, live(lc) ? nd(lc) : 0, (nd(lt) - 30) / 4});
      for (int i = 1; i <= nt; ++i) {
        const int c = IQ(lc + i);
        // Code 0 passes for both signs, and a code without a hit record counts as good, so it
        // appears with is 0 or 1 but not 2.
        if ((it == 1 && c < 0) || (it == 2 && c > 0) || !take(std::abs(c), false)) continue;
        const int w = lt + 31 + 4 * (i - 1);
        // The position is the one kept with the track, not the one in the hit record.
        add(Q(w), Q(w + 1), Q(w + 2));
      }
    }
  } else if (it == 3) {
    // The list's length is word 2 of the barrel bank, limited to the words the list holds.
    const int ll = link(mu(1), 4);
    const int nl_ = std::min(nd(mu(1)) >= 2 ? int(IQ(mu(1) + 2)) : 0, live(ll) ? nd(ll) : 0);
    for (int i = 1; i <= nl_; ++i) {
      const int c = std::abs(IQ(ll + i));
      if (take(c, true)) own(c);
    }
  }
}

void MBCHEA() { truth(12, "MBCheatPmark", "MBStdPmark"); }
void MECHEA() { truth(13, "MECheatPmark", "MEStdPmark"); }

// Flags up to 2 sort hits by status only, higher ones also by track use; 2 and 4 add the truth
// hits. Every way out goes through finish, which sets the standard marker again. With no hits it
// leaves before the truth hits too.
void MBDHIT(const int32_t* list, int) {
  const std::string code = "MB";
  QHUNPK(&code, 1);
  qhdet::pick(0);
  const int f = list[0];
  auto finish = [] { marker("MBStdPmark"); };
  if (!live(RCLINK.I(lk::kMU))) return finish();
  if (!live(mb_hits())) {
    const int lda = RCLINK.I(lk::kDA);
    if (live(lda) && live(link(lda, 12))) {
      REPORT("MBDHIT", 1, Severity::info, "Calling MBBAT to recreate hits");
      MBBAT();
    }
  }
  // Looked up again because MBBAT may just have made the bank.
  const int lh = mb_hits();
  if (!live(lh) || nd(lh) < 1 || IQ(lh + 1) < 1) return finish();
  // Without status information the sets use is = 0, so good and bad hits share one marker.
  const bool known = MBRCFF.I(mbr::kOkay) != 0;
  if (!known) REPORT("MBDHIT", 2, Severity::warning, "Status information not found");
  struct Set {
    int is, it;
    const char* bundle;
  };
  std::vector<Set> sets;
  if (f <= 2) {
    if (known) sets = {{1, 0, "MBHitPmark"}, {2, 0, "MBBadHitMark"}};
    else sets = {{0, 0, "MBHitPmark"}};
  } else if (known) {
    sets = {{1, 1, "MBHitTakenMark"}, {1, 2, "MBXHitTakenMark"}, {1, 3, "MBHitPmark"},
            {2, 1, "MBBadHitTaken"},  {2, 2, "MBBadXHitTaken"},  {2, 3, "MBBadHitMark"}};
  } else {
    sets = {{0, 1, "MBHitTakenMark"}, {0, 2, "MBXHitTakenMark"}, {0, 3, "MBHitPmark"}};
  }
  float x[100], y[100], z[100];
  for (const auto& s : sets) {
    // Cleared for every set, since MBHGET can return without touching it.
    int n = 0;
    MBHGET(s.is, s.it, n, 100, x, y, z);
    if (n <= 0) continue;
    marker(s.bundle);
    qhprim::pm3(n, x, y, z);
  }
  if (f == 2 || f == 4) MBCHEA();
  finish();
}

// Marks the points where an x and a y cluster match, meaning that their codes are equal and
// opposite. A cluster fitting several partners gives several points: codes 2, -2, -2 give two.
void MEDRMC() {
  const int lme = mu(2);
  const int lc = live(lme) ? link(lme, 2) : 0;
  if (!live(lc)) return;
  // Clusters are 5 words each after 32 leading words; 47 words make 3 clusters. A pair needs at
  // least two.
  const int n = std::max(0, (nd(lc) - 32) / 5);
  if (n < 2) return;
  auto q = [&](int i) {
    const float v = Q(lc + 33 + 5 * i + 4);
    return fortran::nint(v);
  };
  for (int i = 0; i < n; ++i) {
    if (q(i) == 0) continue;
    for (int j = i + 1; j < n; ++j) {
      // Code 0 belongs to no pair. Starting j after i visits a pair once, whichever sign comes
      // first.
      if (q(j) == 0 || q(j) != -q(i)) continue;
      const float ci = Q(lc + 33 + 5 * i), zi = Q(lc + 33 + 5 * i + 2);
      const float cj = Q(lc + 33 + 5 * j), zj = Q(lc + 33 + 5 * j + 2);
      // The pair must agree in z either way.
      if (std::fabs(zi - zj) <= 1.0f) {
        marker("MEHitPmark");
        // The cluster with the positive code supplies x, the negative one y.
        const float px = q(i) > 0 ? ci : cj, py = q(i) > 0 ? cj : ci;
        qhprim::pm3(1, &px, &py, &zi);
      } else {
        REPORT("MEDRMC", 1, Severity::warning,
               fortran::format("Inconsistent Z values! QUAD1/XY1/Z1=", I(3, q(i)), "/", F(7, 2, ci), "/", F(7, 2, zi),
                               " cf. QUAD2/XY2/Z2=", I(3, q(j)), "/", F(7, 2, cj), "/", F(7, 2, zj)));
      }
    }
  }
}

void MESTRP() {
  line("MEStripsLine");
  const int lme = mu(2);
  const int lc = live(lme) ? link(lme, 2) : 0;
  const int n = live(lc) ? std::max(0, (nd(lc) - 32) / 5) : 0;
  if (n < 1) return;
  // The chambers' x and y ranges of the end-cap table.
  static const float kX[6][4] = {{115.6f, 644.9f, -7.2f, 601.4f},    {-644.9f, -115.6f, -7.2f, 601.4f},
                                 {-644.9f, -115.6f, -554.4f, 54.2f}, {115.6f, 644.9f, -554.4f, 54.2f},
                                 {-135.4f, 134.7f, -337.2f, -100.6f}, {-135.4f, 134.7f, 100.6f, 337.2f}};
  // Four banks point into the cluster bank: the odd ones measure x, the even ones y.
  for (int p = 1; p <= 4; ++p) {
    const int lp = link(lc, p);
    // The count and start words read below reach word 25.
    if (!live(lp) || nd(lp) < 25 || IQ(lp + 1) <= 0) continue;
    // At most 300 entries per pointer bank; an entry skipped for a non-finite value still counts.
    int drawn = 0;
    for (int g = 0; g < 8 && drawn < 300; ++g) {
      const int cnt = IQ(lp + 2 + g), first = IQ(lp + 18 + g);
      for (int e = 0; e < cnt && drawn < 300; ++e) {
        // The entry's words, inside the cluster bank's entries only.
        const int w = first + 5 * e;
        // Leaves only this group; the next one has its own start.
        if (w < 33 || w + 4 > nd(lc)) break;
        ++drawn;
        const float coord = Q(lc + w), z = Q(lc + w + 2), code = Q(lc + w + 4);
        if (!std::isfinite(code) || !std::isfinite(coord)) continue;
        // Folds the code's size into a row from 0 to 5: 6 gives 5 and 7 gives 0. Adding 6 before
        // the second remainder keeps code 0 valid, where -1 % 6 is -1 and becomes 5.
        const int c = int((std::lround(std::fabs(std::min(code, 1e6f))) - 1) % 6 + 6) % 6;
        const float* r = kX[c];
        // A line at the measured coordinate across the chamber's full range in the other one.
        const float x[2] = {p % 2 ? coord : r[0], p % 2 ? coord : r[1]};
        const float y[2] = {p % 2 ? r[2] : coord, p % 2 ? r[3] : coord}, zz[2] = {z, z};
        qhprim::pl3(2, x, y, zz);
      }
    }
  }
}

// Flag 1 shows matched pairs only. The others show the hits on tracks, to which 3 adds truth hits,
// 4 strips and 5 both. If the end-cap bank is missing, MEBAT is called to make it, provided its
// input is live.
void MEDHIT(const int32_t* list, int) {
  const std::string code = "ME";
  QHUNPK(&code, 1);
  const int f = list[0];
  if (live(RCLINK.I(lk::kMU))) {
    if (!live(mu(2))) {
      const int lda = RCLINK.I(lk::kDA);
      if (live(lda) && live(link(lda, 13))) {
        REPORT("MEDHIT", 1, Severity::info, "Calling MEBAT to recreate hits");
        MEBAT();
      }
    }
    if (!live(mu(2))) {
      if (f == 3) MECHEA();
      return;
    }
    if (f == 1) return MEDRMC();
    if (f == 4 || f == 5) MESTRP();
    line("MEHitLine");
    const int lmt = link(mu(2), 3);
    // The stored track count is limited to the number of links in the bank.
    const int n = live(lmt) && nd(lmt) >= 1 ? std::min<int>(IQ(lmt + 1), nl(lmt)) : 0;
    for (int i = 1; i <= n; ++i) {
      const int l = link(lmt, i);
      if (!live(l) || nd(l) < 19) continue;
      const int nx = std::max(0, int(IQ(l + 5))), ny = std::max(0, int(IQ(l + 6)));
      const float x0 = Q(l + 14), y0 = Q(l + 15), z0 = Q(l + 16), dx = Q(l + 17), dy = Q(l + 18), dz = Q(l + 19);
      // Hits take 4 words each after the first 30. The counts are added in 64 bits so that two
      // large values cannot overflow before the limit applies.
      const int room = std::max(0, (nd(l) - 30) / 4);
      const int nhit = static_cast<int>(std::min<int64_t>(int64_t{nx} + ny, room));
      for (int j = 1; j <= nhit; ++j) {
        // The x hits come first, then the y hits.
        const bool xhit = j <= nx;
        // Picks are 1000 + n for x hits and 2000 + n for y hits: with nx = 3, j = 5 is the second
        // y hit, 2002.
        qhdet::pick(xhit ? 1000 + j : 2000 + j - nx);
        const int w = l + 31 + 4 * (j - 1);
        const float z = Q(w + 2);
        // How far the track moves in the unmeasured coordinate from z0 to the hit's z. With dy /
        // dz = 0.1 and z - z0 = 20 it is 2. A track with dz = 0 gets no shift.
        const float shift = dz != 0 ? (xhit ? dy : dx) / dz * (z - z0) : 0;
        float x[2], y[2];
        const float zz[2] = {z, z};
        // The hit is drawn 15 long along the coordinate it does not measure, centred on the track.
        if (xhit) {
          x[0] = x[1] = Q(w), y[0] = y0 + shift - 7.5f, y[1] = y0 + shift + 7.5f;
        } else {
          y[0] = y[1] = Q(w + 1), x[0] = x0 + shift - 7.5f, x[1] = x0 + shift + 7.5f;
        }
        qhprim::pl3(2, x, y, zz);
      }
    }
    // Flag 5 came through the strips: truth hits as for 3.
    if (f == 3 || f == 5) MECHEA();
    return;
  }
  if (f == 3) MECHEA();
}

// Sums the decimal digits of a code of up to five digits: 10203 gives 6. Negative or longer codes
// give 0, which MMDREC takes as nothing to draw.
void MMARRL(int icode, int& ncomp) {
  ncomp = 0;
  if (icode < 0 || icode >= 100000) return;
  for (int c = icode; c > 0; c /= 10) ncomp += c % 10;
}

// Draws arrows for muon candidates from two places: the chain under the HC bank's first link, then
// the HP candidates that HPFMUB unpacks.
void MUHADS() {
  line("MUHadStrLine");
  const int lhc = RCLINK.I(lk::kHC);
  if (!live(lhc)) return;
  const int lhb = link(lhc, 1);
  const int lcand = live(lhb) ? link(lhb, 3) : 0;
  if (live(lcand) && nd(lcand) >= 1) {
    int k = 0;
    for (int lc : zebra::bank::chain(link(lcand, 1))) {
      // The chain is cut at the stored count. k also advances for banks too short to draw, so pick
      // numbers follow the position in the chain.
      if (++k > IQ(lcand + 1)) break;
      if (nd(lc) < 9) continue;
      qhdet::pick(k);
      const float x1 = Q(lc + 6), y1 = Q(lc + 7), x2 = Q(lc + 8), y2 = Q(lc + 9), th = Q(lc + 4);
      float ph = std::atan2(y2 - y1, x2 - x1);
      if (ph < 0) ph += 6.283185f;
      float t = std::tan(th);
      // Avoids dividing by zero when z is worked out as rho / t.
      if (t == 0) t = 1;
      const float mx = (x1 + x2) / 2, my = (y1 + y2) / 2, rho = std::hypot(mx, my);
      // The arrow starts midway between the two points, with z from the polar angle: a midpoint of
      // (3, 4) has rho 5, and a tangent of 1 puts z at 5.
      const float p[3] = {mx, my, rho / t};
      const float d[3] = {std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)};
      if (std::isfinite(p[0] + p[1] + p[2] + d[0] + d[1] + d[2])) QHARRO(p, d, 80.0f);
    }
  }
  const int lhp = link(lhc, 3);
  const int l2 = live(lhp) ? link(lhp, 2) : 0;
  if (!live(l2) || nd(l2) < 21 || !std::isfinite(Q(l2 + 21))) return;
  // The count is a float whose sign is ignored; clamping comes first so that the conversion to int
  // is defined.
  const int n = std::min(int(std::fabs(std::clamp(Q(l2 + 21), -1e6f, 1e6f))), kMaxCandidates);
  for (int k = 1; k <= n; ++k) {
    qhdet::pick(k);
    float th = 0, ph = 0, z = 0, dth = 0, dph = 0, slope = 0, chi2 = 0;
    int32_t ns = 0, iclass = 0, icomb = 0;
    // The strip arrays as long as the candidate's bank.
    const size_t cap = static_cast<size_t>(std::max(1, nd(LZFID(ixevent(), fortran::hollerith("HPMU"), k + 5, 0))));
    std::vector<float> a(cap), b(cap), c(cap);
    HPFMUB(k, ns, iclass, icomb, th, dth, ph, dph, z, slope, chi2, a.data(), b.data(), c.data());
    if (ph < 0) ph += 6.283185f;
    // Here z is given, so the distance from the axis is z * tan(th).
    const float p[3] = {z * std::tan(th) * std::cos(ph), z * std::tan(th) * std::sin(ph), z};
    const float d[3] = {std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)};
    if (std::isfinite(p[0] + p[1] + p[2] + d[0] + d[1] + d[2])) QHARRO(p, d, 80.0f);
  }
}

// Flags 1 and 2 draw barrel and end-cap tracks, 2 adding the calorimeter candidates; 3 draws the
// matches. Words 14 to 16 of a track are a point and 17 to 19 its direction, hence the test for 19
// words.
void MMDREC(const int32_t* list, int) {
  if (!live(RCLINK.I(lk::kMU))) return;
  const int f = list[0];
  if (f == 1 || f == 2) {
    line("MURecMEMBLine");
    for (int lt : zebra::bank::chain(live(mu(1)) ? link(mu(1), 3) : 0)) {
      if (nd(lt) < 19 || !nonzero(&Q(lt + 17))) continue;
      // Barrel tracks and matches are picked by bank address, end-cap tracks by their index.
      qhdet::pick(lt);
      QHARRO(&Q(lt + 14), &Q(lt + 17), 80.0f);
    }
    const int lmt = live(mu(2)) ? link(mu(2), 3) : 0;
    const int n = live(lmt) && nd(lmt) >= 1 ? std::min<int>(IQ(lmt + 1), nl(lmt)) : 0;
    for (int i = 1; i <= n; ++i) {
      const int l = link(lmt, i);
      if (!live(l) || nd(l) < 19) continue;
      qhdet::pick(i);
      if (nonzero(&Q(l + 17))) QHARRO(&Q(l + 14), &Q(l + 17), 80.0f);
    }
    if (f == 2) MUHADS();
  } else if (f == 3) {
    for (int lt : zebra::bank::chain(live(mu(3)) ? link(mu(3), 1) : 0)) {
      if (nd(lt) < 19 || !nonzero(&Q(lt + 17))) continue;
      int ncomp = 0;
      MMARRL(IQ(lt + 1), ncomp);
      if (ncomp == 0) continue;
      qhdet::pick(lt);
      // The digit sum chooses the line style, and below it sets the arrow's length at 40 per unit:
      // code 11100 sums to 3, giving the second style and a length of 120.
      line(ncomp < 3 ? "MURecMMMergLine" : "MURecMMNoMgLine");
      std::string s = fortran::format(I(5, IQ(lt + 1)));
      s.resize(5, ' ');
      const float tdx[2] = {1.0f, 0.0001f}, tdy[2] = {0.0001f, 1.0f}, tdz[2] = {0.0001f, 0.0001f};
      qhprim::tx3(Q(lt + 14), Q(lt + 15), Q(lt + 16), tdx, tdy, tdz, s);
      QHARRO(&Q(lt + 14), &Q(lt + 17), float(ncomp) * 40.0f);
    }
  }
}
