// Run-conditions database files over arbitrary bytes: the file opened as
// the run-conditions database, then the beam spot of simulated and real
// events (with the pass fall-back), the beam energy, the hot channels and
// the luminometer beam spot read from it. No input may crash or hang, and
// the run-constants store stays sound.
//
// With XTAVO_FUZZ_WRITE_SEEDS naming a directory, the first call writes the
// seed files there: databases with every kind of record, short ones among
// them.
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "calib/qo/qo.hpp"
#include "calib/su/su.hpp"
#include "calib/su/sudb.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "fuzz/files.hpp"
#include "kernlib/kernlib.hpp"
#include "testing/job.hpp"
#include "zebra/rz.hpp"
#include "zebra/zebra.hpp"

namespace {

constexpr int kLun = 43;
std::string sink;

void event(int expt, int run, int evt, int pver) {
  CRO.I(cro::kExperiment) = expt;
  CRO.I(cro::kRun) = run;
  CRO.I(cro::kEvent) = evt;
  CRO.I(cro::header(2)) = expt;
  CRO.I(cro::header(3)) = run;
  CRO.I(cro::header(4)) = evt;
  CRO.I(cro::header(17)) = pver;
  CRO.I(cro::header(23)) = 45600;
  CRO.I(cro::header(24)) = 12;
}

void close_all() {
  QOEND(" ", "AW");
  RZCLOS(" ", "A");
  fortran::uclose(kLun);
}

void write_seed(const std::string& file, bool short_records) {
  namespace db = su::db;
  if (!db::create(kLun, file, 256)) return;
  const int32_t f1 = std::bit_cast<int32_t>(1.0f);
  if (short_records) {
    db::put_record("//SUDB/SUOF/SUBEMC", {1007, 1}, "SUBM", "1I -F", {1, f1});
    db::put_record("//SUDB/SUOF/SUEBEA", {5, 5000}, "SUEB", "1I", {7});
    db::put_record("//SUDB/SUOF/SUH961", {5, 5000}, "SUHC", "4I -F", {500, 0x180, 1, 100, f1, f1});
  } else {
    db::put_beam_spot("EMC", {1007, 1}, 1, {0.0f, 0.0f, 0.0f}, {0.001f, 0.001f, 0.05f}, {0.015f, 0.001f, 0.9f});
    db::put_beam_spot("946", {5, 1}, 1, {0.1f, 0.2f, 0.3f}, {0.01f, 0.01f, 0.1f}, {0.02f, 0.001f, 1.0f});
    db::put_beam_energy("SUEBEA", {5, 5000, 1, 5000, 0}, 42, 45.6f, 0.0f, 77, 4);
    db::put_hot_channels({5, 5000}, {{0x180, 1, 999999, 6.2f, 0.1f, 0.5f, 1.5f, 10.0f}});
    std::array<float, 16> w{};
    for (int j = 0; j < 16; ++j) w[j] = static_cast<float>(j + 1);
    for (int set = 0; set < 4; ++set) db::put_sw_beam_spot(set, 7, 6500, w);
  }
  close_all();
}

void write_seeds(const char* dir) {
  write_seed(std::string(dir) + "/records.rz", false);
  write_seed(std::string(dir) + "/short_records.rz", true);
}

void setup() {
  static bool done = false;
  if (done) return;
  done = true;
  kernlib::set_abend_handler([] { __builtin_trap(); });
  xtavo_test::start_job(xtavo_test::Start::Framework, &sink);
  ZSTATE.I(zstate::NQPHAS) = -2;  // fatal messages continue
  RECNTL.I(1) = -2;
  xtavo_fuzz::write_seeds_once(write_seeds);
}

bool sound() { return zebra::verify(QVBANK.I(2), "CLSU", false) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  sink.clear();
  std::string path = xtavo_fuzz::input_file("su", ".rz", data, size);
  close_all();
  su::reset();
  MZWIPE(QVBANK.I(2));
  int lrec = 0, st = -1, lun = kLun;
  std::string d;
  RZOPEN(lun, d, path, " ", lrec, st);
  if (st == 0) QOINI(kLun, "SUDB", " ", " ", " ");
  float v[3], w[3], e[3], x[4], ex[4];
  int iflag = 0;
  for (int pver : {2180, 100}) {
    event(1007, 10, 1, pver);
    SUBEAM(v, w, e, iflag);
    event(5, 5000, 10, pver);
    SUBEAM(v, w, e, iflag);
    event(1, 1500, 10, pver);  // pass 3: the fall-back
    SUBEAM(v, w, e, iflag);
  }
  event(5, 5000, 10, 2180);
  float eb = 0, deb = 0;
  int fill = 0;
  SUEBEA(eb, deb, fill);
  int icode = 0x100, ihot = 0, ierr = 0;
  SUHCDI(icode, 0, ihot, ierr, "SUDB", 0.05f, 0.5f, 1.0f);
  icode = 0x100;
  SUHCD2(icode, 0, ihot, ierr, "SUDB", 6.25f, 0.5f, 1.0f, 3, 0.02f, 0.02f);
  SUHOTC(1, 1, ihot, ierr);
  for (int ib = 0; ib < 4; ++ib) SUSWBM(6500 + ib, ib, v, e, x, ex, iflag);
  SUSWBM(4500, 0, v, e, x, ex, iflag);
  if (!sound()) __builtin_trap();
  close_all();
  su::reset();
  MZWIPE(QVBANK.I(2));
  std::remove(path.c_str());
  sink.clear();
  return 0;
}
