// Thrust axis, missing momentum and jets of the current event. The jets are
// found on the spot from the good tracks and clusters, with the cone finder
// or one of the six y-cut schemes, printed and drawn as cones or arrows.
#include "display/qh_jets.hpp"

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "display/detail/dst_words.hpp"
#include "display/display.hpp"
#include "display/qh_blocks.hpp"
#include "display/qh_bundles.hpp"
#include "display/qh_primitives.hpp"
#include "bridges/phigs_bridge.hpp"
#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "libs/px.hpp"
#include "libs/zozoz.hpp"

namespace {
using fortran::A;
using fortran::F;
using fortran::I;
using qhdst::Block;

constexpr int kRows = 250;
constexpr int kMaxCone = 25;
constexpr float kPionMass2 = 0.019488158f;
const char* const kAlgoNames[7] = {"Cone", "E0", "P", "P0", "E", "Durham", "Geneva"};

void line(const char* bundle) {
  int ierr = 0;
  QHSPLT(bundle, ierr);
}
void text(const char* bundle) {
  int ierr = 0;
  QHSTXT(bundle, ierr);
}
// One particle of the jet finders: px, py, pz, E, p; its track block (0 for
// a cluster) and its jet.
struct Table {
  std::vector<float> p;
  std::vector<int> block;
  int n() const { return int(block.size()); }
  void add(float px, float py, float pz, float e, float pp, int b) {
    p.insert(p.end(), {px, py, pz, e, pp});
    block.push_back(b);
  }
};

Table particles() {
  QGFUNS();
  Table t;
  const int nct = qhdst::count("CTRK");
  for (int i = 1; i <= nct; ++i) {
    if (!QGGBLK("CTRK", i)) continue;
    if (t.n() >= kRows) {
      REPORT("JTDREC", 1, Severity::warning, "Too many tracks");
      continue;
    }
    Block c("CTRK", i, 22, 79);
    const float p = c.R("P");
    t.add(c.R("PX"), c.R("PY"), c.R("PZ"), std::sqrt(p * p + kPionMass2), p, i);
  }
  const int nec = qhdst::count("ECAL");
  for (int i = 1; i <= nec; ++i) {
    if (!QGGBLK("ECAL", i)) continue;
    if (t.n() >= kRows) {
      REPORT("JTDREC", 2, Severity::warning, "Too many clusters");
      continue;
    }
    Block c("ECAL", i, 8, 19);
    const float e = c.R("E"), th = c.R("THET"), ph = c.R("PHI");
    t.add(e * std::sin(th) * std::cos(ph), e * std::sin(th) * std::sin(ph), e * std::cos(th), e, e, 0);
  }
  return t;
}

void jet_line(int j, const float* p) {
  print_line(fortran::format(" Jet #", I(2, j), "  Px,Py,Pz =", F(8, 3, p[0]), F(8, 3, p[1]), F(8, 3, p[2])));
}

float length(const float* p) { return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]); }

void cone_jets(const Table& t, const float* v) {
  float& r = QHJETS.R(qhj::kConeR);
  float& eps = QHJETS.R(qhj::kEpsilon);
  if (!(r > 0) || !(eps > 0)) r = 0.7f, eps = 7.0f;
  int nj = 0, ierr = 0;
  std::array<float, 5 * kMaxCone> pj{};
  std::vector<int> ipass(t.n());
  std::array<int, kMaxCone> ijmul{};
  PXCONE(t.n(), 5, t.p.data(), r, eps, kMaxCone, nj, pj.data(), ipass.data(), ijmul.data(), ierr);
  if (ierr != 0) return REPORT("JTDREC", 4, Severity::warning, "Error in PXCONE");
  print_line(fortran::format(I(3, nj), " cone jets found; R=", F(5, 2, r), " eps=", F(5, 1, eps)));
  line("JetsLineCone");
  for (int j = 1; j <= nj; ++j) {
    const float* p = &pj[5 * (j - 1)];
    jet_line(j, p);
    const float m = length(p);
    // A jet without momentum has no direction to draw.
    if (!(m > 0)) continue;
    QHCONE(r, std::acos(p[2] / m), std::atan2(p[1], p[0]), 10 * m, v);
  }
}

