// The luminometer's status line, end-of-job statistics and timing table.
#include <string>
#include <vector>

#include "forward/sw/tests/sw_fixture.hpp"

namespace {

using sw_test::SwTest;

class SwPrint : public SwTest {
 protected:
  static std::string fill() {
    std::string s = " ";
    for (int k = 0; k < 36; ++k) s += "sw";
    return s;
  }
  // A line of the frame: its text from column 2 of the inside, as the
  // formats' own spacing puts it.
  static std::string row(const std::string& text) {
    std::string l(73, ' ');
    l.replace(1, 2, "sw");
    l.replace(5, text.size(), text);
    l.replace(71, 2, "sw");
    return l;
  }
  static std::vector<std::string> head(const std::string& title) {
    std::string t(73, ' ');
    const int b = 1 + (72 - static_cast<int>(title.size())) / 2 - 4;
    for (int p = 1; p < b; ++p) t[p] = "sw"[(p - 1) % 2];
    t.replace(b + 4, title.size(), title);
    for (int p = b + 8 + static_cast<int>(title.size()); p <= 72; ++p) t[p] = "sw"[1 - (72 - p) % 2];
    return {" ", t, row("")};
  }
  std::vector<std::string> lines() const { return split(out); }
};

TEST_F(SwPrint, StatisticsOfAJob) {
  // first run: data 1 Dec (month 13 is no month), processed 23 September 1989
  SWSTTI.I(1) = 890923, SWSTTI.I(2) = 215004, SWSTTI.I(5) = 891301, SWSTTI.I(6) = 30507;
  SWSTTI.I(9) = 4500, SWSTTI.I(10) = 17;
  SWSTTI.I(3) = 20260101, SWSTTI.I(4) = 101500, SWSTTI.I(7) = 891224, SWSTTI.I(8) = 235901;
  SWSTTI.I(11) = 4711, SWSTTI.I(12) = 3;
  SWSTTI.I(43) = 12, SWSTTI.I(44) = 1, SWSTTI.I(45) = 5, SWSTTI.I(46) = 4, SWSTTI.I(48) = 1, SWSTTI.I(50) = 1;
  SWSTTI.I(52) = 2, SWSTTI.I(64) = 1;
  SWSTTC.I(2) = 3, SWSTTC.I(4) = 9, SWSTTC.I(8) = 2, SWSTTC.I(14) = 12;
  for (int w = 81; w <= 101; ++w) SWSTTI.I(w) = w;
  SWPSTT();
  std::vector<std::string> want = head("SW Statistics");
  for (const char* l : {
           "Events:",
           "            Run   Event       Collected         Processed",
           "   First   4500      17   1-??\?-89  3:05:07  23-Sep-89 21:50",
           "   Last    4711       3  24-Dec-89 23:59:01   1-Jan-26 10:15",
           "",
           "       12 events read",
           "        1 event successfully processed",
           "",
           "            5 clusters found",
           "                4 : electromagnetic showers",
           "                1 : hadronic shower",
           "",
           "            1 trigger cluster found",
           "",
           "Error statistics:",
           "            3 events rejected:",
           "                2 : banks from both ends are missing",
           "              1 : with error code 14",
           "",
           "Detector status:",
           "            9 events with status 3",
           "            3 events with status 1",
           "                2 : many half-layers not read out or powered",
           "",
           "Zebra banks:",
           "                 SWRR   SWRL   SWCR   SWCL   SWRX   SWSR   SWSL",
           "        read:      81     82     83     84     85     86     87",
           "   processed:      88     89     90     91     92     93     94",
           "     written:      95     96     97     98     99    100    101",
           "",
       })
    want.push_back(row(l));
  want.push_back(fill());
  EXPECT_EQ(lines(), want) << out;
}

TEST_F(SwPrint, AJobWithoutEventsAndTheClosingWords) {
  SWSTTI.I(4) = 100009, SWSTTI.I(8) = 0;  // (100009 + 0) modulo 12 = 1
  SWPSTT();
  const auto got = lines();
  std::vector<std::string> want = {
      row("Events:"),
      row("            Run   Event       Collected         Processed"),
      row("   First      0       0   0-??\?- 0  0:00:00   0-??\?- 0  0:00"),
      row("   Last       0       0   0-??\?- 0  0:00:00   0-??\?- 0 10:00"),
      row(""),
      row("        0 events read"),
      row("        0 events successfully processed"),
      row(""),
      row("            0 clusters found"),
      row(""),
      row("Zebra banks:"),
  };
  ASSERT_GE(got.size(), 3 + want.size());
  EXPECT_EQ(std::vector<std::string>(got.begin() + 3, got.begin() + 3 + want.size()), want) << out;
  EXPECT_EQ(out.find("Error statistics"), std::string::npos);
  EXPECT_EQ(out.find("status:"), std::string::npos);
  const std::vector<std::string> closing = {
      row("We hope you have enjoyed using SW115/01, and wish you well"),
      row("wherever your analysis takes you.  We appreciate your business"),
      row("and hope that you will TAVO with us again soon."), row(""), fill()};
  ASSERT_GE(got.size(), closing.size());
  EXPECT_EQ(std::vector<std::string>(got.end() - closing.size(), got.end()), closing) << out;
}

TEST_F(SwPrint, TimingListsStagesAboveAThousandthOfTheTotal) {
  SWSTTI.I(43) = 12;
  swttot(1) = 2.4f;
  const struct {
    int stage;
    float t;
    const char* name;
  } stages[] = {{1, 1.2f, "reading"}, {2, 0.0012f, "unpacking"}, {3, 0.0048f, "crosstalk correction"},
                {4, 1.1928f, "gain correction"}};  // 0.05 % of unpacking left out
  SWCTIM_CHTOT[0] = "average CPU time / event ";
  for (const auto& s : stages) swtime(s.stage, 1) = s.t, SWCTIM_CHTIME[s.stage - 1][0] = s.name;
  SWPTIM();
  std::vector<std::string> want = head("SW Timing Statistics");
  for (const char* l : {
           "Monitoring of CPU time:",
           "         average CPU time / event    :   200 ms",
           "            reading                  :   100    ( 50.0%)",
           "            crosstalk correction     :     0    (  0.2 )",
           "            gain correction          :    99    ( 49.7 )",
           "",
       })
    want.push_back(row(l));
  want.push_back(fill());
  EXPECT_EQ(lines(), want) << out;

  // no event in the pipeline: the frame alone
  out.clear();
  SWSTTI.I(43) = 0;
  SWPTIM();
  want = head("SW Timing Statistics");
  want.push_back(fill());
  EXPECT_EQ(lines(), want) << out;
}

TEST_F(SwPrint, StatusLinesWithTheirReasons) {
  const int swra = book_swra();
  (void)swra;
  const int trra = xtavo_test::book(RCLINK.I(lk::kDA), 15, "TRRA", 0, 9);
  IQ(trra + 9) = 16;  // the PB bit set
  SWDATA.R(swd::kPedestal) = 1030.0f;  // a bad event pedestal; no half layer read out
  SWPSTA();
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         " Detector status = 1: Many half layers not read out",
                         " Detector status = 1: Event has bad pedestal",
                         " Trigger status  = 3",
                     }))
      << out;
  out.clear();
  CRO.I(cro::kExperiment) = 1004;  // simulated: everything good
  SWPSTA();
  EXPECT_EQ(lines(), (std::vector<std::string>{" Detector status = 3", " Trigger status  = 3"})) << out;
}

}  // namespace

