// Association algorithm 4: the passes of the CSPAT4 table, each in one view
// with candidate and veto cuts and option letters, from strict to loose;
// the hits a pass gives away are gone for the next.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "kernlib/kernlib.hpp"
#include "tracking/siassoc/detail/csstate.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::F;
using fortran::I;
using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;

// The match chains of the CS bank: all, candidates, vetoes.
constexpr int kAll = 5, kCand = 6, kVeto = 7;
// Work links: the match in hand and the next of its chain.
constexpr int kMatch = 21, kNext = 22;

int cs_top() { return RCLINK.I(lk::kCS); }

int assigned(int itrk, int ibar, int view) {
  int t = itrk, h = 0, e = 0;
  CSGASS(4, ibar, t, h, view, 1, e);
  return h;
}

// A z hit's code without its wafer: the strip read out on every wafer.
int strip(int code) { return code - 100 * ((code % 1000) / 100); }

struct Cuts {
  int view;
  float cn, cd, vn, vd;
  std::string opts;
  bool has(char c) const { return opts.find(c) != std::string::npos; }
};

// The option letters a verdict asks about, looked up once per pass.
struct Options {
  bool r, R, G, a, g, e, s;
  explicit Options(const Cuts& k)
      : r(k.has('r')), R(k.has('R')), G(k.has('G')), a(k.has('a')), g(k.has('g')), e(k.has('e')), s(k.has('s')) {}
};

// The candidate (c) and veto (v) verdicts of one match; gone: refused for
// the rest of the passes of its view (a hit given away, the track's slot
// taken, the other view's hit on another ladder).
struct Verdict {
  bool c = true, v = true, gone = false;
  void need(bool cand, bool veto) { c = c && cand, v = v && veto; }
};
constexpr Verdict kGone{false, false, true};

// Status bits of a match refused for good in the passes of view 1 (r-phi)
// or 2 (z), kept through CSPAT4's passes and cleared when they end: there
// hits are only given, never taken back, so a refusal for those reasons
// stands. A pass called on its own judges every match.
constexpr int kGoneBit[3] = {0, 5, 6};
bool keep_refusals = false;

// The square root of a variance, negative ones as 0.
float root(float var) { return std::sqrt(std::max(var, 0.0f)); }

