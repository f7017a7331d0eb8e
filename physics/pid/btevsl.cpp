// The b-tagging library's event and track selection: the per-event reset,
// the z-unconstrained track parameters, the good tracks and ECAL clusters,
// and the helix table of a track list for the vertex fits.
#include <algorithm>
#include <cmath>
#include <string>

#include "calib/su/su.hpp"
#include "dst/blk.hpp"
#include "dst/dst.hpp"
#include "dst/fixups/fixups.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "physics/pid/bt.hpp"
#include "tracking/vertex/cx/cx.hpp"
#include "fortran/job_state.hpp"

namespace {

using qg::Blk;
using qg::count;

bool g_uncz_notice = true;  // the framed notice of the first unconstraining failure

int cut_count(int w) { return int(std::lround(BTFFCX.R(w))); }
bool two_d() { return BT2D3D.I(bt23::kMode) == 0 || BT2D3D.I(bt23::kMode) == 2; }

void uncz_notice() {
  const std::string stars(70, '*');
  print_line(" " + stars, 1, 0);
  for (const char* t : {"BTUNCZ has failed to unconstrain a track in Z. As a result",
                        "the constrained parameters will be used in BT. The track can",
                        "still pass the standard BT cuts and be used with no problems",
                        "in x-y.  Only 3-d vertexing is affected adversely."}) {
    std::string l = " *     " + std::string(t);
    l.resize(70, ' ');
    print_line(l + "*", 0, 0);
  }
  print_line(" " + stars, 0, 1);
}

// The DST helix and covariance of a CTRK block.
bool dst_helix(const Blk& t, float* h, float* c) {
  h[0] = t.R(QGCRPA.JCKAPP);
  h[1] = t.R(QGCRPA.JCPHI0);
  h[2] = t.R(QGCRPA.JCD0);
  h[3] = t.R(QGCRPA.JCTLAM);
  h[4] = t.R(QGCRPA.JCZ0);
  const int e[15] = {QGCRPA.JCEM11, QGCRPA.JCEM21, QGCRPA.JCEM22, QGCRPA.JCEM31, QGCRPA.JCEM32,
                     QGCRPA.JCEM33, QGCRPA.JCEM41, QGCRPA.JCEM42, QGCRPA.JCEM43, QGCRPA.JCEM44,
                     QGCRPA.JCEM51, QGCRPA.JCEM52, QGCRPA.JCEM53, QGCRPA.JCEM54, QGCRPA.JCEM55};
  for (int k = 0; k < 15; ++k) c[k] = t.R(e[k]);
  return true;
}

}  // namespace

void bt::reset() { g_uncz_notice = true; }
XTAVO_JOB_RESET(bt::reset, kProcessor)

void BTUNCZ(int ictrk, float& tanl, float& z0, float* covz, int& ifail) {
  Blk t, g;
  ifail = 0;
  if (!t.fetch(qg::kCTRK, ictrk)) {
    tanl = z0 = -999.0f;
    covz[0] = covz[1] = covz[2] = -999.0f;
    ifail = 1;
    return;
  }
  tanl = t.R(QGCRPA.JCTLAM);
  z0 = t.R(QGCRPA.JCZ0);
  covz[0] = t.R(QGCRPA.JCEM44);
  covz[1] = t.R(QGCRPA.JCEM54);
  covz[2] = t.R(QGCRPA.JCEM55);
  const int ftyp = t.I(QGCIPA.JCFTYP);
  if (ftyp < 0 || (ftyp & 16) == 0) return;
  ifail = 2;
  g.fetch(qg::kGNRL, 1);
  const float s = QWCIRB(t.R(QGCRPA.JCKAPP), t.R(QGCRPA.JCPHI0), t.R(QGCRPA.JCD0), g.R(QGGRPA.JGVX),
                         g.R(QGGRPA.JGVY));
  const float ve33 = g.R(QGGRPA.JGVE33);
  const float sz[2] = {tanl, z0}, csz[3] = {covz[0], covz[1], covz[2]};
  float szo[2], cszo[3], dchi2 = 0;
  int iflag = 1;
  if (std::isfinite(s) && ve33 > 0) QWUCSZ(sz, csz, s, g.R(QGGRPA.JGVZ), std::sqrt(ve33), szo, cszo, dchi2, iflag);
  if (iflag != 0) return;
  tanl = szo[0];
  z0 = szo[1];
  for (int k = 0; k < 3; ++k) covz[k] = cszo[k];
  ifail = 0;
}

