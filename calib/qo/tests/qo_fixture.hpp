// The calibration database tests' fixture: a job with its stores, the
// package closed before each test, the print units captured, helpers that
// make database files and calibration structures and flatten structures
// for word-by-word comparison.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calib/qo/qo.hpp"
#include "fortran/fortran.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "testing/calib_db.hpp"
#include "testing/job_fixture.hpp"
#include "testing/scratch.hpp"
#include "zebra/rz.hpp"
#include "zebra/zebra.hpp"

namespace qo_test {

// /QVBANK/ word 2: the run-constants division, where callers keep their
// calibration structures.

// Every bank of a structure in walk order (links NS..1, then the chain):
// identifier, links, data length and data words.
inline void flatten_into(int l, std::vector<int32_t>& out) {
  for (; l > 0; l = LQ(l)) {
    out.push_back(IQ(l - 4));
    out.push_back(IQ(l - 2));
    out.push_back(IQ(l - 1));
    for (int i = 1; i <= IQ(l - 1); ++i) out.push_back(IQ(l + i));
    for (int j = IQ(l - 2); j >= 1; --j) flatten_into(LQ(l - j), out);
  }
}
inline std::vector<int32_t> flatten(int l) {
  std::vector<int32_t> out;
  flatten_into(l, out);
  return out;
}

// A calibration structure: top "CALB" (2 integers, 4 reals), at link 2 a
// bank "CHNB" of 5 integers, at link 1 a chain of three "CHNA" banks of 4
// reals. Walk order: CALB, CHNB, CHNA 1, 2, 3. Values differ by seed.
inline int32_t make_structure(int32_t& link, int seed) {
  static int32_t fmt = 0;
  if (!fmt) MZFORM("CALB", "2I -F", fmt);
  // every lift may collect the division: the top is read from its link
  int32_t top = 0, l = 0;
  MZBOOK(ixcons(), top, link, 1, "CALB", 2, 2, 6, fmt, 0);
  IQ(link + 1) = seed;
  IQ(link + 2) = 7;
  for (int i = 3; i <= 6; ++i) Q(link + i) = 0.5f * static_cast<float>(i) + static_cast<float>(seed);
  MZBOOK(ixcons(), l, link, -2, "CHNB", 0, 0, 5, 2, 0);
  for (int i = 1; i <= 5; ++i) IQ(l + i) = 100 * i + seed;
  for (int k = 3; k >= 1; --k) {
    MZBOOK(ixcons(), l, link, -1, "CHNA", 0, 0, 4, 3, 0);
    for (int i = 1; i <= 4; ++i)
      Q(l + i) = 10.0f * static_cast<float>(k) + static_cast<float>(i) + static_cast<float>(seed);
  }
  return link;
}

inline void drop(int32_t& link) {
  if (link > 0 && zebra::is_live(ixstor(), link)) MZDROP(ixstor(), link, "L");
  link = 0;
}

// The lines a record table prints when the experiment changes, for a
// logging record without author and comment.
inline std::vector<std::string> experiment_head(int exp) {
  const std::string n = std::to_string(exp);
  return {" ====> List of objects for experiment number: " + std::string(4 - n.size(), ' ') + n,
          "",
          " Logging record information",
          " ---------------------------",
          "",
          " Rec    Rec    Rec    Last         Data     Period of",
          "  type  index   stat     modified   words    validity"};
}

// The tests' links to their structures, declared to the store so that they
// follow the banks when a division is collected.
inline fortran::Common<8> QOTLINK;

class QoTest : public xtavo_test::JobTest {
 protected:
  QoTest() : JobTest(xtavo_test::Start::Stores) {}

  void SetUp() override {
    JobTest::SetUp();
    QOTLINK.clear();  // a link area of the fresh job's store
    MZLINK(ixstor(), "/QOTLINK/", QOTLINK.I(1), QOTLINK.I(1), QOTLINK.I(8));
    QOEND(" ", "AW");
    for (int k = 1; k <= 7; ++k) QOFLAG.I(k) = 0;
    lis.clear();
    fortran::ucapture(7, &lis);
  }
  void TearDown() override {
    QOEND(" ", "AW");
    RZCLOS(" ", "A");
    for (int u : units) fortran::uclose(u);
    fortran::ucapture(7, nullptr);
    for (int k = 1; k <= 8; ++k) drop(QOTLINK.I(k));
    JobTest::TearDown();
  }

  // A new database file on unit lun under top, opened with options opt.
  void create(int lun, const std::string& top, const std::string& opt = "U", const std::string& author = "TESTER",
              const std::string& name = "") {
    units.push_back(lun);
    ASSERT_TRUE(xtavo_test::make_calib_db(lun, scratch.path(name.empty() ? top + ".rz" : name), top,
                                          {.author = author, .comment = "FIRST COMMENT", .opt = opt}));
  }
  // Closes the top directory and its unit, then opens the file again.
  void reopen(int lun, const std::string& top, const std::string& opt = "U",
              const std::string& author = "TESTER") {
    std::string file = fortran::uname(lun);
    QOEND(top, " ");
    ASSERT_EQ(QOFLAG.I(qoflag::kError), 0);
    fortran::uclose(lun);
    int lrec = 0, st = -1;
    std::string d;
    RZOPEN(lun, d, file, opt.find('U') != std::string::npos ? "U" : " ", lrec, st);
    ASSERT_EQ(st, 0);
    QOINI(lun, top, author, "AGAIN", opt);
    ASSERT_EQ(QOFLAG.I(qoflag::kError), 0);
  }

  xtavo_test::ScratchDir scratch;
  std::string lis;  // the package's print unit
  std::vector<int> units;
};

}  // namespace qo_test
