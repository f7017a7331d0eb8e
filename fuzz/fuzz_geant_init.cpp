// The GEANT initialisation stream over arbitrary bytes, read by RGETIN from
// a file on a logical unit as a job reads its INIT file: the run header
// with the count of structures, then each structure under its key (PART,
// MATE, TMED, VOLU, ROTM, SETS, DRAW), closed by GGCLOS. No input may crash
// or hang, and the constants store stays sound.
//
// With XTAVO_FUZZ_WRITE_SEEDS naming a directory, the first call writes the
// seed streams there with the geometry routines and FZOUT.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/fz.hpp"
#include "geant/geant.hpp"
#include "testing/job.hpp"
#include "kernlib/kernlib.hpp"
#include "fortran/units.hpp"
#include "zebra/zebra.hpp"
#include "fuzz/files.hpp"
#include "fuzz/geometry_input.hpp"
#include "fuzz/job.hpp"

namespace {

constexpr int kLun = 41;
std::string sink;

bool open_unit(const std::string& path, bool out, int lrec) { return xtavo_fuzz::open_fz_unit(kLun, path, out, lrec); }

// A small detector: materials, media, volumes placed with a rotation, a
// detector set, particles.
void build_geometry() {
  geant::reset_geometry();
  GSMATE(1, "AIR", 14.61f, 7.3f, 0.0012f, 30420.0f, 67500.0f, nullptr, 0);
  GSMATE(2, "LEAD GLASS", 100.0f, 40.0f, 4.06f, 1.5f, 25.0f, nullptr, 0);
  for (int m = 1; m <= 3; ++m) GSTMED(m, "MEDIUM", m == 3 ? 2 : 1, m == 3, 0, 0, 0, 0, 0, 0, 0, nullptr, 0);
  int iv;
  const float world[3] = {300, 300, 300}, tube[3] = {10, 150, 200}, box[3] = {5, 2, 1};
  GSVOLU("WRLD", "BOX ", 1, world, 3, iv);
  GSVOLU("TUBE", "TUBE", 2, tube, 3, iv);
  GSVOLU("DBOX", "BOX ", 3, box, 3, iv);
  GSROTM(1, 90, 90, 90, 180, 0, 0);
  GSPOS("TUBE", 1, "WRLD", 0, 0, 0, 0, "ONLY");
  for (int k = 1; k <= 3; ++k) GSPOS("DBOX", k, "TUBE", 0, 20.0f + 10 * k, 0, 1, "ONLY");
  std::string names[2] = {"TUBE", "DBOX"};
  int bits[2] = {2, 3}, iset = 0, idet = 0;
  GSDET("GLAS", "DBOX", 2, names, bits, 1, 10, 10, iset, idet);
  GSPART(1, "GAMMA", 1, 0.0f, 0.0f, 1.0e15f, nullptr, 0);
  GSPART(2, "POSITRON", 2, 0.000511f, 1.0f, 1.0e15f, nullptr, 0);
}

// The stream: the run header (its second word the number of structures),
// then each structure with its key in the first header word.
void write_stream(const std::string& path, std::initializer_list<int> keys, bool cut_short) {
  if (!open_unit(path, true, 900)) return;
  int ixcons = GCBANK.I(gcbank::IXCONS);
  int32_t lrung = 0;
  MZBOOK(ixcons, lrung, lrung, 1, "RUNG", 0, 0, 10, 2, 0);
  int32_t head[2] = {1, static_cast<int32_t>(keys.size())};
  FZOUT(kLun, ixcons, lrung, 1, " ", 2, 2, head);
  int32_t* links[8] = {nullptr,        &GCLINK.JPART, &GCLINK.JMATE, &GCLINK.JTMED,
                       &GCLINK.JVOLUM, &GCLINK.JROTM, &GCLINK.JSET,  &GCLINK.JDRAW};
  int n = 0;
  for (int key : keys) {
    if (cut_short && ++n == 3) break;
    int32_t skey[2] = {key, 0};
    if (key >= 1 && key <= 7 && *links[key] > 0) FZOUT(kLun, ixcons, *links[key], 0, " ", 2, 2, skey);
    else FZOUT(kLun, ixcons, lrung, 0, " ", 2, 2, skey);
  }
  FZENDO(kLun, "TX");
  MZDROP(GCBANK.I(gcbank::IXSTOR), lrung, " ");
}

void write_seeds(const std::string& dir) {
  build_geometry();
  write_stream(dir + "/geometry.fz", {1, 2, 3, 4, 5, 6}, false);
  write_stream(dir + "/media_volumes.fz", {3, 4}, false);
  write_stream(dir + "/unknown_key.fz", {9, 4, 0, 3}, false);
  write_stream(dir + "/short.fz", {1, 2, 3, 4, 5, 6}, true);
  geant::reset_geometry();
}

void setup() {
  static bool done = false;
  if (done) return;
  done = true;
  xtavo_fuzz::quiet_job(xtavo_test::Start::Framework, sink);
  RGINIT();
  GCUNIT.LOUT = 6;
  if (const char* d = std::getenv("XTAVO_FUZZ_WRITE_SEEDS")) write_seeds(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  sink.clear();
  xtavo_fuzz::read_geometry_input(kLun, "ginit", data, size);
  if (zebra::verify(GCBANK.I(gcbank::IXCONS), "CLSU", false) != 0) __builtin_trap();
  sink.clear();
  return 0;
}
