// The second-hit distance correction the central-track processor applies
// to CV hits near other tracks.
#include <cmath>

#include "fortran/intrinsics.hpp"
#include "tracking/cv/detail/cvutil.hpp"

namespace {
using namespace cv::detail;
using fortran::nint;
}  // namespace

void CV2HDR(int iaddr, float ddist, int ntrk, int mode, float* xyz, int& ierr) {
  ierr = 1;
  if (ntrk < 2) return;
  const int o = ntrk == 2 ? 0 : ntrk == 3 ? 8 : 16;
  int32_t code = 0;
  float adcp = 0, adc = 0, tdcp = 0, tdc = 0;
  int e1 = 0, e2 = 0, e3 = 0, e4 = 0, e5 = 0;
  CVGHDI(iaddr, 3, code, e1);
  CVGHPR(iaddr, 17, adcp, e2);
  CVGHDR(iaddr, 17, adc, e3);
  CVGHPR(iaddr, 15, tdcp, e4);
  CVGHDR(iaddr, 15, tdc, e5);
  if (e1 || e2 || e3 || e4 || e5) {
    report("CV2HDR", 2, Severity::warning, " CV Information not found");
    return;
  }
  const int lct = L(cvl::LCVCT);
  if (!live(lct)) {
    report("CV2HDR", 1, Severity::warning, " No CVCT bank available");
    return;
  }
  const int lg = nl(lct) >= 26 ? link(lct, 26) : 0;
  if (!gvalid(lg)) {
    if (!live(link(RCLINK.I(lk::kCD), 4))) {
      report("CV2HDR", 8, Severity::warning, "There is no calibration structure, LCT=0");
    } else {
      if (CRO.I(cro::kExperiment) > 1000) ierr = 0;
      if (!gState.cv2hdr_told9) report("CV2HDR", 9, Severity::warning, "Could not find the DR2H2 calibration group.");
      gState.cv2hdr_told9 = true;
    }
    return;
  }
  double p[109] = {};
  for (int k = 1; k <= 108; ++k) p[k] = par1(lg, k);
  double x;
  if (mode < 1) {
    if (ddist < 0) {
      report("CV2HDR", 3, Severity::warning, " Negative value of DTDC");
      return;
    }
    x = (ddist / 0.003965) / 0.6675;
    if (x > 700) {
      report("CV2HDR", 4, Severity::warning, " DTDC too large");
      return;
    }
  } else {
    x = tdc - tdcp;
    if (x < 0) {
      report("CV2HDR", 3, Severity::warning, " Negative value of DTDC");
      return;
    }
    if (x > 700) return;
  }
  const double u = x / 100, q = (adcp + 0.5) / 100, t = (adc + 0.5) / 100;
  const long na = nint(adc), np = nint(adcp);
  double F, G, K;
  if (mode < 1) {
    if (x < p[91]) {
      F = p[o + 1] + u * (p[o + 2] + u * (p[o + 3] + u * p[o + 4]));
    } else {
      const double y = x - p[o + 7];
      F = y < 0 ? p[o + 8] : p[o + 8] + p[o + 5] * std::tanh(y / p[o + 6]);
    }
    if (p[92] <= x && x < p[93]) F += p[25] + p[26] * u;
    else if (p[94] <= x && x <= p[95]) F += p[27] + p[28] * u;
    else F += p[29];
    if (np == nint(p[96])) {
      G = p[30];
    } else {
      const double y = adcp + 0.5 - p[33];
      G = y < 0 ? p[34] : p[34] + p[31] * std::tanh(y / p[32]);
    }
    if (na <= nint(p[97])) K = p[35];
    else if (na <= nint(p[98])) K = p[36] + p[37] * t + p[38] * t * t;
    else if (na <= nint(p[99])) K = p[39] + p[40] * t;
    else if (na <= nint(p[100])) K = p[41] + p[42] * t;
    else K = p[43];
  } else {
    if (x >= p[101])
      F = (p[o + 46] + u * (p[o + 47] + u * (p[o + 48] + u * (p[o + 49] + u * p[o + 50])))) * std::exp(-p[o + 51] * u);
    else F = p[o + 44] + p[o + 45] * u;
    if (x >= p[102]) F += (p[68] + p[69] * u) * std::exp(-p[70] * u);
    if (np < nint(p[103])) G = p[71] + p[72] * q;
    else if (np < nint(p[104])) G = p[73] + p[74] * q;
    else if (np < nint(p[105])) G = p[75] + p[76] * q;
    else G = p[77] + p[78] * q;
    G += np == nint(p[106]) ? p[79] : (p[80] + p[81] * q) * std::exp(-p[82] * q);
    if (na == nint(p[107])) {
      K = p[83];
    } else if (na < nint(p[108])) {
      K = p[84] + p[85] * t + p[86] * t * t;
    } else {
      const double y = adc + 0.5 - p[89];
      K = y < 0 ? p[90] : p[90] + p[87] * std::tanh(y / p[88]);
    }
  }
  const double c = -(F + G + K);
  int lhit = 0, e = 0;
  CVGHDL(iaddr, lhit, e);
  const double w22 = Q(lhit + 22);
  const float d = static_cast<float>(w22 <= 0 ? w22 - c : w22 + c);
  if (!std::isfinite(d)) return;
  const float dz[2] = {d, Q(lhit + 18)};
  float der[6];
  CVHXYZ(code / 10000, (code / 100) % 100, -1, dz, xyz, der);
  Q(lhit + 22) = d;
  CVHMRS(lhit, 5);
  ierr = 0;
  if (!gState.cv2hdr_told7) report("CV2HDR", 7, Severity::info, " Second hit drift distance correction applied");
  gState.cv2hdr_told7 = true;
}
