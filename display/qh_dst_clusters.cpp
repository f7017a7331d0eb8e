// DST clusters drawn into the open structure: calorimeter and luminometer
// clusters as boxes, muon points as arrows, time-of-flight bars and tile
// hits; every block drawn carries its block number as pick id.
#include <algorithm>
#include <cmath>
#include <string>

#include "calorimetry/em/em.hpp"
#include "display/detail/dst_words.hpp"
#include "display/display.hpp"
#include "display/qh_blocks.hpp"
#include "display/qh_bundles.hpp"
#include "display/qh_dispatch.hpp"
#include "bridges/phigs_bridge.hpp"
#include "display/qh_primitives.hpp"
#include "dst/dst.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"

namespace {
using qhdst::Block;


void line(const std::string& bundle) {
  int ierr = 0;
  QHSPLT(bundle, ierr);
}
void text(const char* bundle) {
  int ierr = 0;
  QHSTXT(bundle, ierr);
}
void label(float x, float y, float z, const std::string& s) {
  qhprim::tx3(x, y, z, qhdst::kTdx, qhdst::kTdy, qhdst::kTdz, s);
}

bool endcap(float th) { return th <= 0.61f || th >= 2.53f; }

// The selection of the clusters: polar-angle window, energy threshold and
// the W-pair objects of the kind.
bool selected(int n, float th, float e, int selection) {
  if (!qhdst::finite({th, e})) return false;
  if (th < QHCUTS.R(qhc::kThCut1) || th > QHCUTS.R(qhc::kThCut2)) return false;
  if (e < QHCUTS.R(qhc::kPCut)) return false;
  if (QHCUTS.I(qhc::kWwCut) != 0 && !qhdst::ww_selected(n, selection)) return false;
  return true;
}

bool colour_classes() { return qhflags::od()[qhod::kColo] == 1; }

// Box depth from the energy: logarithmic with colour classes, else as its
// square root.
float depth(float e) {
  const float a = std::fabs(e);
  if (colour_classes()) return 50.0f * std::log10(a < 0.35f ? 1.4f : 4.0f * a);
  return 25.0f * std::sqrt(a);
}

void too_much(const char* routine, const char* what, int n) {
  set_rcrep(fortran::format(" ", what, " cluster", fortran::I(4, n), " energy greater than 250GeV - not drawn"));
  REPORT(routine, 1, Severity::warning);
}
}  // namespace

void QHODEC(int n, int level, int isetb) {
  Block b("ECAL", n, 8, 19);
  if (!b.has_r("PHI2") || !b.has_i("SOUR")) return;
  const float th = b.R("THET"), ph = b.R("PHI"), e = b.R("E");
  if (!selected(n, th, e, 110) || !qhdst::finite({ph, b.R("THE1"), b.R("THE2"), b.R("PHI1"), b.R("PHI2")})) return;
  if (isetb != 0) line(colour_classes() ? qhdst::class_bundle(std::fabs(e)) : "QGECalLine");
  const int sour = b.I("SOUR");
  const bool barrel_bit = (sour & 128) != 0, endcap_bit = (sour & 256) != 0;
  const bool cap = barrel_bit == endcap_bit ? endcap(th) : endcap_bit;
  float r = 255.0f;
  if (cap) {
    const float t = 240.0f * std::tan(th);
    const float x = t * std::cos(ph), y = t * std::sin(ph);
    const int code = int(x / 9.4f + 20.5f) * 100 + int(y / 9.4f + 20.5f);
    int ntype = 0;
    float bx = 0, by = 0, z = 0, len = 0, za = 0, zb = 0;
    EEBXYZ(code, ntype, bx, by, z, len, za, zb);
    if (z < 25.0f) z = 260.0f;
    r = (z + 15.0f) / std::cos(th);
  }
  if (e > 250.0f) {
    too_much("QHODEC", "ECAL", n);
    return;
  }
  const float l = depth(e);
  PSPKID(n);
  const float r1 = std::fabs(r) - 10.0f, r2 = r1 + l;
  const float the1 = b.R("THE1");
  float th2 = b.R("THE2");
  if (2 * (th - the1) < th2 - th) th2 = 2 * th - the1;
  QHBOX(r1, r2, the1, th2, b.R("PHI1"), b.R("PHI2"), cap ? "R   " : "RXY ");
  const float cot = 1.0f / std::tan(th);
  if (level == 2 || level == 4) {
    if (isetb != 0) {
      text("QGECalText");
      PSTXAL(2, 3);
    }
    const float d = cap ? std::fabs(r) * std::sin(th) : std::fabs(r);
    label(d * std::cos(ph), d * std::sin(ph), d * cot, qhdst::label_i3(n));
  }
  if (level >= 3) {
    const float rho = cap ? r1 * std::sin(th) : r1;
    const float p[3] = {1.001f * rho * std::cos(ph), 1.001f * rho * std::sin(ph), 1.001f * rho * cot};
    QHCROS(p, b.R("DTHE"), b.R("DPHI"), cap ? "R" : "RXY");
  }
}

