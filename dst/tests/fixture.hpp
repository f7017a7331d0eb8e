// The DST tests run on the common fresh job with the QG processor set up,
// each on an event tree with its QG header, as the event reader leaves it.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "framework/blocks.hpp"
#include "dst/dst.hpp"
#include "framework/framework.hpp"
#include "zebra/fz.hpp"
#include "hbook/hbook.hpp"
#include "testing/job_fixture.hpp"
#include "framework/processors.hpp"
#include "dst/qg.hpp"
#include "fortran/units.hpp"
#include "zebra/zebra.hpp"

namespace dsttest {

using xtavo_test::lines_of;

// A fresh event: REV, the framework's event tree and the QG header with
// numeric identifier vers; the tables adapted to vers; printing captured.
class Event : public xtavo_test::JobTest {
 protected:
  Event() : JobTest(xtavo_test::Start::Dst) {}
  void SetUp() override {
    JobTest::SetUp();
    RECNTL.I(rec::kLimitS) = 0;
    for (int s = 2; s <= 6; ++s) RECNTL.I(s) = 1000000;
    new_event(420);
    out.clear();  // the tables' adaptation to 420, when the last test left others
  }
  void TearDown() override {
    JobTest::TearDown();
    write_seed();
  }

  // With XTAVO_WRITE_DST_SEEDS naming a directory, the event tree each test
  // leaves is written there as an FZ exchange file: seeds for the fuzzing
  // of the block builders.
  static void write_seed() {
    const char* dir = std::getenv("XTAVO_WRITE_DST_SEEDS");
    if (!dir || RCLINK.I(lk::kREV) <= 0) return;
    const auto* t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(dir) + "/" + t->test_suite_name() + "_" + t->name() + ".fz";
    constexpr int kLun = 43;
    fortran::OpenSpec sp;
    sp.file = name;
    sp.status = fortran::FileStatus::Replace;
    sp.form = fortran::FileForm::Unformatted;
    sp.access = fortran::FileAccess::Stream;
    if (fortran::uopen(kLun, sp) != fortran::kIoOk) return;
    FZFILE(kLun, 900, "XO");
    int32_t head[4] = {1, 1007, 1007001, 1};
    FZOUT(kLun, ixevent(), RCLINK.I(lk::kREV), 1, " ", 2, 4, head);
    FZENDO(kLun, "TXQ");
  }

  void new_event(int vers) { xtavo_test::new_dst_event(vers); }
};

}  // namespace dsttest
