// The PB event: unpacking and clusters, the status of the presampler from
// its crates and high-voltage words, the drop of the work banks.
#include "calorimetry/em/pb/pb.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;
using zebra::bank::nl;

namespace {

bool simulated() { return CRO.I(cro::kExperiment) > 999; }

}  // namespace

void PBBAT() {
  MZLINT(ixstor(), "/PBLINT/", PBLINT.I(1), PBLINT.I(pblint::kRaw), PBLINT.I(pblint::kLast));
  int iret = 0;
  PBDATA(iret);
  PBLINT.I(1) = 0;
  PBLCAL.I(1) = 0;
  if (iret != 0) return;
  const int level = CRO.I(cro::kDebug);
  const int lpb = RCLINK.I(lk::kPB);
  if (level == 0 || !live(lpb)) return;
  if (level == 1) {
    const int n = NZBANK(ixstor(), link(lpb, 2));
    REPORT("PBBAT", 1, Severity::info,
           fortran::format(fortran::I(3, n), " clusters found with total avalanche multiplicity ",
                           fortran::F(6, 1, Q(lpb + 8))));
  } else if (level == 2) {
    PBPGC();
  } else {
    PBPAMP();
  }
}

void PBDATA(int& iret) {
  iret = 0;
  const int lda = RCLINK.I(lk::kDA);
  if (!live(lda)) return;
  PBLINT.I(pblint::kRaw) = link(lda, 5);
  const int lraw = PBLINT.I(pblint::kRaw);
  if (!live(lraw)) return;
  const int lec = RCLINK.I(lk::kEC);
  if (!live(lec)) {
    if (CRO.I(cro::kEventsRead) > 0)
      REPORT("PBDATA", 1, Severity::error, "Electromagnetic data bank not booked - PB code will not run");
    iret = 1;
    return;
  }
  RCLINK.I(lk::kPB) = link(lec, 2);
  if (live(RCLINK.I(lk::kPB))) MZDROP(ixstor(), RCLINK.I(lk::kPB), "L");
  RCLINK.I(lk::kPB) = 0;
  int n = nd(lraw) >= 1 ? (IQ(lraw + 1) & 0xFFFF) : 0;
  if (simulated() && (IQ(lraw) & 1) == 0) n += 4;
  if (n <= 4) return;
  int32_t lsup = RCLINK.I(lk::kEC);
  MZBOOK(ixevent(), RCLINK.I(lk::kPB), lsup, -2, "PB  ", 2, 2, 8, PBZIO.I(6), 0);
  lsup = RCLINK.I(lk::kPB);
  MZBOOK(ixevent(), PBLINT.I(pblint::kCl), lsup, -1, "PBCL", 17, 17, 0, 2, 0);
  PBCLUS();
  PBCARD.I(pbcard::kStage) = 1;
  if (PBCARD.I(pbcard::kAnalysis) > 1) {
    PBMTCH();
    PBCARD.I(pbcard::kStage) = 2;
  }
  if (PBCARD.I(pbcard::kAnalysis) > 2) {
    PBCCOR();
    PBGC();
    PBCARD.I(pbcard::kStage) = 3;
  }
  PBGETW();
}

