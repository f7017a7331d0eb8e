// The generated-particle table of the Monte-Carlo truth, printed through
// the message facility.
#include <string>

#include "blocks.hpp"
#include "dst.hpp"
#include "format.hpp"
#include "framework.hpp"
#include "zebra.hpp"

void RPTREE(int it) {
  using namespace fortran;
  auto warn = [](int code, const std::string& text) {
    set_rcrep(text);
    REPORT("RPTREE", code, "W");
  };
  int lmc = RCLINK.I(17);
  if (lmc <= 0) return warn(1, "No Monte-Carlo structure");
  int lgene = lmc > 0 && IQ(lmc - 2) >= 1 ? LQ(lmc - 1) : 0;
  if (lgene <= 0 || IQ(lgene - 1) < 5) return warn(2, "No GENE structure");
  int ltree = IQ(lgene - 2) >= 1 ? LQ(lgene - 1) : 0;
  if (ltree <= 0) return warn(3, "No TREE structure");
  int n = IQ(lgene + 1), w5 = IQ(lgene + 5);
  if (w5 < 22) n = 0;
  else if (n > IQ(ltree - 1) / w5) n = IQ(ltree - 1) / w5;
  if (it > n || it < 0) return warn(4, "No TREE information for track IT");

  set_rcline(format(" HISTORY OF GENERATED PARTICLES - EVENT NUMBER", I(5, CRO.I(cro::kEvent))));
  RMAIL(2, 1);
  set_rcline(std::string(" ") + "  N   CODE PAR SEC NUM  PV JT E C F1 F2" +
             "      PX      PY      PZ      ENERGY   MASS  Q" + "      START POINT           END POINT");
  RMAIL(0, 0);
  float sum[4] = {};
  int qsum = 0;
  for (int i = it == 0 ? 1 : it; i <= (it == 0 ? n : it); ++i) {
    int b = ltree + (i - 1) * w5;
    int q = static_cast<int>(Q(b + 16));
    std::string line = format(X(1), I(3, i), I(6, IQ(b + 1)), X(1), I(4, IQ(b + 2)), I(4, IQ(b + 3)), I(4, IQ(b + 4)),
                              I(4, IQ(b + 5)), I(3, IQ(b + 6)), I(2, IQ(b + 7)), I(2, IQ(b + 8)), I(3, IQ(b + 9)),
                              I(3, IQ(b + 10)));
    for (int k = 11; k <= 14; ++k) line += field(F(9, 3, Q(b + k)));
    line += field(F(8, 3, Q(b + 15))) + field(I(3, q));
    for (int k = 17; k <= 22; ++k) line += field(F(7, 2, Q(b + k)));
    set_rcline(line);
    RMAIL(0, 0);
    if (IQ(b + 2) == 0) {
      for (int k = 0; k < 4; ++k) sum[k] += Q(b + 11 + k);
      qsum += q;
    }
  }
  if (it != 0) return;
  std::string line = std::string(32, ' ') + "TOTALS";
  for (float s : sum) line += field(F(9, 3, s));
  line += std::string(8, ' ') + field(I(3, qsum));
  set_rcline(line);
  RMAIL(1, 0);
}