namespace {

class SwPrintByName : public sw_test::SwTest {};

TEST_F(SwPrintByName, NamesAliasesAndUnknownNames) {
  book_swct();
  const int swra = book_swra();
  (void)swra;
  auto print = [this](const char* name, int iend, int itower, int level) {
    out.clear();
    SWPBNK(name, iend, itower, level);
    return out;
  };
  struct {
    const char* a;
    const char* b;
  } same[] = {{" ", "SWCT"}, {"DEAD", "SWOB"}, {"RAW", "SWRA"}, {"POSN", "PRES"}, {"SWQG", "DST"}, {"QGSL", "DST"}};
  for (const auto& c : same) EXPECT_EQ(print(c.a, 0, 0, 1), print(c.b, 0, 0, 1)) << c.a;
  EXPECT_EQ(print("PAD", 1, 1, 1), " No printout routine exists for PAD\n");  // names in full
  EXPECT_EQ(print("TEMPERATURES", 1, 1, 1), " No printout routine exists for TEMPER\n");
  EXPECT_EQ(print("TSUM", 0, 0, 0), (out.clear(), SWPTSM(), out));
  // SUMS takes the tower argument as a layer: 0 gives layer 0, 30 layer 18
  EXPECT_NE(print("SUMS", 1, 0, 0).find(" layer  0 "), std::string::npos) << out;
  EXPECT_NE(print("SUMS", 1, 30, 0).find(" layer 18 "), std::string::npos) << out;
}

}  // namespace
