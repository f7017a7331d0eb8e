// The LL end-of-job summary: the printed lines of a job of sample events
// against the test's own counts of the event-class bits, the class cut
// statistics, the missing-histogram messages and the switches.
#include <string>
#include <vector>

#include "physics/leptons/tests/llsel_fixture.hpp"
#include "tools/samples/samples.hpp"

namespace {

using lltest::LlSel;

class LlFin : public LlSel {
 protected:
  static void book(const samples::Event& ev) { samples::book_current(ev); }
  static std::string count_line(int n, const char* text) {
    char l[160];
    std::snprintf(l, sizeof l, "          %8d %s", n, text);
    return l;
  }
  // The lines from the first one equal to `first`, n of them.
  std::vector<std::string> block(const std::string& first, size_t n) const {
    const std::vector<std::string> all = lines();
    for (size_t k = 0; k < all.size(); ++k)
      if (all[k] == first) return {all.begin() + long(k), all.begin() + long(std::min(all.size(), k + n))};
    return {};
  }
};

TEST_F(LlFin, SummaryOfASampleJob) {
  setup("LLSTEER 'SELE' 'VETO' 'CLAS' 'STAT' 'SKIP'");
  samples::Config cfg;
  samples::Generator g(cfg);
  int bits[19] = {}, ncbh[4] = {}, ncep[4] = {};
  for (samples::Kind k : {samples::Kind::Electrons, samples::Kind::Muons, samples::Kind::Taus,
                          samples::Kind::Hadrons, samples::Kind::Cosmics})
    for (int n = 0; n < 6; ++n) {
      book(g.next(k));
      LLBAT();
      const int32_t code = LLCODE();
      for (int b = 1; b <= 15; ++b) bits[b] += JBIT(code, b);
      ++bits[16];
      bits[17] += JBYT(code, 1, 4) != 0;
      bits[18] += JBYT(code, 5, 3) != 0;
      // The classes ran when the chain reached them.
      const bool classes = JBYT(code, 1, 4) != 0 && !JBIT(code, 5) && !JBIT(code, 7);
      if (classes) {
        ++ncbh[1];
        ++ncep[1];
        ++(JBIT(code, 8) ? ncbh[2] : ncbh[3]);
        ++(JBIT(code, 13) ? ncep[2] : ncep[3]);
      }
    }
  ASSERT_GT(bits[8], 0);
  ASSERT_GT(bits[13], 0);
  out.clear();
  LLFIN();
  std::vector<std::string> want = {
      " >>>>>>>>>> LLBAT - event selection summary for" + std::string(fortran::field(fortran::I(8, bits[16]))) +
          " events <<<<<<<<<<",
      " ",
      " " + std::string(60, '*'),
      " *   Event preselection summary                             *",
      " " + std::string(60, '*'),
      count_line(bits[1], "events were preselected by charged-track criteria"),
      count_line(bits[2], "events were preselected by EM calorimeter criteria"),
      count_line(bits[3], "events were preselected by muon criteria"),
      count_line(bits[4], "events were preselected by USER defined criteria"),
      count_line(bits[17], "events were preselected in total"),
      " The SKIP option was specified so only these" + std::string(fortran::field(fortran::I(8, bits[17]))) +
          " events will be processed further",
      " ",
      " " + std::string(60, '*'),
      " *   Event veto summary                                     *",
      " " + std::string(60, '*'),
      count_line(bits[5], "events were vetoed as multi-hadrons"),
      count_line(bits[6], "events were vetoed as cosmic rays"),
      count_line(bits[7], "events were vetoed by USER defined criteria"),
      count_line(bits[18], "events were vetoed in total"),
      " The SKIP option was specified so these" + std::string(fortran::field(fortran::I(8, bits[18]))) +
          " events will not be processed further",
      " ",
      " " + std::string(60, '*'),
      " *   Event classification summary                           *",
      " " + std::string(60, '*'),
      count_line(bits[8], "events were classified as Bhabha candidates"),
      count_line(bits[13], "events were classified as Barrel Elec pair candidates"),
      count_line(bits[9], "events were classified as Mu pair candidates"),
      count_line(bits[10], "events were classified as Tau pair candidates"),
      count_line(bits[11], "events were classified as Lepton pair candidates"),
      count_line(bits[12], "events were classified by USER defined criteria"),
      count_line(bits[14], "events were classified as wide-angle Bhabhas (e-pair selection)"),
      count_line(bits[15], "events were classified as wide-angle Bhabhas (LLCWAB)"),
  };
  EXPECT_EQ(block(want[0], want.size()), want);
  // The class tables: heading, nine cut lines and the counts of x03.
  auto heading = [](std::string t) {
    t.resize(69, ' ');
    return t + " active     fail fail only";
  };
  const std::string head = heading(" ----- Bhabha event classification statistics");
  const std::vector<std::string> bh = block(head, 11);
  ASSERT_EQ(bh.size(), 11u);
  EXPECT_EQ(bh[1].substr(0, 69), " no ECAL clusters" + std::string(52, ' '));
  EXPECT_EQ(bh[2], " less than 2 clusters within |cos(theta)| <   0.976" + std::string(18, ' ') + "      1" +
                       fortran::field(fortran::I(9, int(hist(801, 2)))) + fortran::field(fortran::I(9, int(hist(802, 2)))));
  char tot[120];
  std::snprintf(tot, sizeof tot, " called:%7d passed:%7d failed:%7d error:%7d ntuple out:%7d", ncbh[1], ncbh[2], ncbh[3], 0,
                int(hist(803, 5)));
  EXPECT_EQ(bh[10], tot);
  const std::vector<std::string> ep =
      block(heading(" ----- Barrel electron pair event classification statistics"), 11);
  ASSERT_EQ(ep.size(), 11u);
  EXPECT_EQ(ep[5].substr(0, 30), " Nclust <=     8 and Ntrack <=");
  std::snprintf(tot, sizeof tot, " called:%7d passed:%7d failed:%7d error:%7d ntuple out:%7d", ncep[1], ncep[2], ncep[3], 0, 0);
  EXPECT_EQ(ep[10], tot);
  // The muon-pair and tau-pair tables have no histograms yet in this job.
  EXPECT_TRUE(has_line(message("LLPRMP", 1, 'E', "Can not find histograms with statistics")) ||
              HEXIST(901));
  EXPECT_TRUE(printed(" << parameters >>"));
  EXPECT_EQ(lines().back(), std::string(130, '='));
}

TEST_F(LlFin, SwitchesAndMissingHistograms) {
  // NULL: nothing, even with STAT.
  setup("LLSTEER 'NULL' 'STAT'");
  LLCONS.I(llc::kStat) = 1;
  out.clear();
  LLFIN();
  EXPECT_EQ(out, "");
  // STAT alone: the histogram is read, nothing printed.
  TearDown();
  SetUp();
  setup("LLSTEER 'STAT'");
  out.clear();
  LLFIN();
  EXPECT_EQ(out, "");
  // SELE without SKIP: no SKIP line.
  TearDown();
  SetUp();
  setup("LLSTEER 'SELE' 'STAT'");
  LLBAT();
  out.clear();
  LLFIN();
  EXPECT_TRUE(printed("events were preselected in total"));
  EXPECT_FALSE(printed("SKIP option"));
  EXPECT_FALSE(printed("Event veto summary"));
  // The histograms were not booked: the message and zero counts.
  TearDown();
  SetUp();
  setup("LLSTEER 'CLAS'");
  LLCONS.I(llc::kStat) = 1;
  out.clear();
  LLFIN();
  EXPECT_TRUE(has_line(message("LLFSTA", 1, 'E', "Can not find histograms with statistics")));
  for (const char* r : {"LLPRBH", "LLPREP", "LLPRMP", "LLPRTP"})
    EXPECT_TRUE(has_line(message(r, 1, 'E', "Can not find histograms with statistics"))) << r;
  EXPECT_TRUE(has_line(count_line(0, "events were classified as Bhabha candidates")));
  EXPECT_TRUE(has_line(" called:      0 passed:      0 failed:      0 error:      0 ntuple out:      0"));
}

}  // namespace
