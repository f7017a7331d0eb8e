// A primary store in /GCBANK/ as the system sets it up, with a permanent
// link area and a temporary one, and the print unit captured.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/print_fixture.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace mztest {

// Permanent area: words 1-4 structural, 5-12 reference.
inline fortran::Common<12> TLINK;
// Temporary area: word 1 flag, 2 key, 3-4 structural, 5-8 reference.
inline fortran::Common<8> TLINT;

constexpr int kNzebra = 4999000;

class Store : public xtavo_test::PrintTest {
 public:
  int32_t ixstor = 0;
  int ixdiv = 0;

  void SetUp() override {
    PrintTest::SetUp();
    MZEBRA(-3);
    GCBANK.I(gcbank::NZEBRA) = kNzebra;
    MZSTOR(ixstor, "/GCBANK/", ".", GCBANK.I(gcbank::FENDQ), LQ(1), LQ(2), LQ(3),
           LQ(kNzebra / 3), LQ(kNzebra - 10));
    ixdiv = ixstor + 2;
    MZLINK(ixstor, "/TLINK/", TLINK.I(1), TLINK.I(5), TLINK.I(12));
    MZLINT(ixstor, "/TLINT/", TLINT.I(1), TLINT.I(5), TLINT.I(8));
    MZWORK(ixstor, LQ(3), LQ(8002), 0);
  }
  void TearDown() override {
    PrintTest::TearDown();
    zebra::user_exits() = {};
  }
  int faults() { return zebra::verify(ixstor, "CLSU", true); }
  // Banks of a linear structure, first to last.
  static std::vector<int> chain(int l) {
    std::vector<int> v;
    for (int b : zebra::bank::chain(l)) v.push_back(b);
    return v;
  }
  static std::vector<int> idns(int l) {
    std::vector<int> v;
    for (int b : chain(l)) v.push_back(IQ(b - 5));
    return v;
  }
  // Books a bank with n data words set to base+i.
  int book(int32_t& lsup, int jb, const char* id, int nl, int ns, int nd, int base, int ix = 0) {
    int32_t l = 0;
    MZBOOK(ix ? ix : ixdiv, l, lsup, jb, id, nl, ns, nd, 2, 0);
    for (int i = 1; i <= nd; ++i) IQ(l + i) = base + i;
    return l;
  }
  static bool data_is(int l, int nd, int base) {
    if (IQ(l - 1) != nd) return false;
    for (int i = 1; i <= nd; ++i)
      if (IQ(l + i) != base + i) return false;
    return true;
  }
};

}  // namespace mztest
