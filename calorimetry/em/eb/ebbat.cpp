// The EB event entry: the link areas, the event top bank and the work tree
// around the calibration and the two clustering stages.
#include "calorimetry/em/eb/detail/ebutil.hpp"
#include "calorimetry/em/eb/eb.hpp"
#include "framework/framework.hpp"

using zebra::bank::live;

void EBBAT() {
  EBBGN();
  EBCALB();
  if (EBXTMP.I(ebtmp::kCalStatus) == 0) {
    EBCCLS();
    EBFCLS();
  }
  EBEND();
}

void EBBGN() { EBZBGN(); }
void EBEND() { EBZEND(); }

void EBZBGN() {
  const int ix = ixstor();
  if (EBXLNT.I(1) == 0) MZLINT(ix, "/EBXLNT/", EBXLNT.I(1), EBXLNT.I(eblt::kEBMW), EBXLNT.I(eblt::kLast));
  eb::detail::activate_calibration_links();
  const int lct = zebra::bank::down(RCLINK.I(lk::kDAC), 6);
  EBXLNC.I(eblc::kEBCT) = lct;
  for (int k = 0; k < 3; ++k) EBXLNC.I(eblc::kEBDC + k) = zebra::bank::down(lct, 4 + k);
  // The event top bank: one the event brought along (with its EBNG) is
  // kept, else a new one.
  const int lec = RCLINK.I(lk::kEC);
  if (zebra::bank::ns(lec) >= 3) {
    int32_t l = 0;
    if (!live(LQ(lec - 3))) eb::detail::lift(ebzb::kEB, l, RCLINK.I(lk::kEC), -3, ixevent());
    RCLINK.I(lk::kEB) = LQ(RCLINK.I(lk::kEC) - 3);
  } else {
    RCLINK.I(lk::kEB) = 0;
  }
  eb::detail::lift(ebzb::kEBMW, EBXLNT.I(eblt::kEBMW), EBXLNT.I(eblt::kEBMW), 2, ixevent());
}

void EBZEND() {
  if (EBXLNT.I(eblt::kEBMW) != 0) MZDROP(ixstor(), EBXLNT.I(eblt::kEBMW), " ");
  EBXLNT.I(eblt::kEBMW) = 0;
  EBXLNT.I(1) = 0;
  EBXLNC.I(1) = 0;
}