void PBSTAT(int& istat, int& istat2) {
  istat = istat2 = 0;
  const int lda = RCLINK.I(lk::kDA);
  if (!live(lda)) return;
  const int lraw = link(lda, 5);
  if (!live(lraw)) {
    istat = 1;
    return;
  }
  const int exp = CRO.I(cro::kExperiment), run = CRO.I(cro::kRun), event = CRO.I(cro::kEvent);
  if (exp > 999) {
    istat = 3;
    return;
  }
  if (run <= 1030) {
    istat = 2;
    return;
  }
  if (exp == 5 && run <= 5050) {
    istat = 1;
    return;
  }
  const uint32_t status = static_cast<uint32_t>(IQ(lraw));
  bool crate[5] = {false};
  int nc = 0;
  for (int k = 1; k <= 4; ++k) nc += (crate[k] = ((status >> k) & 1) != 0);
  istat = nc == 4 ? 3 : 2;
  if (nc <= 1) {
    istat = 1;
    return;
  }
  const int ndw = nd(lraw);
  const int nhw = ((ndw >= 1 ? IQ(lraw + 1) & 0xFFFF : 0) + 1) / 2;
  if (ndw - nhw < 8 * nc) {
    REPORT("PBSTAT", 2, Severity::warning,
           fortran::format(" Number of front end crates = ", fortran::I(3, nc),
                           " is inconsistent with number of HV status words = ",
                           fortran::I(4, ndw - nhw)));
    istat = 0;
    return;
  }
  int nbad = 32 * (4 - nc);
  bool good = true;
  auto is_bad = [&](int e, int code) {
    if (run >= 1381 && (e == 43 || e == 46)) code = 0;
    if (exp == 2 && run >= 2571 && run <= 2573 && e != 31) code = 9;
    if (exp == 2 && run >= 2568 && run <= 2583 && e >= 49 && e <= 56) code = 0;
    if (exp == 2 && run == 2263 && event >= 20115 && event <= 43326) code = 9;
    if (exp == 2 && run >= 2572 && run <= 2583 && e >= 81 && e <= 88) return true;
    return code <= 8 || e == 83 || (e == 8 && run <= 1380);
  };
  int first = nhw + 1;
  for (int k = 1; k <= 4; ++k) {
    if (!crate[k]) continue;
    for (int p = 0; p < 4; ++p) {
      const uint32_t w1 = static_cast<uint32_t>(IQ(lraw + first + 2 * p));
      const uint32_t w2 = static_cast<uint32_t>(IQ(lraw + first + 2 * p + 1));
      for (int b = 0; b < 4; ++b) {
        const bool b1 = is_bad(32 * (k - 1) + 8 * p + 4 - b, static_cast<int>((w1 >> (8 * b)) & 0xFF));
        const bool b2 = is_bad(32 * (k - 1) + 8 * p + 8 - b, static_cast<int>((w2 >> (8 * b)) & 0xFF));
        nbad += b1 + b2;
        if (b1 && b2) good = false;
      }
    }
    first += 8;
  }
  if (run <= 1039 || (run >= 1108 && run <= 1380) || (exp == 1 && run == 1635 && event <= 22369) ||
      (exp == 2 && ((run >= 2392 && run <= 2406) || (run >= 2408 && run <= 2416))) || exp == 3)
    good = false;
  if (nbad > 64) {
    REPORT("PBSTAT", 4, Severity::info, fortran::format(fortran::I(4, nbad), " extrusions have reduced voltage "));
    istat = 1;
  } else {
    istat = good ? 3 : 2;
  }
}

void PBDROP() {
  if (PBCARD.I(pbcard::kDrop) == 0 || !live(RCLINK.I(lk::kEC))) return;
  const int lpb = RCLINK.I(lk::kPB);
  if (live(lpb)) {
    int32_t lcl = link(lpb, 1);
    if (live(lcl)) MZDROP(ixstor(), lcl, " ");
    LQ(RCLINK.I(lk::kPB) - 1) = 0;
    for (int lgc : zebra::bank::chain(link(RCLINK.I(lk::kPB), 2))) {
      for (int j : {1, 2}) {
        int32_t l = link(lgc, j);
        if (live(l)) MZDROP(ixstor(), l, " ");
      }
    }
  }
  if (CRO.I(cro::kInteractive) == 1) return;
  const int lda = RCLINK.I(lk::kDA);
  const int lraw = live(lda) ? link(lda, 5) : 0;
  if (nl(lraw) >= 1) {
    int32_t lup = link(lraw, 1);
    if (live(lup)) MZDROP(ixstor(), lup, " ");
  }
}
