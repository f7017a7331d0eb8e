// A histogram file read back with the project's dump tool: every object's
// title, binning, entries, contents and statistics, every ntuple's columns
// and rows, directory by directory, as printed lines.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "hbook/tests/hbook_fixture.hpp"
#include "testing/print.hpp"
#include "testing/scratch.hpp"
#include "testing/paths.hpp"

namespace {

struct RzDump : hbook_test::HbookTest {
  xtavo_test::ScratchDir dir;

  // The tool's output lines and its exit status.
  std::vector<std::string> dump(const std::string& args, int& status) {
    const std::string out = dir.path("dump.txt");
    const std::string cmd = xtavo_test::shell_quote(xtavo_paths::program("rzdump")) + " " + args + " > " + xtavo_test::shell_quote(out) + " 2>&1";
    status = std::system(cmd.c_str());
    std::ifstream in(out);
    std::vector<std::string> l;
    for (std::string s; std::getline(in, s);) l.push_back(s);
    return l;
  }
};

TEST_F(RzDump, HistogramsAndNtuplesOfAHistogramFile) {
  int lrecl = 1024, istat = 0;
  HROPEN(31, "JOB", dir.path("job.histo"), "NP", lrecl, istat);
  ASSERT_EQ(istat, 0) << msgs;
  HCDIR("//PAWC", " ");
  ASSERT_TRUE(hbook::book1(10, "energy", 4, 0.f, 8.f, 0));
  for (float x : {1.f, 3.f, 3.5f, 7.f, 9.f}) HF1(10, x, 1.f);
  ASSERT_TRUE(hbook::book2(20, "hit map", 2, 0.f, 2.f, 2, 0.f, 2.f, 0));
  HF2(20, 0.5f, 1.5f, 2.f);
  HF2(20, 1.5f, 0.5f, 1.f);
  HF2(20, 5.f, 0.5f, 1.f);
  HBPROF(30, "mean charge", 2, 0.f, 2.f, -10.f, 10.f, " ");
  hbook::fill(30, 0.5f, 2.f, 1.f);
  hbook::fill(30, 0.5f, 4.f, 1.f);
  HBOOKN(40, "tracks", 2, " ", 100, {"P", "THETA"});
  const float r1[2] = {1.5f, 0.25f}, r2[2] = {40.f, 3.f};
  HFN(40, r1);
  HFN(40, r2);
  HBNT(50, "clusters", " ");
  msgs.clear();  // booked in memory: said so
  struct {
    int32_t n;
    float e[3];
  } b{};
  HBNAME(50, "CLUS", &b.n, "N[0,3]:I, E(N):R");
  b.n = 2, b.e[0] = 1.25f, b.e[1] = 2.5f;
  HFNT(50);
  b.n = 0;
  HFNT(50);
  HCDIR("//JOB", " ");
  int icycle = 0;
  HROUT(0, icycle, " ");
  HMDIR("CV", " ");
  HCDIR("//PAWC", " ");
  HMDIR("CV", "S");
  ASSERT_TRUE(hbook::book1(11, "d0", 2, -1.f, 1.f, 0));
  HF1(11, 0.5f, 1.f);
  HCDIR("//JOB/CV", " ");
  HROUT(11, icycle, " ");
  HREND("JOB");
  ASSERT_TRUE(msgs.empty()) << msgs;

  int status = 0;
  const std::vector<std::string> got = dump(xtavo_test::shell_quote(dir.path("job.histo")), status);
  EXPECT_EQ(status, 0);
  const std::vector<std::string> want = {
      " ===> Directory : //JOB",
      "   Histogram 10  'energy'",
      "     1-D, 4 channels from 0 to 8, 5 entries",
      "       contents     1-4               1           2           0           1",
      "     underflow 0, overflow 1, sum of the channels 4, mean 3.5, rms 2.17945",
      "   Histogram 20  'hit map'",
      "     2-D, 2 x channels from 0 to 2, 2 y channels from 0 to 2, 3 entries",
      "       y 2          1-2               2           0",
      "       y 1          1-2               0           1",
      "     outside the channels 1, sum of the channels 3, x mean 0.833333, x rms 0.471405",
      "   Histogram 30  'mean charge'",
      "     profile, 2 channels from 0 to 2, 2 entries",
      "       means        1-2               3           0",
      "       errors       1-2         0.70711           0",
      "     underflow 0, overflow 0, sum of the channels 3, mean 0.5, rms 0",
      "   Ntuple 40  'tracks'",
      "     row-wise ntuple, 2 columns, 2 rows",
      "     columns: P THETA",
      "          1: 1.5 0.25",
      "          2: 40 3",
      "   Ntuple 50  'clusters'",
      "     column-wise ntuple, 2 columns, 2 rows",
      "     column N: I*4, block CLUS, range 0 to 3",
      "     column E(N): R*4, block CLUS",
      "          1: N=2 E=(1.25 2.5)",
      "          2: N=0 E=()",
      " ===> Directory : //JOB/CV",
      "   Histogram 11  'd0'",
      "     1-D, 2 channels from -1 to 1, 1 entries",
      "       contents     1-2               0           1",
      "     underflow 0, overflow 0, sum of the channels 1, mean 0.5, rms 0",
  };
  EXPECT_EQ(got, want);

  // The keys of the same file, and a file that is no RZ file.
  const std::vector<std::string> keys = dump("--keys " + xtavo_test::shell_quote(dir.path("job.histo")), status);
  EXPECT_EQ(status, 0);
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys[0].rfind(" File //JOB: record length 1024 words", 0), 0u) << keys[0];
  std::ofstream(dir.path("text.histo")) << "not a histogram file\n";
  EXPECT_NE(dump(xtavo_test::shell_quote(dir.path("text.histo")), status).size(), 0u);
  EXPECT_NE(status, 0);
}

}  // namespace
