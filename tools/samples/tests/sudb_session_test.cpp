// The installed program on a sample with the installation's run-conditions
// database: the database opened, the beam spot of the generated luminous
// region copied into the BEAM bank, no run-conditions error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "testing/program.hpp"
#include "testing/scratch.hpp"
#include "fortran/format.hpp"
#include "tools/samples/samples.hpp"
#include "testing/paths.hpp"

namespace fs = std::filesystem;

namespace {

std::string quote(const std::string& s) { return "'" + s + "'"; }

std::string run(const std::string& command, const std::string& script, const fs::path& scratch) {
  return xtavo_test::run_program(command, script, (scratch / "script.txt").string()).out;
}

// The line of a beam triple as the run set-up prints it.
std::string triple(const char* text, const std::array<double, 3>& v) {
  fortran::Line l;
  l << text;
  for (double x : v) l << fortran::E(10, 2, x);
  return l.str();
}

TEST(InstalledDatabase, TheSampleRunReadsItsBeamSpot) {
  xtavo_test::ScratchDir scratch;
  const fs::path root = scratch.dir() / "inst", data = root / "data", work = scratch.dir() / "work";
  fs::create_directories(data);
  fs::create_directories(work);
  for (const char* f : {"fort.4", "qg_bank_desc.txt"})
    fs::copy_file(fs::path(xtavo_paths::source_dir()) / "data" / f, data / f);
  const std::string make = quote(xtavo_paths::program("mksample")) + " --class hadrons --events 3 --out " +
                           quote((data / "any.fz").string()) + " >/dev/null 2>&1 && " + quote(xtavo_paths::program("mksudb")) + " " +
                           quote((data / "sudb.rz").string());
  ASSERT_EQ(std::system(make.c_str()), 0) << make;

  const std::string cmd = "cd " + quote(work.string()) + " && env -u DISPLAY QT_QPA_PLATFORM=offscreen XTAVO=" +
                          quote(root.string()) + " ZELM_P_DB=" + quote(data.string()) + " " + quote(xtavo_paths::program("xtavo"));
  const std::string all = run(cmd, "TRIG\n.q\n", scratch.dir());
  EXPECT_NE(all.find("SUDB database last updated"), std::string::npos) << all;
  EXPECT_NE(all.find("BEAM bank filled by SUBEAM"), std::string::npos) << all;
  EXPECT_NE(all.find(triple("Beam vertex, (x,y,z) in cm:", samples::kBeamSpot)), std::string::npos) << all;
  EXPECT_NE(all.find(triple("Beam width,  (x,y,z) in cm:", samples::kBeamWidth)), std::string::npos) << all;
  EXPECT_NE(all.find(triple("Vertex error,(x,y,z) in cm:", samples::kBeamSpotError)), std::string::npos) << all;
  for (const char* routine : {" SUBEAM-", " SUEBEA-", " SUPASS-", " SUHC96-", " QVOPEN-  13", " QVOPEN-  14",
                              "ZELM_P_DB is not defined"})
    EXPECT_EQ(all.find(routine), std::string::npos) << routine << "\n" << all;
}

}  // namespace
