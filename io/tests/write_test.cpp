// Writing events: QVWOUT to output streams of each type, the banks each
// type keeps, closing, empty outputs, multi-file sequences, file-name
// variables, write switches and the luminometer bunch word.
#include <filesystem>

#include "io/tests/io_fixture.hpp"

using namespace iot;
namespace fs = std::filesystem;

namespace {

std::multiset<std::string> set_of(std::initializer_list<const char*> ids) {
  std::multiset<std::string> s;
  for (const char* i : ids) s.insert(i);
  return s;
}

// Read every event of the input and write it out.
int process_all() {
  int n = 0;
  for (; n < 1000; ++n) {
    int ierr = 0;
    RCNTRL.I(rc::kEventStatus) = 0;
    QVTRIG(ierr);
    if (RCNTRL.I(rc::kEventStatus) != 0) break;
    RIOSEL(0, 1);
    QVWOUT();
  }
  return n;
}

}  // namespace

TEST_F(Job, EachOutputTypeHoldsExactlyItsSelectedBanks) {
  write_file("in.fz", {event(1, 1), event(1, 2), event(1, 3)});
  cards("*FILE 'DATA' 'IN' 21 0 'X' ' ' 'in.fz'\n"
        "*FILE 'DATA' 'OUT' 31 0 'X' ' ' 'all.fz'\n"
        "*FILE 'DST' 'OUT' 32 0 'X' ' ' 'dst.fz'\n"
        "*FILE 'DDST' 'OUT' 33 0 'X' ' ' 'ddst.fz'\n"
        "*FILE 'PROD' 'OUT' 34 0 'X' ' ' 'prod.fz'\n"
        "*FILE 'SCAN' 'OUT' 35 0 'X' ' ' 'scan.fz'\n");
  set_up_io();
  EXPECT_TRUE(printed("QVOPEN-   7- I      Stream DST open on logical unit  32")) << out;
  EXPECT_TRUE(printed("Only 1 file requested for this stream"));
  for (int k = 0; k < 3; ++k) {
    int ierr = 0;
    QVTRIG(ierr);
    ASSERT_EQ(ierr, 0);
    RIOSEL(0, 1);
    QVWOUT();
    // The header in memory is restored after the DST writes.
    EXPECT_EQ(CRO.I(cro::kHeader), 1);
    EXPECT_EQ(IQ(RCLINK.I(lk::kREV) + 1), 1);
  }
  RCLOSO();

  auto all = read_file("all.fz");
  auto dst = read_file("dst.fz");
  auto ddst = read_file("ddst.fz");
  auto prod = read_file("prod.fz");
  auto scan = read_file("scan.fz");
  ASSERT_EQ(all.size(), 3u);
  ASSERT_EQ(dst.size(), 3u);
  ASSERT_EQ(ddst.size(), 3u);
  ASSERT_EQ(prod.size(), 3u);
  ASSERT_EQ(scan.size(), 3u);
  auto everything = set_of({"REV", "EX", "UT", "DA", "TRIG", "CD", "CTTS", "CVHT", "EC", "EB", "HC", "MU", "FO",
                            "QG", "GNRL", "CTRK"});
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(all[k].header[3], k + 1);
    EXPECT_EQ(all[k].banks, everything);
    EXPECT_EQ(dst[k].banks, set_of({"REV", "EX", "QG", "GNRL", "CTRK"}));
    EXPECT_EQ(ddst[k].banks, set_of({"REV", "EX", "QG", "GNRL", "CTRK"}));
    EXPECT_EQ(prod[k].banks, set_of({"REV", "EX", "UT", "DA", "QG", "GNRL", "CTRK"}));
    EXPECT_EQ(scan[k].banks, set_of({"REV", "EX", "DA", "CD", "CTTS", "CVHT", "EC", "EB", "HC", "MU", "QG", "GNRL",
                                     "CTRK"}));
    // DST-type records are written as type 6, the others as read.
    EXPECT_EQ(dst[k].header[0], 6);
    EXPECT_EQ(ddst[k].header[0], 6);
    EXPECT_EQ(all[k].header[0], 1);
    EXPECT_EQ(dst[k].header[22], 45600);
  }
}

