// The presampler drawn: its cylinder, its raw strips wound on the cylinder
// and its wires with the charge-division z, its clusters; and the barrel
// time-of-flight hits as shell segments with their times.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "display/display.hpp"
#include "display/qh_bundles.hpp"
#include "display/qh_det.hpp"
#include "display/qh_det_services.hpp"
#include "display/qh_primitives.hpp"
#include "bridges/phigs_bridge.hpp"
#include "calorimetry/em/pb/pb.hpp"
#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;
using zebra::bank::nl;

void line(const char* b) {
  int e = 0;
  QHSPLT(b, e);
}
void marker(const char* b) {
  int e = 0;
  QHSPMT(b, e);
}

// The upper half of a bank's first word (its I/O control), 0 when the
// first word cannot be found.
int io_control(int l) {
  // The number of links fixes where the first word can lie: with 2 links and nio 1 it is at l - 4,
  // and its low half must read 15, which is nio + n + 12.
  const int n = nl(l);
  for (int nio = 0; nio <= 15; ++nio) {
    const uint32_t w = static_cast<uint32_t>(LQ(l - n - nio - 1));
    if (int(w & 0xFFFF) == nio + n + 12) return int(w >> 16);
  }
  return 0;
}

bool padding(int32_t w) { return w == -1 || w == 65535; }

// PBDHIT sets these fields once per call, then hands each group of data words to strips or wires.
// The two flags choose the channel offset and how the words are read.
struct Decoder {
  const PbParm& p = PBPARM;
  float zl = 0, f = 1;
  int ped = 0;
  bool simulated = false, status2 = false;

  // Along a strip z + sigma * arc stays equal to zc, with the arc measured from the middle of the
  // sector. That middle is pi/16, or 11.25 degrees, for sector 0.
  void strips(int s, int b, int c0, int n, const int32_t* data) const {
    const float r = p.KRADI, h = std::fabs(p.KRPHIL), dl = 2 * h / 25, dphi = r != 0 ? dl / r : 0;
    const float sigma = b == 1 ? -1.0f : 1.0f, phs = (float(s) + 0.5f) * fortran::pi<float> / 8;
    if (!simulated && !status2) c0 -= 2;
    for (int j = 0; j < n; ++j) {
      const int c = c0 + j;
      if (c <= 3) continue;
      if (c > 476) return;
      // Real data still carry the pedestal in their low 12 bits, simulated data do not. A result
      // of 40 or less draws nothing.
      const int a = (data[j] & 0xFFF) - (simulated ? 0 : ped);
      if (a <= 40) continue;
      const float zc = (float(c) - 239.5f) * p.KSTWID * p.KSQ2;
      float z1 = zc + sigma * h, s1 = -h;
      // An end past KZMAX is moved to the limit and its arc worked out again from zc, which keeps
      // the shortened strip on the same helix.
      if (std::fabs(z1) > p.KZMAX) z1 = sigma * p.KZMAX, s1 = sigma * (zc - z1);
      float z2 = zc - sigma * h, s2 = h;
      if (std::fabs(z2) > p.KZMAX) z2 = sigma * p.KZMIN, s2 = sigma * (zc - z2);
      const float steps = dl > 0 ? (s2 - s1) / dl : 0;
      // An uncut strip is about 25 steps long and is held to 25 points. One cut to 10.4 steps gets
      // 11: ten at whole steps and the last at the true end.
      const int np = std::isfinite(steps) ? std::clamp(int(steps) + 1, 1, 25) : 1;
      std::vector<float> x(np), y(np), z(np);
      const float ph1 = (r != 0 ? s1 / r : 0) + phs;
      for (int q = 1; q <= np; ++q) {
        float ang = ph1 + float(q - 1) * dphi, zz = z1 - sigma * float(q - 1) * dl;
        if (q == 1) ang = ph1, zz = z1;
        if (q == np && np > 1) ang = (r != 0 ? s2 / r : 0) + phs, zz = z2;
        x[q - 1] = r * std::cos(ang), y[q - 1] = r * std::sin(ang), z[q - 1] = zz;
      }
      qhprim::pl3(np, x.data(), y.data(), z.data());
    }
  }