// True when match m, a live bank handed on by the walk of its chain, can go
// to chain -6 (c) or -7 (v).
Verdict judge(int m, const Cuts& k, const Options& o, int nbar, int ntrk, int ha, cs::AssignedHits& assigned) {
  Verdict out;
  const int t = cs::walked_word(m, 1);
  const int h[2] = {LQ(m - 1), LQ(m - 2)};
  const int code[2] = {cs::walked_word(m, 2), cs::walked_word(m, 3)};
  const bool zv = k.view == 2;
  // Hits still free and the track's slots of this view empty.
  const int nha = IQ(ha - 1);
  // The hit's status bits 1 and 3 (r-phi) or 2 and 4 (z): given away.
  const uint32_t taken = zv ? 0xAu : 0x5u;
  for (int b = 0; b < 2; ++b) {
    if (live(h[b]) && (static_cast<uint32_t>(IQ(h[b])) & taken) != 0) return kGone;
    const int w = (b + (zv ? nbar : 0)) * ntrk + t;
    if (w >= 1 && w <= nha && IQ(ha + w) != 0) return kGone;
  }
  // The other view's hit in that barrel must be on the same ladder.
  for (int b = 0; b < 2; ++b) {
    if (!code[b]) continue;
    const int other = assigned(t, b + 1, zv ? 1 : 2);
    if (other && (other / 1000) % 100 != (code[b] / 1000) % 100) return kGone;
  }
  if (zv && (o.r || o.R)) {
    const bool rp1 = assigned(t, 1, 1) != 0, rp2 = assigned(t, 2, 1) != 0;
    bool c = !code[0] || rp1;
    if (o.R && !code[0]) c = c && !rp1;
    if (code[1]) c = c && rp2;
    if (o.R && !code[1] && rp2) c = false;
    out.c = c;
  }
  // The extrapolations into both barrels, and their r-phi and z errors
  // (0 without one).
  const int x[2] = {LQ(m - 3), LQ(m - 4)};
  const bool xl[2] = {live(x[0]), live(x[1])};
  const float ss[2] = {xl[0] ? root(Q(x[0] + 12)) : 0.0f, xl[1] ? root(Q(x[1] + 12)) : 0.0f};
  const float sz[2] = {xl[0] ? root(Q(x[0] + 15)) : 0.0f, xl[1] ? root(Q(x[1] + 15)) : 0.0f};
  const float s1 = zv ? sz[0] : ss[0], s2 = zv ? sz[1] : ss[1];
  out.c = out.c && s1 <= k.cd && s2 <= k.cd;
  out.v = s1 <= k.vd && s2 <= k.vd;
  const float sig1 = Q(m + (zv ? 14 : 9)), sig2 = Q(m + (zv ? 15 : 10)), cons = Q(m + (zv ? 16 : 11));
  if (!code[0] || !code[1]) {
    const float gap_same = Q(m + (zv ? 26 : 25)), gap_other = Q(m + (zv ? 25 : 26));
    float f[2];
    for (int b = 0; b < 2; ++b) f[b] = xl[b] && sz[b] > 0 ? Q(m + 29 + b) / sz[b] : 99999.0f;
    auto explained = [&](float cut) {
      if (o.G && sig1 <= cut && sig2 <= cut && gap_same <= cut && (!o.a || cons <= cut)) return true;
      if (o.g && gap_other <= cut) return true;
      if (o.e)
        for (int b = 0; b < 2; ++b)
          if (!code[b] && sz[b] <= csff_r(csff::kPatrec, 8) && f[b] >= -cut) return true;
      return o.s;
    };
    out.need(explained(k.cn), explained(k.vn));
  }
  for (int b = 0; b < 2; ++b) {
    if (!code[b]) continue;
    const float s = b == 0 ? sig1 : sig2;
    out.need(s <= k.cn, s <= k.vn);
  }
  if (o.a && code[0] && code[1]) out.need(cons <= k.cn, cons <= k.vn);
  if (zv)
    for (int b = 0; b < 2; ++b)
      if (code[b]) {
        const float e = xl[b] && ss[b] > 0 ? Q(m + 17 + b) / ss[b] : 99999.0f;
        out.need(e <= k.cn, e <= k.vn);
      }
  return out;
}

