// The PATR process: its sub-process driver, the opening angle of the axial
// tracks, and the sector-by-sector track finding (seeds, road search,
// duplicate removal, hand-over to the fit).
#include <algorithm>
#include <cmath>
#include <vector>

#include "geant/geant.hpp"
#include "libs/qw.hpp"
#include "tracking/cv/detail/cvtrack.hpp"

namespace {

using namespace cv::detail;

constexpr int kMaxCand = 99, kMaxWire = 12, kMaxWireHits = 10;

struct Cand {
  int status = -2, n = 0;
  int wire_hit[kMaxWire + 1] = {};  // signed hit index per wire
  int wire[kMaxWire] = {};
  float u[kMaxWire] = {}, v[kMaxWire] = {}, err[kMaxWire] = {}, res[kMaxWire] = {};
  float chi2 = 0, ratio = 0;
};

// The candidate and usage tables of one sector.
struct Sector {
  int s = 0, t = 0, nw = 0, lhs = 0;
  float p[15] = {};  // CVPATC values, 1-based
  std::vector<Cand> cand;
  int use[kMaxWire + 1][kMaxWireHits + 1] = {};
  bool debug_dup = false;
};
Sector gS;

int first_link(int lhs, int w) { return IQ(lhs + 3 + IQ(lhs + 1) + w); }
int wire_hits(int lhs, int w) { return IQ(lhs + 3 + w); }
int chain(int lhs, int w, int h) { return link(lhs, first_link(lhs, w) + h - 1); }
// The seeds and roads of a sector book and drop nothing: the hits'
// liveness is kept while the store's shape stands.
bool live_hit(int l) { return live_kept<10>(l); }
bool usable(int l) { return live_hit(l) && IQ(l + 1) > 0; }
// The negative (drift distance at most 0) and positive solutions of a hit.
int negative(int l1) {
  const int l2 = LQ(l1);
  return Q(l1 + 22) <= 0 || !live_hit(l2) ? l1 : l2;
}
int positive(int l1) { return negative(l1) == l1 && live_hit(LQ(l1)) ? LQ(l1) : l1; }

int pint(int k) { return static_cast<int>(gS.p[k]); }

bool debug_on(int value) {
  const int f = static_cast<int>(CVFFRD.R(cvf::CVDEBUG)), last = static_cast<int>(CVFFRD.R(cvf::CVDEBUG + 1));
  const int step = static_cast<int>(CVFFRD.R(cvf::CVDEBUG + 2)), rec = CRO.I(cro::kEventsRead);
  return rec >= f && rec <= last && step >= 1 && (rec - f) % step == 0 && CVFFRD.R(cvf::CVDEBUG + 2 + value) != 0;
}

// Fit a candidate on its (u, v) points: residuals and chi-square.
void fit_candidate(Cand& c, bool circle) {
  float res[kMaxWire] = {};
  if (circle) {
    float ang[kMaxWire] = {};
    int n = c.n, ierr = 0;
    float xr, yr, cr, sr, rho, ph, dk, sg, ck[6], chi2, kappa, phi0, d0, cov[6];
    QWKARF(c.u, c.v, c.err, ang, n, xr, yr, cr, sr, rho, ph, dk, sg, ck, chi2, kappa, phi0, d0, cov, ierr);
    QWRESR(kappa, phi0, d0, c.u, c.v, c.n, res);
    if (kappa <= 0)
      for (int k = 0; k < c.n; ++k) res[k] = -res[k];
    c.chi2 = chi2;
  } else {
    float par[7];
    int ierr = 0;
    QWLINF(c.u, c.v, c.err, c.n, 1, par, res, ierr);
    c.chi2 = par[3] != 0 ? par[2] / par[3] : 0.0f;
  }
  std::copy(res, res + c.n, c.res);
}

void print_candidate(const Cand& c, int ntrk, bool first) {
  auto row = [&](const char* head, const float* v) {
    std::string line = head;
    for (int k = 0; k < c.n; ++k) line += fortran::format(fortran::F(8, 4, v[k]));
    print_line(line);
  };
  float w[kMaxWire];
  for (int k = 0; k < c.n; ++k) w[k] = c.err[k];
  row(" X   ", c.u);
  row(" Y   ", c.v);
  row(" W   ", w);
  row(" Res ", c.res);
  print_line(fortran::format(first ? " Track Chisq     " : " Ambiguity Chisq ", fortran::F(12, 2, c.chi2), " Ntrk",
                             fortran::I(4, ntrk), " Sector", fortran::I(3, gS.s)));
}

}  // namespace