TEST_F(Job, OutputsThatReceivedNothingAreDeletedAtClosing) {
  write_file("in.fz", {event(1, 1)});
  cards("*FILE 'DATA' 'IN' 21 0 'X' ' ' 'in.fz'\n"
        "*FILE 'DATA' 'OUT' 31 0 'X' ' ' 'written.fz'\n"
        "*FILE 'DST' 'OUT' 32 0 'X' 'C' 'empty.fz'\n");
  set_up_io();
  ASSERT_TRUE(fs::exists("empty.fz"));
  int ierr = 0;
  QVTRIG(ierr);
  RIOSEL(0, 1);
  RIOSEL(32, 0);  // the DST unit is switched off for this event
  QVWOUT();
  // The output got the event (and the run's constants record at a new run);
  // the DST output takes no constants ("C") and was switched off.
  int lw = banks(io::kOutput).at(0), le = banks(io::kDst).at(0);
  int records = IQ(lw + 1) - 1;
  EXPECT_GE(records, 1);
  EXPECT_EQ(IQ(le + 1), 1);
  RCLOSO();
  EXPECT_TRUE(fs::exists("written.fz"));
  EXPECT_FALSE(fs::exists("empty.fz"));
  EXPECT_EQ(IQ(banks(io::kOutput).at(0) + 1), 0);
  EXPECT_EQ(read_file("written.fz").size(), 1u);
  EXPECT_EQ(read_file("written.fz", 71, true).size(), static_cast<std::size_t>(records));
}

TEST_F(Job, OneEventPerFileOverASequenceOfThreeFiles) {
  write_file("in.fz", {event(1, 1), event(1, 2), event(1, 3), event(1, 4)});
  cards("*FILE 'DATA' 'IN' 21 0 'X' ' ' 'in.fz'\n"
        "*FILE 'DST' 'OUT' 30 0 'X' '1' 'a.fz'\n"
        "*FILE 'DST' 'OUT' 30 0 'X' '1' 'b.fz'\n"
        "*FILE 'DST' 'OUT' 30 0 'X' '1' 'c.fz'\n");
  set_up_io();
  EXPECT_TRUE(printed("   3 files are requested for this stream")) << out;
  auto d = banks(io::kDst);
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(IQ(d[1] + io::fb::kCount), 0);
  EXPECT_EQ(IQ(d[2] + io::fb::kCount), 0);
  EXPECT_EQ(process_all(), 4);
  RCLOSO();
  for (const char* f : {"a.fz", "b.fz", "c.fz"}) {
    auto r = read_file(f);
    ASSERT_EQ(r.size(), 1u) << f;
  }
  EXPECT_EQ(read_file("a.fz")[0].header[3], 1);
  EXPECT_EQ(read_file("c.fz")[0].header[3], 3);
  EXPECT_EQ(count_lines("Stream outputted to unit  30 continued on same unit"), 2) << out;
  EXPECT_TRUE(printed("Sorry, stream outputted to unit  30 must be disabled"));
}

TEST_F(Job, AFileNamedWithTheRunNumberGetsItsNameAtClosing) {
  write_file("in.fz", {event(4711, 1), event(4711, 2)});
  cards("*FILE 'DATA' 'IN' 21 0 'X' ' ' 'in.fz'\n*FILE 'DST' 'OUT' 30 0 'X' ' ' 'dst_<RUN>.fz'\n");
  set_up_io();
  EXPECT_TRUE(fs::exists("FILE30.DUM00001")) << out;
  EXPECT_EQ(process_all(), 2);
  RCLOSO();
  EXPECT_FALSE(fs::exists("FILE30.DUM00001"));
  ASSERT_TRUE(fs::exists("dst_04711.fz"));
  EXPECT_EQ(read_file("dst_04711.fz").size(), 2u);
  EXPECT_TRUE(printed("Executing: /bin/mv FILE30.DUM00001 dst_04711.fz"));
}