void iteration(const Cuts& k) {
  if (cs::association_debug())
    print_line(fortran::format(" CSPATA-  called:  ", k.view == 1 ? "xy" : "rz", "   C:", F(5, 1, k.cn), F(9, 4, k.cd),
                               "   V:", F(5, 1, k.vn), F(9, 4, k.vd), "   opts:  ", fortran::A(8, k.opts)));
  int32_t cs = cs_top();
  for (int j : {kCand, kVeto})
    if (live(link(cs, j))) MZDROP(ixstor(), LQ(cs_top() - j), "L");
  const int sige = SILINK.I(silk::kSige);
  const int nbar = iword(sige, 1), ntrk = iword(cs_top(), 1);
  const int ha = link(link(cs_top(), 8), 4);
  if (!live(ha)) return;
  int ncand = 0, nveto = 0, scand = 0, sveto = 0;
  int32_t& m = CSLINC.I(kMatch);
  int32_t& next = CSLINC.I(kNext);
  // The walk books, drops and moves no bank: the hits given so far are read
  // from the association table found once.
  cs::AssignedHits assigned(4);
  const Options opts(k);
  const bool vetoes = k.has('v') || k.has('V');
  const int gone = keep_refusals ? kGoneBit[k.view == 2 ? 2 : 1] : 0;
  for (m = link(cs_top(), kAll); live(m); m = next) {
    next = LQ(m);
    if (gone && JBIT(IQ(m), gone)) continue;
    const Verdict v = judge(m, k, opts, nbar, ntrk, ha, assigned);
    if (gone && v.gone) SBIT1(IQ(m), gone);
    if (!v.c && !(v.v && vetoes)) continue;
    const bool single = !iword(m, 2) || !iword(m, 3);
    cs = cs_top();
    ZSHUNT(ixstor(), m, cs, v.c ? -kCand : -kVeto, 0);
    if (v.c) ++ncand, scand += single;
    else ++nveto, sveto += single;
  }
  m = next = 0;
  if (cs::association_debug())
    print_line(fortran::format(" CSPATA-  found", I(4, ncand), " cand,", I(4, nveto), " veto matches", " (of which",
                               I(4, scand), ",", I(4, sveto), " were single-hit)"));
  if (ncand > 0) {
    if (cs::association_debug_more()) CSPSPM(0, 0);
    // Successive stable sorts: the last key decides first.
    auto sort_by = [](int w) {
      int32_t head = link(cs_top(), kCand);
      ZSORT(ixstor(), head, w);
    };
    const bool zv = k.view == 2;
    // By residuals (a, n; a also by consistency), then chi-square (x).
    const int keys_a[2][3] = {{21, 22, 11}, {23, 24, 16}};
    if (k.has('a'))
      for (int w : keys_a[zv]) sort_by(w);
    if (k.has('n'))
      for (int w = 0; w < 2; ++w) sort_by(keys_a[zv][w]);
    if (k.has('x')) sort_by(6);
    int32_t head = link(cs_top(), kCand);
    ZSORTI(ixstor(), head, 1);

    int last = -1;
    // The candidates in the chain's order: from here to the accepted matches
    // the chain keeps its banks, and only their status bits 3 and 4 change.
    std::vector<int> cands;
    for (int c : zebra::bank::chain(link(cs_top(), kCand))) {
      SBIT0(IQ(c), 3), SBIT0(IQ(c), 4);
      if (iword(c, 1) != last) SBIT1(IQ(c), 3), last = iword(c, 1);
      cands.push_back(c);
    }
    for (int ct : zebra::bank::chain(link(cs_top(), 3))) {
      const int t = iword(ct, 1);
      int n = 0, first = 0;
      for (int c : cands)
        if (cs::walked_word(c, 1) == t && n++ == 0) first = c;
      if (!first) continue;
      if (k.has('o') && n != 1) {
        if (cs::association_debug())
          print_line(fortran::format(" CSPATA-  ", "Track", I(4, t), " has two or more candidate matches - reject"));
        continue;
      }
      auto held = [&](int j, bool all_tracks, bool any_mark, bool strips) {
        for (int w = 2; w <= 3; ++w) {
          const int h = iword(first, w);
          if (!h) continue;
          auto seek = [&](int c) {
            if (c == first || (!all_tracks && iword(c, 1) == t) || (!any_mark && !JBIT(IQ(c), 3))) return false;
            const int x = iword(c, w);
            return x && (x == h || (strips && strip(x) == strip(h)));
          };
          if (j == kCand) {
            for (int c : cands)
              if (seek(c)) return h;
          } else {
            for (int c : zebra::bank::chain(link(cs_top(), j)))
              if (seek(c)) return h;
          }
        }
        return 0;
      };
      if (k.has('u') || k.has('U')) {
        if (const int h = held(kCand, false, k.has('U'), k.view == 2)) {
          if (cs::association_debug())
            print_line(fortran::format(" CSPATA-  Track", I(4, t), ": hit", I(8, h), " matches a 2nd track"));
          continue;
        }
      }
      if (k.has('v') || k.has('V')) {
        if (const int h = held(kVeto, k.has('V'), true, false)) {
          if (cs::association_debug())
            print_line(fortran::format(" CSPATA-  Track", I(4, t), ": hit", I(8, h), " vetoed"));
          continue;
        }
      }
      SBIT1(IQ(first), 4);
    }
    // The accepted matches, hit by hit.
    int32_t& c = CSLINC.I(kMatch);
    for (c = link(cs_top(), kCand); live(c); c = LQ(c)) {
      if (!JBIT(IQ(c), 4)) continue;
      const int t = iword(c, 1);
      bool ok = true;
      for (int w = 2; w <= 3; ++w) {
        if (!iword(c, w)) continue;
        int ierr = 0;
        CSPASS(4, t, iword(c, w), k.view, 1, ierr);
        ok = ok && ierr == 0;
      }
      if (!ok) {
        REPORT("CSPATA", 7, Severity::error, "Error detected in CSPASS");
        continue;
      }
      if (cs::association_debug()) {
        const int w = k.view == 2 ? 12 : 4;
        auto um = [&](int j) { return std::clamp(fortran::nint(Q(c + j) * 10000.0f), -99999, 99999); };
        print_line(fortran::format(" CSPATA-  Match accepted: ", "track", I(3, t), " hits", I(8, iword(c, 2)),
                                   I(8, iword(c, 3)), k.view == 2 ? ", dz1,dz2=" : ", ds1,ds2=", I(7, um(w)),
                                   I(7, um(w + 1))));
      }
    }
    c = 0;
  }
  // Every match back in the one chain for the next pass.
  for (int j : {kCand, kVeto}) {
    cs = cs_top();
    if (live(link(cs, j))) ZSHUNT(ixstor(), LQ(cs - j), cs, -kAll, 1);
  }
}

}  // namespace

