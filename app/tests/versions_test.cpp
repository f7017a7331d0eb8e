// The version groups of /CRVER/ after the program's start-up: every
// processor of the table enters its banner into its own group through its
// initialisation, a processor not built yet is marked present by its dummy,
// and the groups of the others stay empty.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "app/tests/program_job.hpp"
#include "framework/blocks.hpp"
#include "framework/processors.hpp"
#include "testing/job.hpp"

namespace {

using Group = std::array<int32_t, 4>;  // version x 100 + release, level, library date, modified

TEST(VersionGroups, EachProcessorOfTheTableEntersItsBannerIntoItsOwnGroup) {
  apptest::program_job();
  const std::map<std::string, Group> banners = {
      {"QV", {420, 3, kLibraryDate, 0}},
      {"QH", {213, 1, kLibraryDate, kModifiedDate}},
      {"CV", {340, 1, kLibraryDate, kModifiedDate}},
      {"CJ", {738, 1, kLibraryDate, kModifiedDate}},
      {"CZ", {332, 1, kLibraryDate, kModifiedDate}},
      {"CT", {320, 1, kLibraryDate, kModifiedDate}},
      {"CX", {230, 1, kLibraryDate, kModifiedDate}},
      {"CE", {324, 1, kLibraryDate, kModifiedDate}},
      {"DD", {215, 1, kLibraryDate, kModifiedDate}},
      {"QG", {420, 1, kLibraryDate, 40903}},
      {"QW", {225, 1, kLibraryDate, kModifiedDate}},
      {"QO", {520, 1, kLibraryDate, kModifiedDate}},
      {"TR", {217, 1, kLibraryDate, kModifiedDate}},
      {"JC", {320, 1, kLibraryDate, kModifiedDate}},
      {"SU", {213, 1, kLibraryDate, kModifiedDate}},
      {"OP", {310, 1, kLibraryDate, kModifiedDate}},
      {"DX", {117, 1, 0, 0}},
      {"PX", {116, 1, kLibraryDate, kModifiedDate}},
      {"SI", {215, 1, kLibraryDate, kModifiedDate}},
      {"CS", {217, 1, kLibraryDate, kModifiedDate}},
      {"PB", {327, 1, kLibraryDate, kModifiedDate}},
      {"MB", {227, 1, kLibraryDate, kModifiedDate}},
      {"ME", {427, 1, kLibraryDate, kModifiedDate}},
      {"MM", {218, 1, kLibraryDate, kModifiedDate}},
      {"EE", {236, 1, kLibraryDate, kModifiedDate}},
      {"SW", {115, 1, kLibraryDate, kModifiedDate}},
      {"FD", {433, 1, kLibraryDate, kModifiedDate}},
      {"LM", {433, 1, kLibraryDate, kModifiedDate}},
      {"EB", {225, 1, kLibraryDate, kModifiedDate}},
      {"EM", {322, 1, kLibraryDate, kModifiedDate}},
      {"TE", {107, 1, kLibraryDate, kModifiedDate}},
      {"HB", {323, 1, 130314, 20626}},
      {"HE", {323, 1, 130314, 20626}},
      {"HM", {323, 1, 130314, 20626}},
      {"HP", {230, 1, 130314, 20626}},
      {"DC", {420, 1, 130314, 20626}},
      {"ID", {122, 1, 130314, 20626}},
      {"GC", {207, 1, 130314, 20626}},
      {"MT", {305, 2, 130314, 20626}},
      {"BT", {122, 1, 130314, 30130}},
      {"LL", {214, 1, 130314, 20626}},
      {"HI", {207, 1, 130314, 20403}},
      {"WW", {115, 5, 130314, 20626}},
  };
  int groups = 0;
  for (const proc::Row* r = proc::rows_begin(); r != proc::rows_end(); ++r) {
    if (r->crver == 0) continue;
    ++groups;
    const auto banner = banners.find(r->code);
    Group want{};
    if (banner != banners.end()) want = banner->second;
    else if (r->dummy[proc::kInit] == 'P') want = {100, 0, kLibraryDate, 0};
    const int first = 4 * (r->crver - 1) + 1;
    const Group got{CRVER.I(first), CRVER.I(first + 1), CRVER.I(first + 2), CRVER.I(first + 3)};
    EXPECT_EQ(got, want) << r->code << ", group " << r->crver;
  }
  EXPECT_EQ(groups, 52);
}

}  // namespace
