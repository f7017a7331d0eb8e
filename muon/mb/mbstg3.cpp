// MB stage 3: drift distance and the coarse, medium and fine z of every
// pulse, combined into one z along the wire.
#include <cmath>

#include "hbook/hbook.hpp"
#include "muon/mb/detail/mbutil.hpp"

using namespace mb::detail;

namespace {

constexpr double kTiny = 1e-20;
constexpr double kFine = 17.1, kMedium = 171.0;
constexpr float kNoError = 999.0f;
bool g_first = true;

int32_t word(double cm) { return trunc_word(cm * 1e4); }

}  // namespace

void MBZC(float qc, float qd, int wire, float& z, float& ez) {
  if (qd <= kTiny) {
    REPORT("MBZC", 1, Severity::info, "QD too small");
    z = 0, ez = kNoError;
    return;
  }
  const double r = (static_cast<double>(qc) / qd) * mbc::calc(wire, 1);
  z = static_cast<float>(((1 - r) / (1 + r) - mbc::calc(wire, 3)) * mbc::calc(wire, 2));
  ez = mbc::calc(wire, 6);
  if (ez < 20) {
    ez = 20;
    REPORT("MBZC", 2, Severity::info, "Coarse z error set to default");
  }
}

void MBZF(float qts, float qbs, float qc, float qd, int wire, float& z, float& ez) {
  const double s = static_cast<double>(qc) + qd;
  if (std::abs(s) > kTiny) {
    const double y = qts * mbc::calf(wire, 1) / s - mbc::calf(wire, 3);
    const double x = qbs * mbc::calf(wire, 2) / s - mbc::calf(wire, 4);
    if (std::abs(x) >= kTiny || std::abs(y) >= kTiny) {
      double v = std::atan2(y, x) * 2.7215495;
      if (v > kFine / 2) v -= kFine;
      if (v < -kFine / 2) v += kFine;
      z = static_cast<float>(v), ez = 0.35f;
      return;
    }
  }
  REPORT("MBZF", 1, Severity::warning, "Short Pad Pulses too small");
  z = 0, ez = kNoError;
}

void MBZM(float qtl, float qbl, float qc, float qd, int wire, float& z, float& ez, float& ztl, float& etl,
          float& zbl, float& ebl) {
  using fortran::I;
  auto fail = [&](bool keep) {
    z = 0, ez = etl = ebl = kNoError;
    if (!keep) ztl = zbl = 0;
  };
  const double s = static_cast<double>(qc) + qd;
  if (std::abs(s) < kTiny) {
    REPORT("MBZM", 1, Severity::warning, "CANT CALCULATE MEDIUM Z: QC+QD=SMALL");
    return fail(false);
  }
  const double c1 = mbc::calm(wire, 1), c2 = mbc::calm(wire, 2), c3 = mbc::calm(wire, 3);
  const double c4 = mbc::calm(wire, 4), c5 = mbc::calm(wire, 5), c6 = mbc::calm(wire, 6);
  if (std::abs(c3) < kTiny) {
    REPORT("MBZM", 2, Severity::warning, fortran::format("Cant calculate medium z: CQTL=0 for wire ", I(3, wire)));
    return fail(false);
  }
  if (std::abs(c6) < kTiny) {
    REPORT("MBZM", 3, Severity::warning, fortran::format("Cant calculate medium z: CQBL=0 for wire ", I(3, wire)));
    return fail(false);
  }
  const double a = std::max(c3 * qtl / s + c2, 0.0), b = std::max(c6 * qbl / s + c5, 0.0);
  double p = std::copysign(std::sqrt(a), c3) + c1;
  double q = c4 + std::copysign(std::sqrt(b), c6);
  double wt = 0, wb = 0;
  if (std::abs(p) <= 1) wt = 4 * a / (c3 * c3);
  else p = p > 0 ? 1 : -1;
  if (std::abs(q) <= 1) wb = 4 * b / (c6 * c6);
  else q = q > 0 ? 1 : -1;
  const double zt = (1 - p) * 0.25 * kMedium;
  const double tl = q >= 0 ? zt : -zt;
  double bl;
  if (p >= 0) bl = 0.25 * q * kMedium;
  else bl = q <= 0 ? (-0.25 * q - 0.5) * kMedium : (-0.25 * q + 0.5) * kMedium;
  ztl = static_cast<float>(tl), zbl = static_cast<float>(bl);
  const double w = wt + wb;
  if (w < kTiny) return fail(true);
  double v;
  if (wt < kTiny) {
    v = bl;
    ez = ebl = static_cast<float>(1.71 / std::sqrt(wb));
    etl = kNoError;
  } else if (wb >= kTiny) {
    v = (wt * tl + wb * bl) / w;
    ez = static_cast<float>(1.71 / std::sqrt(w));
    etl = static_cast<float>(1.71 / std::sqrt(wt));
    ebl = static_cast<float>(1.71 / std::sqrt(wb));
  } else {
    v = tl;
    ez = etl = static_cast<float>(1.71 / std::sqrt(wt));
    ebl = kNoError;
  }
  v += mbc::calm(wire, 7);
  z = static_cast<float>(fold(v, kMedium));
}

