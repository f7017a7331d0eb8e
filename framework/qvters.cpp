// TE raw data carried on the DST: the QGTR bank under the GNRL block bank
// moves back under DA, where the TE processor finds its raw data.
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/zebra.hpp"

void QVTERS() {
  int lrev = RCLINK.I(lk::kREV);
  if (lrev <= 0) return;
  RCLINK.I(lk::kQG) = IQ(lrev - 3) >= 10 ? LQ(lrev - 10) : 0;
  int lqg = RCLINK.I(lk::kQG);
  if (lqg <= 0) return REPORT("QVTERS", 1, Severity::warning, "No QG bank found");
  int lgnrl = IQ(lqg - 3) >= 1 ? LQ(lqg - 1) : 0;
  if (lgnrl <= 0) return REPORT("QVTERS", 2, Severity::warning, "No GNRL bank found");
  if (IQ(lgnrl - 3) <= 4) return REPORT("QVTERS", 3, Severity::warning, "No link to QGTR bank from GNRL.");
  int lqgtr = LQ(lgnrl - 5);
  if (lqgtr <= 0) return REPORT("QVTERS", 4, Severity::warning, "No QGTR bank hanging from GNRL.");
  int ixstor = GCBANK.I(gcbank::IXSTOR);
  if (LQ(RCLINK.I(lk::kREV) - 3) <= 0) {
    REPORT("QVTERS", 4, Severity::warning, "No DA bank found, booking it.");
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -3, "DA", 23, 23, 23, 2, 0);
  }
  RCLINK.I(lk::kDA) = LQ(RCLINK.I(lk::kREV) - 3);
  int32_t& lda = RCLINK.I(lk::kDA);
  if (IQ(lda - 3) <= 22) {
    REPORT("QVTERS", 1, Severity::info, "No link for TE raw data bank, extent DA link section");
    MZPUSH(ixstor, lda, 23 - IQ(lda - 3), 0, "I");
  } else if (LQ(lda - 23) > 0) {
    int ltera = LQ(lda - 23);
    lqgtr = LQ(LQ(LQ(RCLINK.I(lk::kREV) - 10) - 1) - 5);
    if (IQ(ltera - 1) == IQ(lqgtr - 1) && IQ(ltera - 3) == IQ(lqgtr - 3))
      REPORT("QVTERS", 2, Severity::info, "TERA bank exists, do not overwrite it.");
    else
      REPORT("QVTERS", 1, Severity::error, "Existing TERA and QGTR banks not identical.");
    return;
  }
  lqgtr = LQ(LQ(LQ(RCLINK.I(lk::kREV) - 10) - 1) - 5);
  ZSHUNT(ixstor, lqgtr, RCLINK.I(lk::kDA), -23, 0);
}