void CVPAT3() {}
void CVPMRG() {}

float CVOPMX() {
  float best = -999.0f;
  if (!live(LCV())) return best;
  L(cvl::LCVTT) = link(LCV(), 2);
  if (!live(L(cvl::LCVTT))) return best;
  L(cvl::LCVTA) = link(L(cvl::LCVTT), 2);
  const int la = L(cvl::LCVTA);
  if (!live(la) || IQ(la + 1) < 2) return best;
  const int n = std::min(IQ(la + 1), nl(la));
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j) {
      const int li = LQ(la - i), lj = LQ(la - j);
      if (!live(li) || !live(lj)) continue;
      float d = Q(lj + 12) - Q(li + 12);
      if (d >= GCONST.PI) d -= GCONST.TWOPI;
      else if (d <= -GCONST.PI) d += GCONST.TWOPI;
      best = std::max(best, std::fabs(d));
    }
  return best;
}

void CVPATR() {
  const int lc1 = options(2);
  if (!live(LCVC()) || !live(lc1)) {
    report("CVPATR", 1, Severity::error, "CV Constants bank structure screwed up");
    CVKILL(2);
    return;
  }
  for (int i = 1; i <= nd(lc1); ++i) {
    if (!live(options(2))) break;
    const int l = options(2);
    if (IQ(l + 1) == i) CVPATC();
    if (IQ(l + 2) == i) CVPAT3();
    if (IQ(l + 3) == i) CVPADD();
    if (IQ(l + 4) == i) CVPMRG();
  }
  const float op = CVOPMX();
  const int lqg = live(LCV()) ? link(LCV(), 3) : 0;
  if (live(lqg) && nd(lqg) >= 3) Q(lqg + 3) = op;
}

void CVPROD(int isect, float& u0, float& v0, float& slope, int& nhit) {
  nhit = 0;
  if (static_cast<int>(gS.cand.size()) >= kMaxCand - 1) {
    report("CVPROD", 1, Severity::warning,
           fortran::format("Greater then ", fortran::I(5, kMaxCand), " tracks in sector ", fortran::I(5, isect)));
    return;
  }
  const int t = gS.t, lhs = gS.lhs;
  Cand c1, c2;
  const float half = gS.p[t];
  // The road books and drops nothing: the sector bank's links are counted once.
  const int nlhs = nl(lhs);
  auto hit_at = [&](int w, int h) {
    const int j = first_link(lhs, w) + h - 1;
    return j >= 1 && j <= nlhs ? LQ(lhs - j) : 0;
  };
  for (int w = gS.nw; w >= 1; --w) {
    float dbest = 0;
    int at = -1;  // position of this wire's hit in the candidates
    const int nh = std::min(wire_hits(lhs, w), kMaxWireHits);
    for (int h = 1; h <= nh; ++h) {
      const int l1 = hit_at(w, h);
      if (!usable(l1) || !live_hit(LQ(l1))) continue;
      const int la = l1, lb = LQ(l1);
      const float da = (v0 + slope * (Q(la + 24) - u0)) - Q(la + 25);
      const float db = (v0 + slope * (Q(lb + 24) - u0)) - Q(lb + 25);
      const bool a_first = std::fabs(da) <= std::fabs(db);
      const int n1 = a_first ? la : lb, n2 = a_first ? lb : la;
      const float d = a_first ? da : db;
      const int sign = IQ(n1 + 1) == 2 ? 1 : -1;
      const float d2 = d * d / (1 + slope * slope);
      if (!(d2 < half * half)) continue;
      if (at >= 0 && !(d2 < dbest)) continue;
      if (at < 0) at = c1.n++, c2.n++;
      dbest = d2;
      c1.wire_hit[w] = sign * h, c2.wire_hit[w] = -sign * h;
      for (auto [c, l] : {std::pair<Cand*, int>{&c1, n1}, {&c2, n2}}) {
        c->wire[at] = w, c->u[at] = Q(l + 24), c->v[at] = Q(l + 25), c->err[at] = Q(l + 23);
      }
      if (c1.n > 3) {
        const int k = c1.n - 1;
        const float du = c1.u[k] - c1.u[k - 2];
        slope = (c1.v[k] - c1.v[k - 2]) / (du == 0 ? 0.00001f : du);
        u0 = (c1.u[k] + c1.u[k - 1] + c1.u[k - 2]) / 3;
        v0 = (c1.v[k] + c1.v[k - 1] + c1.v[k - 2]) / 3;
      }
    }
  }
  nhit = c1.n;
  if (nhit < pint(4 + t)) return;
  for (int w = 1; w <= gS.nw; ++w)
    if (c1.wire_hit[w] != 0) ++gS.use[w][std::abs(c1.wire_hit[w])];
  gS.cand.push_back(c1);
  gS.cand.push_back(c2);
}

