// The jet chamber drawn: sector outlines from the sector constants, digits
// by sector with their resolved sides, unassigned digits, track hits and
// tracks.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "display/display.hpp"
#include "display/qh_bundles.hpp"
#include "display/qh_det.hpp"
#include "display/qh_primitives.hpp"
#include "bridges/phigs_bridge.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "tracking/jet/cj/cj.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;
using zebra::bank::nl;

constexpr int kCJC = 58;  // /RCLINK/ word of the constants bank

void line_bundle(const char* name) {
  int ierr = 0;
  QHSPLT(name, ierr);
}
void marker_bundle(const char* name) {
  int ierr = 0;
  QHSPMT(name, ierr);
}

// The constants bank, built when missing; false after the second message.
bool constants(const char* routine) {
  if (live(RCLINK.I(kCJC))) return true;
  REPORT(routine, 1, Severity::info, "LCJC=0 : calling CJISTR");
  JCISTR();
  if (live(RCLINK.I(kCJC))) return true;
  REPORT(routine, 2, Severity::warning, "Still LCJC=0 : sorry.");
  return false;
}

bool gParametersLoaded = false;
void parameters() {
  if (gParametersLoaded) return;
  CJFPAR();
  gParametersLoaded = true;
}

bool cd_bank() { return live(RCLINK.I(lk::kCD)); }

// The digits of a sector (0 without a digit bank) after CJFDBP pointed
// /CJLBKS/ at its banks; the side-bit bank (one word per digit) when the
// pattern recognition left one.
int sector_digits(int s, int32_t& side_bank) {
  CJFDBP(s);
  const int ds = CJLBKS.I(cjl::kDigits);
  side_bank = CJLBKS.I(15);
  return live(ds) && nd(ds) >= 1 ? IQ(ds + 1) : 0;
}
void sector_constants(int s) {
  int found = 0;
  CJFCON(s, found);
}

struct Points {
  std::vector<float> x, y, z;
  int n() const { return int(x.size()); }
  void add(const float* p) { x.push_back(p[0]), y.push_back(p[1]), z.push_back(p[2]); }
  void markers() {
    if (n() > 0) qhprim::pm3(n(), x.data(), y.data(), z.data());
    x.clear(), y.clear(), z.clear();
  }
};

// The sectors a worker handles: the one given, or all 24.
std::vector<int> sectors(int sector) {
  if (sector >= 1 && sector <= 24) return {sector};
  std::vector<int> v(24);
  for (int s = 1; s <= 24; ++s) v[s - 1] = s;
  return v;
}

// The tracks of the CJ track bank: the one given or all; empty without it.
int track_count() {
  const int lcj = RCLINK.I(lk::kCJ);
  const int ltr = live(lcj) ? link(lcj, 4) : 0;
  return live(ltr) && nd(ltr) >= 1 ? std::max(0, std::min<int>(IQ(ltr + 1), nl(ltr))) : -1;
}

}  // namespace

void CJDGEO(const int32_t* list, int n) {
  if (!constants("CJDGEO")) return;
  for (int s = 1; s <= 24; ++s) {
    qhdet::pick(s);
    const bool draw = n > 23 ? list[s - 1] != 0 : (n != 1 || list[0] != 0);
    if (draw) CJPLBO(s, 1, 4);
  }
}

void CJPLBO(int s, int, int) {
  line_bundle("CJGeoLine");
  parameters();
  if (s < 1 || s > 24) return;
  // Radius of wire 0, wire spacing, the wire half-length there and its
  // slope with radius, the sector half-angle.
  const float r1 = CJSECT.R(8), r2 = r1 + float(CJSECT.I(2) + 1) * CJSECT.R(9), a = CJCONS.R(6);
  const float zend = CJSECT.R(13), slope = CJSECT.R(14);
  const float ca = std::cos(a), sa = std::sin(a);
  const float face[7][2] = {{r2 * ca * ca, -r2 * ca * sa}, {r2, 0},          {r2 * ca * ca, r2 * ca * sa},
                            {r1 * ca * ca, r1 * ca * sa},  {r1, 0},          {r1 * ca * ca, -r1 * ca * sa},
                            {r2 * ca * ca, -r2 * ca * sa}};
  float x[14], y[14], z[14];
  // The sector's azimuth: the second of its pair of angles.
  const float c = CJSECT.R(67 + 2 * (s - 1)), sn = CJSECT.R(19 + 2 * (s - 1));
  for (int i = 0; i < 14; ++i) {
    const float* p = face[i % 7];
    const float zz = zend + slope * (std::hypot(p[0], p[1]) - r1);
    x[i] = c * p[0] - sn * p[1];
    y[i] = sn * p[0] + c * p[1];
    z[i] = i < 7 ? zz : -zz;
  }
  qhprim::pl3(14, x, y, z);
  // P13 to P6 and P11 to P4.
  for (auto [a1, b1] : {std::pair{12, 5}, std::pair{10, 3}}) {
    const float ex[2] = {x[a1], x[b1]}, ey[2] = {y[a1], y[b1]}, ez[2] = {z[a1], z[b1]};
    qhprim::pl3(2, ex, ey, ez);
  }
}

void CJDHIT(const int32_t* list, int n) {
  const std::string code = "CJ";
  QHUNPK(&code, 1);
  JCPACK("U");
  if (!constants("CJDHIT")) return;
  if (!cd_bank()) return;
  if (n == 1) {
    const int f = list[0];
    if (f <= 2) {
      CJPLP3(0, f);
    } else {
      marker_bundle("CJHitPmark");
      int nu = 0;
      CJPLU3(0, nu);
      marker_bundle("CJAssHitPmark");
      CJPLAH(0, f - 3);
    }
    return;
  }
  for (int s = 1; s <= std::min(n, 24); ++s)
    if (list[s - 1] > 0) CJPLP3(s, list[s - 1]);
}

