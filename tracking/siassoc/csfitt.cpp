// The CS track fits: the first fit from the central detectors and the
// second with the associated silicon points, one variant per algorithm and
// detector combination; the space point of a silicon hit pair; the errors
// of carrying each fit back to the vertex.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "kernlib/kernlib.hpp"
#include "libs/qw.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/siassoc/detail/csstate.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/silicon/silicon.hpp"
#include "tracking/vertex/cx/cx.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::A;
using fortran::E;
using fortran::I;
using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::rword;

using cs::kCSS;
constexpr int kMax = 400;
constexpr float kPionMass = 0.1395f;

bool debug() { return CRO.I(cro::kDebug) > 1 || CSDBUG.I(1) > 0; }

// One track's point list: codes, points, 3x3 errors.
struct Points {
  int n = 0;
  std::array<int32_t, kMax> codes{};
  // The points' coordinates and errors, written as they are added (the
  // first n are read, never the rest: left uncleared).
  std::array<float, 3 * kMax> xyz;
  std::array<float, 9 * kMax> err;
  // nCV, nCJ, nCZ, NSI, NSIRP, NSIZ, nCVax, nCVst
  int32_t counts[8] = {};
  bool add(int32_t code, const float* x, const float* e) {
    if (n >= kMax) {
      ++n;   // counted, not stored: the engine refuses the track
      return false;
    }
    codes[n] = code;
    std::copy(x, x + 3, xyz.begin() + 3 * n);
    std::copy(e, e + 9, err.begin() + 9 * n);
    ++n;
    return true;
  }
};

int code_part(int sw) { return sw == 0 ? 1 : sw > 0 ? sw : 0; }

using cs::positive_diagonal;
const auto diag_text = cs::diagonal_text;

// The multiple scattering of the material selected by mask, alone.
void scattering(const float* h, int mask, float* ms) {
  std::fill(ms, ms + 15, 0.0f);
  float p[5] = {h[0], h[1], h[2], h[3], h[4]};
  int done = 0;
  QGADMS(p, ms, mask, done);
}

// cov - ms when every diagonal element stays positive; false otherwise.
bool subtract(const float* cov, const float* ms, float* out) {
  float d[15];
  for (int k = 0; k < 15; ++k) d[k] = cov[k] - ms[k];
  if (!positive_diagonal(d)) return false;
  std::copy(d, d + 15, out);
  return true;
}

// The z error model of tracks taken over without a refit, by class
// (0 CV stereo and CZ, 1 CZ only, 2 CV stereo only, 3 neither).
struct Zmodel {
  float totl, toff, zotl, zoff, tscal, zscal, tzrho;
};
constexpr Zmodel kZmodel[4] = {{0.0004f, 0.0009f, 0.02f, 0.15f, 1.4f, 1.4f, 0.92f},
                               {0, 0.012f, 0, 2.3f, 1.4f, 1.4f, 0.999f},
                               {0, 0, 0, 0, 1.6f, 1.6f, 0.999f},
                               {0, 0, 0, 0, 4.0f, 4.0f, 0.999f}};

int first_fit_with(int ct, int code) {
  return zebra::bank::chain_find(link(ct, 1), [code](int f) { return iword(f, 2) == code; });
}

