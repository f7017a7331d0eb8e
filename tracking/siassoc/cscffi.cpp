// The fit bank of one fit of a track: its parameter sets, after a check of
// their error matrices, and one sub-bank per point quantity.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "kernlib/kernlib.hpp"
#include "libs/qw.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/siassoc/detail/csstate.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::A;
using fortran::I;
using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;

// A helix is present when its curvature is set; then its covariance must
// have a positive diagonal.
bool wrong(const float* h, const float* c) {
  if (h == nullptr || h[0] == 0) return false;
  return !cs::positive_diagonal(c);
}

const auto diagonal = cs::diagonal_text;

// One real word per point below link j of the fit bank.
void per_point(int32_t& slot, int j, const char* id, int npt, const float* v) {
  slot = 0;
  MZBOOK(ixevent(), slot, CSLINC.I(cslk::kCscf), -j, id, 0, 0, npt, 3, 0);
  for (int i = 0; i < npt; ++i) Q(slot + 1 + i) = v ? v[i] : 0.0f;
}

}  // namespace

namespace {
void cffi(int itrk, int ifcode, int icomb, int npt, const int32_t* ihit, const float* partrk, const float* errtrk,
          const float* parfit, const float* errfit, const float* partun, const float* errtun, const int32_t* nhit,
          const CsFitPoints& pts) {
  const int cs = RCLINK.I(lk::kCS);
  int32_t& ct = CSLINC.I(cslk::kCsct);
  const int found = live(cs) ? zebra::bank::chain_find(link(cs, 3), [itrk](int l) { return iword(l, 1) == itrk; }) : 0;
  if (!found) return REPORT("CSCFFI", 91, Severity::warning, "No CSCT bank found");
  ct = found;
  std::string name;
  CSNAME(icomb, name);
  const int kind = icomb < 1000000 ? 1 : 2;
  if (zebra::bank::chain_find(link(ct, kind), [icomb](int f) { return iword(f, 2) == icomb; }))
    return REPORT("CSCFFI", 92, Severity::error,
                  fortran::format("CSCF bank already exists for track", I(3, itrk), ", fit", A(8, name)));
  const bool bad_trk = wrong(partrk, errtrk), bad_fit = wrong(parfit, errfit), bad_tun = wrong(partun, errtun);
  if (bad_trk) REPORT("CSCFFI", 10, Severity::warning, fortran::format("ERRTRK wrong for trk", I(3, itrk), ":") + diagonal(errtrk));
  if (bad_fit) REPORT("CSCFFI", 11, Severity::warning, fortran::format("ERRFIT wrong for trk", I(3, itrk), ":") + diagonal(errfit));
  if (bad_tun) REPORT("CSCFFI", 12, Severity::warning, fortran::format("ERRTUN wrong for trk", I(3, itrk), ":") + diagonal(errtun));
  if ((bad_trk || bad_fit || bad_tun) && csff_i(csff::kFlags, 2) == 0) return;

  IQ(ct + 2) += 1;
  int32_t& cf = CSLINC.I(cslk::kCscf);
  cf = 0;
  MZBOOK(ixevent(), cf, ct, -kind, "CSCF", 20, 20, 98, CSZBIO.I(cszb::kCscf), 0);
  IQ(cf + 1) = itrk, IQ(cf + 2) = icomb, IQ(cf + 3) = ifcode;
  IQ(cf + 4) = nhit[0] + nhit[1] + nhit[2] + nhit[3];
  IQ(cf + 5) = 100 * nhit[7] + nhit[6];
  for (int k = 0; k < 5; ++k) IQ(cf + 6 + k) = nhit[1 + k];
  auto put = [&](int w, const float* h, const float* c) {
    for (int k = 0; k < 5; ++k) Q(cf + w + k) = h ? h[k] : 0.0f;
    for (int k = 0; k < 15; ++k) Q(cf + w + 5 + k) = c ? c[k] : 0.0f;
  };
  put(11, partrk, errtrk);
  put(50, parfit, errfit);
  put(70, partun, errtun);
  if (partrk && partrk[0] != 0) {
    float x[3], p[3], q = 0;
    int ierr = 0;
    QWOTOP(partrk, x, p, q, CTOCR.R(ctocr::kField), ierr);
    if (ierr == 0) {
      Q(cf + 38) = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
      Q(cf + 39) = std::hypot(p[0], p[1]);
      Q(cf + 40) = q;
    }
  }
  if (partun) Q(cf + 41) = partun[3], Q(cf + 42) = partun[4];
  if (errtun) Q(cf + 43) = errtun[9], Q(cf + 44) = errtun[13], Q(cf + 45) = errtun[14];
  if (CRO.I(cro::kDebug) > 1 || CSDBUG.I(1) > 0)
    REPORT("CSCFFI", icomb / 1000000 + 1, Severity::info,
           fortran::format("Lift CSCF bank: track", I(3, itrk), ", IFCODE=", I(3, ifcode), ", fit=", A(8, name),
                           ", NPT=", I(4, npt)));

  if (npt > 0) {
    per_point(CSLINC.I(cslk::kCsfr), 1, "CSFR", npt, pts.resxy);
    std::vector<float> r(npt, 0.0f), phi(npt, 0.0f);
    for (int i = 0; i < npt && pts.x && pts.y; ++i) {
      r[i] = std::hypot(pts.x[i], pts.y[i]);
      phi[i] = r[i] > 0 ? std::atan2(pts.y[i], pts.x[i]) : 0.0f;
    }
    per_point(CSLINC.I(cslk::kCsrr), 2, "CSRR", npt, r.data());
    per_point(CSLINC.I(cslk::kCsfi), 3, "CSFI", npt, phi.data());
    per_point(CSLINC.I(cslk::kCsxr), 4, "CSXR", npt, pts.xms);
    per_point(CSLINC.I(cslk::kCszr), 6, "CSZR", npt, pts.resz);
    per_point(CSLINC.I(cslk::kCszz), 9, "CSZZ", npt, pts.z);
    per_point(CSLINC.I(cslk::kCsss), 10, "CSSS", npt, pts.s);
    per_point(CSLINC.I(cslk::kCsw1), 11, "CSW1", npt, pts.sigxy);
    per_point(CSLINC.I(cslk::kCsw2), 12, "CSW2", npt, pts.sigz);
    per_point(CSLINC.I(cslk::kCsro), 13, "CSRO", npt, pts.alpha);
    per_point(CSLINC.I(cslk::kCswr), 14, "CSWR", npt, pts.work);
    int32_t& th = CSLINC.I(cslk::kCsth);
    th = 0;
    MZBOOK(ixevent(), th, cf, -15, "CSTH", 0, 0, npt, 2, 0);
    for (int i = 0; i < npt; ++i) IQ(th + 1 + i) = ihit ? ihit[i] : 0;
    if (ifcode % 16 == 2 && csff_i(csff::kFlags, 15) != 0) {
      const int n = std::min(npt, kCshit3Points);
      int32_t& kb = CSLINC.I(cslk::kCskb);
      kb = 0;
      MZBOOK(ixevent(), kb, cf, -5, "CSKB", 0, 0, 9 * n, 3, 0);
      for (int k = 0; k < 9 * n; ++k) Q(kb + 1 + k) = CSHIT3.R(1 + k);
    }
    for (int j : {cslk::kCsfr, cslk::kCsrr, cslk::kCsfi, cslk::kCsxr, cslk::kCszr, cslk::kCszz, cslk::kCsss,
                  cslk::kCsw1, cslk::kCsw2, cslk::kCsro, cslk::kCswr, cslk::kCsth, cslk::kCskb})
      CSLINC.I(j) = 0;
  }

  // The largest code first.
  int32_t& head = LQ(ct - kind);
  ZSORTI(ixstor(), head, 2);
  ZTOPSY(ixstor(), LQ(ct - kind));
}
}  // namespace

void CSCFFI(int itrk, int ifcode, int icomb, int npt, const int32_t* ihit, const float* partrk,
            const float* errtrk, const float* parfit, const float* errfit, const float* partun, const float* errtun,
            const int32_t* nhit, const CsFitPoints& pts) {
  CSSAVE(6);
  cffi(itrk, ifcode, icomb, npt, ihit, partrk, errtrk, parfit, errfit, partun, errtun, nhit, pts);
  CSSAVE(-6);
}
