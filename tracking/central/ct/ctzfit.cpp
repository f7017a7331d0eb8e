// The z-constrained refit of the central tracks (to the primary vertex, the
// beam spot or the end point of the CJ track) and the extrapolation bank of a
// track at its first hit and where it leaves the jet chamber.
#include <cmath>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "framework/services.hpp"
#include "libs/qw.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/central/ct/detail/store.hpp"
#include "tracking/jet/cj/cj.hpp"
#include "tracking/jet/op/op.hpp"

using namespace ct::detail;
namespace f = fortran;

namespace {

// The jet-chamber volume: the cylinder of radius 184 cm closed by the cone
// through (25.5, 153.51) and (184, 196.61) in (r, |z|).
constexpr float kRc1 = 25.5f, kZc1 = 153.51f, kRc2 = 184.0f, kZc2 = 196.61f;

void report_track(const char* routine, int code, const char* text, int itrk) {
  REPORT(routine, code, Severity::warning, f::format(text, f::I(5, itrk)));
}

// Applies a point of known z to the pair (TANL, Z0) and its covariance at
// words t, t+1 and c (3 words); the reverse step must give the pair back.
int constrain_pair(float* pair, float* cov, float s, float z, float zerr, float& chi2) {
  float out[2], cout[3];
  int ierr = 0;
  QWTCSZ(pair, cov, s, z, zerr, out, cout, chi2, ierr);
  if (ierr < 0) return 1;
  if (ierr != 0) return ierr;
  float back[2], cback[3], dchi = 0;
  int iflag = 0;
  QWUCSZ(out, cout, s, z, zerr, back, cback, dchi, iflag);
  if (iflag != 0) return 2;
  if (std::fabs(back[0] - pair[0]) > 0.05 * std::sqrt(std::fabs(cov[0]))) return 3;
  if (std::fabs(back[1] - pair[1]) > 0.05 * std::sqrt(std::fabs(cov[2]))) return 4;
  pair[0] = out[0], pair[1] = out[1];
  for (int k = 0; k < 3; ++k) cov[k] = cout[k];
  return 0;
}

}  // namespace

// The constraint of one track (mode 16 the vertex or beam spot, 32 the CJ end
// point) and the loop over the tracks with the selection cuts.
void CTUPZC(int lts, int mode, const float* point, float zerr, int& status);
void CTZCFT(const float* point, const float* errors, int mode);

void CTUPZC(int lts, int mode, const float* point, float zerr, int& status) {
  if (lts <= 0 || nd(lts) < ctts::kWords) {
    status = -999;
    return;
  }
  if ((IQ(lts + ctts::kFit) / mode) % 2 == 1) {
    status = -99;
    return;
  }
  const float kap = Q(lts + 11), phi0 = Q(lts + 12), d0 = Q(lts + 13);
  const float s = QWCIRB(kap, phi0, d0, point[0], point[1]);
  float pair[2] = {Q(lts + 14), Q(lts + 15)}, cov[3] = {Q(lts + 25), Q(lts + 29), Q(lts + 30)}, chi2 = 0;
  status = constrain_pair(pair, cov, s, point[2], zerr, chi2);
  if (status != 0) return;
  IQ(lts + ctts::kFit) += mode;
  Q(lts + 14) = pair[0], Q(lts + 15) = pair[1];
  Q(lts + 25) = cov[0], Q(lts + 29) = cov[1], Q(lts + 30) = cov[2];
  const float px = Q(lts + 34), py = Q(lts + 35), pz = pair[0] * Q(lts + ctts::kPt);
  Q(lts + 36) = pz;
  const float p = std::sqrt(px * px + py * py + pz * pz);
  Q(lts + ctts::kP) = std::copysign(p, Q(lts + ctts::kP) < 0 ? -1.0f : 1.0f);
  const float m = CTOCR.R(ctocr::kMass);
  Q(lts + ctts::kE) = std::sqrt(m * m + p * p);
  const int w5 = IQ(lts + ctts::kNcv);
  const int n = w5 / 100 + w5 % 100 + IQ(lts + ctts::kNcj) + IQ(lts + ctts::kNcz) - 2;
  // A track of fewer than two z measurements has no chi-square to average with.
  Q(lts + ctts::kChiZ) = n >= 0 ? (n * Q(lts + ctts::kChiZ) + chi2) / (n + 1) : chi2;
  const int lco = CTLTMP.I(ct::kCOUT);
  if (lco > 0 && nd(lco) >= 22) {
    Q(lco + 22) = 3.0f;
    for (int k = 1; k <= 3; ++k) Q(lco + k) = Q(lts + 10 + k);
    Q(lco + 4) = pair[0], Q(lco + 5) = pair[1], Q(lco + 6) = Q(lts + ctts::kP);
    for (int k = 0; k < 15; ++k) Q(lco + 7 + k) = Q(lts + 16 + k);
  }
  if (mode == 32) {
    float zp[2] = {Q(lts + 41), Q(lts + 42)}, zc[3] = {Q(lts + 43), Q(lts + 44), Q(lts + 45)}, c2 = 0;
    if (constrain_pair(zp, zc, s, point[2], zerr, c2) != 0) {
      status = 11;
      return;
    }
    Q(lts + 41) = zp[0], Q(lts + 42) = zp[1];
    for (int k = 0; k < 3; ++k) Q(lts + 43 + k) = zc[k];
  }
  status = 0;
}