void CSPATA(int ipatxz, float cn, float cd, float vn, float vd, const std::string& opts) {
  Cuts k{ipatxz, cn, cd, vn, vd, opts};
  k.opts.resize(8, ' ');
  iteration(k);
}

void CSPAT4() {
  if (cs::association_debug()) REPORT("CSPAT4", 1, Severity::info, "CSPAT4 called");
  int ierr = 0;
  CSPASS(4, 0, 0, 0, 1, ierr);
  CSPATC();
  if (!live(cs_top()) || !live(link(cs_top(), kAll))) return;
  // The refusals kept through the passes, taken off the matches when the
  // passes end or the matches are built again.
  auto forget_refusals = [] {
    if (live(cs_top()))
      for (int m : zebra::bank::chain(link(cs_top(), kAll))) SBIT0(IQ(m), kGoneBit[1]), SBIT0(IQ(m), kGoneBit[2]);
  };
  struct Keeping {
    Keeping() { keep_refusals = true; }
    ~Keeping() { keep_refusals = false; }
  } keeping;
  // Rebuilds the matches after the tracks were refitted or constrained.
  auto again = [&](bool refit, int vertex) {
    forget_refusals();
    const int32_t saved = csff_i(csff::kStats, 1);
    csff_i(csff::kStats, 1) = -1;
    if (refit) CSFITT(2);
    CSVCON(vertex, 1);
    CSXTRP();
    CSCHIT();
    CSPATC();
    csff_i(csff::kStats, 1) = saved;
  };
  for (int e = 1; 7 * e <= csff::kPat4Words; ++e) {
    const int w = csff::kPat4 + 7 * (e - 1);
    const int32_t code = CSFFRD.I(w);
    if (code == fortran::hollerith("END ")) break;
    const int view = code == fortran::hollerith("XY  ") ? 1 : code == fortran::hollerith("RZ  ") ? 2 : 0;
    if (view == 0) continue;
    const std::string opts = fortran::hollerith_text(CSFFRD.I(w + 5)) + fortran::hollerith_text(CSFFRD.I(w + 6));
    if (opts.find('c') != std::string::npos) {
      if (cs::association_debug())
        REPORT("CSPAT4", 2, Severity::info, "c option: reconstrain using SI tracks found so far");
      again(true, 4);
    }
    if (opts.find('d') != std::string::npos) {
      if (cs::association_debug())
        REPORT("CSPAT4", 3, Severity::info, "d option: constrain CT tracks to average beamspot");
      again(false, -1);
    }
    const float cn = CSFFRD.R(w + 1), cd = CSFFRD.R(w + 2) / 10000, vn = CSFFRD.R(w + 3), vd = CSFFRD.R(w + 4) / 10000;
    if (!live(cs_top())) return;
    CSPATA(view, cn, cd, vn, vd, opts);
    if (csff_i(csff::kStats, 2) != 0) CSSTHA(4, 100 * e + 1);
    if (csff_i(csff::kFlags, 5) != 0) {
      CSPATA(view, cn, cd, vn, vd, opts);
      if (csff_i(csff::kStats, 2) != 0) CSSTHA(4, 100 * e + 2);
    }
  }
  forget_refusals();
  if (csff_i(csff::kStats, 1) == 1) CSSTHA(4, 0);
  if (!cs::association_debug()) return;
  const int nbar = iword(SILINK.I(silk::kSige), 1);
  int nxy = 0, nz = 0, ntracks = 0;
  for (int ct : zebra::bank::chain(link(cs_top(), 3))) {
    const int t = iword(ct, 1);
    bool any = false;
    for (int b = 1; b <= nbar; ++b) {
      const int xy = assigned(t, b, 1), z = assigned(t, b, 2);
      nxy += xy > 0, nz += z > 0, any = any || xy > 0 || z > 0;
    }
    ntracks += any;
  }
  REPORT("CSPAT4", 9, Severity::info,
         fortran::format("Associated ", I(3, nxy), " xy hits and ", I(3, nz), " z hits to", I(3, ntracks), " tracks"));
}