void CJPLP3(int sector, int raw) {
  parameters();
  qhdet::pick(0);
  Points pts;
  for (int s : sectors(sector)) {
    int32_t side_bank = 0;
    const int ndig = sector_digits(s, side_bank);
    if (ndig <= 0) continue;
    if (raw == 0) {
      REPORT("CJPLP3", 1, Severity::warning, "input argument IRAWFL not in range");
      return;
    }
    sector_constants(s);
    marker_bundle("CJHitPmark");
    const bool sides = live(side_bank);
    for (int j = 1; j <= ndig; ++j) {
      int b = 0;
      if (sides && j <= nd(side_bank)) b = (IQ(side_bank + j) >> 10) & 1 ? -1 : 1;
      JCPACK("U");
      float p1[3], p2[3];
      int ierr = 0;
      CJCHIT(s, j, p1, p2, ierr);
      if (ierr != 0) continue;
      if (!sides || raw == 2 || b == 0) pts.add(p1), pts.add(p2);
      else pts.add(b > 0 ? p1 : p2);
      if (pts.n() >= 99) pts.markers();
    }
  }
  pts.markers();
}

void CJPLU3(int sector, int& n) {
  n = 0;
  Points pts;
  std::vector<int32_t> work(2000);
  for (int s : sectors(sector)) {
    int32_t side_bank = 0;
    if (sector_digits(s, side_bank) <= 0) continue;
    int nm = 0;
    CJFMIS(s, 2000, work.data(), nm);
    nm = std::clamp(nm, 0, 2000);
    n += nm;
    sector_constants(s);
    for (int k = 0; k < nm; ++k) {
      float p1[3], p2[3];
      int ierr = 0;
      CJCHIT(s, work[k], p1, p2, ierr);
      if (ierr != 0) continue;
      pts.add(p1), pts.add(p2);
      if (pts.n() >= 98) pts.markers();
    }
  }
  pts.markers();
}

void CJPLAH(int track, int mode) {
  if (!cd_bank()) {
    REPORT("CJPLAH", 1, Severity::warning, "Top CD result bank not available");
    return;
  }
  const int lcj = RCLINK.I(lk::kCJ);
  if (!live(lcj)) {
    REPORT("CJPLAH", 2, Severity::warning, "Top CJ result bank not available");
    return;
  }
  const int ntrk = track_count();
  if (ntrk < 0) {
    REPORT("CJPLAH", 3, Severity::warning, "Top CJ track bank not available");
    return;
  }
  if (ntrk == 0) return;
  std::vector<float> x(300), y(300), z(300), e6(6 * 300);
  std::vector<int32_t> codes(300);
  const int first = track > 0 ? track : 1, last = track > 0 ? track : ntrk;
  for (int t = first; t <= last; ++t) {
    int nh = 0, ierr = 0;
    CJGTRH(t, 300, 1, nh, codes.data(), x.data(), y.data(), z.data(), e6.data(), ierr);
    nh = std::clamp(nh, 0, 300);
    if (ierr != 0 || nh == 0) continue;
    if (mode == 0) GPP3(nh, x.data(), y.data(), z.data(), 0.7f);
    else if (mode == 1) qhprim::pm3(nh, x.data(), y.data(), z.data());
    else qhprim::pl3(nh, x.data(), y.data(), z.data());
  }
}

void CJDREC(const int32_t* list, int) {
  const int f = list[0];
  if (!cd_bank() || !live(RCLINK.I(lk::kCJ))) return;
  int ierr = 0;
  QHSPLT("CJTrackLine", ierr);
  QHSPMT("CJTrkExtraPmark", ierr);
  QHSTXT("CJTrackText", ierr);
  CJPLT3(0, f % 10 - 1, f / 10 + 1);
}

void CJPLT3(int track, int label, int mode) {
  const int ntrk = track_count();
  if (ntrk <= 0) return;
  std::vector<int32_t> hits(300);
  std::vector<float> xyz(900), err(9 * 300);
  const int first = track > 0 ? track : 1, last = track > 0 ? track : ntrk;
  for (int t = first; t <= last; ++t) {
    qhdet::pick(t);
    int nh = 0, iok = 0;
    CJHITL(t, 300, nh, hits.data());
    nh = std::clamp(nh, 0, 300);
    if (nh == 0) continue;
    CJGETH(nh, hits.data(), 1, xyz.data(), err.data(), iok);
    if (iok != 1) continue;
    if (mode == 2) {
      float h[5], cov[15], dir[900], slen[300];
      int ierr = 0;
      CJFPTP(t, h, cov, ierr);
      std::vector<float> on(900);
      QWSWIM(h[0], h[1], h[2], h[3], h[4], nh, xyz.data(), on.data(), dir, slen);
      xyz = on;
    }
    std::vector<float> x(nh), y(nh), z(nh);
    for (int k = 0; k < nh; ++k) x[k] = xyz[3 * k], y[k] = xyz[3 * k + 1], z[k] = xyz[3 * k + 2];
    qhprim::pl3(nh, x.data(), y.data(), z.data());
    if (label != 0) {
      const float tdx[2] = {1, 0.0001f}, tdy[2] = {0.0001f, 1}, tdz[2] = {0.0001f, 0.0001f};
      qhprim::tx3(x[nh - 1], y[nh - 1], z[nh - 1], tdx, tdy, tdz, fortran::format(fortran::I(3, t)));
    }
  }
}
