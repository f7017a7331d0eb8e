// The luminometer's text output: framed lines, flowing text with its
// sentence spacing, centred titles between fill strings, fill lines and the
// message mode.
#include <functional>

#include "forward/sw/tests/sw_fixture.hpp"

namespace {

using sw_test::SwTest;

class SwText : public SwTest {
 protected:
  void frame() {
    SWTXOP("C", " ", 0);
    SWTXOP("B", "sw", 2);
    SWTXOP("E", "sw", 2);
    SWTXOP("W", " ", 72);
  }
  static std::vector<std::string> trimmed(std::vector<std::string> v) {
    for (auto& l : v) l.erase(l.find_last_not_of(' ') == std::string::npos ? 0 : l.find_last_not_of(' ') + 1);
    return v;
  }
};

TEST_F(SwText, LinesAsTheFrameMakesThem) {
  struct Case {
    const char* what;
    std::function<void()> run;
    std::vector<std::string> lines;
  };
  const std::string fill = " " + [] {
    std::string s;
    for (int k = 0; k < 36; ++k) s += "sw";
    return s;
  }();
  // Title of 10 characters: fills to position 27, the title at 32-41, the end
  // fill from position 46, a whole "sw" ending at position 72.
  std::string title(73, ' ');
  for (int p = 1; p <= 27; ++p) title[p] = "sw"[(p - 1) % 2];
  title.replace(32, 10, "0123456789");
  for (int p = 46; p <= 72; ++p) title[p] = "sw"[1 - (72 - p) % 2];
  const Case cases[] = {
      {"plain line from column 2", [] { SWTEXT("abc def", "N"); }, {" abc def"}},
      {"verbatim in the frame", [&] { frame(), SWTEXT("text", "V"); }, {framed("text")}},
      {"two blanks after a sentence", [] { SWTEXT("an end. Next one A. B", "N"); }, {" an end.  Next one A. B"}},
      {"title at position 32", [&] { frame(), SWTEXT("0123456789", "T"); }, {title}},
      {"fill of 36 copies", [&] { frame(), SWTEXT("sw", "F"); }, {fill}},
      {"begin string cut to 10", [] { SWTXOP("B", "abcdefghijkl", 1), SWTEXT("x", "V"); }, {" abcdefghij x"}},
      {"blank N: buffered line, then an empty one", [] { SWTEXT("a", " "), SWTEXT(" ", "N"); }, {" a", ""}},
      {"centred", [] { SWTXOP("W", " ", 20), SWTEXT("abcd", "C"); }, {"         abcd"}},
  };
  for (const Case& c : cases) {
    SWTXOP("I", " ", 0);
    out.clear();
    c.run();
    auto got = trimmed(split(out));
    const auto want = trimmed(c.lines);
    EXPECT_EQ(got, want) << c.what << "\n" << out;
  }
}

TEST_F(SwText, FlowingTextFillsLinesOfTheWidth) {
  SWTXOP("W", " ", 20);
  SWTEXT("aaaa bbbb cccc dddd eeee ffff", " ");
  SWTEXT("longerwordthanthelineholds", "N");
  EXPECT_EQ(split(out), (std::vector<std::string>{" aaaa bbbb cccc dddd", " eeee ffff", " longerwordthanthelin",
                                                  " eholds"}))
      << out;
}

TEST_F(SwText, MessageModeSendsShortMessages) {
  SWTXOP("R", "SWTEST", 5);
  std::string para;
  for (int k = 0; k < 30; ++k) para += "word" + std::to_string(k) + " ";
  SWTEXT(para, "P");
  SWTXOU();
  int messages = 0;
  for (const std::string& l : split(out))
    if (l.find("SWTEST") != std::string::npos) {
      ++messages;
      const size_t at = l.find("word");
      ASSERT_NE(at, std::string::npos) << l;
      EXPECT_LE(l.substr(at).find_last_not_of(' ') + 1, 70u) << l;
    }
  EXPECT_GE(messages, 3) << out;
  SWTXOP("R", " ", 0);
  SWTEXT("sw", "F");
  EXPECT_NE(out.find(" swsw"), std::string::npos);
}

TEST_F(SwText, UnknownOptionsAndListsOfCounts) {
  SWTXOP("X", " ", 0);
  SWTEXT("a", "q");
  EXPECT_NE(out.find("Unknown option: X"), std::string::npos) << out;
  EXPECT_NE(out.find("Unknown option: Q"), std::string::npos) << out;
  out.clear();
  const int counts[4] = {3, 0, 1, 2};
  const std::string labels[8] = {"pad", "pads", "x", "xs", "blob", "blobs", "track", "tracks"};
  SWTXLS(4, counts, labels, ".", 6, 1);
  SWTXOU();
  EXPECT_EQ(split(out)[0], " 3 pads, 1 blob and 2 tracks.");
  std::string c(6, ' ');
  SWTXCN("ab  ", "cd", c);
  EXPECT_EQ(c, "abcd  ");
}

}  // namespace
