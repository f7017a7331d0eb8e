// The CAUP frame: the sub-processes in card order at every stage, the
// event and run counts of the update structure, the validity key, the
// missing-bank errors and the end-of-job print level.
#include <vector>

#include "tracking/cv/cvcal.hpp"
#include "tracking/cv/tests/cv_fixture.hpp"

namespace {

using cvtest::CvTest;
using zebra::bank::link;
using zebra::bank::live;

std::vector<std::string> gCalls;
template <int K, char Stage>
void record() {
  gCalls.push_back(std::string(cv::updates()[K].keyword) + ":" + Stage);
}
template <int K>
void install() {
  cv::updates()[K].first = record<K, 'f'>;
  cv::updates()[K].event = K == 3 ? nullptr : record<K, 'e'>;
  cv::updates()[K].last = record<K, 'l'>;
}

class CvCaup : public CvTest {
 protected:
  void SetUp() override {
    CvTest::SetUp();
    cv::reset_updates();
    RCHTOP[24] = "    ";  // no database writes unless a test asks
    gCalls.clear();
    install<1>(), install<2>(), install<3>(), install<4>(), install<5>(), install<6>();
    card(cvf::CV, {"CAUP"});
  }
  void TearDown() override {
    cv::reset_updates();
    CvTest::TearDown();
  }
  int lds() const { return link(RCLINK.I(lk::kDAS), 1); }
  // A job: set-up, events of the given runs, end.
  void run(std::initializer_list<int> runs) {
    job();
    for (int r : runs) {
      CRO.I(cro::kRun) = r;
      CVCAUP();
    }
    CVFCAU();
  }
};

TEST_F(CvCaup, SubProcessesRunInCardOrder) {
  struct Case {
    std::initializer_list<const char*> words;
    std::vector<std::string> order;  // keywords in calling order
  };
  const Case cases[] = {
      {{"UGLO", "UBOW"}, {"UGLO", "UBOW"}},
      {{"UBOW", "UGLO", "UBOW"}, {"UGLO", "UBOW"}},
      {{"USTE", "UZED", "UVEL", "UMRS", "UGLO", "UBOW"}, {"USTE", "UZED", "UVEL", "UMRS", "UGLO", "UBOW"}},
      {{"UMRS", "    ", "UGLO"}, {"UMRS"}},
      {{"    "}, {}},
  };
  for (const Case& c : cases) {
    drop_job_banks();
    gCalls.clear();
    CVIDEF();
    card(cvf::CV, {"CAUP"});
    card(cvf::CVCAUP, c.words);
    job();
    CVICAU();
    CVCAUP();
    CVFCAU();
    std::vector<std::string> want;
    for (char st : {'f', 'e', 'l'})
      for (const std::string& k : c.order)
        if (!(k == "UMRS" && st == 'e')) want.push_back(k + ":" + st);
    EXPECT_EQ(gCalls, want) << *c.words.begin();
  }
}

TEST_F(CvCaup, EventsAndRunsCountedWithEmptyCard) {
  RCHTOP[24] = "CVW ";
  CVICAU();  // before the set-up: no options yet
  EXPECT_EQ(messages("CVICAU", 1), 1);
  EXPECT_TRUE(printed("CV Constants bank structure screwed up"));
  out.clear();
  job();
  CVICAU();
  ASSERT_TRUE(live(CVLINK.I(cvl::LCVUT)));
  EXPECT_EQ(link(RCLINK.I(96), 4), CVLINK.I(cvl::LCVUT));
  for (int r : {5000, 5003, 4999}) {
    CRO.I(cro::kRun) = r;
    CVCAUP();
  }
  EXPECT_EQ(IQ(lds() + 1), 5000);
  EXPECT_EQ(IQ(lds() + 2), 4999);
  EXPECT_EQ(IQ(lds() + 3), 3);
  CVFCAU();
  EXPECT_TRUE(gCalls.empty());
  // The summary lists the job's groups as unchanged; nothing to write.
  EXPECT_EQ(count_lines(" - is unchanged"), 21);
  EXPECT_EQ(count_lines(" - no longer exists"), 5);
  EXPECT_TRUE(printed(" There is no update structure."));
  EXPECT_EQ(messages("CVCOUT", 12), 1);
  EXPECT_EQ(messages("CVFUFL", 1), 0);
}

TEST_F(CvCaup, ValidityKeyCompletedAtFirstEventAndJobEnd) {
  RCHTOP[24] = "CVW ";
  job();
  CRO.I(cro::kExperiment) = 7;
  CRO.I(cro::kRun) = 5000;
  CRO.I(cro::kEvent) = 12;
  CVICAU();
  CRO.I(cro::kRun) = 5003;
  CRO.I(cro::kEvent) = 99;
  CVCAUP();
  CVFURZ();
  const int want[7] = {7, 5000, 1, 7, 0, 0, 0};
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(zebra::bank::int_part(CVFFRD.R(cvf::CVVALID + i) + 0.1f), want[i]) << i;
  // Negative values everywhere take the event's numbers.
  reals(cvf::CVVALID, {-1, -1, -1, -1, -1, -1, 3});
  CRO.I(cro::kRun) = 5000;
  CRO.I(cro::kEvent) = 12;
  CVICAU();
  CRO.I(cro::kExperiment) = 8;
  CRO.I(cro::kRun) = 5003;
  CRO.I(cro::kEvent) = 99;
  CVFURZ();
  const int want2[7] = {7, 5000, 12, 8, 5003, 99, 3};
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(zebra::bank::int_part(CVFFRD.R(cvf::CVVALID + i) + 0.1f), want2[i]) << i;
}

TEST_F(CvCaup, MissingBanksStopTheEvent) {
  card(cvf::CV, {"HITS"});  // the event's first call leaves the update alone
  card(cvf::CVCAUP, {"UGLO"});
  job();
  // No CVS: no CVUT, nothing called.
  int32_t& ls = RCLINK.I(96);
  MZDROP(ixstor(), ls, " ");
  ls = 0;
  xtavo_test::new_event();
  da();
  int ierr = 0;
  CVBINI(ierr);
  CVICAU();
  EXPECT_EQ(messages("CVICAU", 1), 1);
  EXPECT_TRUE(printed("No CVS bank present"));
  EXPECT_EQ(kill_code(), 2);
  EXPECT_TRUE(gCalls.empty());
  // No CVDS: the event's routines have run, then the error.
  int32_t& ld = CVLINK.I(cvl::LCVDS);
  ld = link(RCLINK.I(lk::kDAS), 1);
  MZDROP(ixstor(), ld, " ");
  ld = 0;
  CVCAUP();
  EXPECT_EQ(messages("CVCAUP", 2), 1);
  EXPECT_TRUE(printed("CV Update bank structure screwed up"));
  EXPECT_EQ(gCalls, std::vector<std::string>{"UGLO:e"});
  // No options tree: every stage refuses.
  int32_t& lc = RCLINK.I(lk::kCDCLinks);
  MZDROP(ixstor(), lc, " ");
  lc = 0;
  out.clear();
  CVICAU();
  CVCAUP();
  CVFCAU();
  for (const char* r : {"CVICAU", "CVCAUP", "CVFCAU"}) EXPECT_EQ(messages(r, 1), 1) << r;
  EXPECT_EQ(count_lines("CV Constants bank structure screwed up"), 3);
  EXPECT_EQ(gCalls.size(), 1u);
}

TEST_F(CvCaup, UpdatedCalibrationPrintedByLevel) {
  for (float level : {0.9f, 1.0f}) {
    drop_job_banks();
    CVIDEF();
    card(cvf::CV, {"CAUP"});
    reals(cvf::CVDUMU, {level});
    out.clear();
    run({5});
    EXPECT_EQ(printed(" CV Updated Calibration data for run"), level >= 1) << level;
  }
}

}  // namespace
