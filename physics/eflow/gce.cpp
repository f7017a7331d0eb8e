// The energy-flow kernel: the event's (or a cone's) four-momentum from
// tracks and clusters without double counting, with its object and piece
// lists in /GCEFN1/.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "dst/blk.hpp"
#include "dst/dst.hpp"
#include "dst/qgpos.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "physics/eflow/eflow.hpp"

using fortran::F;
using fortran::I;
namespace gc = gccom;
namespace fn = gcefn1;
namespace mc = gcmcom;

namespace {

struct Switches {
  bool h = true, f = true, s = true, i = true, u = false;
};

struct Call {
  Switches sw;
  int mode = 0;
  double axis[3] = {0, 0, 0};
  float coscut = -1;
  double variance = 0;
};

float track_mass(int type) { return type == 1 ? 0.106f : type == 2 ? 0.0f : 0.14f; }

void add_sum(int c, const double* v) {
  for (int j = 1; j <= 4; ++j) GCECOM.setD(gcecom::sum(c, j), GCECOM.D(gcecom::sum(c, j)) + v[j - 1]);
}

// Outside the cone of the call: the direction d of length len fails the cut.
bool outside(const Call& k, double x, double y, double z, double len) {
  return k.mode == 1 && k.axis[0] * x + k.axis[1] * y + k.axis[2] * z < k.coscut * len;
}

// Object of class c (its per-class count raised; c = 0 for a matching
// group, which has none); false when the list is full.
bool add_object(int c, const double* v, double mass, double sigma) {
  auto& f = GCEFN1;
  const int n = f.I(fn::kObjects) + 1;
  if (n > fn::kMax) return false;
  f.I(fn::kObjects) = n;
  for (int k = 0; k < 4; ++k) f.R(fn::object(n, k + 1)) = float(v[k]);
  f.R(fn::object(n, 5)) = float(mass);
  f.R(fn::object(n, 6)) = float(sigma);
  if (c > 0) ++f.I(fn::objects(c));
  return true;
}

void add_piece(int c, const double* v, double mass, double sigma, int id, int item) {
  auto& f = GCEFN1;
  const int o = f.I(fn::kPieces) + 1;
  if (o > fn::kMax) return;
  f.I(fn::kPieces) = o;
  for (int k = 0; k < 4; ++k) f.R(fn::piece(o, k + 1)) = float(v[k]);
  f.R(fn::piece(o, 5)) = float(mass);
  f.R(fn::piece(o, 6)) = float(sigma);
  f.I(fn::piece_id(o)) = id;
  f.I(fn::piece_class(o)) = c;
  f.I(fn::piece_item(o)) = item;
}

bool unselected(const Call& k, int c, int item) {
  if (!k.sw.u) return false;
  const int b = GCEFN1.I(fn::item_block(c, item));
  return !(b >= 1 && b <= 500 && GCECOM.I(gcecom::flag(c, b)) != 0);
}

float expected_of(int i, bool h) { return GCEFN1.R(h ? fn::expected_eh(i) : fn::expected_e(i)); }

void tracks_plain(Call& k) {
  const auto& f = GCEFN1;
  const auto& cr = QGCRPA;
  const float cres = GCCOM.R(gc::kCres);
  qg::Blk b;
  for (int i = 1; i <= f.I(fn::items(1)); ++i) {
    if (unselected(k, 1, i)) continue;
    b.fetch(qg::kCTRK, f.I(fn::item_block(1, i)));
    const double p = b.R(cr.JCP), px = b.R(cr.JCPX), py = b.R(cr.JCPY), pz = b.R(cr.JCPZ);
    const double d = p - expected_of(i, k.sw.h);
    const double q = d > 0.2 ? d : 0.2;
    const double m = track_mass(f.I(fn::id_type(i)));
    const double s = p > 0 ? q / p : 0.0;
    if (outside(k, px, py, pz, p)) continue;
    const double v[4] = {s * px, s * py, s * pz, std::sqrt(q * q + m * m)};
    add_sum(1, v);
    // The track's error from its momentum after the subtraction, as the
    // matching methods take it.
    const double sigma = cres * q * q;
    k.variance += sigma * sigma;
    if (k.sw.i && add_object(1, v, m, sigma)) add_piece(1, v, m, sigma, f.I(fn::id_bits(i)) + 1, i);
  }
}

// EC (class 2) or HC (class 3) items, method 0.
void clusters_plain(Call& k, int c) {
  const auto& f = GCEFN1;
  const float res = c == 3 || k.sw.h ? GCCOM.R(gc::kHres) : GCCOM.R(gc::kEres);
  qg::Blk b;
  for (int j = 1; j <= f.I(fn::items(c)); ++j) {
    if (unselected(k, c, j)) continue;
    b.fetch(c == 2 ? "ECAL" : "HCAL", f.I(fn::item_block(c, j)));
    const double e = f.R(c == 2 ? fn::ec_energy(j) : fn::hc_energy(j));
    const double th = b.R(c == 2 ? QGERPA.JETHET : QGHRPA.JHTHET), ph = b.R(c == 2 ? QGERPA.JEPHI : QGHRPA.JHPHI);
    const double dx = std::sin(th) * std::cos(ph), dy = std::sin(th) * std::sin(ph), dz = std::cos(th);
    if (outside(k, dx, dy, dz, 1.0)) continue;
    const double v[4] = {e * dx, e * dy, e * dz, e};
    add_sum(c, v);
    k.variance += double(res) * res * e;
    if (k.sw.i && e > 0 && add_object(c, v, 0, res * std::sqrt(e))) add_piece(c, v, 0, res * std::sqrt(e), 0, j);
  }
}

void get4(int w, double* v) {
  for (int m = 0; m < 4; ++m) v[m] = GCMCOM.R(w + m);
}

void groups(Call& k) {
  const auto& c = GCCOM;
  const auto& f = GCEFN1;
  const auto& m = GCMCOM;
  const auto& cr = QGCRPA;
  const bool h = k.sw.h;
  const float res = h ? c.R(gc::kHres) : c.R(gc::kEres), cres = c.R(gc::kCres), hres = c.R(gc::kHres);
  const int ngroups = h ? m.I(mc::kHcGroups) : m.I(mc::kEcGroups);
  qg::Blk b;
  for (int r = 1; r <= ngroups; ++r) {
    double ct[4], ec[4], hc[4] = {0, 0, 0, 0}, ex[4];
    get4(h ? mc::hc_ct(r, 1) : mc::ec_ct(r, 1), ct);
    get4(h ? mc::hc_ec(r, 1) : mc::ec_ec(r, 1), ec);
    if (h) get4(mc::hc_hc(r, 1), hc);
    get4(h ? mc::hc_exp(r, 1) : mc::ec_exp(r, 1), ex);
    const int ntrk = m.I(h ? mc::hc_nct(r) : mc::ec_nct(r));
    const float n = h ? c.R(gc::kHsig + (ntrk <= 1 ? 0 : 1)) : c.R(gc::kEsig + (ntrk <= 1 ? 0 : 1));
    const double thr = ex[3] + std::sqrt(std::max(ex[3], 0.0)) * res * n;
    bool subtract = false;
    if (ct[3] > 0) {
      if (ec[3] + hc[3] > thr) {
        subtract = true;
        for (int q = 0; q < 4; ++q) ct[q] -= ex[q];
      } else {
        for (int q = 0; q < 4; ++q) ec[q] = hc[q] = 0;
      }
    }
    if (c.I(gc::kDebug) > 2)
      print_line(fortran::format(" Group", I(4, r), " threshold", F(8, 2, thr), " CT", F(8, 2, ct[3]), " EC",
                                 F(8, 2, ec[3]), " HC", F(8, 2, hc[3])));
    double tot[4];
    for (int q = 0; q < 4; ++q) tot[q] = ct[q] + ec[q] + hc[q];
    const double p2 = tot[0] * tot[0] + tot[1] * tot[1] + tot[2] * tot[2];
    if (p2 == 0 || tot[3] == 0) continue;
    if (outside(k, tot[0], tot[1], tot[2], std::sqrt(p2))) continue;
    add_sum(1, ct);
    add_sum(2, ec);
    add_sum(3, hc);
    const double pct2 = ct[0] * ct[0] + ct[1] * ct[1] + ct[2] * ct[2];
    const double sct = cres * pct2;
    double var = ct[3] > 0 ? sct * sct : 0.0;
    var += h ? double(hres) * hres * (ec[3] + hc[3]) : double(res) * res * ec[3];
    k.variance += var;
    if (!k.sw.i || !(tot[3] > 0)) continue;
    const double m2 = tot[3] * tot[3] - p2;
    if (!add_object(0, tot, std::copysign(std::sqrt(std::fabs(m2)), m2), std::sqrt(std::max(var, 0.0))))
      continue;
    if (ec[3] > 0) {
      int item = r;
      if (h) {
        item = 0;
        for (int j = 1; j <= f.I(fn::items(2)) && item == 0; ++j)
          if (m.I(mc::hc_group_of_ec(j)) == r) item = j;
      }
      add_piece(2, ec, 0, res * std::sqrt(ec[3]), 0, item);
    }
    if (hc[3] > 0) add_piece(3, hc, 0, hres * std::sqrt(hc[3]), 0, r);
    if (!(subtract || ct[3] > 0)) continue;
    for (int i = 1; i <= f.I(fn::items(1)); ++i) {
      if (m.I(h ? mc::hc_group(i) : mc::ec_group(i)) != r) continue;
      b.fetch(qg::kCTRK, f.I(fn::item_block(1, i)));
      const double p = b.R(cr.JCP);
      const double mass = track_mass(f.I(fn::id_type(i)));
      double d = 1;
      if (subtract) {
        d = p > 0 ? std::max(p - expected_of(i, h), 0.0) / p : 0.0;
        if (d == 0 && p > 0) d = 0.01 / p;
      }
      const double v[4] = {d * b.R(cr.JCPX), d * b.R(cr.JCPY), d * b.R(cr.JCPZ), std::sqrt(mass * mass + d * p * d * p)};
      add_piece(1, v, mass, sct, f.I(fn::id_bits(i)) + 1, i);
    }
  }
}

// FD (class 4) or SW (class 5) items.
void forward(Call& k, int c) {
  const auto& f = GCEFN1;
  const bool direction = GCCOM.I(gc::kOptT) != 0;
  qg::Blk b;
  for (int j = 1; j <= f.I(fn::items(c)); ++j) {
    if (unselected(k, c, j)) continue;
    b.fetch(c == 4 ? "FDET" : "SIW", f.I(fn::item_block(c, j)));
    const double e = b.R(c == 4 ? QGFRPA.JFE : QGSRPA.JSE);
    const double th = b.R(c == 4 ? QGFRPA.JFTHET : QGSRPA.JSTHET), ph = b.R(c == 4 ? QGFRPA.JFPHI : QGSRPA.JSPHI);
    double d[3] = {0, 0, std::cos(th) < 0 ? -1.0 : 1.0};
    if (direction) d[0] = std::sin(th) * std::cos(ph), d[1] = std::sin(th) * std::sin(ph), d[2] = std::cos(th);
    if (outside(k, d[0], d[1], d[2], 1.0)) continue;
    const double v[4] = {e * d[0], e * d[1], e * d[2], e};
    add_sum(c, v);
    const double sigma = c == 4 ? std::fabs(double(b.R(QGFRPA.JFDE))) : 0.0;
    k.variance += sigma * sigma;
    if (k.sw.i && e > 0 && add_object(c, v, 0, sigma)) add_piece(c, v, 0, sigma, 0, j);
  }
}

void option_letter(char l, Switches& sw) {
  auto& c = GCCOM;
  switch (l) {
    case 'C': c.I(gc::kOptC) = 1; break;
    case 'D': c.I(gc::kMethod) = 1; break;
    case 'F': sw.f = false; break;
    case 'H': sw.h = false; break;
    case 'I': sw.i = false; break;
    case 'M': c.I(gc::kMethod) = 2; break;
    case 'N': c.I(gc::kMethod) = 0; break;
    case 'O': c.I(gc::kHotOn) = 0; break;
    case 'S': sw.s = false; break;
    case 'T': c.I(gc::kOptT) = 1; break;
    case 'U': sw.u = true; break;
    case 'L': case 'Q':
      REPORT("GCEKER", 2, Severity::warning, std::string("The option ") + l + " does not exist any more");
      break;
    default:
      REPORT("GCEKER", 3, Severity::warning, std::string("Ignore unknown option:") + l);
  }
}

}  // namespace

