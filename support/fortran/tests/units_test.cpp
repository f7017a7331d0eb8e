#include <gtest/gtest.h>

#include <cstdio>

#include "testing/scratch.hpp"
#include "fortran/units.hpp"

using namespace fortran;

namespace {

class Units : public ::testing::Test {
 protected:
  void TearDown() override {
    for (int k = 10; k <= 30; ++k) uclose(k);
  }
  xtavo_test::ScratchDir scratch{true};
};

TEST_F(Units, FormattedWriteReadAndStatus) {
  EXPECT_EQ(uopen(10, {.file = "u_seq.txt", .status = FileStatus::New}), kIoOk);
  EXPECT_EQ(uwrite_line(10, "first"), kIoOk);
  EXPECT_EQ(uwrite_line(10, ""), kIoOk);
  EXPECT_EQ(uwrite_line(10, "third"), kIoOk);
  EXPECT_EQ(uinquire("u_seq.txt"), 10);
  EXPECT_EQ(uclose(10), kIoOk);
  EXPECT_EQ(uopen(10, {.file = "u_seq.txt", .status = FileStatus::New}), kIoExists);
  EXPECT_EQ(uopen(11, {.file = "no_such_file.txt", .status = FileStatus::Old}), kIoNoFile);
  EXPECT_FALSE(uopened(11));
  ASSERT_EQ(uopen(10, {.file = "u_seq.txt", .status = FileStatus::Old, .action = FileAction::Read}), kIoOk);
  std::string line;
  EXPECT_EQ(uread_line(10, line), kIoOk);
  EXPECT_EQ(line, "first");
  EXPECT_EQ(uread_line(10, line), kIoOk);
  EXPECT_EQ(line, "");
  EXPECT_EQ(uread_line(10, line), kIoOk);
  EXPECT_EQ(uread_line(10, line), kIoEof);
  EXPECT_EQ(urewind(10), kIoOk);
  EXPECT_EQ(uread_line(10, line), kIoOk);
  EXPECT_EQ(line, "first");
  EXPECT_EQ(uopen(10, {.file = "other.txt"}), kIoInUse);
  EXPECT_EQ(uread_line(12, line), kIoNotOpen);
  EXPECT_EQ(uopen(100, {}), kIoBadUnit);
}

// A file of status UNKNOWN written from its start ends with what was
// written: the tail of a longer earlier file does not stay behind. Opened
// for reading too, it is read as it is.
TEST_F(Units, AnUnknownFileWrittenAnewEndsWithTheNewLines) {
  ASSERT_EQ(uopen(10, {.file = "u_ped.txt", .status = FileStatus::New}), kIoOk);
  for (int k = 0; k < 5; ++k) uwrite_line(10, "an older and longer line");
  uclose(10);
  ASSERT_EQ(uopen(10, {.file = "u_ped.txt", .status = FileStatus::Unknown}), kIoOk);
  std::string line;
  EXPECT_EQ(uread_line(10, line), kIoOk);
  EXPECT_EQ(line, "an older and longer line");
  uclose(10);
  ASSERT_EQ(uopen(10, {.file = "u_ped.txt", .status = FileStatus::Unknown, .action = FileAction::Write}), kIoOk);
  uwrite_line(10, "new");
  uclose(10);
  std::FILE* f = std::fopen("u_ped.txt", "rb");
  ASSERT_NE(f, nullptr);
  char buf[64] = {};
  const std::size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buf, n), "new\n");
}

TEST_F(Units, DefaultNameAndFreeUnits) {
  EXPECT_EQ(uopen(21, {}), kIoOk);
  EXPECT_EQ(uname(21), "fort.21");
  EXPECT_TRUE(uexists("fort.21"));
  int f = ufree(21, 22);
  EXPECT_EQ(f, 22);
  EXPECT_EQ(ufree(5, 6), 0);  // standard input and output are never free
}

TEST_F(Units, UnformattedRecordsUseGfortranFraming) {
  ASSERT_EQ(uopen(12, {.file = "u_unf.dat", .form = FileForm::Unformatted}), kIoOk);
  std::vector<uint8_t> a{1, 2, 3, 4, 5}, b;
  EXPECT_EQ(uwrite_record(12, a), kIoOk);
  EXPECT_EQ(uwrite_record(12, b), kIoOk);
  EXPECT_EQ(uwrite_line(12, "x"), kIoWrongMode);
  uclose(12);
  std::FILE* f = std::fopen("u_unf.dat", "rb");
  uint8_t raw[64];
  std::size_t n = std::fread(raw, 1, sizeof raw, f);
  std::fclose(f);
  ASSERT_EQ(n, 4u + 5 + 4 + 8);
  EXPECT_EQ(raw[0], 5);
  EXPECT_EQ(raw[9], 5);
  ASSERT_EQ(uopen(12, {.file = "u_unf.dat", .status = FileStatus::Old, .form = FileForm::Unformatted}), kIoOk);
  std::vector<uint8_t> r;
  EXPECT_EQ(uread_record(12, r), kIoOk);
  EXPECT_EQ(r, a);
  EXPECT_EQ(uread_record(12, r), kIoOk);
  EXPECT_TRUE(r.empty());
  EXPECT_EQ(uread_record(12, r), kIoEof);
}

TEST_F(Units, TruncatedUnformattedRecordIsAnError) {
  std::FILE* f = std::fopen("u_unf.dat", "wb");
  int32_t len = 100;
  std::fwrite(&len, 4, 1, f);
  std::fwrite("abc", 1, 3, f);
  std::fclose(f);
  ASSERT_EQ(uopen(13, {.file = "u_unf.dat", .status = FileStatus::Old, .form = FileForm::Unformatted}), kIoOk);
  std::vector<uint8_t> r;
  EXPECT_EQ(uread_record(13, r), kIoBadRecord);
}

TEST_F(Units, DirectAccessRecords) {
  ASSERT_EQ(uopen(14, {.file = "u_dir.dat", .form = FileForm::Unformatted, .access = FileAccess::Direct, .recl = 16}), kIoOk);
  std::vector<uint8_t> r3(16, 3), r1(8, 1), got(16);
  EXPECT_EQ(uwrite_direct(14, 3, r3), kIoOk);
  EXPECT_EQ(uwrite_direct(14, 1, r1), kIoOk);  // padded to 16 bytes
  EXPECT_EQ(uread_direct(14, 3, got), kIoOk);
  EXPECT_EQ(got, r3);
  EXPECT_EQ(uread_direct(14, 1, got), kIoOk);
  EXPECT_EQ(got[7], 1);
  EXPECT_EQ(got[8], 0);
  EXPECT_EQ(uread_direct(14, 0, got), kIoBadRecord);
  EXPECT_EQ(uread_direct(14, 9, got), kIoEof);
  std::vector<uint8_t> big(17);
  EXPECT_EQ(uwrite_direct(14, 2, big), kIoBadRecord);
}

TEST_F(Units, CaptureCollectsLines) {
  std::string sink;
  ucapture(6, &sink);
  uwrite_line(6, " hello");
  ucapture(6, nullptr);
  EXPECT_EQ(sink, " hello\n");
}

}  // namespace