  // Data words are taken in pairs. The wire is drawn before its z is known, so a pair with too
  // small a sum or a z out of range still shows the wire, without a marker.
  void wires(int s, int b, int c0, int n, const int32_t* data) const {
    const float r = p.KRADI, phs = (float(s) + 0.5f) * fortran::pi<float> / 8;
    if (!simulated && !status2) c0 -= 1;
    for (int m = 0; m < n / 2; ++m) {
      const int d1 = data[2 * m], d2 = data[2 * m + 1];
      int w = 0;
      bool outer = false;
      if (simulated) {
        w = b + 2 * c0;
        outer = w % 2 != 0;
      } else if (!status2) {
        const int t = b + m;
        // Neighbours come swapped: with b 0 and c0 10, pairs 0 to 3 go to wires 21, 20, 23 and 22,
        // the first and third of them outer.
        w = 2 * c0 + m + 1 - 2 * (t % 2);
        outer = t % 2 == 0;
      } else {
        // Here b fixes the layer for the whole group and the wires go in steps of two: b 1 and c0
        // 10 give 20, 22, 24.
        w = (1 - b) + 2 * c0 + 2 * m;
        outer = b == 1;
      }
      if (w < 0 || w > 191) continue;
      const float rw = outer && p.KZSCAL != 0 ? r / p.KZSCAL : r;
      float sw = 0;
      PBWPHI(s, float(w), sw);
      const float alpha = (r != 0 ? sw / r : 0) + phs;
      const float px = rw * std::cos(alpha), py = rw * std::sin(alpha);
      const float x[2] = {px, px}, y[2] = {py, py}, zz[2] = {p.KZMIN, p.KZMAX};
      qhprim::pl3(2, x, y, zz);
      float z = 0;
      if (!simulated) {
        // The minimum of 81 also keeps the division below away from zero.
        const int sum = (d2 & 32767) - 2 * ped;
        if (sum < 81 || f == 0) continue;
        z = float(d1) * zl / f / float(sum);
        if (w % 2 == 0 && p.KZSCAL != 0) z /= p.KZSCAL;
      } else {
        // Simulated z is stored in tenths with 500 added: 5120 stands for 12.
        z = float(d2) / 10 - 500;
        if (w % 2 != 0 && p.KZSCAL != 0) z /= p.KZSCAL;
      }
      // The negated test drops a NaN as well.
      if (!(std::fabs(z) <= zl)) continue;
      qhprim::pm3(1, &px, &py, &z);
    }
  }
};

}  // namespace

void PBDGEO(const int32_t* list, int) {
  if (list[0] == 0) return;
  const PbParm& p = PBPARM;
  line("PBGeoLine");
  for (int i = 0; i <= 15; ++i) {
    qhdet::pick(i + 1);
    const float a = float(i) * fortran::pi<float> / 8;
    const float x[2] = {p.KRADI * std::cos(a), p.KRADI * std::cos(a)};
    const float y[2] = {p.KRADI * std::sin(a), p.KRADI * std::sin(a)}, z[2] = {p.KZMIN, p.KZMAX};
    qhprim::pl3(2, x, y, z);
  }
  qhdet::pick(0);
  const float two_pi = 2 * fortran::pi<float>;
  for (float zc : {p.KZMIN, p.KZMAX}) {
    std::vector<float> x(361), y(361), z(361, zc);
    for (int k = 1; k <= 360; ++k) {
      const float a = float(k) * (two_pi / 360);
      x[k - 1] = p.KRADI * std::cos(a), y[k - 1] = p.KRADI * std::sin(a);
    }
    x[360] = x[0], y[360] = y[0];
    qhprim::pl3(361, x.data(), y.data(), z.data());
  }
  line("StandardLine");
}