// The hit codes, residuals (CTR1, CTR2) and points (CTHX, CTHY, CTHZ) of
// the CT track of CSCT bank csct, n of each where its banks hold them.
void copy_ct_points(int csct, int n, int32_t* codes, std::array<float, kMax>& rxy, std::array<float, kMax>& rz,
                    std::array<float, kMax>& x, std::array<float, kMax>& y, std::array<float, kMax>& z) {
  int32_t& ts = CTLINK.I(ct::kLCTTS);
  ts = link(csct, 4);
  if (!live(ts)) return void(ts = 0);
  int32_t& th = CTLINK.I(ct::kLCTTH);
  int32_t& tr = CTLINK.I(ct::kLCTTR);
  th = link(ts, ctts::kLinkTH), tr = link(ts, ctts::kLinkTR);
  int32_t* keep[] = {&CTLINK.I(ct::kLCTHX), &CTLINK.I(ct::kLCTHY), &CTLINK.I(ct::kLCTHZ), &CTLINK.I(ct::kLCTR1),
                     &CTLINK.I(ct::kLCTR2)};
  *keep[0] = link(th, 1), *keep[1] = link(th, 2), *keep[2] = link(th, 3);
  *keep[3] = link(tr, cttr::kLinkRphi), *keep[4] = link(tr, cttr::kLinkSz);
  auto words = [n](int l) { return live(l) ? std::min(n, zebra::bank::nd(l)) : 0; };
  for (int i = 0; i < words(th); ++i) codes[i] = IQ(th + 1 + i);
  std::array<float, kMax>* to[] = {&x, &y, &z, &rxy, &rz};
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < words(*keep[j]); ++i) (*to[j])[i] = Q(*keep[j] + 1 + i);
  for (int32_t* l : keep) *l = 0;
  th = tr = ts = 0;
}

struct Sets {
  float a[20] = {}, b[20] = {}, c[20] = {};
};

}  // namespace

void CSGETH(int itrk, int ihrp, int ihz, float* xloc, float* xglob, float* err, int& isidet, int& ierr) {
  std::fill(xloc, xloc + 3, 0.0f);
  std::fill(xglob, xglob + 3, 0.0f);
  std::fill(err, err + 9, 0.0f);
  isidet = 0, ierr = 1;
  const int si = link(RCLINK.I(lk::kCD), 8);
  if (!live(si)) return;
  auto find = [](int j, int id) { return cs::si_hit(j, id); };
  const int hrp = ihrp ? find(1, ihrp) : 0, xrp = ihrp ? find(4, ihrp) : 0;
  const int hz = ihz ? find(1, ihz) : 0, xz = ihz ? find(4, ihz) : 0;
  if ((ihrp && (!hrp || !xrp)) || (ihz && (!hz || !xz))) return;
  if (ihrp && ihz && ihrp / 1000 != (ihz / 1000) % 100) {
    ierr = 2;
    return REPORT("CSGETH", 8, Severity::error,
                  fortran::format("Hits", I(8, ihrp), I(8, ihz), " on track", I(4, itrk), " are in different ladders"));
  }
  ierr = 0;
  const int ladder = ihrp ? ihrp / 1000 : ihz / 1000;
  int barrel = 0;
  SILTOB(ladder % 100, barrel);
  isidet = (ihz % 1000) / 100;
  float xr[27] = {}, xzr[27] = {};
  int ir = 0, iz = 0;
  if (ihrp) {
    CSGETE(itrk, 0, (ladder % 100) * 1000 + 100 * isidet, xr, ir);
    if (ir != 0) ierr = -1, xr[2] = 2;
  }
  if (ihz) {
    CSGETE(itrk, 0, 100000 + (ladder % 100) * 1000 + 100 * isidet, xzr, iz);
    if (iz != 0) ierr = -2;
  }
  if (ihrp && !ihz) {
    xloc[0] = Q(xrp + 4), xloc[2] = xr[21];
    isidet = int(std::lround(xr[2]));
  } else if (ihz && !ihrp) {
    xloc[0] = xzr[19], xloc[2] = Q(xz + 6);
  } else {
    xloc[0] = Q(xrp + 4), xloc[2] = Q(xz + 6) + (xr[21] - xzr[21]);
  }
  if (isidet == 0) {
    ierr = 4;
    return REPORT("CSGETH", 9, Severity::error,
                  fortran::format("ISIDET=0 for hits", I(8, ihrp), I(8, ihz), " on track", I(4, itrk)));
  }
  SILTOO(xloc, barrel, ladder, isidet, xglob);
  const float r = std::hypot(xglob[0], xglob[1]);
  if (ihrp && r > 0) {
    const float sg = Q(hrp + 13), cx = sg * xglob[0] / r, cy = sg * xglob[1] / r;
    err[0] = cy * cy, err[1] = err[3] = -cx * cy, err[4] = cx * cx;
  }
  if (ihz) err[8] = Q(hz + 14) * Q(hz + 14);
  if (CRO.I(cro::kDebug) > 2 || CSDBUG.I(1) > 1) {
    using fortran::F;
    using fortran::X;
    print_line(fortran::format(X(1), "CSGETH-  track", I(3, itrk), " hits", I(8, ihrp), I(8, ihz), ", xloc,zloc=",
                               F(10, 4, ihrp ? Q(xrp + 4) : 0.0f), F(10, 4, ihz ? Q(xz + 6) : 0.0f),
                               ", extrap z_loc=", F(10, 4, xr[21]), F(10, 4, xzr[21])));
    print_line(fortran::format(X(1), "CSGETH-  track", I(3, itrk), " b,l,d=", I(2, barrel), I(4, ladder), I(3, isidet),
                               ", local,ZELM coords=", F(10, 4, xloc[0]), F(10, 4, xloc[1]), F(10, 4, xloc[2]), X(3),
                               F(10, 4, xglob[0]), F(10, 4, xglob[1]), F(10, 4, xglob[2])));
  }
}

