// Listings of a small database, and damaged files.
#include <filesystem>
#include <fstream>

#include "calib/qo/tests/qo_fixture.hpp"

using namespace qo_test;

namespace {

int32_t stamp(int date, int time) {
  int32_t s = 0;
  QODATE(s, date, time, 3);
  return s;
}

struct List : QoTest {
  int32_t &s = QOTLINK.I(1), &p = QOTLINK.I(2);
  // Two base records of experiment 3, one of experiment 4, a partial record
  // between them, and (with a logging opening) a partial record that no
  // base record shares.
  void fill() {
    create(51, "CAL");
    QOADR("//CAL/LM/GAIN", " ");
    make_structure(s, 1);
    int32_t k1[9] = {3, 1, 1, 0, 100, 0, 0, stamp(19950101, 1200), 0};
    QOPUT(ixcons(), s, "//CAL/LM/GAIN", k1, "NT");
    int32_t fmt = 0;
    MZFORM("CALB", "2I -F", fmt);
    MZBOOK(ixcons(), p, p, 1, "CALB", 2, 2, 6, fmt, 0);
    int32_t kp[9] = {3, 10, 1, 0, 20, 0, 2, stamp(19950601, 800), 0};
    QOPUP(ixcons(), p, "//CAL/LM/GAIN", kp, "T");
    int32_t k2[9] = {3, 50, 1, 0, 0, 0, 0, stamp(19960101, 1200), 0};
    QOPUT(ixcons(), s, "//CAL/LM/GAIN", k2, "NT");
    int32_t k3[9] = {4, 7, 2, 0, 9, 3, 0, stamp(19960202, 1300), 0};
    QOPUT(ixcons(), s, "//CAL/LM/GAIN", k3, "NT");
    reopen(51, "CAL", "UI", "LISTER");
    int32_t kq[9] = {3, 30, 1, 0, 40, 5, 0, stamp(19970101, 1000), 0};
    QOPUP(ixcons(), p, "//CAL/LM/GAIN", kq, "T");
    ASSERT_EQ(QOFLAG.I(qoflag::kError), 0);
  }
};

TEST_F(List, RecordTable) {
  fill();
  lis.clear();
  QOLIS("//CAL/LM/GAIN", "L");
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 0);
  auto got = xtavo_test::lines_of(lis);
  QOCDIR("//CAL/LM/GAIN", " ");
  int w = QOWORD(1);
  ASSERT_GT(w, 0);
  std::string ws = fortran::format(fortran::I(6, w));
  RZCDIR(std::string("//CAL/LM/GAIN/P"), " ");
  std::string pw = fortran::format(fortran::I(6, zebra::rz::cycle_words(IQUEST(11), 1)));
  std::vector<std::string> want = {
      "", "", "",
      " ************** Directory ===> //CAL/LM/GAIN <===",
      "",
      "",  // dates: checked below
      "",
  };
  auto add = [&want](std::vector<std::string> lines) { want.insert(want.end(), lines.begin(), lines.end()); };
  add(experiment_head(3));
  add({"   B 0      1        19950101:1200 " + ws + "        1/         1:   100/2147483647",
       "   B 0      2        19960101:1200 " + ws + "       50/         1:999999/2147483647",
       "   P 2      1        19950601: 800 " + pw + "       10/         1:    20/2147483647",
       ""});
  add(experiment_head(4));
  add({"   B 0      3        19960202:1300 " + ws + "        7/         2:     9/         3",
       "",
       " ====> List of objects for experiment number:    3",
       "",
       " Logging record information",
       " ---------------------------",
       " Author  : LISTER",
       " Comment : AGAIN",
       "",  // the time of the logging record: checked below
       "",
       " Rec    Rec    Rec    Last         Data     Period of",
       "  type  index   stat     modified   words    validity",
       "   P 0      2        19970101:1000 " + pw + "       30/         1:    40/         5"});
  ASSERT_EQ(got.size(), want.size()) << lis;
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (i == 5) {
      EXPECT_EQ(got[i].substr(0, 26), std::string(17, ' ') + " Created ") << i;
      EXPECT_NE(got[i].find("  Modified "), std::string::npos) << i;
    } else if (i == 33) {
      EXPECT_EQ(got[i].substr(0, 11), " Time    : ") << i;
    } else {
      EXPECT_EQ(got[i], want[i]) << i;
    }
  }
}

