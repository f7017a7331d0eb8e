#include <gtest/gtest.h>

#include "hbook/hbook.hpp"
#include "hbook/tests/hbook_fixture.hpp"

namespace {

using Dirs = hbook_test::HbookTest;

TEST_F(Dirs, MakeEnterAndResolvePaths) {
  EXPECT_EQ(pwd(), "//PAWC");
  HMDIR("CV", "S");
  EXPECT_EQ(pwd(), "//PAWC/CV");
  HMDIR("SUB", " ");
  EXPECT_EQ(pwd(), "//PAWC/CV");
  struct Case { const char* path; const char* expect; } cases[] = {
      {"SUB", "//PAWC/CV/SUB"}, {"\\", "//PAWC/CV"}, {"/CV/SUB", "//PAWC/CV/SUB"},
      {"..", "//PAWC/CV"}, {"\\\\", "//PAWC"}, {"//PAWC/CV/SUB", "//PAWC/CV/SUB"},
      {" ", "//PAWC/CV/SUB"}, {"//PAWC", "//PAWC"}};
  for (auto& c : cases) {
    HCDIR(c.path, " ");
    EXPECT_EQ(hbook::iquest(1), 0) << c.path;
    EXPECT_EQ(pwd(), c.expect) << c.path;
  }
  EXPECT_TRUE(msgs.empty()) << msgs;
}

TEST_F(Dirs, UnknownAndMalformedPathsChangeNothing) {
  HMDIR("A", "S");
  HCDIR("//PAWC/NONE", " ");
  EXPECT_EQ(hbook::iquest(1), 1);
  HCDIR("//", " ");
  EXPECT_EQ(hbook::iquest(1), 1);
  HCDIR("cv", " ");   // names are case-sensitive
  EXPECT_EQ(pwd(), "//PAWC/A");
  EXPECT_EQ(msgs,
            " HCDIR. UNKNOWN DIRECTORY //PAWC/NONE\n"
            " HPATH.  ERROR IN PATHNAME,//\n"
            " HCDIR. UNKNOWN DIRECTORY cv\n");
  msgs.clear();
  HCDIR("\\", " ");
  HMDIR("A", " ");
  EXPECT_EQ(msgs, " *** WARNING in HMDIR : Directory A                already exists : \n");
}

TEST_F(Dirs, EnterADirectoryMakingTheLevelsThatAreMissing) {
  HMDIR("CV", "S");
  hbook::book1(7, "kept", 10, 0.f, 1.f, 0.f);
  HCDIR("//PAWC", " ");
  EXPECT_TRUE(hbook::has_directory("CV"));
  EXPECT_FALSE(hbook::has_directory("CV/UGLO"));
  EXPECT_FALSE(hbook::has_directory("cv"));
  hbook::enter_directory("CV/UGLO");  // CV entered, UGLO made
  EXPECT_EQ(pwd(), "//PAWC/CV/UGLO");
  hbook::enter_directory("CV");  // entered again: no second CV, no warning
  EXPECT_EQ(pwd(), "//PAWC/CV");
  EXPECT_TRUE(HEXIST(7));
  hbook::enter_directory("CT");
  EXPECT_EQ(pwd(), "//PAWC/CT");
  EXPECT_TRUE(hbook::has_directory("CV/UGLO"));
  EXPECT_EQ(pwd(), "//PAWC/CT");  // looking does not move
  int n = 0;
  std::vector<std::string> subs;
  HCDIR("//PAWC", " ");
  HRDIR(10, subs, n);
  EXPECT_EQ(n, 2);
  EXPECT_TRUE(msgs.empty()) << msgs;
}

TEST_F(Dirs, IdsAreKeptPerDirectory) {
  hbook::book1(1, "top", 10, 0.f, 1.f, 0.f);
  HMDIR("D1", "S");
  EXPECT_FALSE(HEXIST(1));
  hbook::book1(1, "in d1", 10, 0.f, 1.f, 0.f);
  HF1(1, 0.5f, 5.f);
  HCDIR("\\", " ");
  EXPECT_FLOAT_EQ(HSUM(1), 0.f);
  HCDIR("D1", " ");
  EXPECT_FLOAT_EQ(HSUM(1), 5.f);
  EXPECT_EQ(hbook::memory_path(), "//PAWC/D1");
}

TEST_F(Dirs, OneIdSpaceLookupForTheBridge) {
  HMDIR("A", "S");
  hbook::book1(42, "deep", 10, 0.f, 1.f, 0.f);
  HCDIR("//PAWC", " ");
  ASSERT_NE(hbook::find_anywhere(42), nullptr);
  EXPECT_EQ(hbook::find_anywhere(42)->title, "deep");
  EXPECT_EQ(hbook::find(42), nullptr);
  hbook::book1(42, "top", 10, 0.f, 1.f, 0.f);
  EXPECT_EQ(hbook::find_anywhere(42)->title, "top");   // the current directory first
}

TEST_F(Dirs, ListDeleteAndRead) {
  HMDIR("B", " ");
  HMDIR("A", " ");
  HMDIR("LONGDIRECTORYNAMEXYZ", " ");
  std::vector<std::string> names(5);
  int n = 0;
  HRDIR(5, names, n);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(fortran::trim(names[0]), "B");
  EXPECT_EQ(fortran::trim(names[2]), "LONGDIRECTORYNAM");
  HCDIR("A", " ");
  hbook::book1(3, "x", 10, 0.f, 1.f, 0.f);
  EXPECT_GT(hbook::words_used(), 0);
  HDDIR("//PAWC/A");   // the current directory goes: back to its parent
  EXPECT_EQ(pwd(), "//PAWC");
  EXPECT_EQ(hbook::words_used(), 0);
  HRDIR(5, names, n);
  EXPECT_EQ(n, 2);
}

}  // namespace