void CSFIT1(int ikb, int isi, int icv, int icj, int icz) {
  if (debug())
    REPORT("CSFIT1", isi + 10, Severity::info,
           fortran::format("CSFIT1 called, IKB,ISI=", I(2, ikb), I(2, isi), "; CV,CJ,CZ=", I(3, icv), I(3, icj),
                           I(3, icz)));
  const int sige = SILINK.I(silk::kSige);
  if (isi != 0 && !live(sige)) return REPORT("CSFIT1", 1, Severity::error, "No SIGE bank found");
  const int fit_code = isi * 1000000 + code_part(icv) * 10000 + code_part(icj) * 10 + code_part(icz == -2 ? 0 : icz);
  std::string name;
  CSNAME(fit_code, name);
  const float b = CTOCR.R(ctocr::kField);
  if (!live(link(RCLINK.I(lk::kCS), 3))) {
    if (debug()) REPORT("CSFIT1", 9, Severity::warning, "No CSCT tracks found");
    return;
  }
  int attempted = 0, ok = 0, copied = 0;
  int32_t& ct = CSLINC.I(cslk::kCsct);
  // The fits book their own banks only: the silicon hits stay as they are.
  si::SteadyHits steady;
  for (ct = link(RCLINK.I(lk::kCS), 3); live(ct); ct = LQ(ct)) {
    const int itrk = iword(ct, 1), nhit0 = iword(ct, 3);
    Points pts;
    int32_t in1[10] = {}, in2[10] = {};
    float re1[48] = {}, re2[48] = {};
    int st1 = 0, st2 = 0, source = CSCXUS.input;
    CXINCH(source);
    CXTFIL(itrk, in1, re1, st1);
    int s2 = csff_i(csff::kInput, 1) == 1 ? 1 : csff_i(csff::kInput, 1) == 2 ? 0 : CSCXUS.input;
    CXINCH(s2);
    CXTFIL(itrk, in2, re2, st2);
    source = CSCXUS.input;
    CXINCH(source);
    auto numbers = [](const float* re) { return std::all_of(re + 10, re + 30, [](float x) { return std::isfinite(x); }); };
    if (st1 < 0 || st2 < 0 || !numbers(re1) || !numbers(re2)) {
      REPORT("CSFIT1", 3, Severity::error, fortran::format("CXTFIL failed for track", I(3, itrk)));
      continue;
    }
    float hs[5], cs0[15];
    std::copy(re1 + 10, re1 + 15, hs);
    std::copy(re1 + 15, re1 + 30, cs0);
    Sets sets;
    int itype = ikb;

    if (ikb == 0) {
      itype = in1[2];
      pts.counts[0] = in1[4] % 100 + in1[4] / 100, pts.counts[1] = in1[5], pts.counts[2] = in1[6];
      pts.counts[6] = in1[4] % 100, pts.counts[7] = in1[4] / 100;
      std::copy(re1 + 10, re1 + 30, sets.a);
      std::copy(re2 + 10, re2 + 30, sets.c);
      float* c = sets.c + 5;
      if (csff_i(csff::kFits, 7) == 1) {
        const int k = (pts.counts[7] > 0 ? 0 : 2) + (pts.counts[2] > 0 ? 0 : 1);
        const int cls = k == 0 ? 0 : k == 1 ? 2 : k == 2 ? 1 : 3;
        const Zmodel& m = kZmodel[cls];
        float v44 = c[9], v45 = c[13], v55 = c[14];
        if ((itype & 32) == 0) {
          v55 -= 0.01f;
          if (pts.counts[0] + pts.counts[2] == 0) v44 -= 0.000225f, v55 -= 9.0f;
        }
        const float t = std::fabs(sets.c[3]);
        const float st = m.totl * t + m.toff, sz = m.zotl * t + m.zoff;
        const float n44 = st * st + m.tscal * m.tscal * v44;
        const float n45 = m.tscal * m.zscal * v45 - m.tzrho * st * sz;
        const float n55 = sz * sz + m.zscal * m.zscal * v55;
        if (n44 <= 0 || n55 <= 0 || n44 * n55 - n45 * n45 <= 0) {
          REPORT("CSFIT1", 14, Severity::warning,
                 fortran::format("Errors wrong for track", I(3, itrk), ": ", E(10, 2, n44), E(10, 2, n45),
                                 E(10, 2, n55)));
        } else {
          c[9] = n44, c[13] = n45, c[14] = n55;
        }
      }
      float ms[15] = {};
      if ((itype & 32) == 0) {
        if (pts.counts[6] == 0) {
          scattering(sets.c, 6, ms);
          std::fill(ms + 6, ms + 15, 0.0f);
          float more[15];
          scattering(sets.c, 993, more);
          for (int k = 0; k < 15; ++k) ms[k] += more[k];
        } else {
          scattering(sets.c, 225, ms);
        }
      }
      std::copy(sets.c, sets.c + 5, sets.b);
      if (!subtract(c, ms, sets.b + 5)) {
        REPORT("CSFIT1", 8, Severity::warning,
               fortran::format("Errors wrong for track", I(3, itrk), ": ") + diag_text(c));
        std::copy(c, c + 15, sets.b + 5);
      }
      ++copied;
      // The CT track's points go with the copy: codes, residuals and x, y, z.
      const int npt = std::min(nhit0, kMax);
      std::array<float, kMax> rxy{}, rz{}, px{}, py{}, pz{};
      if (csff_i(csff::kInput, 1) == 1) copy_ct_points(ct, npt, pts.codes.data(), rxy, rz, px, py, pz);
      CsFitPoints per;
      per.resxy = rxy.data(), per.resz = rz.data(), per.x = px.data(), per.y = py.data(), per.z = pz.data();
      CSCFFI(itrk, itype, fit_code, npt, pts.codes.data(), sets.a, sets.a + 5, sets.b, sets.b + 5, sets.c,
             sets.c + 5, pts.counts, per);
      continue;
    }

    // Silicon points, barrel by barrel.
    if (isi >= 1) {
      const int nbar = iword(sige, 1);
      for (int ibar = 1; ibar <= nbar; ++ibar) {
        int hrp = 0, hz = 0, e = 0, t = itrk;
        CSGASS(isi, ibar, t, hrp, 1, 1, e);
        t = itrk;
        CSGASS(isi, ibar, t, hz, 2, 1, e);
        hrp = std::max(hrp, 0), hz = std::max(hz, 0);
        if (!(hrp != 0 || (hz != 0 && csff_i(csff::kFits, 4) != 0))) continue;
        float xl[3], xg[3], er[9];
        int det = 0, ierr = 0;
        CSGETH(itrk, hrp, hz, xl, xg, er, det, ierr);
        if (ierr != 0) {
          const std::string text = fortran::format("CSGETH returns IERR=", I(2, ierr), " for track", I(4, itrk),
                                                   ", hits", I(8, hrp), I(8, hz), ", ISI=", I(1, isi));
          if (ierr > 0) {
            REPORT("CSFIT1", 7, Severity::error, text);
            continue;
          }
          REPORT("CSFIT1", 17, Severity::warning, text);
        }
        const int l = hz ? hz / 1000 - 100 : hrp / 1000;
        int32_t code = 4000000 + 1000 * l + 100000 * std::min(hz % 100, 9) + hrp % 100;
        if (!hrp) code += 100000000;
        if (!hz) code += 10000000;
        pts.add(code, xg, er);
        ++pts.counts[3];
        if (hrp) pts.counts[4] += ibar == 1 ? 1 : 10;
        if (hz) pts.counts[5] += ibar == 1 ? 1 : 10;
      }
    }

    if (ikb == 5) {
      const int first = first_fit_with(ct, fit_code - isi * 1000000);
      if (!first) {
        REPORT("CSFIT1", 5, Severity::warning, fortran::format("IKB=5: no non-SI fit found for track", I(4, itrk)));
        continue;
      }
      itype = (iword(first, 3) / 16) * 16 + 5;
      itype &= ~16;
      pts.counts[7] = iword(first, 5) / 100, pts.counts[6] = iword(first, 5) % 100;
      pts.counts[0] = pts.counts[6] + pts.counts[7];
      pts.counts[1] = iword(first, 6), pts.counts[2] = iword(first, 7);
      for (int k = 0; k < 20; ++k)
        sets.a[k] = Q(first + 11 + k), sets.b[k] = Q(first + 50 + k), sets.c[k] = Q(first + 70 + k);
      if (pts.counts[3] == 0) {
        std::copy(sets.c, sets.c + 20, sets.a);
        if (csff_i(csff::kFlags, 13) != 0) std::fill(sets.c, sets.c + 20, 0.0f);
        CSCFFI(itrk, itype, fit_code, 0, pts.codes.data(), sets.a, sets.a + 5, sets.b, sets.b + 5, sets.c,
               sets.c + 5, pts.counts);
        continue;
      }
      std::copy(sets.c, sets.c + 5, hs);
      std::copy(sets.c + 5, sets.c + 20, cs0);
      float ms[15] = {};
      if ((itype & 32) == 0) scattering(sets.c, 225, ms);
      if (!subtract(sets.c + 5, ms, cs0)) {
        REPORT("CSFIT1", 10, Severity::warning,
               fortran::format("Errors wrong for track", I(3, itrk), ": ") + diag_text(sets.c + 5));
      }
    } else {
      // Central points by increasing radius.
      int32_t& head = LQ(CSLINC.I(cslk::kCsct) - 3);
      if (!live(head)) {
        REPORT("CSFIT1", 41, Severity::error, fortran::format("No hits (CSTT banks) found for track", I(3, itrk)));
        continue;
      }
      ZSORT(ixstor(), head, 5);
      const int czsw = icz == -2 ? 0 : icz;
      int taken[4] = {};
      int walked = 0;
      for (int h : zebra::bank::chain(link(CSLINC.I(cslk::kCsct), 3))) {
        if (walked++ >= nhit0) break;
        const int32_t code = IQ(h + 1);
        const int det = (std::abs(code) % 10000000) / 1000000;
        const int sw = det == 1 ? icv : det == 2 ? icj : det == 3 ? czsw : -1;
        if (sw < 0 || (sw > 0 && taken[det] >= sw)) continue;
        ++taken[det];
        pts.add(code, &Q(h + 2), &Q(h + 6));
        if (det == 1) (((std::abs(code) % 1000000) / 10000 < 37) ? pts.counts[6] : pts.counts[7])++;
      }
      pts.counts[0] = taken[1], pts.counts[1] = taken[2], pts.counts[2] = taken[3];
      const int nstored = std::min(pts.n, kMax);
      for (int i = nstored - std::min(taken[3], nstored); i < nstored; ++i) {
        pts.codes[i] = pts.codes[i] < 0 ? pts.codes[i] - 100000000 : pts.codes[i] + 100000000;
      }
      if (icz == -2 && pts.counts[5] > 0 && taken[3] > 0) {
        const float h[5] = {Q(CSLINC.I(cslk::kCsct) + 13), Q(CSLINC.I(cslk::kCsct) + 14),
                            Q(CSLINC.I(cslk::kCsct) + 15), Q(CSLINC.I(cslk::kCsct) + 16),
                            Q(CSLINC.I(cslk::kCsct) + 17)};
        float x[3], p[3], q = 0;
        int ie = 0;
        QWOTOP(h, x, p, q, b, ie);
        if (std::hypot(p[0], p[1]) < 10.0f)
          for (int i = nstored - std::min(taken[3], nstored); i < nstored; ++i)
            pts.codes[i] = pts.codes[i] < 0 ? pts.codes[i] - 10000000 : pts.codes[i] + 10000000;
      }
    }

    // The fit.
    if (pts.n == 0) continue;
    ++attempted;
    const int noupd = (JBIT(IQ(CSLINC.I(cslk::kCsct)), 1) || !live(link(CSLINC.I(cslk::kCsct), 4))) ? 1 : 0;
    // The fit's words of each point: only those of the points are read, so
    // only they are cleared.
    std::array<float, kMax> resxy, resz, s, sigxy, sigz, alpha, xms, work;
    for (std::array<float, kMax>* a : {&resxy, &resz, &s, &sigxy, &sigz, &alpha, &xms, &work})
      std::fill_n(a->begin(), std::min(pts.n, kMax), 0.0f);
    float chi2xy = 0, chi2z = 0;
    int ifail = 1;
    if (pts.n <= kMax)
      CSFIT2(1, pts.n, ikb, pts.codes.data(), b, pts.xyz.data(), pts.err.data(), hs, cs0, resxy.data(), resz.data(),
             s.data(), chi2xy, chi2z, ifail, sigxy.data(), sigz.data(), alpha.data(), xms.data(), work.data(), noupd);
    if (ifail != 0) {
      REPORT("CSFIT1", 2, Severity::warning,
             fortran::format("Fit failure: ITRA=", I(4, itrk), ", fit=", A(8, name), ", NHIT=", I(3, pts.n),
                             ", IFAIL=", I(3, ifail)));
      if (csff_i(csff::kFlags, 2) == 0) continue;
    } else {
      ++ok;
    }
    std::copy(hs, hs + 5, sets.a);
    std::copy(cs0, cs0 + 15, sets.a + 5);
    std::copy(sets.a, sets.a + 20, sets.b);
    std::fill(sets.c, sets.c + 20, 0.0f);
    const int npt = std::min(pts.n, kMax);
    std::array<float, kMax> px, py, pz;  // the first npt written and read
    for (int i = 0; i < npt; ++i) px[i] = pts.xyz[3 * i], py[i] = pts.xyz[3 * i + 1], pz[i] = pts.xyz[3 * i + 2];
    CsFitPoints per;
    per.resxy = resxy.data(), per.resz = resz.data(), per.x = px.data(), per.y = py.data(), per.z = pz.data();
    per.s = s.data(), per.sigxy = sigxy.data(), per.sigz = sigz.data(), per.alpha = alpha.data();
    per.xms = xms.data(), per.work = work.data();
    CSCFFI(itrk, itype, fit_code, npt, pts.codes.data(), sets.a, sets.a + 5, sets.b, sets.b + 5, sets.c, sets.c + 5,
           pts.counts, per);
  }
  ct = 0;
  if (!debug()) return;
  if (ikb > 0) {
    REPORT("CSFIT1", isi + 20, Severity::info,
           fortran::format(I(3, attempted), " track fits attempted of which", I(4, ok), " OK"));
  } else if (csff_i(csff::kInput, 1) == 1) {
    REPORT("CSFIT1", 31, Severity::info, fortran::format(I(3, copied), " track fits copied from CT banks"));
  } else if (csff_i(csff::kInput, 1) == 2) {
    REPORT("CSFIT1", 32, Severity::info, fortran::format(I(3, copied), " track fits copied from DST info"));
  }
}