void GCHECK() {
  auto& c = GCCOM;
  GCHCKI();
  if (c.I(gc::kSetrDone) != gc::kSetrMark) {
    REPORT("GCHECK", 1, Severity::warning, "You forgot to call GCSETR... I Do it for you");
    GCSETR();
  }
  const int run = CRO.I(cro::kRun), evt = CRO.I(cro::kEvent);
  if (run == c.I(gc::kLastRun) && evt == c.I(gc::kLastEvent)) return;
  c.I(gc::kLastRun) = run;
  c.I(gc::kLastEvent) = evt;
  GCEFN1.I(fn::kStatus) = 0;
  c.I(gc::kTableMethod) = 0;
  c.I(gc::kBuilt) = 0;
  qg::Blk g;
  g.fetch(qg::kGNRL, 1);
  const auto& gr = QGGRPA;
  auto& e = GCECOM;
  e.R(41) = g.R(gr.JGSPCT);
  e.R(42) = g.R(gr.JGSECA);
  e.R(43) = g.R(gr.JGSHCA);
  e.R(44) = g.R(gr.JGSFE) + g.R(gr.JGSFK);
  e.R(45) = g.R(gr.JGSCT);
  e.R(46) = g.R(gr.JGSEB) + g.R(gr.JGSEE);
  e.R(47) = g.R(gr.JGSHBT) + g.R(gr.JGSHET) + g.R(gr.JGSHPT);
  e.R(48) = e.R(44);
  if (c.I(gc::kDebug) > 1) {
    constexpr const char* kPairs[4][2] = {{"EDCT", "EDGCT"}, {"EDEC", "EDGEC"}, {"EDHC", "EDGHC"}, {"EDFD", "EDGFD"}};
    for (int k = 0; k < 4; ++k)
      print_line(fortran::format(" ", kPairs[k][0], F(8, 2, e.R(41 + k)), " ", kPairs[k][1], F(8, 2, e.R(45 + k))));
  }
}