void CTZCFT(const float* point, const float* errors, int mode) {
  const int lct = ct_bank();
  const int ntrk = lct > 0 && nd(lct) >= 1 ? IQ(lct + 1) : 0;
  for (int i = 1; i <= ntrk && i <= ns(lct); ++i) {
    const int lts = LQ(ct_bank() - i);
    if (lts <= 0 || nd(lts) < ctts::kWords || IQ(lts + ctts::kFit) <= 0) continue;
    bool changed = false;
    if (mode % 4 != 0) {
      const float phi0 = Q(lts + 12), d0v = Q(lts + 13), z0 = Q(lts + 15);
      const float d = d0v + point[0] * std::sin(phi0) - point[1] * std::cos(phi0);
      const float sd = std::sqrt(std::fabs(Q(lts + 21))), sz = std::sqrt(std::fabs(Q(lts + 30)));
      const bool far_xy = std::fabs(d) > CTFCUT.R(ctfcut::kD0mxzc) && std::fabs(d) > CTFCUT.R(ctfcut::kSdmxzc) * sd;
      const bool far_z = std::fabs(z0) > CTFCUT.R(ctfcut::kZ0mxzc) && std::fabs(z0) > CTFCUT.R(ctfcut::kSzmxzc) * sz;
      if (!far_xy && !far_z) {
        int st = 0;
        CTUPZC(lts, 16, point, errors[2], st);
        if (st < 0)
          REPORT("CTZCFT", 2, Severity::warning, f::format("Constrained Zfit failed track/code", f::I(4, i), f::I(8, st)));
        changed = st == 0;
      }
    }
    if (mode % 8 >= 4 && IQ(LQ(ct_bank() - i) + ctts::kNcz) <= 0) {
      float p[3], dp = 0, s = 0;
      int icode = 0, ierr = 0;
      CJEPGT(i, p, dp, s, icode, ierr);
      if (ierr == 0) {
        int st = 0;
        CTUPZC(LQ(ct_bank() - i), 32, p, dp, st);
        if (st < 0)
          REPORT("CTZCFT", 6, Severity::warning, f::format("Constrained Zfit failed track/code", f::I(4, i), f::I(8, st)));
        if (st == 0) {
          CTFTTX(i);
          changed = false;
        }
      }
    }
    if (changed) CTFTTX(i);
  }
}

void CTDOZC(int mode) {
  if (ct_bank() <= 0 || mode <= 0) return;
  float point[3] = {}, errors[3] = {}, pos[9] = {};
  int last = 0;
  auto beam = [&] {
    services.CXBPOS(pos, last);
    for (int k = 0; k < 3; ++k) point[k] = pos[k], errors[k] = pos[3 + k];
  };
  if (mode % 4 == 1) {
    float cov[6] = {};
    services.zfit_primary(point, cov, last);
    for (int k = 0; k < 3; ++k) errors[k] = std::sqrt(std::fabs(cov[k == 0 ? 0 : k == 1 ? 2 : 5]));
    if (last != 3) beam();
  } else if (mode % 4 == 2) {
    beam();
  }
  if (last < 0) mode -= mode % 4;
  if (mode > 0) CTZCFT(point, errors, mode);
}