void CSFITT(int ictcs) {
  const int ikb = csff_i(csff::kFits, ictcs);
  const std::string chfits = fortran::hollerith_text(csff_i(csff::kFits, 3));
  if (debug())
    REPORT("CSFITT", 1, Severity::info,
           fortran::format("CSFITT called; ICTCS=", I(2, ictcs), ", IKB=", I(2, ikb), ", CHFITS=", A(4, chfits)));
  cs::state().fit_stage = ictcs;
  bool dropped = false;
  int32_t& ct = CSLINC.I(cslk::kCsct);
  for (ct = link(RCLINK.I(lk::kCS), 3); live(ct); ct = LQ(ct))
    if (live(link(ct, ictcs))) {
      MZDROP(ixstor(), LQ(CSLINC.I(cslk::kCsct) - ictcs), "L");
      dropped = true;
    }
  ct = 0;
  if (debug() && dropped)
    REPORT("CSFITT", 2, Severity::info, fortran::format("Drop existing ", ictcs == 1 ? "CT" : "CS", " track fits"));

  if (ictcs == 1 && ikb == 0) {
    CSFIT1(0, 0, 0, 0, 0);
  } else if (ikb != 0) {
    int digits = ictcs == 2 ? csff_i(csff::kPatrec, 1) : 0;
    const int nloop = ictcs == 2 ? 8 : 1;
    for (int pass = 0; pass < nloop; ++pass) {
      int isi = 0;
      if (ictcs == 2) {
        if (digits <= 0) break;
        isi = digits % 10;
        digits /= 10;
        if (isi < 1 || isi > 5) continue;
      }
      struct Call {
        int cv, cj, cz;
      };
      std::vector<Call> calls;
      if (chfits == "CJ  ") calls = {{-1, 0, -1}};
      else if (chfits == "CVCJ") calls = {{0, 0, -1}};
      else if (chfits == "CVJZ") calls = {{0, 0, -2}};
      else if (chfits == "ALL ") calls = {{-1, -1, -1}, {-1, 0, -1}, {0, 0, -1}, {-1, 0, 0}, {0, 0, 0}};
      for (const Call& c : calls) CSFIT1(ikb, isi, c.cv, c.cj, c.cz);
    }
  }
  CSVTXE(ictcs);
  if (ictcs == 1) {
    if (csff_i(csff::kScan, 1) > 0) CSVCON(-1, 1);
  } else {
    CSPRIM();
    CSVCON(4, 2);
  }
  if (CRO.I(cro::kDebug) > 2 || CSDBUG.I(1) > 1) CSPTRK(0, 1);
  if (ictcs == 2 && csff_i(csff::kStats, 1) >= 0 && live(RCLINK.I(kCSS))) {
    for (int l : zebra::bank::chain(link(RCLINK.I(lk::kCS), 3))) {
      const int f = link(l, 2);
      if (!live(f)) continue;
      auto slot = [](int pattern) { return pattern == 0 ? 0 : pattern == 11 ? 2 : 1; };
      IQ(RCLINK.I(kCSS) + 14 + slot(iword(f, 9))) += 1;
      IQ(RCLINK.I(kCSS) + 17 + slot(iword(f, 10))) += 1;
    }
  }
}

