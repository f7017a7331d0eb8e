// The job's state reset in one place: blocks, first-call states, the store
// and the card reader as a fresh job finds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ffread/ffread.hpp"
#include "fortran/job_state.hpp"
#include "framework/tests/fixture.hpp"
#include "geant/geant.hpp"

namespace {

class JobReset : public xtavo_test::JobTest {};

}  // namespace

TEST_F(JobReset, DirtiedBlocksAndFirstCallsComeBackClean) {
  // A job that ran: card words, the record header, a struct block with an
  // initial value, a first-call state, a bank in the store.
  RCNTRL.I(rc::kEventStatus) = 3;
  CRO.I(cro::header(hword::kEvt)) = 1234;
  GCCUTS.CUTGAM = 0.5f;
  framework::CardSelection& sel = framework::card_selection();
  sel.step = 2;
  sel.ended = true;
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), 1, "TEST", 0, 0, 5, 2, 0);
  ASSERT_GT(RCLINK.I(lk::kREV), 0);

  framework::reset_job();

  EXPECT_EQ(RCNTRL.I(rc::kEventStatus), 0);
  EXPECT_EQ(CRO.I(cro::header(hword::kEvt)), 0);
  EXPECT_EQ(RCLINK.I(lk::kREV), 0);
  EXPECT_EQ(GCCUTS.CUTGAM, 0.001f);  // its initial value, not zero
  EXPECT_EQ(sel.step, 0);            // the command routine's reset ran
  EXPECT_FALSE(sel.ended);
  EXPECT_FALSE(sel.any());
  EXPECT_EQ(GCBANK.I(gcbank::NZEBRA), 0);  // the store's words too: a start-up must follow

  // The fresh job's start-up works on the clean state as a first one does.
  xtavo_test::fresh_job(xtavo_test::Start::Framework);
  EXPECT_EQ(GCBANK.I(gcbank::NZEBRA), gcbank::kNzebraDefault);
  EXPECT_GT(RCLINK.I(lk::kRCO), 0);
  l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), 1, "TEST", 0, 0, 5, 2, 0);
  EXPECT_GT(RCLINK.I(lk::kREV), 0);
  EXPECT_EQ(RCLINK.I(lk::kREV), l);
}

TEST_F(JobReset, RegistersTheBlocksAndRoutinesOfEveryLayer) {
  const std::vector<std::string> b = fortran::job_blocks();
  for (const char* n : {"GCBANK", "RCNTRL", "CRO", "RCLINK", "QUEST", "GCCUTS", "FFCOMM", "RCREP"})
    EXPECT_NE(std::find(b.begin(), b.end(), n), b.end()) << n;
  // Each block once.
  std::vector<std::string> sorted = b;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());

  // Routines run from the top layer down: the framework's before the store's.
  const std::vector<std::string> r = fortran::job_resets();
  auto at = [&](const std::string& name) {
    return std::find_if(r.begin(), r.end(), [&](const std::string& e) { return e.rfind(name + " (", 0) == 0; }) -
           r.begin();
  };
  const long n = static_cast<long>(r.size());
  ASSERT_LT(at("qvgoku_reset"), n);
  ASSERT_LT(at("reset_all"), n);
  EXPECT_LT(at("qvgoku_reset"), at("reset_all"));
}