void ycut_jets(const Table& t, const float* v) {
  int mode = QHJETS.I(qhj::kAlgo), n = t.n(), ierr = 0;
  std::string name = kAlgoNames[mode];
  name.resize(6, ' ');
  YKERN(mode, n, 5, t.p.data(), ierr);
  if (ierr != 0) return REPORT("JTDREC", 5, Severity::warning, "Error in YKERN");
  std::array<float, 10 * zozoz::kMaxConfig> pj{};
  std::vector<int> ijet(std::max(n, 1), 0);
  int nj = 0;
  const int forced = QHJETS.I(qhj::kNForce);
  if (forced > 0) {
    YASSO(forced, pj.data(), ijet.data(), ierr);
    if (ierr != 0) return REPORT("JTDREC", 7, Severity::warning, "Error in YASSO");
    nj = forced;
    print_line(fortran::format(I(3, forced), " jets forced to exist' Algorithm is ", A(6, name)));
  } else {
    float& jy = QHJETS.R(qhj::kYcut);
    if (!(jy > 0)) jy = 0.03f;
    float y = jy;
    const bool xmin = jy > 1;
    if (xmin) {
      double evis = 0;
      for (int i = 0; i < n; ++i) evis += t.p[5 * i + 3];
      y = evis > 0 ? float(jy / (evis * evis)) : 1.0f;
    }
    YNJET(y, nj, ierr);
    if (ierr != 0) return REPORT("JTDREC", 6, Severity::warning, "Error in YNJET");
    YASSO(nj, pj.data(), ijet.data(), ierr);
    if (ierr != 0) return REPORT("JTDREC", 7, Severity::warning, "Error in YASSO");
    print_line(fortran::format(I(3, nj), xmin ? " jets found; xmin=" : " jets found; ycut=", F(6, 3, xmin ? jy : y),
                               " Algorithm is ", A(6, name)));
  }
  const bool colour = QHDATA.I(qhd::kColour) != 0;
  line("JetsLineJade");
  for (int j = 1; j <= nj && j <= zozoz::kMaxConfig; ++j) {
    const float* p = &pj[10 * (j - 1)];
    jet_line(j, p);
    if (colour) qhprim::attr("PSPLCI", {float(j)});
    const float m = length(p);
    if (!(m > 0)) continue;
    const float d[3] = {p[0] / m, p[1] / m, p[2] / m};
    QHARRO(v, d, 10 * m);
  }
  line("QGCTGoodChiLine");
  const int two = 2;
  PRES(1, &two);
  if (colour)
    for (int i = 0; i < n; ++i) {
      if (t.block[i] <= 0) continue;
      qhprim::attr("PSPLCI", {float(ijet[i])});
      QHODCT(t.block[i], 1, 0);
    }
  line("StandardLine");
}

}  // namespace

void JTDREC() {
  const Table t = particles();
  if (t.n() == 0) return REPORT("JTDREC", 3, Severity::warning, "No good tracks/clusters");
  Block g("GNRL", 1, 88, 55);
  const float v[3] = {g.R("VX"), g.R("VY"), g.R("VZ")};
  const int algo = QHJETS.I(qhj::kAlgo);
  if (algo == 0) return cone_jets(t, v);
  // No scheme of that number: nothing to find.
  if (algo < 1 || algo > 6) return REPORT("JTDREC", 5, Severity::warning, "Error in YKERN");
  ycut_jets(t, v);
}

void PXDREC(const int32_t* list, int n) {
  const int f = n >= 1 && list ? list[0] : 0;
  if (f > 1) JTDREC();
  if (f % 2 == 0) return;
  Block g("GNRL", 1, 88, 55);
  if (g.R("THRU") <= 1) {
    const float cth = std::fmax(-1.0f, std::fmin(1.0f, g.R("CTHR"))), ph = g.R("PTHR");
    const float t = std::acos(cth), st = std::sin(t);
    const float a[3] = {200 * st * std::cos(ph), 200 * st * std::sin(ph), 200 * cth};
    line("ThrustLine");
    text("ThrustText");
    const float x[2] = {a[0], -a[0]}, y[2] = {a[1], -a[1]}, z[2] = {a[2], -a[2]};
    qhprim::pl3(2, x, y, z);
    qhprim::attr("PSTXAL", {1, 0});
    const float b[3] = {-200 * st * std::sin(ph), 200 * st * std::cos(ph), 0};
    const float tdx[2] = {a[0], b[0]}, tdy[2] = {a[1], b[1]}, tdz[2] = {a[2], b[2]};
    qhprim::tx3(a[0], a[1], a[2], tdx, tdy, tdz, "Thrust");
  }
  const float mx = g.R("MEPX"), my = g.R("MEPY"), mz = g.R("MEPZ");
  const float m = std::sqrt(mx * mx + my * my + mz * mz);
  if (m > 0 && m < 200) {
    line("PmisLine");
    text("PmisText");
    const float d[3] = {-mx / m, -my / m, -mz / m};
    const float len = 2 * g.R("EVIS");
    const float o[3] = {0, 0, 0};
    QHARRO(o, d, len);
    qhprim::attr("PSTXAL", {1, 0});
    const std::string label = fortran::format("Emis=", F(6, 1, 2 * g.R("EBEA") - g.R("EVIS")));
    const float tdx[2] = {d[0], -d[1]}, tdy[2] = {d[1], d[0]}, tdz[2] = {d[2], 0};
    qhprim::tx3(len * d[0], len * d[1], len * d[2], tdx, tdy, tdz, label);
  }
  QHPXPR();
}
