#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/golden.hpp"
#include "testing/scratch.hpp"

namespace {

using xtavo_test::golden_match;

std::string read(const std::string& file) {
  std::ifstream f(file, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

class Golden : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv("XTAVO_UPDATE_GOLDEN"); }
  void TearDown() override { unsetenv("XTAVO_UPDATE_GOLDEN"); }
  void write(const std::string& name, const std::string& text) {
    std::ofstream f(dir.path(name), std::ios::binary);
    f << text;
  }
  ::testing::AssertionResult match(const std::vector<std::string>& lines, const std::string& name) {
    return golden_match("lines", "name", lines, name, dir.dir().string());
  }
  xtavo_test::ScratchDir dir;
};

// A file holds one line a line; blank lines and blanks at the ends count.
TEST_F(Golden, LinesAndBlanksMatchExactly) {
  write("t.txt", "\n a table  \n\n");
  EXPECT_TRUE(match({"", " a table  ", ""}, "t.txt"));
  EXPECT_FALSE(match({"", " a table", ""}, "t.txt"));
  EXPECT_FALSE(match({"", " a table  "}, "t.txt"));
  write("empty.txt", "");
  EXPECT_TRUE(match({}, "empty.txt"));
  EXPECT_FALSE(match({""}, "empty.txt"));
}

// A mismatch names the file and shows the lines that differ, with their
// numbers in the file and in the print and some context.
TEST_F(Golden, MismatchShowsALineDiff) {
  write("t.txt", "one\ntwo\nthree\nfour\nfive\nsix\nseven\n");
  ::testing::AssertionResult r = match({"one", "two", "three", "FOUR", "five", "six", "seven", "eight"}, "t.txt");
  ASSERT_FALSE(r);
  const std::string m = r.message();
  EXPECT_NE(m.find("t.txt"), std::string::npos) << m;
  EXPECT_NE(m.find("7 lines wanted, 8 printed"), std::string::npos) << m;
  EXPECT_NE(m.find("-    4       \"four\"\n+         4  \"FOUR\"\n"), std::string::npos) << m;
  EXPECT_NE(m.find("+         8  \"eight\"\n"), std::string::npos) << m;
  EXPECT_EQ(m.find("\"one\""), std::string::npos) << m;  // far from the differences
  EXPECT_NE(m.find("XTAVO_UPDATE_GOLDEN=1"), std::string::npos) << m;
}

TEST_F(Golden, MissingFileSaysHowToWriteIt) {
  ::testing::AssertionResult r = match({"x"}, "none.txt");
  ASSERT_FALSE(r);
  EXPECT_NE(std::string(r.message()).find("XTAVO_UPDATE_GOLDEN=1 writes it"), std::string::npos) << r.message();
}

// XTAVO_UPDATE_GOLDEN=1 writes the file (and its directory); 0 does not.
TEST_F(Golden, UpdateRewritesTheFile) {
  setenv("XTAVO_UPDATE_GOLDEN", "0", 1);
  EXPECT_FALSE(match({"a"}, "sub/new.txt"));
  setenv("XTAVO_UPDATE_GOLDEN", "1", 1);
  EXPECT_TRUE(match({"a ", "", "b"}, "sub/new.txt"));
  EXPECT_EQ(read(dir.path("sub/new.txt")), "a \n\nb\n");
  unsetenv("XTAVO_UPDATE_GOLDEN");
  EXPECT_TRUE(match({"a ", "", "b"}, "sub/new.txt"));
}

// A printed text is cut into its lines.
TEST_F(Golden, TextIsComparedByLines) {
  write("t.txt", " line 1\n line 2\n");
  EXPECT_TRUE(golden_match("text", "name", xtavo_test::golden_split(" line 1\n line 2\n"), "t.txt", dir.dir().string()));
  EXPECT_EQ(xtavo_test::golden_split("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
}

// A section runs from the first line holding its first part through the
// next holding its last part, or to the end; a missing first part gives none.
TEST(GoldenSection, CutsThePrintoutOutOfTheOtherLines) {
  using xtavo_test::golden_section;
  const std::vector<std::string> l = {" MSG-1", " Table", "  a 1", " End", " ---", " End"};
  EXPECT_EQ(golden_section(l, "Table", "End"), (std::vector<std::string>{" Table", "  a 1", " End"}));
  EXPECT_EQ(golden_section(l, "End", "End"), (std::vector<std::string>{" End", " ---", " End"}));
  EXPECT_EQ(golden_section(l, "a 1"), (std::vector<std::string>{"  a 1", " End", " ---", " End"}));
  EXPECT_EQ(golden_section(l, "a 1", "never"), golden_section(l, "a 1"));
  EXPECT_TRUE(golden_section(l, "nowhere", "End").empty());
}

}  // namespace