// A list of one flag applies to all sectors, a longer one holds a flag per sector, and sectors
// past its end are not drawn. Any flag but 0 draws wires; strips need 2 or more.
void PBDHIT(const int32_t* list, int n) {
  if (n == 1 && list[0] == 0) return;
  const std::string code = "PB";
  QHUNPK(&code, 1);
  qhdet::pick(0);
  line("PBHitLine");
  const int ldac = RCLINK.I(lk::kDAC);
  if (!live(ldac)) return;
  // The link is read again after the call, which may have put the bank there.
  if (!live(link(ldac, 5))) PBCADF("PBCT");
  const int lct = link(ldac, 5);
  if (!live(lct) || nd(lct) < 29) return;
  Decoder dec;
  dec.zl = Q(lct + 28), dec.f = Q(lct + 29);
  if (!live(link(lct, 3))) {
    REPORT("PBDHIT", 5, Severity::warning, "PB Online Clustering Bank not found");
    PBCADF("PBEL");
  }
  const int lel = link(link(ldac, 5), 3);
  if (!live(lel) || nd(lel) < 1) return;
  // Converting a float outside the int range is undefined, so it is clamped first; a NaN or
  // infinity counts as pedestal 0.
  dec.ped = std::isfinite(Q(lel + 1)) ? int(std::clamp(Q(lel + 1), -1e9f, 1e9f)) : 0;
  qhprim::attr("PSMKSC", {0.25f});
  PSMKSC(0.25f);
  const int lda = RCLINK.I(lk::kDA);
  int32_t lraw = live(lda) ? link(lda, 5) : 0;
  auto done = [] { marker("StandardPmark"); };
  if (!live(lraw) || io_control(lraw) != 1) return done();
  dec.simulated = IQ(RCLINK.I(lk::kREV) + 1) == 5;
  dec.status2 = (IQ(lraw) & 2) != 0;
  // A raw bank without links has nowhere to hang the unpacked bank, so it is grown by one. A push
  // can move banks, hence the fresh read from the top.
  if (nl(lraw) < 1) MZPUSH(ixevent(), lraw, 1, 0, "I");
  lraw = link(RCLINK.I(lk::kDA), 5);
  int nw = 0;
  if (!live(link(lraw, 1))) {
    int32_t lup = 0, sup = lraw;
    MZBOOK(ixevent(), lup, sup, -1, "PBUP", 0, 0, 2 * nd(lraw), 2, 0);
    PBUNPK(nw);
  } else {
    nw = nd(lraw) >= 1 ? IQ(lraw + 1) : 0;
  }
  lraw = link(RCLINK.I(lk::kDA), 5);
  const int lup = link(lraw, 1);
  if (!live(lup)) return done();
  nw = std::min(nw, nd(lup));
  const int32_t* w = &IQ(lup + 1);  // w[k - 1] is word k
  int k = 1;
  while (k < nw - 4) {
    while (k <= nw && padding(w[k - 1])) {
      if (k >= nw - 4) return done();
      ++k;
    }
    if (k > nw) return done();
    const int32_t a = w[k - 1];
    // Groups are found by adding up counts, so a word without bit 15 means the position is lost
    // and the rest cannot be decoded.
    if (!(a & 32768)) {
      REPORT("PBDHIT", 3, Severity::error, "Missing address flag where expected");
      return done();
    }
    // For example 40468 is 32768 + 3 * 2048 + 1024 + 512 + 20: a wire group of sector 3 with b 1
    // and first channel 20.
    const int s = (a >> 11) & 15, b = (a >> 9) & 1, c0 = a & 511;
    const bool wire = (a & 1024) != 0;
    const int cnt = k + 1 <= nw ? w[k] : 0;
    // The group's data words, as many as the bank holds.
    const int ndata = std::clamp(cnt, 0, std::max(0, nw - (k + 1)));
    const int f = n >= 2 ? (s + 1 <= n ? list[s] : 0) : list[0];
    if (!(n >= 2 && f == 0)) {
      const int32_t* data = &w[k + 1];
      if (!wire && f >= 2) dec.strips(s, b, c0, ndata, data);
      if (wire) dec.wires(s, b, c0, ndata, data);
    }
    // A negative count would step k back or leave it short of the next group.
    if (cnt < 0) break;
    k += cnt + 2;
  }
  line("StandardLine");
  done();
}

