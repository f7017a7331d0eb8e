// RZ files of every record length and size in both formats: written,
// closed, reopened with the record length found from the file, listed and
// read back; the top directory's file descriptor and record list may run
// past the first directory record. The dump tool reads the same files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "fortran/fortran.hpp"
#include "zebra/fzphys.hpp"
#include "zebra/rz.hpp"
#include "testing/rz.hpp"
#include "testing/scratch.hpp"
#include "testing/paths.hpp"

namespace {

struct Shape {
  int lrec, nrec;
  const char* opt;  // RZMAKE options: X old format, XN new 32-bit one
};

std::string name_of(const Shape& s) {
  return std::to_string(s.lrec) + "_" + std::to_string(s.nrec) + "_" + s.opt;
}

void PrintTo(const Shape& s, std::ostream* os) { *os << name_of(s); }

// Word k (1-based) of record r, big-endian.
int32_t word(const std::string& path, int lrec, int r, int k) {
  std::ifstream in(path, std::ios::binary);
  uint8_t b[4] = {0, 0, 0, 0};
  in.seekg((static_cast<long>(r - 1) * lrec + (k - 1)) * 4);
  in.read(reinterpret_cast<char*>(b), 4);
  int32_t w = 0;
  zebra::fz::from_big_endian(b, &w, 1);
  return w;
}

void make_file(const std::string& path, const Shape& s) {
  ASSERT_TRUE(xtavo_test::make_rz_file(31, path, s.lrec, "TOP", "I", {"ID"}, s.nrec, s.opt)) << name_of(s);
}

// Opens with the record length taken from the file, as a reader would.
void reopen(const std::string& path, const Shape& s, std::string_view opt) {
  int l = 0;
  ASSERT_TRUE(xtavo_test::open_rz_file(31, path, " ", opt, &l)) << name_of(s);
  ASSERT_EQ(l, s.lrec);
  ASSERT_EQ(IQUEST(1), 0) << name_of(s);
  EXPECT_EQ(IQUEST(13), std::string_view(s.opt).find('N') != std::string_view::npos ? 1 : 0);
}

void close_file() {
  RZCLOS("TOP", " ");
}

struct RzRoundTrip : ::testing::TestWithParam<Shape> {
  xtavo_test::ScratchDir dir;
  void SetUp() override { zebra::rz::reset(); }
  void TearDown() override {
    RZCLOS(" ", "A");
    zebra::rz::reset();
  }
};

}  // namespace

