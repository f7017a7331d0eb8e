// Track extrapolation on detector descriptions read from arbitrary
// initialisation streams: RGETIN reads the stream, CESETR selects the FAST
// volume list, CEBAT swims three muons through whatever was read. Every
// track ends by its step or length limit, never a hang, and no point holds
// a value that is not a number.
//
// With XTAVO_FUZZ_WRITE_SEEDS naming a directory, the first call writes the
// seed streams there: the outer-detector shells with their energy-loss
// tables, the same with a table of the wrong size, and without tables.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fortran/hollerith.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "fuzz/files.hpp"
#include "fuzz/geometry_input.hpp"
#include "fuzz/job.hpp"
#include "geant/geant.hpp"
#include "kernlib/kernlib.hpp"
#include "testing/job.hpp"
#include "tracking/vertex/ce/ce.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/fz.hpp"
#include "zebra/zebra.hpp"

namespace {

constexpr int kLun = 42;
std::string sink;

bool open_unit(const std::string& path, bool out, int lrec) { return xtavo_fuzz::open_fz_unit(kLun, path, out, lrec); }

void tables(int imat, float k, int nrange) {
  const int ixc = GCBANK.I(gcbank::IXCONS);
  int32_t jma = LQ(GCLINK.JMATE - imat), l = 0;
  MZBOOK(ixc, l, jma, -2, "LOSS", 0, 0, 90, 3, 0);
  for (int i = 1; i <= 90; ++i) Q(l + i) = k;
  jma = LQ(GCLINK.JMATE - imat);
  MZBOOK(ixc, l, jma, -16, "RANG", 0, 0, nrange, 3, 0);
  jma = LQ(GCLINK.JMATE - imat);
  MZBOOK(ixc, l, jma, -18, "COEF", 0, 0, 546, 3, 0);
  for (int i = 0; i < 182; ++i) Q(l + 3 * i + 1) = 0, Q(l + 3 * i + 2) = k, Q(l + 3 * i + 3) = 0;
}

// Barrel shells TB, EB (iron with loss tables), HB, MB and an end-cap
// disc ME in a vacuum tube with the field map.
void build_geometry(int table_kind) {
  geant::reset_geometry();
  const int igauto = GCTRAK.IGAUTO;
  GCTRAK.IGAUTO = 0;
  GSMATE(1, "VACUUM", 1e-16f, 1e-16f, 1e-16f, 1e16f, 1e16f, nullptr, 0);
  GSMATE(2, "IRON", 55.85f, 26, 7.87f, 1.76f, 17.1f, nullptr, 0);
  if (table_kind > 0) tables(2, 0.0107f, table_kind == 1 ? 182 : 100);
  GSTMED(1, "VACUUM", 1, 0, 2, 20, 20, 10, 0, 1e-3f, 0.1f, nullptr, 0);
  GSTMED(2, "IRON", 2, 0, 2, 20, 20, 2, 0.2f, 1e-3f, 0.1f, nullptr, 0);
  GCTRAK.IGAUTO = igauto;
  int iv = 0;
  const float cave[3] = {0, 600, 700};
  GSVOLU("CAVE", "TUBE", 1, cave, 3, iv);
  struct Shell {
    const char* name;
    int med;
    float r1, r2, dz;
  } shells[] = {{"TB  ", 1, 210, 212, 300}, {"EB  ", 2, 250, 260, 300}, {"HB  ", 2, 340, 400, 400},
                {"MB  ", 1, 460, 470, 450}};
  for (const Shell& s : shells) {
    const float par[3] = {s.r1, s.r2, s.dz};
    GSVOLU(s.name, "TUBE", s.med, par, 3, iv);
    GSPOS(s.name, 1, "CAVE", 0, 0, 0, 0, "ONLY");
  }
  const float me[3] = {0, 300, 5};
  GSVOLU("ME  ", "TUBE", 1, me, 3, iv);
  GSPOS("ME  ", 1, "CAVE", 0, 0, 550, 0, "ONLY");
}

void write_stream(const std::string& path) {
  if (!open_unit(path, true, 900)) return;
  const int ixcons = GCBANK.I(gcbank::IXCONS);
  int32_t lrung = 0;
  MZBOOK(ixcons, lrung, lrung, 1, "RUNG", 0, 0, 30, 2, 0);
  int32_t head[2] = {1, 3};
  FZOUT(kLun, ixcons, lrung, 1, " ", 2, 2, head);
  int32_t* links[3] = {&GCLINK.JMATE, &GCLINK.JTMED, &GCLINK.JVOLUM};
  for (int k = 0; k < 3; ++k) {
    int32_t skey[2] = {k + 2, 0};
    FZOUT(kLun, ixcons, *links[k], 0, " ", 2, 2, skey);
  }
  FZENDO(kLun, "TX");
  MZDROP(GCBANK.I(gcbank::IXSTOR), lrung, " ");
}

void write_seeds(const std::string& dir) {
  build_geometry(1);
  write_stream(dir + "/shells.fz");
  build_geometry(2);
  write_stream(dir + "/wrong_table.fz");
  build_geometry(0);
  write_stream(dir + "/no_tables.fz");
  geant::reset_geometry();
}

void setup() {
  static bool done = false;
  if (done) return;
  done = true;
  xtavo_fuzz::quiet_job(xtavo_test::Start::Framework, sink);
  if (!zebra::bank::live(RCLINK.I(lk::kCDC))) RBKRCO();
  RGINIT();
  GCUNIT.LOUT = 6;
  CEINIT();
  CECOMM.R(cec::kParams + 2) = 400;  // steps per track
  if (const char* d = std::getenv("XTAVO_FUZZ_WRITE_SEEDS")) write_seeds(d);
}

void tracks() {
  xtavo_test::new_event();
  const float p[3][3] = {{5, 0.5f, 0.2f}, {0.4f, -0.3f, 3}, {-1, 1.5f, -0.5f}};
  int32_t top = 0, lcd = RCLINK.I(lk::kCD);
  MZBOOK(ixevent(), top, lcd, -4, "CT  ", 3, 3, 4, 2, 0);
  IQ(top + 1) = 3;
  for (int k = 1; k <= 3; ++k) {
    int32_t l = 0, sup = top;
    MZBOOK(ixevent(), l, sup, -k, "CTTS", 5, 5, 48, 3, 0);
    IQ(l + 3) = 1;
    const float* q = p[k - 1];
    const float pt = std::hypot(q[0], q[1]);
    Q(l + 34) = q[0], Q(l + 35) = q[1], Q(l + 36) = q[2];
    Q(l + 38) = std::sqrt(pt * pt + q[2] * q[2]), Q(l + 39) = pt, Q(l + 40) = k == 2 ? -1.0f : 1.0f;
    Q(l + 11) = -Q(l + 40) * 0.00015f * 4.3292f / pt;
    Q(l + 12) = std::atan2(q[1], q[0]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  sink.clear();
  xtavo_fuzz::read_geometry_input(kLun, "ce", data, size);
  CCE.I(cce::kExtrap) = fortran::hollerith("CT  ");
  CCE.I(cce::kGeom) = fortran::hollerith("FAST");
  CESETR();
  tracks();
  CEBAT();
  const int top = zebra::bank::link(RCLINK.I(lk::kCD), 4);
  for (int k = 1; k <= 3; ++k) {
    const int lte = zebra::bank::link(zebra::bank::link(top, k), 5);
    int n = 0;
    for (int lp = zebra::bank::link(lte, 1); zebra::bank::live(lp); lp = LQ(lp)) {
      if (++n > 20) __builtin_trap();
      xtavo_fuzz::require_finite(lp, 2, 16);
    }
  }
  if (CECOMM.I(cec::kSteps) > 401) __builtin_trap();
  geant::reset_geometry();
  sink.clear();
  return 0;
}
