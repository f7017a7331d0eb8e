// The PB frame: banner and cards, the I/O forms, the event sequence, the
// status of the presampler, the drop of the work banks and the end of job.
#include <cstring>

#include "calorimetry/em/pb/pb.hpp"
#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;
using zebra::bank::nl;

// Zero means that no single type can be given: the bank is not live, its I/O descriptor is not
// valid, or it does not have exactly one sector. A mixed bank with two sectors therefore gives 0,
// like a missing one.
int pb_io_type(int l) {
  if (!live(l)) return 0;
  zebra::IoDesc d = zebra::bank_ioch(ixstor(), l);
  if (!d.valid || d.sectors.size() != 1) return 0;
  return d.sectors[0].type;
}

void PBINIT() {
  enter_banner("PB", "PB      3.27/01   020403");
  // The defaults go in before the keys are declared. FFKEY only ties a key to its words in PBCARD,
  // so a card that is not given leaves the value set here.
  PBCARD.I(pbcard::kAnalysis) = 3;
  PBCARD.I(pbcard::kDrop) = 1;
  PBCARD.I(pbcard::kHist) = 0;
  PBCARD.I(pbcard::kWireMix) = 0;
  PBCARD.I(pbcard::kShift) = 0;
  PBCARD.R(pbcard::kMinAmp) = 0.6f;
  PBCARD.I(pbcard::kBaseline) = fortran::logical(true);
  for (int k = 0; k < pbcard::kUpdateWords; ++k) PBCARD.I(pbcard::kUpdate + k) = 0;
  FFKEY("PBAMIN", PBCARD.rat(pbcard::kMinAmp), 1, "REAL");
  FFKEY("PBWMIX", PBCARD.at(pbcard::kWireMix), 1, "INTEGER");
  FFKEY("PBPSUB", PBCARD.at(pbcard::kShift), 1, "INTEGER");
  FFKEY("PBPRPO", PBCARD.at(pbcard::kBaseline), 1, "LOGICAL");
  FFKEY("PBAN", PBCARD.at(pbcard::kAnalysis), 1, "INTEGER");
  FFKEY("PBDROP", PBCARD.at(pbcard::kDrop), 1, "INTEGER");
  FFKEY("PBCUPD", PBCARD.at(pbcard::kUpdate), pbcard::kUpdateWords, "MIXED");
  FFKEY("PBHIST", PBCARD.at(pbcard::kHist), 1, "INTEGER");
}

void PBSETR() {
  MZFORM("PBSE", "/4I 4F", PBZIO.I(1));
  MZFORM("PBUC", "/7I 7F", PBZIO.I(2));
  MZFORM("PBVC", "/7I 7F", PBZIO.I(3));
  MZFORM("PBWC", "/7I 13F", PBZIO.I(4));
  // The group adds up to 4+11+5+11+3+2 = 36 words, the size with which PBMAT books a PBMT bank
  // through form 5. Words 16 to 20 and 32 to 34 are integers, so the counters kept there must stay
  // integers.
  MZFORM("PBMT", "/4I 11F 5I 11F 3I 2F", PBZIO.I(5));
  MZFORM("PBMA", "/1I 7F", PBZIO.I(6));
  // The directories read: five under PBOF, one under PBON; the known
  // directories; the update list from PBCUPD, or ALL.
  PBCCAL.clear();
  PBCCAL.I(pbccal::kNamesOf) = 5;
  PBCCAL.I(pbccal::kNamesOn) = 1;
  PBCCAL.I(pbccal::kKnown) = 5;
  for (int k = 0; k < 5; ++k) {
    // The first five entries of PBCDIR serve both as the PBOF list and as the known names; the
    // sixth is the one under PBON. The counts above must agree with this split.
    PBCCAL.I(pbccal::kOf + k) = fortran::hollerith(PBCDIR[static_cast<size_t>(k)]);
    PBCCAL.I(pbccal::kKnownNames + k) = PBCCAL.I(pbccal::kOf + k);
  }
  PBCCAL.I(pbccal::kOn) = fortran::hollerith(PBCDIR[5]);
  int n = 0;
  RGETNB(PBCARD.at(pbcard::kUpdate), n);
  if (n == 0) {
    PBCCAL.I(pbccal::kUpdates) = 1;
    PBCCAL.I(pbccal::kUpdateNames) = fortran::hollerith("ALL ");
  } else {
    PBCCAL.I(pbccal::kUpdates) = n;
    for (int k = 0; k < n; ++k) PBCCAL.I(pbccal::kUpdateNames + k) = PBCARD.I(pbcard::kUpdate + k);
  }
  // An unknown value switches the option off rather than being clipped: a card value of 2 becomes
  // 0, not 1.
  for (int w : {pbcard::kWireMix, pbcard::kShift})
    if (PBCARD.I(w) < -1 || PBCARD.I(w) > 1) PBCARD.I(w) = 0;
}

void PBFIN() { PBCAUD(1); }