TEST_F(Job, WriteSwitchesAndBadUnits) {
  write_file("in.fz", {event(1, 1)});
  cards("*FILE 'DATA' 'IN' 21 0 'X' ' ' 'in.fz'\n*FILE 'DATA' 'OUT' 31 0 'X' ' ' 'o.fz'\n");
  set_up_io();
  int l = banks(io::kOutput).at(0);
  RIOSEL(0, 0);
  EXPECT_EQ(IQ(l + io::fb::kWrite), 0);
  RIOSEL(31, 1);
  EXPECT_EQ(IQ(l + io::fb::kWrite), 1);
  RIOSEL(21, 0);
  EXPECT_TRUE(printed("Unit 21 not defined for output"));
  RIOSEL(100, 0);
  EXPECT_TRUE(printed("Invalid unit/logical stream:    100"));
  EXPECT_EQ(IQ(l + io::fb::kWrite), 1);
}

TEST_F(Job, NoOutputChainsLeaveTheHeaderAlone) {
  cards("*FILE 'DATA' 'IN' 21 0 'X' ' ' 'in.fz'");
  CRO.I(cro::kHeader + 16) = 77;
  RCNTRL.I(rc::kUpdate) = 1;
  QVWOUT();
  EXPECT_EQ(CRO.I(cro::kHeader + 16), 77);
}

TEST_F(Job, LuminometerBunchWord) {
  struct Case {
    uint32_t a7, b2;
    int want;
  } cases[] = {
      {0, 0, 1 | (1 << 3)},
      {15u << 12, 0, 0 | (1 << 3)},             // 16 modulo 8
      {(2u << 16) | (3u << 12), 5u << 12, 4 | (6 << 3) | (2 << 6)},
      {(1u << 18) | (1u << 16), 0, 1 | (1 << 3) | (3 << 6)},  // bit 19 gives 3
  };
  int32_t w = -1;
  FISWBU(w);
  EXPECT_EQ(w, 0);  // no event
  for (const Case& c : cases) {
    Record r = event(6100, 1, 1, false);
    r.banks = {{"DA", 3, {}}};
    book_event(r);
    int lda = LQ(RCLINK.I(lk::kREV) - 3);
    int32_t lsw = 0;
    int32_t lsup = lda;
    MZPUSH(ixstor(), lsup, 21, 0, "I");
    lda = LQ(RCLINK.I(lk::kREV) - 3);
    MZBOOK(ixevent(), lsw, lda, -22, "SWRA", 7, 7, 1, 2, 0);
    int32_t la = 0, lb = 0;
    lsw = LQ(LQ(RCLINK.I(lk::kREV) - 3) - 22);
    MZBOOK(ixevent(), la, lsw, -6, "SWA", 0, 0, 8, 2, 0);
    lsw = LQ(LQ(RCLINK.I(lk::kREV) - 3) - 22);
    FISWBU(w);
    EXPECT_EQ(w, 0);  // only one of the two banks
    MZBOOK(ixevent(), lb, lsw, -7, "SWB", 0, 0, 3, 2, 0);
    lsw = LQ(LQ(RCLINK.I(lk::kREV) - 3) - 22);
    IQ(LQ(lsw - 6) + 7) = static_cast<int32_t>(c.a7);
    IQ(LQ(lsw - 7) + 2) = static_cast<int32_t>(c.b2);
    RCLINK.I(lk::kDA) = 0;
    FISWBU(w);
    EXPECT_EQ(w, c.want) << c.a7;
  }
}

TEST_F(Job, TheTroubleExitWritesTheWholeEventToTheOverStream) {
  write_file("in.fz", {event(1, 1)});
  cards("*FILE 'DATA' 'IN' 21 0 'X' ' ' 'in.fz'\n*FILE 'OVER' 'OUT' 36 0 'X' ' ' 'over.fz'\n");
  set_up_io();
  int ierr = 0;
  QVTRIG(ierr);
  write_over_stream();
  RCLOSO();
  auto o = read_file("over.fz");
  ASSERT_EQ(o.size(), 1u);
  EXPECT_EQ(o[0].banks.size(), 16u);
}

TEST_F(Job, TheOutputStreamAloneGetsTheWholeEvent) {
  write_file("in.fz", {event(1, 1)});
  cards("*FILE 'DATA' 'IN' 21 0 'X' ' ' 'in.fz'\n*FILE 'DATA' 'OUT' 31 0 'X' ' ' 'all.fz'\n");
  set_up_io();
  EXPECT_EQ(process_all(), 1);
  RCLOSO();
  auto o = read_file("all.fz");
  ASSERT_EQ(o.size(), 1u);
  EXPECT_EQ(o[0].banks.size(), 16u);
}
