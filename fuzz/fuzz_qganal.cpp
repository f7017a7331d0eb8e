// The DST monitoring histograms over arbitrary blocks: every type booked,
// then an event of any number of blocks of each type with any words, the
// header words too. No word may make the filling crash, hang or write
// outside the banks.
#include <cstdint>
#include <string>
#include <vector>

#include "dst/dst.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/qgmon.hpp"
#include "dst/qg.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "fuzz/bytes.hpp"
#include "fuzz/job.hpp"
#include "hbook/hbook.hpp"
#include "testing/job.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string sink;

constexpr struct {
  int t;
  const char* name;
} kTypes[] = {{qg::kGNRL, "GNRL"}, {qg::kCTRK, "CTRK"}, {qg::kPRES, "PRES"}, {qg::kECAL, "ECAL"},
              {qg::kTOF, "TOF "},  {qg::kHCAL, "HCAL"}, {qg::kMUON, "MUON"}, {qg::kFDET, "FDET"}, {qg::kVRTX, "VRTX"},
              {qg::kATRK, "ATRK"}, {qg::kSIW, "SIW "}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xtavo_fuzz::once(xtavo_test::Start::Dst, sink, [] {
    xtavo_fuzz::drop_graphics_output();
    framework::set_geant_constants();
    for (int k = 1; k <= 12; ++k) QGAN.I(12 + k) = fortran::hollerith("    ");
    QGAN.I(qgsm::kAnal + 1) = fortran::hollerith("ALL ");
    CRVER.I(89) = 100;  // the forward package present: the FD pairs analysed
    QGBOOH();
  });
  xtavo_fuzz::InputBytes in(data, size);
  xtavo_test::new_dst_event(420);
  for (int h = 1; h <= 64; h += 1 + in.u8() % 8) CRO.I(cro::header(h)) = in.i32();
  CRO.I(cro::kExperiment) = in.i32();
  QGFDCT.I(qgfd::kFdfx) = in.u8() & 1;  // the FK radius check on or off
  CRO.I(cro::kDebug) = in.u8() % 5;
  for (const auto& type : kTypes) {
    const int n = in.u8() % (type.t == qg::kGNRL ? 3 : 12);
    const int ni = qg::int_positions(type.t)[0], nr = qg::real_positions(type.t)[0];
    std::vector<int32_t> iw(ni > 0 ? ni : 1);
    std::vector<int32_t> rw(nr > 0 ? nr : 1);
    for (int k = 1; k <= n; ++k) {
      for (auto& w : iw) w = in.u8() < 128 ? static_cast<int8_t>(in.u8()) : in.i32();
      for (auto& w : rw) w = in.i32();
      int a, b;
      QGSBLK(type.name, k, ni, iw.data(), a, nr, reinterpret_cast<float*>(rw.data()), b);
    }
  }
  QGFUNS();
  QGANAL();
  if (zebra::verify(ixevent(), "CLSU", false) != 0) __builtin_trap();
  sink.clear();
  return 0;
}
