// DST-package and silicon entries the display calls, standing in (weak) until
// those packages provide them: no block is known, so nothing is printed or
// copied.
#include "app_trace.hpp"
#include "display_app.hpp"

[[gnu::weak]] void QGPBLK(const std::string& /*type*/, int /*n*/) {}

[[gnu::weak]] void QGPSUM(const std::string& /*type*/, int /*n*/, float, float, float) {
  say("it  q    px     py     pz     p     Ecal   Hcal We  Wmu Wpi Wk  Wp  Tof Ps Mu");
}

[[gnu::weak]] void QGINPR() { QGPSUM("ALL ", 0, 0, 0, 0); }

[[gnu::weak]] void SIROLL() {}