TEST_F(List, Histogram) {
  fill();
  lis.clear();
  QOLIS("//CAL/LM/GAIN", "H");
  auto got = xtavo_test::lines_of(lis);
  std::vector<std::string> bars;
  for (const std::string& l : got)
    if (l.size() > 9 && l.substr(9, 1) == "I" && l.find('_') != std::string::npos) bars.push_back(l);
  ASSERT_EQ(bars.size(), 4u) << lis;  // three base records and the partial record before the second
  for (const std::string& b : bars) {
    std::size_t first = b.find('_');
    EXPECT_GE(first + 1, 13u) << b;  // column 12 or later, after the 1X
    EXPECT_LE(b.size(), 133u) << b;
  }
  // the open-ended record of experiment 3 draws to column 132
  EXPECT_EQ(bars[2].size(), 133u) << bars[2];
  EXPECT_EQ(bars[2].back(), '>');
  EXPECT_TRUE(std::find(got.begin(), got.end(), " HISTOGRAM FOR PATH: //CAL/LM/GAIN") != got.end()) << lis;
  EXPECT_TRUE(std::find(got.begin(), got.end(), " EXPERIMENT NUMBER :    4") != got.end()) << lis;
}

TEST_F(List, WithoutPartialRecords) {
  create(52, "CAL");
  QOADR("//CAL/LM/PED", " ");
  make_structure(s, 1);
  int32_t k1[9] = {3, 1, 1, 0, 0, 0, 0, 0, 0};
  QOPUT(ixcons(), s, "//CAL/LM/PED", k1, "N");
  QOLOG("ALL", 3);
  out.clear();
  QOLIS("//CAL/LM", "L");
  EXPECT_EQ(count_lines("IEXPRP"), 1) << out;
  EXPECT_NE(lis.find("   B 0      1"), std::string::npos) << lis;
  lis.clear();
  QOLIS("//CAL", "TL");
  EXPECT_NE(lis.find("Directory ===> //CAL/LM/PED <==="), std::string::npos) << lis;
  lis.clear();
  QOLIS("//CAL", " ");
  EXPECT_NE(lis.find("//CAL"), std::string::npos) << lis;
  QOLIS("//NOPE/LM/PED", "L");
  EXPECT_EQ(QOFLAG.I(qoflag::kError), 58);
}

// Damaged files give the package's codes, never a crash or a structure
// other than the one stored.
TEST_F(List, DamagedFiles) {
  int32_t& got = p;
  create(53, "CAL");
  QOADR("//CAL/CV/PED", " ");
  make_structure(s, 1);
  auto stored = flatten(s);
  int32_t keys[9] = {3, 1, 1, 0, 0, 0, 0, 0, 0};
  QOPUT(ixcons(), s, "//CAL/CV/PED", keys, "N");
  std::string file = fortran::uname(53);
  QOEND("CAL", " ");
  fortran::uclose(53);
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(bytes.size(), 4096u);
  // Every word of the directory records set far outside the file, in turn;
  // the file cut inside the data record and inside a directory record.
  struct Damage {
    std::size_t keep;  // bytes kept
    std::size_t at;    // a word overwritten, or npos
  };
  std::vector<Damage> cases = {{bytes.size() - 40, std::string::npos}, {4096 * 2 + 100, std::string::npos}};
  for (std::size_t at = 4096; at + 4096 < bytes.size(); at += 4) cases.push_back({bytes.size(), at});
  int opened = 0, read = 0;
  for (const Damage& d : cases) {
    std::string b = bytes.substr(0, d.keep);
    if (d.at != std::string::npos)
      for (int i = 0; i < 4; ++i) b[d.at + i] = static_cast<char>(i == 3 ? 0x7F : 0xFF);
    std::string path = scratch.path("damaged.rz");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << b;
    int lun = 54, lrec = 0, st = -1;
    std::string dd;
    RZOPEN(lun, dd, path, " ", lrec, st);
    if (st != 0) continue;
    QOINI(lun, "CAL", "X", "Y", " ");
    if (QOFLAG.I(qoflag::kError) == 0) {
      ++opened;
      int32_t req[9] = {3, 5, 1, 0, 0, 0, 0, 0, 0};
      QOGET(ixcons(), got, 1, "//CAL/CV/PED", req, "D");
      if (QOFLAG.I(qoflag::kError) == 0) {
        ++read;
        EXPECT_EQ(flatten(got), stored) << d.keep << " " << d.at;
      }
      QOLIS("//CAL/CV/PED", "LH");
      QOEND("CAL", " ");
    } else {
      EXPECT_EQ(QOFLAG.I(qoflag::kError), 2) << d.keep << " " << d.at;
    }
    drop(got);
    fortran::uclose(lun);
  }
  EXPECT_GT(opened, read) << "some damage reaches the retrieval";
}

}  // namespace