void MBZGET(float& z, float zc, float zm, float zf, float ec, float em) {
  const double zl = std::clamp(static_cast<double>(zc), -700.0, 700.0);
  const double e = 0.5 - 4.5 * (static_cast<double>(em) / ec) * (static_cast<double>(em) / ec);
  long n = 0;
  if (e > 0) {
    const double h = (zm - zf) / kFine;
    const long f = fortran::nint(h);
    const double dh = h - f;
    const double m = (zl - zf - kFine * f) / kMedium;
    const long g = fortran::nint(m);
    n = f + 10 * g;
    if (std::abs(dh) > e) {
      const double u = (static_cast<double>(ec) / em) * (static_cast<double>(ec) / em), t = 10 * (m - g);
      if (dh <= 0 && t <= 0) {
        if (t < -0.5 - (0.5 + dh) * u) n -= 1;
      } else if (dh <= 0) {
        if (t > (0.5 + dh) * u / 9 + 4.5) n += 9;
      } else if (t <= 0) {
        if (t < (dh - 0.5) * u / 9 - 4.5) n -= 9;
      } else {
        if (t > 0.5 - (dh - 0.5) * u) n += 1;
      }
    }
  } else {
    double best = 1e12;
    for (int k = -50; k <= 50; ++k) {
      const double zn = zf + kFine * k;
      const double d = zm - zn + 85.5;
      const double dm = d - kMedium * std::floor(d / kMedium) - 85.5;
      const double chi2 = (dm / em) * (dm / em) + ((zn - zc) / ec) * ((zn - zc) / ec);
      if (chi2 <= best) best = chi2, n = k;
    }
  }
  z = static_cast<float>(zf + kFine * n);
}

