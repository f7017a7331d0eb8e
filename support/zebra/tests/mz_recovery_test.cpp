// Fatal store errors: during an event they reach the recovery point QNEXTE
// with the store usable afterwards; before the processing phase they stop
// the job. Bad input always takes the fatal path with the library's message.
#include <fstream>
#include <functional>
#include <sstream>

#include "zebra/tests/mz_fixture.hpp"
#include "testing/scratch.hpp"

using mztest::TLINK;

namespace {

class Recovery : public mztest::Store {};

struct BadCase {
  const char* what;
  const char* expect;  // in the printed diagnostic
  std::function<void(Recovery&, int ixsmall)> run;
};

TEST_F(Recovery, BadInputDuringEventReachesQnexteAndStoreStaysUsable) {
  std::vector<BadCase> cases = {
      {"address outside the store", "ZFATAL called from MZDROP",
       [](Recovery& t, int) {
         int32_t l = 6000000;
         MZDROP(t.ixstor, l, " ");
       }},
      {"address of no bank", "ZFATAL called from MZDROP",
       [](Recovery& t, int) {
         int32_t l = 40;  // working space
         MZDROP(t.ixstor, l, " ");
       }},
      {"negative data length", "ZFATAL called from MZLIFT",
       [](Recovery& t, int) {
         int32_t l = 0;
         MZBOOK(t.ixdiv, l, TLINK.I(3), 1, "NEG", 0, 0, -1, 2, 0);
       }},
      {"more structural than total links", "ZFATAL called from MZLIFT",
       [](Recovery& t, int) {
         int32_t l = 0;
         MZBOOK(t.ixdiv, l, TLINK.I(3), 1, "NSNL", 2, 3, 1, 2, 0);
       }},
      {"supporting bank dropped", "ZFATAL called from MZLIFT",
       [](Recovery& t, int) {
         int32_t sup = TLINK.I(1);
         MZDROP(t.ixstor, sup, " ");
         int32_t l = 0;
         MZBOOK(t.ixdiv, l, sup, -1, "SUB", 0, 0, 1, 2, 0);
       }},
      {"link below the structural links", "ZFATAL called from MZLIFT",
       [](Recovery& t, int) {
         int32_t sup = TLINK.I(1), l = 0;
         MZBOOK(t.ixdiv, l, sup, -4, "SUB", 0, 0, 1, 2, 0);
       }},
      {"push to a negative length", "ZFATAL called from MZPUSH",
       [](Recovery& t, int) {
         int32_t l = TLINK.I(1);
         MZPUSH(t.ixstor, l, 0, -100, " ");
       }},
      {"push of a dropped bank", "ZFATAL called from MZPUSH",
       [](Recovery& t, int) {
         int32_t l = TLINK.I(1), keep = l;
         MZDROP(t.ixstor, l, " ");
         MZPUSH(t.ixstor, keep, 0, 5, " ");
       }},
      {"bank larger than its division may grow", "ZEBRA trouble in MZLIFT: not enough space",
       [](Recovery&, int ixsmall) {
         int32_t l = 0, none = 0;
         MZBOOK(ixsmall, l, none, 2, "BIG", 0, 0, 1500, 2, 0);
       }},
      {"invalid I/O characteristic", "ZFATAL called from MZLIFT",
       [](Recovery& t, int) {
         int32_t l = 0, none = 0;
         MZBOOK(t.ixdiv, l, none, 2, "NOIO", 0, 0, 5, 9, 0);
       }},
  };
  int32_t ixsmall = 0;
  MZDIV(ixstor, ixsmall, "SMALL", 1000, 1000, "");
  ZPHASE(0);
  for (const BadCase& c : cases) {
    out.clear();
    int entries = 0, told = -1;
    bool returned = false;
    zebra::user_exits().ztelus = [&] {
      told = ZTELLC.I(1);
      ZTELLC.I(2) = 1;
    };
    zebra::user_exits().qnext = [&] {
      ++entries;
      if (entries == 1) {
        int32_t top = 0;
        MZBOOK(ixdiv, top, TLINK.I(1), 1, "TOP", 3, 3, 4, 2, 0);
        c.run(*this, ixsmall);
        returned = true;
      }
    };
    QNEXTE();
    EXPECT_FALSE(returned) << c.what;
    EXPECT_EQ(entries, 2) << c.what;
    EXPECT_EQ(told, 99) << c.what;
    EXPECT_NE(out.find(c.expect), std::string::npos)
        << c.what << "\n" << out;
    // The store is sound and usable: verified, wiped and booked into.
    EXPECT_EQ(faults(), 0) << c.what << "\n" << out;
    MZWIPE(ixdiv);
    EXPECT_EQ(TLINK.I(1), 0);
    int32_t l = 0;
    MZBOOK(ixdiv, l, TLINK.I(1), 1, "NEXT", 1, 1, 10, 2, 0);
    EXPECT_EQ(TLINK.I(1), l);
    EXPECT_EQ(faults(), 0) << out;
    MZWIPE(ixdiv);
  }
}

TEST_F(Recovery, OverflowWithoutFreeSpaceAfterCollection) {
  // A short-range division filled with live banks: the lift that does not
  // fit collects, still fails, and the trouble call abandons the event.
  int32_t ixsmall = 0;
  MZDIV(ixstor, ixsmall, "SMALL", 2000, 2000, "");
  ZPHASE(0);
  int entries = 0, booked = 0;
  zebra::user_exits().qnext = [&] {
    if (++entries > 1) return;
    for (;;) {
      int32_t sup = TLINK.I(4), l = 0;
      MZBOOK(ixsmall, l, TLINK.I(4), 1, "FILL", 0, 0, 90, 2, 0);
      (void)sup;
      ++booked;
    }
  };
  QNEXTE();
  EXPECT_EQ(entries, 2);
  EXPECT_EQ(booked, 20);  // 20 banks of 100 words fill 2,000
  EXPECT_NE(out.find("not enough space in division"), std::string::npos) << out;
  EXPECT_EQ(NZBANK(ixstor, TLINK.I(4)), 20);
  EXPECT_EQ(faults(), 0) << out;
}

TEST_F(Recovery, ReplyFromUserExitCannotLowerTheMode) {
  ZPHASE(0);
  int entries = 0;
  zebra::user_exits().ztelus = [] { ZTELLC.I(2) = 0; };
  zebra::user_exits().qnext = [&] {
    if (++entries == 1) ZTELL(101, 1);
  };
  QNEXTE();
  EXPECT_EQ(entries, 2);
  // A resumable trouble call comes back.
  zebra::user_exits().qnext = [&] {
    ZTELL(102, 0);
    ++entries;
  };
  QNEXTE();
  EXPECT_EQ(entries, 3);
}

using RecoveryDeath = Recovery;

TEST_F(RecoveryDeath, FatalErrorBeforeProcessingStopsTheJob) {
  xtavo_test::ScratchDir dir;
  std::string log = dir.path("zebra.log");
  EXPECT_EXIT(
      {
        fortran::OpenSpec sp;
        sp.file = log;
        fortran::uopen(21, sp);
        ZUNIT.I(zunit::IQPRNT) = 21;
        int32_t l = 123;
        MZDROP(ixstor, l, " ");
      },
      ::testing::ExitedWithCode(1), "");
  std::ifstream in(log);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_NE(ss.str().find("ZFATAL called from MZDROP"), std::string::npos) << ss.str();
}

TEST_F(RecoveryDeath, ReplyThreeEndsTheJobThroughZend) {
  EXPECT_EXIT(
      {
        ZPHASE(0);
        zebra::user_exits().ztelus = [] { ZTELLC.I(2) = 3; };
        zebra::user_exits().qnext = [] { ZTELL(102, 0); };
        QNEXTE();
        std::exit(7);  // not reached
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

// A recovery point of one piece of work: an abandoned event ends that work
// there, the caller goes on, and a later piece of work runs whole.
TEST_F(Recovery, ARecoveryPointEndsOnlyItsOwnWork) {
  ZPHASE(0);
  zebra::user_exits().ztelus = [] { ZTELLC.I(2) = 1; };
  int steps = 0;
  EXPECT_FALSE(zebra::recovery_point([&] {
    ++steps;
    ZTELL(101, 0);
    ++steps;
  }));
  EXPECT_EQ(steps, 1);
  EXPECT_TRUE(zebra::recovery_point([&] { ++steps; }));
  EXPECT_EQ(steps, 2);
  // A reply to go on returns to the work itself.
  zebra::user_exits().ztelus = [] { ZTELLC.I(2) = 0; };
  EXPECT_TRUE(zebra::recovery_point([&] {
    ZTELL(101, 0);
    ++steps;
  }));
  EXPECT_EQ(steps, 3);
}