void CSVTXE(int ictcs) {
  if (CRO.I(cro::kDebug) > 1 || CSDBUG.I(5) > 0)
    REPORT("CSVTXE", 5, Severity::info,
           fortran::format("CSVTXE called; add mult scatt errors to ", ictcs == 1 ? "CT" : "CS", " tracks"));
  const int sige = SILINK.I(silk::kSige);
  if (!live(sige)) return REPORT("CSVTXE", 6, Severity::error, "No SIGE bank found");
  std::vector<float> radii;
  for (int b : zebra::bank::chain(link(sige, 1))) radii.push_back(rword(b, 14));
  std::sort(radii.begin(), radii.end());
  const float r1 = radii.size() > 0 ? radii[0] : 0, r2 = radii.size() > 1 ? radii[1] : 0;
  const float b = CTOCR.R(ctocr::kField);
  int added = 0, done = 0, sys_added = 0;
  for (int ct : zebra::bank::chain(link(RCLINK.I(lk::kCS), 3))) {
    for (int f : zebra::bank::chain(link(ct, ictcs))) {
      if (Q(f + 70) != 0) {
        ++done;
        continue;
      }
      float p[20];
      for (int k = 0; k < 20; ++k) p[k] = Q(f + 50 + k);
      const int w9 = iword(f, 9), w10 = iword(f, 10);
      const int hr = w9 % 10, nr = hr + w9 / 10, hz = w10 % 10, nz = hz + w10 / 10, nax = iword(f, 5) % 100;
      auto layer = [&](float r, float x0, int mode) { CSPIPE(p, kPionMass, b, r, x0, p + 5, mode); };
      layer(CSRADX.R(15), CSRADX.R(7), 0);
      layer(r1, CSRADX.R(5), 0);
      if (hr == 0) layer(r2, CSRADX.R(5), 1);
      if (hz == 0) layer(r2, CSRADX.R(5), 2);
      const int outer[2][2] = {{16, 8}, {14, 6}};
      const int cv[4][2] = {{17, 9}, {11, 1}, {18, 10}, {12, 2}};
      for (int mode = 1; mode <= 2; ++mode) {
        const int n = mode == 1 ? nr : nz;
        if (n != 0) continue;
        for (const auto& l : outer) layer(CSRADX.R(l[0]), CSRADX.R(l[1]), mode);
        if (nax == 0)
          for (const auto& l : cv) layer(CSRADX.R(l[0]), CSRADX.R(l[1]), mode);
      }
      if (csff_i(csff::kOcsy, 1) == 1) {
        bool any = false;
        if (nr > 0) {
          const float a = csff_r(csff::kOcsy, 5 * nr - 3), bb = csff_r(csff::kOcsy, 5 * nr - 2),
                      c = csff_r(csff::kOcsy, 5 * nr - 1);
          float* v = p + 5;
          v[0] += a * a, v[1] += a * bb, v[2] += bb * bb, v[3] += a * c, v[4] += bb * c, v[5] += c * c;
          any = true;
        }
        if (nz > 0) {
          const float a = csff_r(csff::kOcsy, 5 * nz), bb = csff_r(csff::kOcsy, 5 * nz + 1);
          float* v = p + 5;
          v[9] += a * a, v[13] += a * bb, v[14] += bb * bb;
          any = true;
        }
        sys_added += any;
      }
      for (int k = 0; k < 20; ++k) Q(f + 70 + k) = p[k], Q(f + 11 + k) = p[k];
      Q(f + 41) = p[3], Q(f + 42) = p[4], Q(f + 43) = p[14], Q(f + 44) = p[18], Q(f + 45) = p[19];
      ++added;
    }
  }
  if (CRO.I(cro::kDebug) > 1 || CSDBUG.I(5) > 0) {
    REPORT("CSVTXE", 7, Severity::info,
           fortran::format("mult scatt errors added to", I(4, added), " tracks (already done for", I(4, done),
                           " tracks)"));
    REPORT("CSVTXE", 8, Severity::info,
           fortran::format("systematic errors added to", I(4, sys_added), " tracks (already done for", I(4, done),
                           " tracks)"));
  }
}