TEST_P(RzRoundTrip, WrittenClosedReopenedListedAndReadBack) {
  const Shape s = GetParam();
  const std::string path = dir.path(name_of(s) + ".rz");
  const int big = 2 * s.lrec + 7;  // spans three records
  std::vector<int32_t> v(big);
  for (int i = 0; i < big; ++i) v[i] = 1000 * i + 3;
  float r[5] = {0.5f, -1.f, 2.25f, 1e10f, -3e-5f};

  make_file(path, s);
  int key = 1, icy = 0;
  RZVOUT(v.data(), big, &key, icy, "I");
  ASSERT_EQ(IQUEST(1), 0);
  key = 2;
  RZVOUT(r, 5, &key, icy, " ");
  ASSERT_EQ(IQUEST(1), 0);
  RZMDIR("SUB", 1, "I", {"N"});
  ASSERT_EQ(IQUEST(1), 0);
  RZCDIR("SUB", " ");
  key = 9;
  RZVOUT(r, 3, &key, icy, " ");
  RZVOUT(r, 5, &key, icy, " ");
  ASSERT_EQ(icy, 2);
  close_file();
  fortran::uclose(31);

  // read only: listed and read back
  reopen(path, s, " ");
  std::string msg;
  fortran::ucapture(6, &msg);
  RZLDIR("//TOP", "T");
  fortran::ucapture(6, nullptr);
  EXPECT_NE(msg.find("//TOP/SUB"), std::string::npos) << msg;
  EXPECT_NE(msg.find("key 1 (1)  cycle 1  " + std::to_string(big) + " words (I)"),
            std::string::npos)
      << msg;
  EXPECT_NE(msg.find("key 1 (9)  cycle 2  5 words (F)"), std::string::npos) << msg;
  std::vector<int32_t> got(big + 10, 0);
  int n = 0;
  key = 1;
  RZVIN(got.data(), big + 10, n, &key, 99, " ");
  ASSERT_EQ(IQUEST(1), 0);
  ASSERT_EQ(n, big);
  for (int i = 0; i < big; ++i) ASSERT_EQ(got[i], v[i]) << i;
  float rg[5] = {};
  key = 2;
  RZVIN(rg, 5, n, &key, 1, " ");
  ASSERT_EQ(n, 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rg[i], r[i]);
  close_file();
  fortran::uclose(31);

  // for update: one more object, then everything is still there
  reopen(path, s, "U");
  key = 3;
  RZVOUT(v.data(), s.lrec, &key, icy, "I");
  ASSERT_EQ(IQUEST(1), 0);
  close_file();
  fortran::uclose(31);
  reopen(path, s, " ");
  EXPECT_EQ(IQUEST(7), 3);
  key = 3;
  RZVIN(got.data(), big, n, &key, 1, " ");
  ASSERT_EQ(n, s.lrec);
  EXPECT_EQ(got[s.lrec - 1], v[s.lrec - 1]);
  RZCDIR("//TOP/SUB", " ");
  ASSERT_EQ(IQUEST(1), 0);
  key = 9;
  RZVIN(rg, 5, n, &key, 1, " ");
  EXPECT_EQ(n, 3);
  close_file();
  fortran::uclose(31);

  std::string cmd = "'" + xtavo_paths::program("rzdump") + "' '" + path + "' > '" + path + ".txt' 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RzRoundTrip,
    ::testing::Values(Shape{64, 100, "X"}, Shape{64, 49600, "X"}, Shape{64, 65000, "X"},
                      Shape{64, 120, "XN"}, Shape{64, 70000, "XN"}, Shape{100, 150, "X"},
                      Shape{100, 65000, "X"}, Shape{100, 300, "XN"}, Shape{100, 100000, "XN"},
                      Shape{1024, 100, "X"}, Shape{1024, 65000, "X"}, Shape{1024, 100, "XN"},
                      Shape{1024, 70000, "XN"}, Shape{8191, 100, "X"}, Shape{8191, 65000, "X"},
                      Shape{8191, 100, "XN"}, Shape{8191, 200000, "XN"}),
    [](const ::testing::TestParamInfo<Shape>& i) { return name_of(i.param); });

// The directory's words where the file descriptor and the record list of
// the top directory fall across the boundary of its first record.
TEST(RzDescriptor, AcrossTheFirstDirectoryRecord) {
  struct Case {
    Shape s;
    int lb;  // word 25 of record 2
  };
  const Case cases[] = {
      {{64, 49600, "X"}, 63},   // LREC at word 64, the date in record 3
      {{64, 51840, "X"}, 64},   // LREC itself is word 1 of record 3
      {{64, 70000, "XN"}, 73},  // record list and descriptor beyond record 2
  };
  xtavo_test::ScratchDir dir;
  for (const Case& c : cases) {
    zebra::rz::reset();
    const std::string path = dir.path(name_of(c.s) + ".rz");
    make_file(path, c.s);
    close_file();
    fortran::uclose(31);
    EXPECT_EQ(word(path, 64, 2, 24), 36);
    EXPECT_EQ(word(path, 64, 2, 25), c.lb) << name_of(c.s);
    // descriptor words LB..LB+2 counted across the directory's records
    EXPECT_EQ(word(path, 64, 2 + c.lb / 64, c.lb % 64 + 1), 64) << name_of(c.s);
    EXPECT_EQ(word(path, 64, 2 + (c.lb - 1) / 64, (c.lb - 1) % 64 + 1), (c.s.nrec - 1) / 32 + 1);
    reopen(path, c.s, " ");
    EXPECT_EQ(IQUEST(7), 0);
    close_file();
    fortran::uclose(31);
  }
  zebra::rz::reset();
}
