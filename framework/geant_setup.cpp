// The framework's set-up of GEANT's global blocks and the reader of the
// detector description on the initialisation stream.
#include <algorithm>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/fz.hpp"
#include "geant/geant.hpp"
#include "fortran/hollerith.hpp"
#include "zebra/zebra.hpp"

namespace {
// FZIN statuses above 2 end the reading; so do its negative error codes.
bool fz_failed(int st) { return st > 2 || st < 0; }
}  // namespace

void framework::set_geant_constants() {
  GCONST = {fortran::pi<float>, 2 * fortran::pi<float>, fortran::pi<float> / 2, 0.017453292f, 57.29578f, 2.9979246e10f, 1.0e10f, 0.000511f};
  GCONSX = {0.105659f, 0.93828f, 0.6022045f};
}

void RGINIT() {
  GCUNIT = Gcunit{};
  GCUNIT.LIN = CRO.I(cro::kInputUnit);
  GCUNIT.LOUT = CRO.I(cro::kPrintUnit);
  framework::set_geant_constants();
  GCLIST = Gclist{};
  int32_t* words = reinterpret_cast<int32_t*>(&GCLIST);
  for (int k = 9; k < 189; ++k) words[k] = fortran::hollerith("    ");
  GCFLAG = Gcflag{};
  GCFLAG.IDRUN = 1;
  GCFLAG.IEVENT = 0;
  GCFLAG.NEVENT = 10000000;
  GCNUM.NMATE = GCNUM.NROTM = GCNUM.NTMED = GCNUM.NPART = 100;
  GCNUM.NHEAD = 10;
  GCTIME.TIMINT = 0.0f;
  GCTIME.TIMEND = 1.0f;
  GCTIME.ITIME = 1;
  int ixstor = GCBANK.I(gcbank::IXSTOR);
  MZLINK(ixstor, "/GCLINK/", GCLINK.JDIGI, GCLINK.JSKLT, GCLINK.JDIGI);
  MZLINT(ixstor, "/GCLOCA/", GCLOCA.NLOCAL[0], GCLOCA.LOCAL[0], GCLOCA.LOCAL[19]);
  MZLINT(ixstor, "/GCJLOC/", GCJLOC.NJLOC[0], GCJLOC.JTM, GCJLOC.JRANG);
}

void RGETIN(int lun, int& ierr) {
  ierr = 0;
  int ixstor = GCBANK.I(gcbank::IXSTOR);
  int ixcons = GCBANK.I(gcbank::IXCONS);
  if (GCLINK.JRUNG > 0) MZDROP(ixstor, GCLINK.JRUNG, " ");
  int32_t head[2] = {0, 0};
  int nuh = 2;
  FZIN(lun, ixcons, GCLINK.JRUNG, 1, "E", nuh, head);
  if (fz_failed(IQUEST(1)) || head[1] < 1 || head[1] > 10) {
    ierr = IQUEST(1);
    return;
  }
  int n = head[1];
  int32_t* links[8] = {nullptr,      &GCLINK.JPART, &GCLINK.JMATE, &GCLINK.JTMED,
                       &GCLINK.JVOLUM, &GCLINK.JROTM, &GCLINK.JSET, &GCLINK.JDRAW};
  for (int k = 1; k <= n; ++k) {
    int32_t skey[2] = {0, 0};
    int nh = 2;
    int32_t none = 0;
    FZIN(lun, ixcons, none, 1, "S", nh, skey);
    if (fz_failed(IQUEST(1))) {
      ierr = IQUEST(1);
      return;
    }
    int key = skey[0];
    if (key < 1 || key > 7) continue;
    int32_t& link = *links[key];
    if (link > 0) MZDROP(ixstor, link, " ");
    FZIN(lun, ixcons, link, 1, "A", nh, skey);
    if (fz_failed(IQUEST(1))) {
      ierr = IQUEST(1);
      return;
    }
  }
  if (GCLINK.JTMED > 0) {
    float* cuts = reinterpret_cast<float*>(&GCCUTS);
    // the default cuts, as far as the bank holds them
    const int nd = std::min(9, IQ(GCLINK.JTMED - 1));
    for (int k = 1; k <= nd; ++k) cuts[k - 1] = Q(GCLINK.JTMED + k);
  }
  if (GCLINK.JVOLUM > 0) GCNUM.NVOLUM = IQ(GCLINK.JVOLUM - 1);
  if (GCLINK.JDRAW > 0) GCDRAW.NKVIEW = IQ(GCLINK.JDRAW - 3);
  GGCLOS();
  ierr = IQUEST(1);
}