void GCEKER(const std::string& chopt, float* p, int mode, const float* axis, float coscut) {
  auto& c = GCCOM;
  auto& f = GCEFN1;
  auto& e = GCECOM;
  if (c.I(gc::kDebug) > 0)
    print_line(fortran::format(" GCEKER run", I(7, CRO.I(cro::kRun)), " event", I(8, CRO.I(cro::kEvent)), " options ",
                               fortran::A(10, chopt.substr(0, 10)), " mode", I(2, mode), " coscut",
                               F(7, 3, coscut)));
  if (QGSFUN.I(16 + qg::kGNRL) == 0) {
    REPORT("GCEKER", 1, Severity::warning, "No DST information");
    f.I(fn::kStatus) = 4;
    return;
  }
  Call k;
  c.I(gc::kOptC) = 0;
  c.I(gc::kOptT) = 0;
  c.I(gc::kHotOn) = 1;
  c.I(gc::kMethod) = c.I(gc::kMatch);
  k.mode = mode == 1 ? 1 : 0;
  if (k.mode == 1) {
    if (coscut <= -1) {
      k.mode = 0;
    } else {
      const double len = axis ? std::sqrt(double(axis[0]) * axis[0] + double(axis[1]) * axis[1] +
                                          double(axis[2]) * axis[2])
                              : 0.0;
      if (!(len > 0) || !std::isfinite(len)) {
        REPORT("GCEKER", 2, Severity::error, "The given axis has zero length");
        f.I(fn::kStatus) = 10;
        return;
      }
      for (int q = 0; q < 3; ++q) k.axis[q] = axis[q] / len;
      k.coscut = coscut;
    }
  }
  for (char l : chopt.substr(0, 10))
    if (l != ' ') option_letter(char(std::toupper(static_cast<unsigned char>(l))), k.sw);
  GCHECK();
  ++e.I(gcecom::kCalls);
  for (int w = 1; w <= 40; ++w) e.I(w) = 0;
  if (k.sw.i) {
    for (int w = fn::piece_id(1); w <= fn::kPieces; ++w) f.I(w) = 0;
    for (int w = fn::kObjects; w <= fn::objects(5); ++w) f.I(w) = 0;
  }
  if (c.I(gc::kBuilt) == 0) GCDEFI();
  if (f.I(fn::kStatus) != 0) {
    REPORT("GCEKER", 4, Severity::fatal, "GCE can not be run because of problems in GCDEFI");
    return;
  }
  f.R(fn::kError) = 0;
  const int method = c.I(gc::kMethod);
  if (method == 0) {
    tracks_plain(k);
    clusters_plain(k, 2);
    if (k.sw.h) clusters_plain(k, 3);
  } else {
    if (method != c.I(gc::kTableMethod) || k.sw.u || c.I(gc::kGroupPlain) == 0) GCMTCH(k.sw.u, k.sw.h);
    if (f.I(fn::kStatus) != 0) {
      REPORT("GCEKER", 4, Severity::fatal, "GCE can not be run because of problems in GCMTCH");
      return;
    }
    groups(k);
  }
  if (k.sw.f) forward(k, 4);
  if (k.sw.s) forward(k, 5);
  for (int q = 1; q <= 4; ++q) {
    double s = 0;
    for (int cl = 1; cl <= 5; ++cl) s += e.D(gcecom::sum(cl, q));
    p[q - 1] = float(s);
  }
  for (int cl = 1; cl <= 5; ++cl) {
    const int w = gcecom::run(cl, 2);
    e.setD(w, e.D(w) + e.D(gcecom::sum(cl, 4)));
  }
  f.R(fn::kError) = float(std::sqrt(std::max(k.variance, 0.0)));
  e.I(gcecom::kRunElectrons) += e.I(gcecom::kElectrons);
  e.I(gcecom::kRunMuons) += e.I(gcecom::kMuons);
  if (c.I(gc::kDebug) > 1) {
    for (int cl = 1; cl <= 5; ++cl)
      print_line(fortran::format(I(6, f.I(fn::objects(cl))), "  ", kGcClass[cl], " tracks/clusters P:",
                                 F(7, 2, e.D(gcecom::sum(cl, 1))), F(7, 2, e.D(gcecom::sum(cl, 2))),
                                 F(7, 2, e.D(gcecom::sum(cl, 3))), F(7, 2, e.D(gcecom::sum(cl, 4)))));
    print_line(fortran::format(" ", "Total GCE 4-momentum:", F(7, 2, p[0]), F(7, 2, p[1]), F(7, 2, p[2]),
                               F(7, 2, p[3])));
  }
}

void GCE(float* p, const std::string& option) { GCEKER(option, p, 0, nullptr, -1.0f); }

void GCEA(float* p, const float* axis, float coscut, const std::string& option) {
  GCEKER(option, p, 1, axis, coscut);
}
