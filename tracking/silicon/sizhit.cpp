// Space hits from the clusters: the centroid to a local point with the
// strip pitch, the optional non-planarity of the wafer, the detector's
// placement to global; errors from the intrinsic resolution and the
// overall alignment.
#include <cmath>
#include <map>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/framework.hpp"
#include "tracking/silicon/detail/siutil.hpp"

namespace {

using fortran::F;
using fortran::I;
using si::detail::debug;
using si::detail::find_below;
using zebra::bank::down;
using zebra::bank::iword;
using zebra::bank::live;

// The global point of the cluster bank cl on detector idet (0: r-phi).
void cluster_point(int cl, int idet, float* xglob);

float algn(int k) { return SIFFRD.R(sif::value(sif::kAlgn, k)); }
int ialgn(int k) { return SIFFRD.I(sif::value(sif::kAlgn, k)); }

// Books one SIHI and its SIHX and fills the words they share.
void book_hit(int id, int ladder, int idet, const float* xg, float erphi, float ez, int clusid, const float* xl) {
  const int hi = si::detail::book(ixevent(), RCLINK.I(lk::kSI), 1, "SIHI", 0, 0, 15, SIZBIO.I(sizb::kSihi));
  SILINK.I(silk::kSihi) = hi;
  const int hx = si::detail::book(ixevent(), RCLINK.I(lk::kSI), 4, "SIHX", 0, 0, 20, SIZBIO.I(sizb::kSihx));
  SILINK.I(silk::kSihx) = hx;
  const int l = SILINK.I(silk::kSihi);
  IQ(l + 1) = id, IQ(l + 2) = ladder, IQ(l + 3) = idet;
  for (int k = 0; k < 3; ++k) Q(l + 4 + k) = xg[k];
  Q(l + 11) = std::hypot(xg[0], xg[1]);
  Q(l + 12) = std::atan2(xg[1], xg[0]);
  Q(l + 13) = erphi, Q(l + 14) = ez;
  Q(l + 15) = static_cast<float>(clusid);
  IQ(hx + 1) = id, IQ(hx + 2) = ladder, IQ(hx + 3) = idet;
  for (int k = 0; k < 3; ++k) Q(hx + 4 + k) = Q(hx + 8 + k) = xl[k], Q(hx + 11 + k) = xg[k];
  Q(hx + 7) = static_cast<float>(clusid);
  ++IQ(RCLINK.I(lk::kSI) + 1);
}

}  // namespace