void BTTRCT(int ictrk, int& iok) {
  iok = 0;
  Blk t;
  if (!t.fetch(qg::kCTRK, ictrk) || t.I(QGCIPA.JCFTYP) < 0) return;
  int nrphi = 0, nz = 0, a = 0, b = 0, c = 0, d = 0;
  QGSIHI(ictrk, nrphi, nz, a, b, c, d);
  const int nhcv = t.I(QGCIPA.JCNHCV), nhcj = t.I(QGCIPA.JCNHCJ), nhcz = t.I(QGCIPA.JCNHCZ);
  const int axial = nhcv % 100, stereo = nhcv / 100;
  const float px = t.R(QGCRPA.JCPX), py = t.R(QGCRPA.JCPY), phi0 = t.R(QGCRPA.JCPHI0);
  float d0 = t.R(QGCRPA.JCD0);
  float pos[9] = {};
  int istat = -1;
  CXBPOS(pos, istat);
  if (istat >= 0) d0 += pos[0] * std::sin(phi0) - pos[1] * std::cos(phi0);
  if (nrphi < cut_count(12) || nz < cut_count(14) || axial < cut_count(6) || nhcz < cut_count(9)) return;
  if (!(std::sqrt(px * px + py * py) >= BTFFCX.R(btc::kMinPt)) || stereo < cut_count(7)) return;
  if (int64_t(nhcz) + nhcj + axial + stereo < cut_count(1)) return;
  if (!(std::fabs(t.R(QGCRPA.JCZ0)) <= BTFFCX.R(btc::kMaxZ0)) ||
      !(std::fabs(t.R(QGCRPA.JCTLAM)) <= BTFFCX.R(btc::kMaxTanl)))
    return;
  if (nhcj < cut_count(8) || !(t.R(QGCRPA.JCP) <= BTFFCX.R(btc::kMaxP)) ||
      !(t.R(QGCRPA.JCCHIR) <= BTFFCX.R(btc::kMaxChiXy)))
    return;
  if (!(std::fabs(d0) <= BTFFCX.R(btc::kMaxD0))) return;
  if (!two_d() && !(t.R(QGCRPA.JCCHI3) <= BTFFCX.R(btc::kMaxChiRz))) return;
  iok = 1;
}

bool BTECOK(int iclus) {
  Blk e;
  if (!e.fetch(qg::kECAL, iclus)) return false;
  if (!(e.R(QGERPA.JEERAW) >= BTFFEC.R(btc::kMinRawE))) return false;
  if (e.I(QGEIPA.JESOUR) & 128) {
    if (!(e.R(QGERPA.JEE) >= BTFFEC.R(btc::kMinEBarrel))) return false;
  } else if (!(e.R(QGERPA.JEE) >= BTFFEC.R(btc::kMinEEndcap)) || e.I(QGEIPA.JENBLO) <= 1) {
    return false;
  }
  if (CRO.I(cro::header(hword::kExpt)) >= 1000) return true;
  int ihot = 0, ierr = 0;
  SUHOTC(1, iclus, ihot, ierr);
  if (ierr > 0) REPORT("BTECOK", 1, Severity::warning, fortran::format("SUHOTC ERROR NO.", fortran::I(2, ierr)));
  if (ierr < 0) REPORT("BTECOK", 2, Severity::info, fortran::format("SUHOTC WARNING NO.", fortran::I(2, -ierr)));
  return ihot != 1;
}