void QHODHC(int n, int level, int isetb) {
  const int need = qg::real_pos(qg::kHCAL, "PHI2");
  Block b("HCAL", n, 10, need > 0 ? need : 0);
  if (!b.has_r("PHI2") || !b.has_i("SOUR")) return;
  const float th = b.R("THET"), e = b.R("E"), ph = b.R("PHI");
  if (!selected(n, th, e, 1000) ||
      !qhdst::finite({ph, b.R("DTHE"), b.R("DPHI"), b.R("THE1"), b.R("THE2"), b.R("PHI1"), b.R("PHI2")}))
    return;
  if (isetb != 0) line("QGHCalGoodLine");
  if (e > 250.0f) {
    too_much("QHODHC", "HCAL", n);
    return;
  }
  if (colour_classes() && isetb != 0) line(qhdst::class_bundle(e));
  const float dth = b.R("DTHE"), dph = b.R("DPHI");
  float the1 = b.R("THE1"), the2 = b.R("THE2"), phi1 = b.R("PHI1"), phi2 = b.R("PHI2");
  if (the1 == 0) the1 = th + dth;
  if (the2 == 0) the2 = th - dth;
  if (phi1 == 0) phi1 = ph + dph;
  if (phi2 == 0) phi2 = ph - dph;
  PSPKID(n);
  const float l = depth(e);
  float s, d;
  const bool cap = endcap(th);
  if (cap) {
    float z0 = (th < 0.45f || th > 2.69f) ? 305.0f : 473.0f;
    s = 1 + l / z0;
    if (th > fortran::pi<float> / 2) z0 = -z0;
    d = z0 / std::cos(th);
    QHBOX(z0, z0 * s, the1, the2, phi1, phi2, "Z   ");
  } else {
    s = 1 + l / 336.0f;
    d = 336.0f / std::sin(th);
    QHBOX(336.0f, 336.0f * s, the1, the2, phi1, phi2, "RXY ");
  }
  const auto u = qhdst::unit(th, ph);
  if (level == 2 || level == 4) {
    if (isetb != 0) {
      text("QGHCalText");
      PSTXAL(2, 3);
    }
    const float m = (1 + s) / 2 * d;
    label(m * u[0], m * u[1], m * u[2], qhdst::label_i3(n, 4));
  }
  if (level >= 3) {
    const float p[3] = {1.001f * d * u[0], 1.001f * d * u[1], 1.001f * d * u[2]};
    QHCROS(p, dth, dph, cap ? "Z" : "RXY");
  }
}