void PBDREC(const int32_t* list, int) {
  if (list[0] == 0) return;
  line("PBRecLine");
  const float r = PBPARM.KRADI, rs = r * 1.4142135f;
  const int lpb = RCLINK.I(lk::kPB);
  for (int lc : zebra::bank::chain(live(lpb) ? link(lpb, 2) : 0)) {
    if (nd(lc) < 24) continue;
    const int id = IQ(lc + 1);
    qhdet::pick(id);
    // The cluster number over 10000 is the sector counted from 1: 30012 gives 3 and a middle of
    // 2.5 * 22.5 = 56.25 degrees.
    const float phc = (float(id / 10000) - 0.5f) * fortran::pi<float> / 8;
    const float ua = Q(lc + 21), ub = Q(lc + 22), va = Q(lc + 23), vb = Q(lc + 24);
    // The corners lie in axes turned by 45 degrees: u = v = 10 gives no angle offset and z 14.14.
    // The first corner is repeated to close the outline.
    const float uv[5][2] = {{ua, va}, {ub, va}, {ub, vb}, {ua, vb}, {ua, va}};
    float x[5], y[5], z[5];
    for (int i = 0; i < 5; ++i) {
      const float ang = phc + (rs != 0 ? (uv[i][0] - uv[i][1]) / rs : 0);
      x[i] = r * std::cos(ang), y[i] = r * std::sin(ang), z[i] = (uv[i][0] + uv[i][1]) / 1.4142135f;
    }
    qhprim::pl3(5, x, y, z);
  }
  line("StandardLine");
}

void TBDHIT(const int32_t* list, int) {
  const std::string code = "TB";
  QHUNPK(&code, 1);
  const int lec = RCLINK.I(lk::kEC);
  if (!live(lec)) return;
  // Missing hits are rebuilt when the raw bank at link 4 is there, and the EC pointer is then read
  // afresh.
  if (!live(link(lec, 1))) {
    const int lda = RCLINK.I(lk::kDA);
    if (!live(lda) || !live(link(lda, 4))) return;
    REPORT("TBDHIT", 2, Severity::info, "Calling TBBAT to recreate hits");
    qhdet::services().tbbat();
    if (!live(link(RCLINK.I(lk::kEC), 1))) return;
  }
  const int ltb = link(RCLINK.I(lk::kEC), 1);
  const bool labels = list[0] == 2;
  marker("TOFHitPmark");
  line("TOFHitLine");
  if (labels) {
    int e = 0;
    QHSTXT("TBText", e);
    qhprim::attr("PSTXAL", {1, 3});
  }
  for (int lh : zebra::bank::chain(link(ltb, 1))) {
    if (nd(lh) < 9 || IQ(lh + 2) != 0) continue;
    const float th = Q(lh + 4), dth = Q(lh + 5), ph = Q(lh + 6);
    if (!std::isfinite(th) || !std::isfinite(dth) || !std::isfinite(ph)) continue;
    qhdet::pick(IQ(lh + 1));
    QHBOX(233.95f, 238.45f, th - dth, th + dth, ph - 0.0191f, ph + 0.0191f, "RXY ");
    if (!labels) continue;
    const float t = Q(lh + 9) / 1000;
    // Up to 99 the time fits the five-character field even with a sign, as in -99.0; the negated
    // test also turns away a NaN.
    if (!(std::fabs(t) <= 99.0f)) {
      REPORT("TBDHIT", 1, Severity::warning, "Time of flight>99ns - not drawn");
      continue;
    }
    std::string s = fortran::format(fortran::F(5, 1, t));
    s.resize(5, ' ');
    // The text runs inward along the radius, and its up direction is a quarter turn from that.
    const float tdx[2] = {-std::cos(ph), -std::cos(ph + 1.57f)}, tdy[2] = {-std::sin(ph), -std::sin(ph + 1.57f)};
    const float tdz[2] = {0.00001f, 0.00001f};
    qhprim::tx3(234.2f * std::cos(ph), 234.2f * std::sin(ph), Q(lh + 8), tdx, tdy, tdz, s);
  }
}