void CVPDUP(int isect) {
  const int t = gS.t;
  auto& c = gS.cand;
  const bool dbg = gS.debug_dup;
  if (dbg)
    print_line(fortran::format(" CVPDUP DEBUG for Record ", fortran::I(8, CRO.I(cro::kEventsRead)), " Run ",
                               fortran::I(8, CRO.I(cro::kRun)), " Event ", fortran::I(8, CRO.I(cro::kEvent)),
                               "           ", " Sector", fortran::I(3, isect)));
  for (size_t i = 0; i < c.size(); ++i)
    for (size_t j = i + 1; j < c.size(); ++j) {
      if (c[i].status != 0 || c[j].status != 0) continue;
      const int lo = std::max(c[i].wire[c[i].n - 1], c[j].wire[c[j].n - 1]);
      const int hi = std::min(c[i].wire[0], c[j].wire[0]);
      int shared = 0, same = 0;
      for (int w = lo; w <= hi; ++w) {
        const int a = c[i].wire_hit[w], b = c[j].wire_hit[w];
        if ((a != 0 || b != 0) && std::abs(a) == std::abs(b)) {
          ++shared;
          if (a == b) ++same;
        }
      }
      if (dbg)
        print_line(fortran::format(
            " Tracks", fortran::I(3, static_cast<int>(i) + 1), fortran::I(3, static_cast<int>(j) + 1), " Hits",
            fortran::I(3, c[i].n), fortran::I(3, c[j].n), " Chisq", fortran::F(8, 2, c[i].chi2),
            fortran::F(8, 2, c[j].chi2), " Flags", fortran::I(3, c[i].status), fortran::I(3, c[j].status)));
      bool decided = false;
      if (c[i].n == c[j].n && same == c[i].n) {
        c[j].status = -1;
        decided = true;
      } else if (shared >= pint(2 + t)) {
        const int margin = pint(8 + t);
        bool drop_i;
        if (c[i].chi2 <= c[j].chi2) drop_i = c[j].n - c[i].n > margin;
        else drop_i = c[i].n - c[j].n <= margin;
        (drop_i ? c[i] : c[j]).status = -1;
        decided = true;
      }
      if (dbg && decided)
        print_line(fortran::format(" Exact Duplicates", fortran::I(3, same), " Same Hits", fortran::I(3, shared),
                                   "            ", " Flags", fortran::I(3, c[i].status), fortran::I(3, c[j].status)));
    }
}

void CVPAKT(int isect) {
  const int lhs = gS.lhs;
  // The road collects hits from the outer wire in; the fit takes the
  // direction of flight from the hit order, so the list runs from the
  // inner wire out (the residuals follow their hits).
  auto hits_of = [&](const Cand& c, bool copy, std::vector<int32_t>& list, std::vector<float>& res) {
    list.clear(), res.clear();
    for (int k = c.n - 1; k >= 0; --k) {
      const int w = c.wire[k], idx = c.wire_hit[w];
      const int l1 = chain(lhs, w, std::abs(idx));
      if (!live(l1)) continue;
      const int want = idx > 0 ? 2 : 1;
      int32_t l = IQ(l1 + 1) == want || !live(LQ(l1)) ? l1 : LQ(l1);
      if (copy) CVPCOP(l);
      list.push_back(l);
      res.push_back(c.res[k]);
    }
  };
  (void)isect;
  std::vector<int32_t> list;
  std::vector<float> res;
  const int nc = static_cast<int>(gS.cand.size());
  for (int i = 0; i < nc; ++i) {
    const Cand& c = gS.cand[i];
    if (c.status < 0) continue;
    hits_of(c, true, list, res);
    int slot = 0;
    CVPFIT(slot, static_cast<int>(list.size()), list.data(), res.data(), 1, c.ratio);
    const Cand& m = gS.cand[i % 2 == 0 ? i + 1 : i - 1];
    hits_of(m, false, list, res);
    int alt = -slot;
    CVPFIT(alt, static_cast<int>(list.size()), list.data(), res.data(), 1, m.ratio);
  }
}

