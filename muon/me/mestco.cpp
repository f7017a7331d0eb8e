// Strip position to plane coordinate: the region's frame dowel, the mean
// of the board's two end dowels, the strip pitch and the parallel planes'
// 8-strip group shift.
#include <cmath>

#include "muon/me/detail/meutil.hpp"

using namespace me::detail;

void MESTCO(int ipl, int iqd, float s, float& x, float& z) {
  using fortran::A;
  using fortran::I;
  auto invalid = [](int code, const char* name, int64_t v) {
    REPORT("MESTCO", code, Severity::warning, fortran::format("Invalid value for", A(5, name), " = ", I(12, v)));
  };
  const int dac_l = dac();
  const int lct = link(dac_l, 13);
  MELINK.I(mel::kMECT) = lct;
  if (!live(lct)) return invalid(1, "LMECT", lct);
  const int lsf = MELINK.I(mel::kMESF) = nl(lct) >= 1 ? link(lct, 1) : 0;
  if (!live(lsf)) return invalid(2, "LMESF", lsf);
  const int lsi = MELINK.I(mel::kMESI) = nl(lct) >= 2 ? link(lct, 2) : 0;
  if (!live(lsi)) return invalid(3, "LMESI", lsi);
  const int lgm = MELINK.I(mel::kMEGM) = nl(lct) >= 3 ? link(lct, 3) : 0;
  if (!live(lgm)) return invalid(4, "LMEGM", lgm);
  if (ipl < 1 || ipl > 16) return invalid(5, "IPL", ipl);
  if (iqd < 1 || iqd > 6) return invalid(6, "IQD", iqd);

  x = -999.9f;
  const bool par = mepl::parallel(ipl), y = mepl::measures_y(ipl);
  const float pitch = rw(lgm, par ? 2 : 1);
  const int k = y ? 2 : 1;
  const int kpl = mepl::chamber(ipl);
  const double sv = (y && iqd == 5) ? double(s) + 32 : double(s);
  const double t = sv - 0.5;
  auto bad = [&](int code, const char* name, int64_t v) {
    REPORT("MESTCO", code, Severity::warning,
           fortran::format("Invalid value in IPL,IQD,", I(6, ipl), I(6, iqd), " for ", A(5, name), " of", I(12, v)));
  };
  const double board = std::isfinite(t) ? std::trunc(t / 64) : -1;
  if (!(board >= 0 && board <= 9)) return bad(7, "IDWL2", std::isfinite(board) ? int64_t(board) + (y ? 9 : 1) : 0);
  const int b = static_cast<int>(board);
  const int idwl2 = y ? b + 9 : b + 1;
  const double f = std::fmod(t, 64.0) + 0.5;
  double f2 = f;
  if (iqd == 6 && idwl2 == 12) f2 = f + 16;
  if (iqd == 5 && idwl2 == 9) f2 = f - 16;
  const int i1 = 54 * (kpl - 1) + 9 * (iqd - 1) + k, i3 = 54 * (kpl - 1) + 9 * (iqd - 1) + 3;
  const int i2 = 612 * (kpl - 1) + 102 * (iqd - 1) + 3 * (idwl2 - 1) + k;
  const int i4 = 612 * (kpl - 1) + 102 * (iqd - 1) + 3 * (idwl2 - 1) + 3;
  const int nsf = std::min(nd(lsf), 216), nsi = std::min(nd(lsi), 2448);
  if (i1 < 1 || i1 > nsf) return bad(8, "IFR", i1);
  if (i2 < 1 || i2 + 51 > nsi) return bad(9, "ISU", i2);
  if (i3 < 1 || i3 > nsf) return bad(10, "IZFR", i3);
  if (i4 < 1 || i4 + 51 > nsi) return bad(11, "IZS", i4);

  double xv = (f2 - 32.5) * pitch + 100.0 * rw(lsf, i1) + 50.0 * (double(rw(lsi, i2)) + rw(lsi, i2 + 51));
  if (par) xv += (std::trunc((f - 0.5) / 8) - 3.5) * rw(lgm, 5);
  if (CRO.I(cro::kExperiment) > 999 && (ipl == 3 || ipl == 6 || ipl == 11 || ipl == 14)) {
    if (iqd == 6 && idwl2 == 12) xv -= 0.175;
    if (iqd == 5 && idwl2 == 9) xv += 0.175;
  }
  x = static_cast<float>(xv);
  z = static_cast<float>(100.0 * rw(lsf, i3) + mepl::depth_sign(ipl) * (rw(lgm, 4) + 0.03) +
                         50.0 * (double(rw(lsi, i4)) + rw(lsi, i4 + 51)));
}