void QHODPS(int n, int level, int isetb) {
  Block b("PRES", n, 3, 9);
  if (!b.has_r("DPHI")) return;
  PSPKID(n);
  if (isetb != 0) line(QHDATA.I(qhd::kColour) == 0 ? "QGPresBWLine" : "QGPresCoLine");
  const float th = b.R("THET"), ph = b.R("PHI");
  if (!qhdst::finite({th, ph, b.R("MULT")})) return;
  if (th < QHCUTS.R(qhc::kThCut1) || th > QHCUTS.R(qhc::kThCut2)) return;
  const float mult = std::sqrt(std::fabs(b.R("MULT")));
  const bool cap = endcap(th);
  float d, h;
  if (cap) {
    d = std::fabs(225.0f / std::cos(th));
    h = 3 * mult / d;
  } else {
    d = 240.0f;
    h = 5 * mult / 240.0f;
  }
  h = std::min({h, th, 3.14159f - th, 0.2f});
  QHBOX(d, d, th - h, th + h, ph - h, ph + h, cap ? "R   " : "RXY ");
  if (level >= 3) {
    const auto u = qhdst::unit(th, ph);
    const float p[3] = {d * u[0], d * u[1], d * u[2]};
    QHCROS(p, b.R("DTHE"), b.R("DPHI"), cap ? "R" : "RXY");
  }
}

namespace {
// Forward and luminometer clusters: a cubic-looking cell around the
// direction, an energy label and (forward only) an error cross.
void forward_cluster(int n, int level, int isetb, bool siw) {
  if (isetb != 0) line(siw ? "QGSiWLine" : "QGFDetLine");
  Block b(siw ? "SIW" : "FDET", n, siw ? 1 : 5, siw ? 6 : 11);
  const float e = b.R("E");
  if (!b.has_r("PHI") || !(e > 0)) return;
  PSPKID(n);
  const float th = b.R("THET"), ph = b.R("PHI");
  if (!qhdst::finite({th, ph})) return;
  if (th <= 0) {
    REPORT(siw ? "QHODSI" : "QHODFD", 20, Severity::warning,
           siw ? "SIW  cluster has theta .LE. 0 - NOT DRAWN" : "FDET cluster has theta .LE. 0 - NOT DRAWN");
    return;
  }
  if (!selected(n, th, e, siw ? 10000000 : 1100000)) return;
  const bool lumi = siw || (b.I("SOUR") & 524288) != 0;
  const float size = 12.5f * std::sqrt(std::fabs(e));
  const float r = lumi ? 245.65f : 280.0f;
  QHBOX2(r, th, ph, lumi ? size + 9999.0f : -size);
  const auto u = qhdst::unit(th, ph);
  if (level == 2 || level == 4) {
    if (isetb != 0) {
      text(siw ? "QGSiWText" : "FDetRecText");
      PSTXAL(2, 3);
    }
    label(r * u[0], r * u[1], r * u[2], qhdst::label_f51(e));
  }
  if (level >= 3 && !siw) {
    const float p[3] = {r * u[0], r * u[1], r * u[2]};
    QHCROS(p, b.R("DTHE"), b.R("DPHI"), "R");
  }
}
}  // namespace

void QHODFD(int n, int level, int isetb) { forward_cluster(n, level, isetb, false); }
void QHODSW(int n, int level, int isetb) { forward_cluster(n, level, isetb, true); }

void QHODMU(int n, int level, int isetb) {
  Block b("MUON", n, 18, 19);
  if (!b.has_r("MTHE") || !b.has_i("SOUR")) return;
  const float th = b.R("MTHE");
  if (!qhdst::finite({th, b.R("PHI"), b.R("X"), b.R("Y"), b.R("Z")})) return;
  if (th < QHCUTS.R(qhc::kThCut1) || th > QHCUTS.R(qhc::kThCut2)) return;
  const float x = b.R("X"), y = b.R("Y"), z = b.R("Z");
  const float tail[3] = {x, y, z};
  const auto dir = qhdst::unit(th, b.R("PHI"));
  PSPKID(n);
  if (isetb != 0) line((b.I("SOUR") & (8192 | 16384)) == 0 ? "QGHCalMuonLine" : "QGMuonLine");
  QHARRO(tail, dir.data(), 100.0f);
  if (level == 2 || level == 4) {
    if (isetb != 0) {
      text("QGMUonText");
      PSTXAL(2, 3);
    }
    label(x, y, z, qhdst::label_i3(n));
  }
  if (level >= 3) {
    const float rho2 = x * x + y * y;
    // A point on the beam line has no azimuthal error to show.
    if (rho2 > 0) {
      const float dx = b.R("DX"), dy = b.R("DY");
      const float var = dx * dx * y * y + dy * dy * x * x - 2 * x * y * b.R("COXY");
      QHCROS(tail, b.R("DZ") / std::sqrt(rho2), std::sqrt(std::max(var, 0.0f)) / rho2, "RXY");
    }
  }
}

