// TE raw data carried on the DST: the QGTR bank under the GNRL block bank
// moves back under DA, where the TE processor finds its raw data.
#include "blocks.hpp"
#include "framework.hpp"
#include "zebra.hpp"

void QVTERS() {
  auto warn = [](const char* text, int code, const char* sev) {
    set_rcrep(text);
    REPORT("QVTERS", code, sev);
  };
  int lrev = RCLINK.I(lk::kREV);
  if (lrev <= 0) return;
  RCLINK.I(lk::kQG) = IQ(lrev - 3) >= 10 ? LQ(lrev - 10) : 0;
  int lqg = RCLINK.I(lk::kQG);
  if (lqg <= 0) return warn("No QG bank found", 1, "W");
  int lgnrl = IQ(lqg - 3) >= 1 ? LQ(lqg - 1) : 0;
  if (lgnrl <= 0) return warn("No GNRL bank found", 2, "W");
  if (IQ(lgnrl - 3) <= 4) return warn("No link to QGTR bank from GNRL.", 3, "W");
  int lqgtr = LQ(lgnrl - 5);
  if (lqgtr <= 0) return warn("No QGTR bank hanging from GNRL.", 4, "W");
  int ixstor = GCBANK.I(gcbank::IXSTOR);
  if (LQ(RCLINK.I(lk::kREV) - 3) <= 0) {
    warn("No DA bank found, booking it.", 4, "W");
    int32_t l = 0;
    MZBOOK(QVBANK.I(1), l, RCLINK.I(lk::kREV), -3, "DA", 23, 23, 23, 2, 0);
  }
  RCLINK.I(lk::kDA) = LQ(RCLINK.I(lk::kREV) - 3);
  int32_t& lda = RCLINK.I(lk::kDA);
  if (IQ(lda - 3) <= 22) {
    warn("No link for TE raw data bank, extent DA link section", 1, "I");
    MZPUSH(ixstor, lda, 23 - IQ(lda - 3), 0, "I");
  } else if (LQ(lda - 23) > 0) {
    int ltera = LQ(lda - 23);
    lqgtr = LQ(LQ(LQ(RCLINK.I(lk::kREV) - 10) - 1) - 5);
    if (IQ(ltera - 1) == IQ(lqgtr - 1) && IQ(ltera - 3) == IQ(lqgtr - 3))
      warn("TERA bank exists, do not overwrite it.", 2, "I");
    else
      warn("Existing TERA and QGTR banks not identical.", 1, "E");
    return;
  }
  lqgtr = LQ(LQ(LQ(RCLINK.I(lk::kREV) - 10) - 1) - 5);
  ZSHUNT(ixstor, lqgtr, RCLINK.I(lk::kDA), -23, 0);
}