void CVPATC() {
  const int lpatc = fit_options(1), lfit = fit_options(5);
  if (!live(options(2)) || !live(lpatc) || !live(lfit)) {
    report("CVPATC", 1, Severity::error, "Options structure incomplete");
    CVKILL(2);
    return;
  }
  const bool debug = debug_on(5);
  if (debug)
    print_line(fortran::format(" CVPATC DEBUG for Record ", fortran::I(8, CRO.I(cro::kEventsRead)), " Run ",
                               fortran::I(8, CRO.I(cro::kRun)), " Event ", fortran::I(8, CRO.I(cro::kEvent))));
  const int lht = live(LCV()) ? link(LCV(), 1) : 0;
  if (!live(lht)) return;
  const bool circle_card = static_cast<int>(Q(lfit + 14)) == 2;
  const int nsect = std::min(nl(lht), IQ(lht + 1));
  for (int s = 1; s <= nsect; ++s) {
    const int lhs = link(lht, s);
    if (!live(lhs) || IQ(lhs + 2) == 0) continue;
    gS = Sector{};
    gS.s = s, gS.lhs = lhs, gS.nw = std::min(IQ(lhs + 1), kMaxWire), gS.t = sector_type(s);
    gS.debug_dup = debug_on(6);
    const int t = gS.t;
    if (t != 1 && t != 2) continue;
    for (int k = 1; k <= 14; ++k) gS.p[k] = Q(lpatc + k);
    const bool circle = t == 1 && circle_card;
    const int limit = pint(6 + t);
    bool fitted = false, all = false;
    for (int w = gS.nw; w >= 3 && !all; --w) {
      if (IQ(lhs + 2) < pint(4 + t)) break;
      if (wire_hits(lhs, w) == 0 || wire_hits(lhs, w - 1) == 0 || wire_hits(lhs, w - 2) == 0) continue;
      const int n1 = std::min(wire_hits(lhs, w), kMaxWireHits), n2 = std::min(wire_hits(lhs, w - 1), kMaxWireHits),
                n3 = std::min(wire_hits(lhs, w - 2), kMaxWireHits);
      for (int h1 = 1; h1 <= n1 && !all; ++h1)
        for (int h2 = 1; h2 <= n2 && !all; ++h2)
          for (int h3 = 1; h3 <= n3 && !all; ++h3) {
            if (fitted && gS.use[w][h1] >= limit && gS.use[w - 1][h2] >= limit && gS.use[w - 2][h3] >= limit) continue;
            const int la = chain(lhs, w, h1), lb = chain(lhs, w - 1, h2), lc = chain(lhs, w - 2, h3);
            if (!usable(la) || !usable(lb) || !usable(lc)) continue;
            for (int hyp = 0; hyp < 2; ++hyp) {
              const int a = hyp == 0 ? negative(la) : positive(la), b = hyp == 0 ? negative(lb) : positive(lb),
                        c = hyp == 0 ? negative(lc) : positive(lc);
              const float uA = Q(a + 24), vA = Q(a + 25), uB = Q(b + 24), vB = Q(b + 25), uC = Q(c + 24),
                          vC = Q(c + 25);
              if (!(std::fabs(vB - (vA + vC) / 2) <= 1.3f * gS.p[t])) continue;
              const float du = uA - uC;
              float slope = (vA - vC) / (du == 0 ? 0.00001f : du);
              float u0 = (uA + uB + uC) / 3, v0 = (vA + vB + vC) / 3;
              int nhit = 0;
              CVPROD(s, u0, v0, slope, nhit);
              if (nhit < pint(4 + t)) continue;
              const int nc = static_cast<int>(gS.cand.size());
              Cand& c1 = gS.cand[nc - 2];
              Cand& c2 = gS.cand[nc - 1];
              fit_candidate(c1, circle);
              if (debug) print_candidate(c1, nc - 1, true);
              fit_candidate(c2, circle);
              if (debug) print_candidate(c2, nc, false);
              if (c2.chi2 < c1.chi2) c1.status = -1, c2.status = 0;
              else c1.status = 0, c2.status = -1;
              const float bestchi = std::min(c1.chi2, c2.chi2);
              c1.ratio = c2.chi2 > 0 ? c1.chi2 / c2.chi2 : 1.0e8f;
              c2.ratio = c1.chi2 > 0 ? c2.chi2 / c1.chi2 : 1.0e8f;
              fitted = true;
              if (nhit == IQ(lhs + 2)) {
                all = true;
                break;
              }
              if (nhit >= pint(10 + t) && bestchi <= gS.p[12 + t]) {
                for (int k = 0; k < c1.n; ++k) gS.use[c1.wire[k]][std::abs(c1.wire_hit[c1.wire[k]])] = limit;
                break;
              }
            }
          }
    }
    if (gS.cand.size() > 2) CVPDUP(s);
    if (!gS.cand.empty()) CVPAKT(s);
  }
}