void SIZHIT() {
  if (debug()) REPORT("SIZHIT", 1, Severity::info, "Fill silicon hit banks");
  const int si = down(RCLINK.I(lk::kCD), 8);
  RCLINK.I(lk::kSI) = live(si) ? si : 0;
  if (!live(si)) return REPORT("SIZHIT", 2, Severity::error, "Silicon bank nonexistent");
  if (!si::detail::sict()) return REPORT("SIZHIT", 3, Severity::error, "Silicon constants bank nonexistent");
  if (!si::detail::sige()) return REPORT("SIZHIT", 4, Severity::error, "Silicon geometry bank nonexistent");
  if (const int ns = zebra::bank::ns(si); ns < 4) MZPUSH(ixstor(), RCLINK.I(lk::kSI), 4 - ns, 0, "R");
  int32_t head = down(RCLINK.I(lk::kSI), 2);
  if (!live(head)) return;
  ZSORTI(ixstor(), head, 1);
  const float ir = algn(5), iz = algn(6), ar = algn(7), az = algn(8);

  // Hits of each ladder code so far: those already in the chain, then ours.
  std::map<int, int> booked;
  for (int l : zebra::bank::chain(down(RCLINK.I(lk::kSI), 1))) ++booked[iword(l, 2)];
  int32_t& cl = SILINK.I(silk::kSicl);
  int guard = 0;
  for (cl = down(RCLINK.I(lk::kSI), 2); live(cl) && guard++ < 1000000; cl = LQ(cl)) {
    const int clusid = IQ(cl + 1), ladder = IQ(cl + 2);
    int barrel = 0;
    SILTOB(ladder, barrel);
    if (barrel == 0) return REPORT("SIZHIT", 5, Severity::error, "Unknown barrel number");
    const int siba = find_below(si::detail::sige(), barrel);
    if (!siba) return REPORT("SIZHIT", 6, Severity::error, "Unknown barrel number in SIBA bank");
    // SILTOB has just found the ladder under this very barrel bank.
    const int sila = siba == SILINK.I(silk::kSiba) ? SILINK.I(silk::kSila) : si::detail::ladder_below(siba, ladder);
    if (!sila) return REPORT("SIZHIT", 7, Severity::error, "Unknown ladder number in SILA bank");
    const int ndet = iword(sila, 3);
    if (debug()) {
      REPORT("SIZHIT", 8, Severity::warning, fortran::format("Intrinsic hit errors r-phi and r-z", F(10, 4, ir), F(10, 4, iz)));
      REPORT("SIZHIT", 9, Severity::warning,
             fortran::format("Overall alignment error r-phi and r-z ", F(10, 4, ar), F(10, 4, az)));
    }
    const int h = 1 + booked[ladder];
    float xg[3] = {0, 0, 0}, xl[3] = {0, 0, 0};
    if (ladder < 100) {
      cluster_point(cl, 0, xg);
      SIOTOL(xg, barrel, ladder, 2, xl);
      const float ez = std::sqrt(ar * ar + (ladder % 100 > 27 ? 144.0f : 324.0f));
      book_hit(1000 * ladder + h, ladder, 0, xg, std::sqrt(ir * ir + ar * ar), ez, clusid, xl);
      ++booked[ladder];
    } else {
      for (int d = 1; d <= ndet; ++d) {
        xg[0] = xg[1] = xg[2] = 0;
        cluster_point(cl, d, xg);
        SIOTOL(xg, barrel, ladder, d, xl);
        float sz = iz;
        if (ialgn(9) > 0) {
          const float c = std::cos(std::fabs(std::atan2(xg[2], std::hypot(xg[0], xg[1]))));
          sz = iz / (c * c);
        }
        book_hit(1000 * ladder + 100 * d + h, ladder, d, xg, std::sqrt(9.0f + az * az), std::sqrt(sz * sz + az * az),
                 clusid, xl);
        ++booked[ladder];
      }
    }
  }
}

void SICTOH(int clusid, int idet, float* xglob) {
  const int si = down(RCLINK.I(lk::kCD), 8);
  if (!live(si)) return REPORT("SICTOH", 1, Severity::error, "Silicon bank nonexistent");
  const int head = down(si, 2);
  if (!live(head)) return REPORT("SICTOH", 2, Severity::error, "Silicon cluster bank nonexistent");
  const int cl = si::detail::find(head, clusid);
  if (!cl) return REPORT("SICTOH", 3, Severity::warning, fortran::format("Cluster", I(9, clusid), "not found"));
  cluster_point(cl, idet, xglob);
}

namespace {

void cluster_point(int cl, int idet, float* xglob) {
  const int ladder = iword(cl, 2);
  const float pos = Q(cl + 5);
  float halfd[3], xlim[4], pitch = 0, fpitch = 0, x0 = 0, xlo = 0, xhi = 0;
  int nchan = 0, nstrip = 0, nfine = 0, c0 = 0;
  SIDETX(ladder, halfd, nchan, nstrip, pitch, nfine, fpitch, c0, x0, xlim, xlo, xhi);
  float pt[3] = {0, 0, 0};
  if (ladder < 100) pt[0] = x0 + (pos - c0) * pitch;
  else pt[2] = x0 - (pos - c0) * pitch;
  float out[3];
  SINPLA(ladder, idet, pt, out);
  pt[1] = out[1];
  SICTOX(ladder, idet == 0 ? 2 : idet, pt, xglob);
}

}  // namespace