void CTFTTX(int itrk) {
  const int lts = lq(ct_bank(), itrk);
  if (lts <= 0) return report_track("CTFTTX", 1, " Cannot find CTTS link for track", itrk);
  const int ltx = lq(lts, ctts::kLinkTX);
  if (ltx <= 0 || nd(ltx) < cttx::kWords) return report_track("CTFTTX", 1, " Cannot find CTTX link for track", itrk);
  const int lxe = lq(ltx, cttx::kLinkErrors);
  if (lxe <= 0 || nd(lxe) < ctxe::kWords) return report_track("CTFTTX", 1, " Cannot find CTXE link for track", itrk);
  IQ(ltx + 1) = 1;
  IQ(ltx + cttx::kExit) = 0;
  int32_t code = 0;
  float x = 0, y = 0, z = 0;
  int nhit = 1, ierr = 1;
  CTFETH(itrk, 1, nhit, &code, &x, &y, &z, ierr);
  if (ierr != 0 || nhit < 1) return report_track("CTFTTX", 1, " Cannot find CTTS link for track", itrk);
  // Addresses again: the fetch may have booked.
  const int ts = lq(ct_bank(), itrk), tx = lq(ts, ctts::kLinkTX), xe = lq(tx, cttx::kLinkErrors);
  float h[5], c[15];
  for (int k = 0; k < 5; ++k) h[k] = Q(ts + ctts::kHelix + k);
  for (int k = 0; k < 15; ++k) c[k] = Q(ts + ctts::kCov + k);
  const float xin[3] = {x, y, z};
  float xo[3], dir[3], sl = 0, err[21];
  QWSWIM(h[0], h[1], h[2], h[3], h[4], 1, xin, xo, dir, &sl);
  for (int k = 0; k < 3; ++k) Q(tx + cttx::kFirstPoint + k) = xo[k], Q(tx + cttx::kFirstDir + k) = dir[k];
  Q(tx + cttx::kFirstP) = std::fabs(Q(ts + ctts::kP));
  // The error propagation takes the point and its direction together.
  const float state[6] = {xo[0], xo[1], xo[2], dir[0], dir[1], dir[2]};
  QWERRP(h[0], h[1], h[2], h[3], h[4], c, state, err);
  for (int k = 0; k < 21; ++k) Q(xe + ctxe::kFirst + k) = err[k];
  // The outer description: the fit's work bank when booked, else the summary.
  float oh[5], oc[15], op = Q(ts + ctts::kP);
  const int lco = CTLTMP.I(ct::kCOUT);
  if (lco > 0) {
    if (nd(lco) < 22 || Q(lco + 22) != 3.0f) return report_track("CTFTTX", 1, " Cannot find COUT link for track", itrk);
    for (int k = 0; k < 5; ++k) oh[k] = Q(lco + 1 + k);
    op = Q(lco + 6);
    for (int k = 0; k < 15; ++k) oc[k] = Q(lco + 7 + k);
  } else {
    for (int k = 0; k < 5; ++k) oh[k] = h[k];
    for (int k = 0; k < 15; ++k) oc[k] = c[k];
  }
  float ah[6], u = 0;
  QWKABG(oh[0], oh[1], oh[2], nullptr, 0, ah[0], ah[1], ah[2], ah[3], u, nullptr);
  ah[4] = oh[3], ah[5] = oh[4];
  float xout[6] = {};
  int icode = 0;
  QWXCON(kRc1, kZc1, kRc2, kZc2, ah, xout, icode);
  IQ(tx + cttx::kExit) = icode;
  if (icode == 0) return;
  // The outer point and its direction, one after the other.
  for (int k = 0; k < 6; ++k) Q(tx + cttx::kOutPoint + k) = xout[k];
  Q(tx + cttx::kOutP) = std::fabs(op);
  QWERRP(oh[0], oh[1], oh[2], oh[3], oh[4], oc, xout, err);
  for (int k = 0; k < 21; ++k) Q(xe + ctxe::kOut + k) = err[k];
  int n1 = 1;
  float sarc = 0;
  QWARCL(h[0], h[1], h[2], &xout[0], &xout[1], n1, &sarc);
  Q(tx + cttx::kOutArc) = sarc;
}
