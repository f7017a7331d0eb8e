// The installed program with the installation's likelihood reference file:
// ZELM_P_DB names the data directory, the W-pair set-up opens the file,
// finds every reference set of its energy, unpacks the qq l nu tables and
// closes it again; without the file it says so and carries on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/program.hpp"
#include "testing/scratch.hpp"
#include "testing/paths.hpp"

namespace fs = std::filesystem;

namespace {

std::string quote(const std::string& s) { return "'" + s + "'"; }

std::string session(const fs::path& root, bool with_file) {
  const fs::path data = root / "data", work = root / "work";
  fs::create_directories(data);
  fs::create_directories(work);
  for (const char* f : {"fort.4", "qg_bank_desc.txt"})
    fs::copy_file(fs::path(xtavo_paths::source_dir()) / "data" / f, data / f, fs::copy_options::overwrite_existing);
  if (with_file)
    fs::copy_file(fs::path(xtavo_paths::source_dir()) / "data" / "wwlhref.rzhist", data / "wwlhref.rzhist",
                  fs::copy_options::overwrite_existing);
  const std::string cmd = "cd " + quote(work.string()) + " && env -u DISPLAY QT_QPA_PLATFORM=offscreen XTAVO=" +
                          quote(root.string()) + " ZELM_P_DB=" + quote(data.string()) + " " + quote(xtavo_paths::program("xtavo"));
  return xtavo_test::run_program(cmd, ".q\n", (root / "script.txt").string()).out;
}

bool has(const std::string& all, const std::string& part) { return all.find(part) != std::string::npos; }

TEST(InstalledReferences, TheSetUpReadsTheReferenceFile) {
  xtavo_test::ScratchDir scratch;
  const std::string all = session(scratch.dir(), true);
  const std::string file = (scratch.dir() / "data" / "wwlhref.rzhist").string();
  EXPECT_TRUE(has(all, "Successfully opened LHref file " + file)) << all;
  EXPECT_TRUE(has(all, "Unpacking WW reference histograms")) << all;
  EXPECT_TRUE(has(all, "Unpacking Z*/gamma reference histograms")) << all;
  EXPECT_TRUE(has(all, "Read WWEVLT histos from //WWLHREF/WW/EVILTAU")) << all;
  for (const char* no : {"Cannot find //WWLHREF", "Problem opening LHref file", "Cannot open LHref file",
                         "Problem CLOSEing LHref file", "Unknown directory", "Unknown histogram",
                         "Error reading CWN", "from PCLID", "Missing histogram", "not found in supplied data array"})
    EXPECT_FALSE(has(all, no)) << no << "\n" << all;
}

TEST(InstalledReferences, WithoutTheFileTheSetUpSaysSo) {
  xtavo_test::ScratchDir scratch;
  const std::string all = session(scratch.dir(), false);
  EXPECT_TRUE(has(all, "Cannot open LHref file, " + (scratch.dir() / "data" / "wwlhref.rzhist").string())) << all;
  EXPECT_TRUE(has(all, "No likelihood selections should be used!!")) << all;
  EXPECT_TRUE(has(all, "Problem opening LHref file, likelihood event selections should not be used!")) << all;
  EXPECT_FALSE(has(all, "Unpacking WW reference histograms")) << all;
}

}  // namespace