void SINPLA(int ladder, int idet, const float* xin, float* xout) {
  for (int k = 0; k < 3; ++k) xout[k] = xin[k];
  const int mode = ialgn(4);
  if (mode < 1 || mode > 10 || idet < 1 || idet > 3) return;
  const int sict = si::detail::sict();
  if (!sict) return REPORT("SINPLA", 1, Severity::error, "SICT bank nonexistent");
  const int sial = down(sict, 2);
  if (!live(sial)) return REPORT("SINPLA", 2, Severity::error, "SIAL bank nonexistent");
  if (!live(down(sial, 1))) return REPORT("SINPLA", 3, Severity::error, "SISB bank nonexistent");
  int barrel = 0;
  SILTOB(ladder, barrel);
  const int sisb = find_below(sial, barrel);
  if (!sisb) return REPORT("SINPLA", 4, Severity::error, fortran::format("Cannot find REQUIRED BARREL", I(10, barrel)));
  if (!live(down(sisb, 1))) return REPORT("SINPLA", 5, Severity::error, "SISL bank nonexistent");
  const int sisl = find_below(sisb, ladder);
  if (!sisl) return REPORT("SINPLA", 6, Severity::error, fortran::format("Cannot find REQUIRED LADDER", I(10, ladder)));
  static constexpr int kSwitch[10][3] = {{1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0},
                                         {0, 1, 1}, {1, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  const int* s = kSwitch[mode - 1];
  const float x = xin[0], y = xin[1], z = xin[2];
  const float zl = z + (idet - 2) * zebra::bank::rword(sial, 11);
  const float tau = zebra::bank::rword(sisl, 32), b = zebra::bank::rword(sisl, 33);
  const float bow = b * (0.5f - zl * zl / 78.7674f);
  const float twist = x * std::sin(tau * 0.0174532f * zl / 8.8751f);
  auto g = [&](int k) { return zebra::bank::rword(sisl, 24 + 9 * idet + k); };
  const bool xpos = std::fabs(x) < 0.0001f || x >= 0, zpos = std::fabs(z) < 0.0001f || z >= 0;
  const float centre = g(5), xn = g(xpos ? 4 : 6), zn = g(zpos ? 8 : 2), corner = g(xpos ? (zpos ? 9 : 3) : (zpos ? 7 : 1));
  const float e1 = centre + (xn - centre) * std::fabs(x) / 1.5698f;
  const float e2 = zn + (corner - zn) * std::fabs(x) / 1.5698f;
  const float grid = e1 + (e2 - e1) * std::fabs(z) / 2.8491f;
  xout[1] = y + s[0] * bow + s[1] * twist + s[2] * grid;
}

void SICTOX(int ladder, int idet, const float* xloc, float* xglob) {
  xglob[0] = xglob[1] = xglob[2] = 0;
  if (!si::detail::sict()) return REPORT("SICTOX", 1, Severity::error, "Silicon constants bank nonexistent");
  const int sige = si::detail::sige();
  if (!sige) return REPORT("SICTOX", 2, Severity::error, "Silicon geometry bank nonexistent");
  int barrel = 0;
  SILTOB(ladder, barrel);
  const int siba = barrel ? find_below(sige, barrel) : 0;
  // SILTOB has just found the ladder under this very barrel bank.
  const int sila = !siba                          ? 0
                   : siba == SILINK.I(silk::kSiba) ? SILINK.I(silk::kSila)
                                                   : si::detail::ladder_below(siba, ladder);
  const int side = sila ? find_below(sila, idet) : 0;
  if (!side)
    return REPORT("SICTOX", 3, Severity::error,
                  fortran::format("Error for barrel", I(3, barrel), "ladder", I(6, ladder), "detector", I(3, idet)));
  const double d2r = fortran::pi<double> / 180.0;
  for (int k = 0; k < 3; ++k) xglob[k] = Q(side + 5 + k);
  for (int a = 0; a < 3; ++a) {
    const double th = Q(side + 8 + 2 * a) * d2r, ph = Q(side + 9 + 2 * a) * d2r;
    const double u[3] = {std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)};
    for (int k = 0; k < 3; ++k) xglob[k] += static_cast<float>(xloc[a] * u[k]);
  }
}
