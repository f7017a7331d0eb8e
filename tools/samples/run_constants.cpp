// The run constants a sample file carries for its readers: GNCT below the
// calibration header with the luminous region of the generated events in
// its BEAM bank.
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tools/samples/samples.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace samples {

void book_beam_constants() {
  if (RCLINK.I(lk::kRCO) == 0) RBKRCO();
  RCLINK.I(lk::kDAC) = zebra::bank::down(RCLINK.I(lk::kRCO), 3);
  const int32_t ldac = RCLINK.I(lk::kDAC);
  if (ldac <= 0) return;
  int32_t lg = LQ(ldac - 19), l = 0;
  if (lg == 0) {
    int32_t sup = ldac;
    MZBOOK(ixcons(), lg, sup, -19, "GNCT", 4, 4, 0, 2, 0);
  }
  int32_t lb = LQ(lg - 2);
  if (lb == 0) {
    MZBOOK(ixcons(), l, lg, -2, "BEAM", 0, 0, 9, 3, 0);
    lb = LQ(LQ(RCLINK.I(lk::kDAC) - 19) - 2);
  }
  // The mean point, the widths and the error of the mean point.
  for (int k = 0; k < 3; ++k) {
    Q(lb + 1 + k) = float(kBeamSpot[size_t(k)]);
    Q(lb + 4 + k) = float(kBeamWidth[size_t(k)]);
    Q(lb + 7 + k) = float(kBeamSpotError[size_t(k)]);
  }
}

}  // namespace samples