void MBSTG3() {
  using fortran::I;
  if (g_first) {
    REPORT("MBSTG3", 1, Severity::info, fortran::format("Version", I(4, 2), " Calibration ", I(4, 1), " with NEW z"));
    g_first = false;
  }
  MBLINK.I(mbl::kMBLC) = 0;
  if (MBRCFF.I(mbr::kCalx) == 0) {
    REPORT("MBSTG3", 2, Severity::error, "x calibrations not found");
    return;
  }
  const int lpl = MBLINK.I(mbl::kMBPL);
  if (!live(lpl)) {
    REPORT("MBSTG3", 3, Severity::warning, "Problem - no Muon Barrel stage 2 bank");
    return;
  }
  if (mb_bank() == 0) {
    REPORT("MBSTG3", 4, Severity::error, "No MB header bank found");
    return;
  }
  int32_t old = link(mb_bank(), 1);
  if (live(old)) MZDROP(ixstor(), old, "L");
  const int wpp = std::max(1, iw(lpl, 2));
  const int np = std::clamp(iw(lpl, 1), 0, std::max(0, (nd(lpl) - 4) / wpp));
  int32_t llc = 0;
  MZBOOK(ixevent(), llc, RCLINK.I(lk::kMB), -1, "MBLC", 0, 0, 4 + 16 * np, 2, 0);
  MBLINK.I(mbl::kMBLC) = llc;
  IQ(llc + 2) = 16, IQ(llc + 3) = 2, IQ(llc + 4) = 1;
  if (np == 0) {
    REPORT("MBSTG3", 5, Severity::info, "Event with no MB hits");
    return;
  }
  if (MBRCFF.I(mbr::kProces) > 3) REPORT("MBSTG3", 6, Severity::info, "Online stage 3 failed - rerunning offline");
  double tb = 0;
  if (QVBUN.I(qvbun::kBunchMode) != 0) {
    tb = QVBUN.R(qvbun::kBunchTime) / 80.0;
    if (QVBUN.I(qvbun::kBunchletValid) == 0 || QVBUN.I(qvbun::kBunchlet) != QVBUN.I(qvbun::kFilterBunchlet))
      REPORT("MBSTG3", 7, Severity::warning, "Possible incorrect bunch number");
  }
  const bool zcal = MBRCFF.I(mbr::kCalf) && MBRCFF.I(mbr::kCalm) && MBRCFF.I(mbr::kCalc);
  int n = 0;
  for (int p = 0; p < np; ++p) {
    const int o = 4 + p * wpp;
    const int w = iw(lpl, o + 1);
    if (w < 1 || w > kMbWires) {
      REPORT("MBSTG3", 9, Severity::error, "Wire number out of range");
      continue;
    }
    llc = MBLINK.I(mbl::kMBLC);
    const int c = llc + 4 + 16 * n;
    ++n;
    IQ(c + 1) = w;
    const double drift = (iw(lpl, o + 2) * 1e-4 - mbc::t0(w) - tb) * mbc::velocity(w);
    IQ(c + 2) = word(drift);
    if (!zcal) {
      REPORT("MBSTG3", 10, Severity::error, "z calibrations not found");
      continue;
    }
    const float qc = static_cast<float>(iw(lpl, o + 3)), qd = static_cast<float>(iw(lpl, o + 4));
    if (qc > kTiny || qd > kTiny) {
      const float qtl = static_cast<float>(iw(lpl, o + 5)), qts = static_cast<float>(iw(lpl, o + 6));
      const float qbs = static_cast<float>(iw(lpl, o + 7)), qbl = static_cast<float>(iw(lpl, o + 8));
      const float sign = mbc::ok(w, mbc::kZSign) ? -1.0f : 1.0f;
      float zf, ef, zm, em, ztl, etl, zbl, ebl, zc, ec, z;
      MBZF(qts, qbs, qc, qd, w, zf, ef);
      zf *= sign;
      MBZM(qtl, qbl, qc, qd, w, zm, em, ztl, etl, zbl, ebl);
      zm *= sign;
      MBZC(qc, qd, w, zc, ec);
      const float half = mbc::length(w) / 2;
      zc = std::clamp(zc, -std::abs(half), std::abs(half));
      MBZGET(z, zc, zm, zf, ec, em);
      z += mbc::calf(w, 5);
      IQ(c + 3) = word(z);
      IQ(c + 5) = word(zc), IQ(c + 6) = word(zm), IQ(c + 7) = word(zf);
      IQ(c + 8) = word(ec), IQ(c + 9) = word(em), IQ(c + 10) = word(ef);
      IQ(c + 13) = word(ztl), IQ(c + 14) = word(zbl), IQ(c + 15) = word(etl), IQ(c + 16) = word(ebl);
      if (proc_hists()) {
        HCDIR(kProcDir, " ");
        HF1(40, static_cast<float>(drift), 1);
        HF1(50, zc, 1);
        HF1(51, static_cast<float>(fold(zc - zm, kMedium)), 1);
        HF1(60, zm, 1);
        const double mf = fold(zm - zf, kFine);
        HF1(61, static_cast<float>(mf), 1);
        HF1(62, static_cast<float>(mf / em), 1);
        HF1(70, zf, 1);
        HF1(80, z, 1);
        HCDIR("//PAWC", " ");
      }
    } else {
      if (iw(lpl, o + 10) != 2) REPORT("MBSTG3", 11, Severity::info, "Wire pulses too small");
      IQ(c + 8) = IQ(c + 9) = IQ(c + 10) = 9990000;
    }
  }
  llc = MBLINK.I(mbl::kMBLC);
  IQ(llc + 1) = n;
  if (proc_hists()) {
    HCDIR(kProcDir, " ");
    HF1(20, static_cast<float>(n), 1);
    HCDIR("//PAWC", " ");
  }
  ++CMBSTA.I(23);
  if (n > 0) ++CMBSTA.I(21);
}

namespace mb {
void reset_stage3_state() { g_first = true; }
}  // namespace mb