namespace {
void tof_bundles(int level, int isetb) {
  if (isetb == 0) return;
  int ierr = 0;
  QHSPMT("TOFHitPmark", ierr);
  line("TOFHitLine");
  if (level >= 2) {
    text("TBText");
    PSTXAL(1, 3);
  }
}
}  // namespace

void QHODTB(int n, int level, int isetb) {
  Block b("TOF", n, 1, 8);
  if (!b.has_r("TOF") || !qhdst::finite({b.R("THET"), b.R("DTHE"), b.R("PHI")})) return;
  PSPKID(n);
  tof_bundles(level, isetb);
  const float th = b.R("THET"), dth = b.R("DTHE"), ph = b.R("PHI");
  constexpr float kHalf = 0.0191f, kIn = 233.95f, kOut = 238.45f;
  QHBOX(kIn, kOut, th - dth, th + dth, ph - kHalf, ph + kHalf, "RXY ");
  // Solid when both ends gave good signals.
  PSIS((b.I("FLAG") & (4 | 8 | 16 | 32)) == 0 ? 1 : 0);
  PSICI(qhbundles::applied().lncoli);
  const float zc = 236.2f / std::tan(th);
  const float rr[5] = {kIn, kIn, kOut, kOut, kIn};
  const float pp[5] = {ph - kHalf, ph + kHalf, ph + kHalf, ph - kHalf, ph - kHalf};
  float x[5], y[5], z[5];
  for (int k = 0; k < 5; ++k) x[k] = rr[k] * std::cos(pp[k]), y[k] = rr[k] * std::sin(pp[k]), z[k] = zc;
  qhprim::fa3(5, x, y, z);
  if (level >= 2) {
    const float t = b.R("TOF");
    if (std::fabs(t) > 99.0f || !std::isfinite(t)) {
      REPORT("QHODTB", 1, Severity::warning, "Time of flight>99ns - not drawn");
      return;
    }
    const float tdx[2] = {-std::cos(ph), -std::cos(ph + 1.57f)};
    const float tdy[2] = {-std::sin(ph), -std::sin(ph + 1.57f)};
    const float tdz[2] = {0.00001f, 0.00001f};
    qhprim::tx3(234.2f * std::cos(ph), 234.2f * std::sin(ph), 234.2f / std::tan(th), tdx, tdy, tdz, qhdst::label_f51(t));
  }
}

void QHODTE(int n, int level, int isetb) {
  Block b("DTE", n, 7, 0);
  if (!b.has_i("NOTP")) return;
  const int adc = b.I("IADC");
  if (!(adc > 10 && adc < 4095)) return;
  PSPKID(n);
  tof_bundles(level, isetb);
  const int icap = b.I("ICAP"), ith = b.I("ITH"), iph = b.I("IPH");
  int status = 0, flag = 0;
  QGTEST(icap, ith, iph, status, flag);
  if (status <= 2 || flag != 0) return;
  float th1 = 0, th2 = 0, ph1 = 0, ph2 = 0;
  int ierr = 0;
  QGTERP(icap, ith, iph, th1, th2, ph1, ph2, ierr);
  if (icap % 2 == 0)
    QHBOX(227.75f, 232.25f, th1, th2, ph1, ph2, "Z   ");
  else
    QHBOX(-232.25f, -227.75f, th1, th2, ph1, ph2, "Z   ");
}
