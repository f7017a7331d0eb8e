// The calibration database over arbitrary file contents: the bytes opened as
// a database file with QOINI, then every level-2 directory retrieved with
// QOGET at the runs its keys name and listed with QOLIS; then the same bytes
// as the run-conditions database, read by the beam-spot, beam-energy and
// hot-channel routines. No input may crash or hang, and the divisions stay
// sound.
//
// With XTAVO_FUZZ_WRITE_SEEDS naming a directory, the first call writes the
// seed files there: small databases written by the package itself, and
// run-conditions databases with every kind of record, short ones among them.
#include <unistd.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "calib/qo/qo.hpp"
#include "calib/su/su.hpp"
#include "calib/su/sudb.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "fuzz/files.hpp"
#include "kernlib/kernlib.hpp"
#include "testing/calib_db.hpp"
#include "testing/job.hpp"
#include "zebra/rz.hpp"
#include "zebra/zebra.hpp"

namespace {

constexpr int kLun = 43;
std::string sink;
fortran::Common<4> QOFZLK;

// A database of record length 256 with a full record, difference vectors,
// partial records and a logging record.
void write_seed(const std::string& file, bool partial, bool logging) {
  if (!xtavo_test::make_calib_db(
          kLun, file, "SEED",
          {.author = "FUZZER", .comment = "SEEDS", .opt = logging ? "UI" : "U", .lrec = 256, .nrec = 200}))
    return;
  QOADR("//SEED/CV/TIMING", partial ? "P" : " ");
  QOADR("//SEED/CJ/DRIFT", " ");
  int32_t fmt = 0;
  MZFORM("CALB", "2I -F", fmt);
  int32_t l = 0;
  MZBOOK(ixcons(), l, QOFZLK.I(1), 1, "CALB", 1, 1, 6, fmt, 0);
  for (int i = 1; i <= 6; ++i) IQ(QOFZLK.I(1) + i) = i;
  MZBOOK(ixcons(), l, QOFZLK.I(1), -1, "CHNA", 0, 0, 4, 3, 0);
  for (int w = 0; w < 3; ++w) {
    int32_t keys[9] = {3, 10 * w + 1, 1, 0, w == 2 ? 0 : 10 * w + 40, 0, 0, 0, 0};
    IQ(QOFZLK.I(1) + 2) = 100 + w;
    QOPUT(ixcons(), QOFZLK.I(1), "//SEED/CV/TIMING", keys, " ");
    QOPUT(ixcons(), QOFZLK.I(1), "//SEED/CJ/DRIFT", keys, "N");
  }
  if (partial) {
    int32_t keys[9] = {3, 5, 1, 0, 15, 0, 1, 0, 0};
    QOPUP(ixcons(), QOFZLK.I(1), "//SEED/CV/TIMING", keys, " ");
  }
  MZDROP(GCBANK.I(gcbank::IXSTOR), QOFZLK.I(1), "L");
  QOEND("SEED", " ");
  fortran::uclose(kLun);
}

// A run-conditions database with every kind of record, or with short ones.
void write_su_seed(const std::string& file, bool short_records) {
  namespace db = su::db;
  if (!db::create(kLun, file, 256)) return;
  const int32_t f1 = std::bit_cast<int32_t>(1.0f);
  if (short_records) {
    db::put_record("//SUDB/SUOF/SUBEMC", {1007, 1}, "SUBM", "1I -F", {1, f1});
    db::put_record("//SUDB/SUOF/SUEBEA", {5, 5000}, "SUEB", "1I", {7});
    db::put_record("//SUDB/SUOF/SUH961", {5, 5000}, "SUHC", "4I -F", {500, 0x180, 1, 100, f1, f1});
  } else {
    db::put_beam_spot("EMC", {1007, 1}, 1, {0.0f, 0.0f, 0.0f}, {0.001f, 0.001f, 0.05f}, {0.015f, 0.001f, 0.9f});
    db::put_beam_spot("902", {1, 1}, 1, {0.1f, 0.2f, 0.3f}, {0.01f, 0.01f, 0.1f}, {0.02f, 0.001f, 1.0f});
    db::put_beam_energy("SUEBEA", {5, 5000, 1, 5000, 0}, 42, 45.6f, 0.0f, 77, 4);
    db::put_hot_channels({5, 5000}, {{0x180, 1, 999999, 6.2f, 0.1f, 0.5f, 1.5f, 10.0f}});
  }
  QOEND("SUDB", " ");
  fortran::uclose(kLun);
}

void write_seeds(const char* dir) {
  std::string d(dir);
  write_seed(d + "/full_and_diffs.rz", false, false);
  write_seed(d + "/partial.rz", true, false);
  write_seed(d + "/logging.rz", true, true);
  write_su_seed(d + "/run_conditions.rz", false);
  write_su_seed(d + "/run_conditions_short.rz", true);
}

void setup() {
  static bool done = false;
  if (done) return;
  done = true;
  kernlib::set_abend_handler([] { __builtin_trap(); });
  xtavo_test::start_job(xtavo_test::Start::Stores, &sink);
  fortran::ucapture(7, &sink);
  MZLINK(GCBANK.I(gcbank::IXSTOR), "/QOFZLK/", QOFZLK.I(1), QOFZLK.I(1), QOFZLK.I(4));
  RECNTL.I(rec::kLimitS) = -2;
  su::declare_links();
  QOLOG("ALL", 6);
  xtavo_fuzz::write_seeds_once(write_seeds);
}

bool sound() {
  return zebra::verify(ixcons(), "CLSU", false) == 0 && zebra::verify(QOBANK.I(1), "CLSU", false) == 0;
}

// Retrievals at the start of every record's period and one run after it,
// then a listing with both options.
void exercise(const std::string& path) {
  std::string p = path;
  RZCDIR(p, "Q");
  if (IQUEST(1) != 0) return;
  int nk = IQUEST(7);
  std::vector<int32_t> runs;
  for (int k = 1; k <= nk && k <= 30; ++k) {
    int32_t r = QOKEYY(3, k);
    runs.push_back(r);
    if (r < 2147483647) runs.push_back(r + 1);
  }
  runs.push_back(3000001);
  for (int32_t r : runs) {
    int32_t keys[9] = {std::abs(r / 1000000) % 2001, std::max(1, std::abs(r % 1000000)), 1, 0, 0, 0, 0, 0, 0};
    QOGET(ixcons(), QOFZLK.I(2), 1, path, keys, "D");
    if (!sound()) __builtin_trap();
    keys[6] = 1;
    QOGET(ixcons(), QOFZLK.I(2), 1, path, keys, "DN");
    if (!sound()) __builtin_trap();
  }
  QOLIS(path, "LH");
}

void event(int expt, int run, int evt, int pver) {
  CRO.I(cro::kExperiment) = expt;
  CRO.I(cro::kRun) = run;
  CRO.I(cro::kEvent) = evt;
  CRO.I(cro::header(hword::kExpt)) = expt;
  CRO.I(cro::header(hword::kRun)) = run;
  CRO.I(cro::header(hword::kEvt)) = evt;
  CRO.I(cro::header(hword::kPver)) = pver;
  CRO.I(cro::header(hword::kEbea)) = 45600;
  CRO.I(cro::header(hword::kFill)) = 12;
}

// The bytes as the run-conditions database: the beam spot of simulated and
// real events (pass 2 of 1994, pass 3 of 1990 with its fall-back), the beam
// energy and the hot channels.
void run_conditions(const std::string& file) {
  int lun = kLun, lrec = 0, st = -1;
  std::string d;
  RZOPEN(lun, d, file, " ", lrec, st);
  if (st != 0) return;
  QOINI(lun, "SUDB", " ", " ", " ");
  su::reset();
  float v[3], w[3], e[3];
  int iflag = 0;
  for (const std::array<int, 4>& ev : {std::array<int, 4>{1007, 10, 1, 0}, {5, 5000, 10, 2000}, {1, 1500, 10, 100}}) {
    event(ev[0], ev[1], ev[2], ev[3]);
    SUBEAM(v, w, e, iflag);
    if (!sound()) __builtin_trap();
  }
  event(5, 5000, 10, 2000);
  float eb = 0, deb = 0;
  int fill = 0;
  SUEBEA(eb, deb, fill);
  int icode = 0x100, ihot = 0, ierr = 0;
  SUHCDI(icode, 0, ihot, ierr, "SUDB", 0.05f, 0.5f, 1.0f);
  icode = 0x100;
  SUHCD2(icode, 0, ihot, ierr, "SUDB", 6.25f, 0.5f, 1.0f, 3, 0.02f, 0.02f);
  SUHC96(1, 1, ihot, ierr, "SUDB");
  if (!sound()) __builtin_trap();
  for (int k = sulink::kBeam; k <= sulink::kHot; ++k)
    if (SULINK.I(k) > 0) MZDROP(GCBANK.I(gcbank::IXSTOR), SULINK.I(k), "L");
  su::reset();
  QOEND("SUDB", " ");
  fortran::uclose(lun);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  sink.clear();
  std::string file = xtavo_fuzz::input_file("qo", ".rz", data, size);
  int lun = kLun, lrec = 0, st = -1;
  std::string d;
  RZOPEN(lun, d, file, " ", lrec, st);
  if (st == 0) {
    QOINI(lun, "FUZZ", "F", "C", " ");
    if (QOFLAG.I(qoflag::kError) == 0) {
      std::vector<std::string> paths;
      std::vector<std::string> l1, l2;
      int n = 0;
      RZCDIR(std::string("//FUZZ"), "Q");
      RZRDIR(20, l1, n);
      for (const std::string& a : l1) {
        std::string pa = "//FUZZ/" + std::string(fortran::trim(a));
        RZCDIR(pa, "Q");
        if (IQUEST(1) != 0) continue;
        RZRDIR(20, l2, n);
        for (const std::string& b : l2) paths.push_back(pa + "/" + std::string(fortran::trim(b)));
      }
      for (const std::string& p : paths) {
        if (p.size() > 40) continue;
        exercise(p);
      }
      QOLIS("//FUZZ", "TL");
      if (QOFZLK.I(2) > 0) MZDROP(GCBANK.I(gcbank::IXSTOR), QOFZLK.I(2), "L");
      QOFZLK.I(2) = 0;
      QOEND("FUZZ", " ");
    }
    fortran::uclose(lun);
  }
  run_conditions(file);
  QOEND(" ", "AW");
  zebra::rz::reset();
  std::remove(file.c_str());
  return 0;
}