bool BTEVSL() {
  for (int k = 1; k <= 3; ++k) BTPRIM.R(btpm::kChosen + k) = -1e20f;
  BTPRII.I(btpi::kChosenXY) = BTPRII.I(btpi::kFreeXY) = BTPRII.I(btpi::kBeamXY) = -1;
  BTJETI.I(btji::kNJets) = -1;
  BTVTXI.I(btvi::kNvxtot) = -1;
  for (int base : {btpm::kChosenD0Sq, btpm::kChosenZSq, btpm::kFreeD0Sq, btpm::kFreeZSq, btpm::kBeamD0Sq,
                   btpm::kBeamZSq})
    for (int t = 1; t <= 200; ++t) BTPRIM.R(base + t) = -999.0f;
  for (int w = btpm::kD0Sig + 1; w <= btpm::kHemi; ++w) BTPRIM.R(w) = -999.0f;
  QGFUNS();
  BTTRAK.I(bttk::kNTracks) = BTTRAK.I(bttk::kNClusters) = BTTRAK.I(bttk::kNUnass) = 0;
  const int ntrk = count(qg::kCTRK);
  // Tracks numbered above the table's 200 are never good and never stored.
  for (int t = 1; t <= std::min(ntrk, bttk::kMax); ++t) {
    float tanl = 0, z0 = 0, covz[3] = {};
    int ifail = 0;
    BTUNCZ(t, tanl, z0, covz, ifail);
    if (ifail != 0) {
      tanl = z0 = covz[0] = covz[1] = covz[2] = -999.0f;
      if (g_uncz_notice) {
        g_uncz_notice = false;
        uncz_notice();
      }
      REPORT("BTEVSL", 4, Severity::info, fortran::format("BTUNCZ fails to unconstrain track", fortran::I(4, t)));
    }
    BTTRAC.R(bttc::kTanl + t) = tanl;
    BTTRAC.R(bttc::kZ0 + t) = z0;
    BTTRAC.R(bttc::v44(t)) = covz[0];
    BTTRAC.R(bttc::v54(t)) = covz[1];
    BTTRAC.R(bttc::v55(t)) = covz[2];
  }
  for (int t = 1; t <= ntrk; ++t) {
    Blk b;
    if (!b.fetch(qg::kCTRK, t)) continue;
    const float p = std::fabs(b.R(QGCRPA.JCP));
    if (b.I(QGCIPA.JCFTYP) >= 0 && !(p <= 10000.0f && p >= 0.0001f)) {
      REPORT("BTEVSL", 3, Severity::error, "Junk momentum - skipping event!");
      return false;
    }
    if (t > bttk::kMax) continue;
    if (!two_d() && !(BTTRAC.R(bttc::v44(t)) >= -998.0f)) continue;
    int iok = 0;
    BTTRCT(t, iok);
    if (iok == 0) continue;
    int& n = BTTRAK.I(bttk::kNTracks);
    if (n >= bttk::kMax) {
      REPORT("BTEVSL", 1, Severity::warning, "Too many good tracks!");
      return false;
    }
    BTTRAK.I(bttk::kTracks + ++n) = t;
  }
  const int ncl = count(qg::kECAL);
  for (int c = 1; c <= ncl; ++c) {
    if (!BTECOK(c)) continue;
    int& n = BTTRAK.I(bttk::kNClusters);
    if (n >= bttk::kMax) {
      REPORT("BTEVSL", 2, Severity::warning, "Too many good ECAL clusters!");
      return false;
    }
    BTTRAK.I(bttk::kClusters + ++n) = c;
    bool pointed = false;
    for (int k = 1; k <= BTTRAK.I(bttk::kNTracks) && !pointed; ++k) {
      Blk b;
      pointed = b.fetch(qg::kCTRK, BTTRAK.I(bttk::kTracks + k)) && b.I(QGCIPA.JCIECA) == c;
    }
    if (!pointed) BTTRAK.I(bttk::kUnass + ++BTTRAK.I(bttk::kNUnass)) = c;
  }
  Blk g;
  g.fetch(qg::kGNRL, 1);
  return BTTRAK.I(bttk::kNTracks) >= BTFFDI.I(btdi::kRakmin) &&
         std::fabs(g.R(QGGRPA.JGCTHR)) < BTFFDR.R(btdr::kThcos);
}

void BTUFIL(int n, const int* itrk, float* helix, float* cov, int& ifail) {
  ifail = 1;
  const int ntrk = count(qg::kCTRK);
  if (ntrk == 0) return;
  if (ntrk > 200) {
    REPORT("BTUFIL", 1, Severity::warning, fortran::format(fortran::X(1), "Too many CTRK blocks =", fortran::I(8, ntrk)));
    return;
  }
  for (int k = 0; k < n; ++k) {
    const int a = itrk[k], b = std::abs(a);
    float* h = helix + 5 * k;
    float* c = cov + 15 * k;
    if (b == 1001 || b == 1002) {
      CXBMTK(1000 - b, h, c);
      continue;
    }
    Blk t;
    if (!t.fetch(qg::kCTRK, b)) {
      for (int i = 0; i < 5; ++i) h[i] = 0.0f;
      for (int i = 0; i < 15; ++i) c[i] = 0.0f;
      return;
    }
    dst_helix(t, h, c);
    if (a > 0 && b <= 200 && BTTRAC.R(bttc::v55(b)) > 0) {
      h[3] = BTTRAC.R(bttc::kTanl + b);
      h[4] = BTTRAC.R(bttc::kZ0 + b);
      c[9] = BTTRAC.R(bttc::v44(b));
      c[13] = BTTRAC.R(bttc::v54(b));
      c[14] = BTTRAC.R(bttc::v55(b));
    }
  }
  ifail = 0;
}
