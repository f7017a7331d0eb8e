// The CV raw bank CVRA: unpacking of one sector block into per-wire lists
// of TDC, raw Z and ADC, and the octal buffer dump.
#include "tracking/cv/detail/cvutil.hpp"

namespace {
using namespace cv::detail;
}  // namespace

void CVUNPK(const int32_t* buffer, int nwords, int& ipos, int maxhit, int& isect, int32_t* itdc, int32_t* irawz,
            int32_t* iadc, int32_t* nhitw, int& naxial, int& nstereo, int& iret) {
  int expected[18] = {};
  for (int w = 0; w < 18; ++w) nhitw[w] = 0;
  naxial = nstereo = 0;
  const int lct = cvct();
  const int l15 = live(lct) ? link(lct, 15) : 0;
  if (!live(lct) || !live(l15)) {
    report("CVUNPK", 3, Severity::error,
           fortran::format("Calibration constants not found - ", "LCVCT =", fortran::I(6, lct), "  LCVCG =",
                           fortran::I(6, l15)));
    CVKILL(2);
    iret = -3;
    return;
  }
  iret = 0;
  if (ipos < 0) ipos = 0;
  int nhw = 0;
  uint32_t header = 0;
  for (;;) {
    if (ipos >= nwords) {
      iret = 1;
      return;
    }
    header = static_cast<uint32_t>(buffer[ipos++]);
    nhw = static_cast<int>(((header >> 16) & 0x7FFF) - 1) / 2;
    if (((header >> 16) & 0x7FFF) == 0) nhw = 0;
    if (nhw > 0) break;
  }
  const int code = static_cast<int>(header & 0xFFFF);
  isect = 0;
  for (int s = 1; s <= 36; ++s) {
    if (2 + s <= nd(l15) && zebra::bank::int_part(Q(l15 + 2 + s)) == code) {
      isect = s;
      break;
    }
  }
  if (isect == 0) {
    report("CVUNPK", 1, Severity::error, fortran::format("CBA/Channel/Crate", fortran::I(6, code), " does not exist"));
    CVKILL(2);
    iret = -1;
    return;
  }
  for (int i = 0; i < nhw; ++i) {
    if (ipos >= nwords) {
      report("CVUNPK", 2, Severity::error, "Length problems in raw data buffer");
      CVKILL(2);
      iret = -1;
      return;
    }
    const uint32_t h = static_cast<uint32_t>(buffer[ipos++]);
    const int w = static_cast<int>(h & 0x1F);
    if (w < 1 || w > 18) {
      report("CVUNPK", 4, Severity::error,
             fortran::format("Wire number", fortran::I(6, w), " out of range for sector", fortran::I(6, isect)));
      CVKILL(2);
      iret = -1;
      return;
    }
    if (nhitw[w - 1] >= maxhit) {
      report("CVUNPK", 5, Severity::warning,
             fortran::format("Wire", fortran::I(3, w), " has more than", fortran::I(3, maxhit), " hits for sector",
                             fortran::I(6, isect)));
      continue;
    }
    const int n = ++nhitw[w - 1];
    if (w <= 12) ++naxial; else ++nstereo;
    expected[w - 1] = static_cast<int>((h >> 5) & 0x7);
    const int at = (w - 1) * maxhit + (n - 1);
    itdc[at] = static_cast<int32_t>((h >> 16) & 0xFFF);
    irawz[at] = static_cast<int32_t>((h >> 9) & 0x3F);
    iadc[at] = static_cast<int32_t>(((h >> 28) & 0xF) + 16 * ((h >> 15) & 1) + 32 * ((h >> 8) & 1));
  }
  for (int w = 1; w <= 18; ++w)
    if (expected[w - 1] != nhitw[w - 1])
      report("CVUNPK", 6, Severity::warning,
             fortran::format("Less hits than expected  -  Sector=", fortran::I(3, isect), " Wire=", fortran::I(3, w)));
  iret = ipos >= nwords ? 1 : 0;
}

void CVDBUF() {
  const int lra = L(cvl::LCVRA);
  if (!live(lra) || nd(lra) == 0) return;
  print_line(fortran::format(fortran::X(1), "Raw event buffer in octal"));
  int n = nd(lra);
  if (n > 1000) {
    report("CVDBUF", 1, Severity::warning,
           fortran::format(fortran::X(1), "Number of data words in CVRA is", fortran::I(10, n),
                           "        only the first", fortran::I(6, 1000), "  are printed"));
    n = 1000;
  }
  // Six octal digits of a half-word read as a decimal number.
  auto octal = [](uint32_t v) {
    int64_t d = 0, m = 1;
    for (int k = 0; k < 6; ++k, v >>= 3, m *= 10) d += (v & 7) * m;
    return d;
  };
  for (int i = 0; i < n; i += 5) {
    fortran::Line line;
    line << fortran::X(1);
    for (int j = i; j < i + 5 && j < n; ++j) {
      const uint32_t w = static_cast<uint32_t>(IQ(lra + 1 + j));
      line << fortran::I(7, octal(w & 0xFFFF)) << fortran::I(7, octal(w >> 16));
    }
    print_line(line.str());
  }
}
