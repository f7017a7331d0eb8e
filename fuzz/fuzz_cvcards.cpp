// The vertex-chamber calibration card file of the simulation over arbitrary
// text: read over the defaults, then the wire geometry and the inverted
// relations built from whatever was read. No input may crash or hang.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "tools/rawsim/rawsim.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
  rawsim::CvCalib cal = rawsim::CvCalib::defaults();
  std::vector<std::string> msgs;
  rawsim::read_cv_cards(in, cal, msgs);
  rawsim::CvGeometry g(cal);
  rawsim::CvResponse r(cal);
  volatile double sink = 0;
  for (int S : {1, 36, 37, 72})
    for (int w : {1, 6}) {
      rawsim::Vec3 p = g.point(S, w, 0.3, 10);
      sink = sink + p.x + (g.in_cell(S, w, 0.3, 10) ? 1 : 0);
      int side = r.side_for(S, w, -0.3);
      int tdc = r.tdc_for(S, w, side, 0.3, 2, 20, 600, 20);
      sink = sink + r.distance_of_tdc(S, w, side, tdc, 2, 20, 600, 20);
      sink = sink + r.raw_for(S, w, 12.5) + r.z_of_raw(S, w, 40);
    }
  (void)sink;
  return 0;
}
