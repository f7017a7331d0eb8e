#include "framework/iohd.hpp"

#include "fortran/fstring.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "zebra/zebra.hpp"

namespace io {

int iohd() {
  int utc = RCLINK.I(lk::kUTC);
  return utc > 0 ? LQ(utc - 3) : 0;
}

int32_t& chain(int link) {
  static int32_t none = 0;
  int l = iohd();
  if (l <= 0) {
    none = 0;
    return none;
  }
  return LQ(l - link);
}

int first(int link) { return iohd() > 0 ? LQ(iohd() - link) : 0; }

int file_on_unit(int unit) {
  const int l = iohd();
  if (l <= 0 || unit < 1) return 0;
  for (int link : {kInit, kCnst, kInput, kOutput, kCopy, kOver, kDst, kDdst, kCal, kMeta, kBank, kHisto, kProd, kScan,
                   kDadout, kDict})
    for (int lf = link <= IQ(l - 3) ? LQ(l - link) : 0; lf > 0; lf = LQ(lf))
      if (IQ(lf - 1) > fb::kUnit && IQ(lf + fb::kUnit) == unit) return lf;
  return 0;
}

std::string file_name(int lfile) {
  if (lfile <= 0 || IQ(lfile - 1) < fb::kName + 19) return "";
  return std::string(fortran::trim(fortran::hollerith_unpack(&IQ(lfile + fb::kName), 80)));
}

}  // namespace io
