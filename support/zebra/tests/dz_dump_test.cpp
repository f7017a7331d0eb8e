// Dumps and verification printed on the ZEBRA print unit.
#include "zebra/tests/mz_fixture.hpp"

using mztest::TLINK;

namespace {

class Dump : public mztest::Store {
 public:
  int top = 0;
  void make() {
    int32_t io[2];
    MZIOCH(io, 2, "2I 1F -H");
    int32_t l = 0;
    MZBOOK(ixdiv, l, TLINK.I(1), 1, "REV", 3, 2, 4, io, 0);
    top = l;
    IQ(top + 1) = 42;
    IQ(top + 2) = -7;
    Q(top + 3) = 1.5f;
    IQ(top + 4) = fortran::hollerith("ABCD");
    for (int i = 0; i < 2; ++i) {
      int32_t sup = top;
      book(sup, -1, "TRAK", 0, 0, 2, 10 * i);
    }
    int32_t sup = top;
    book(sup, -2, "VERT", 1, 1, 1, 0);
  }
};

TEST_F(Dump, ShowBankWithTypedData) {
  make();
  out.clear();
  DZSHOW("Event", ixstor, top, "B", 0, 0, 0, 0);
  std::vector<std::string> v = lines();
  ASSERT_EQ(v.size(), 4u) << out;
  EXPECT_EQ(v[0], " DZSHOW.  Event");
  EXPECT_NE(v[1].find(" Bank REV  IDN       1"), std::string::npos) << v[1];
  EXPECT_NE(v[1].find("NL     3  NS     2  ND       4"), std::string::npos) << v[1];
  EXPECT_EQ(v[2], fortran::format("  links     1:", fortran::I(10, LQ(top - 1)), fortran::I(10, LQ(top - 2)),
                                  fortran::I(10, 0)));
  EXPECT_EQ(v[3], "  data      1:          42          -7  1.5000            ABCD");
  // All links from link 1, data words 2 to 3.
  out.clear();
  DZSHOW("Part", ixstor, top, "B", 1, 0, 2, 3);
  v = lines();
  ASSERT_EQ(v.size(), 4u) << out;
  EXPECT_EQ(v[3], "  data      2:          -7  1.5000    ");
  out.clear();
  DZSHOW("Tree", ixstor, top, "BLV", 0, 0, 0, 0);
  int banks = 0;
  for (const std::string& l : lines()) banks += l.rfind(" Bank ", 0) == 0;
  EXPECT_EQ(banks, 4);
}

TEST_F(Dump, SurveyShowsTheTreeByName) {
  make();
  out.clear();
  DZSURV("Event", ixstor, top);
  std::vector<std::string> v = lines();
  ASSERT_GE(v.size(), 5u) << out;
  EXPECT_EQ(v[1], "    0 REV       1 bank(s)       18 words");
  EXPECT_EQ(v[2], "     -1 TRAK      2 bank(s)       24 words");
  EXPECT_EQ(v[3], "     -2 VERT      1 bank(s)       12 words");
  EXPECT_EQ(v[4], " DZSURV.  total        54 words");
}

TEST_F(Dump, VerifyFindsDamage) {
  make();
  DZVERI("clean", ixdiv, "CLSU");
  EXPECT_EQ(IQUEST(1), 0);
  struct Damage {
    const char* what;
    int word;  // offset from the first TRAK bank
    int32_t value;
    const char* expect;
  } cases[] = {
      {"origin", 2, 12345, "origin of the bank at structural link 1 is wrong"},
      {"up link", 1, 0, "up link"},
      {"header", 7, -3, "bad bank header"},
      {"next link", 0, 77, "next link does not point to a live bank"},
  };
  // A write through address 0 lands in the fence.
  LQ(0 - 1) = 99;  // link 1 of a bank at L = 0
  out.clear();
  DZVERI("fence", ixdiv, "CLSU");
  EXPECT_GT(IQUEST(1), 0);
  EXPECT_NE(out.find("fence is overwritten"), std::string::npos) << out;
  for (const Damage& d : cases) {
    SetUp();
    make();
    int trak = LQ(top - 1);
    int32_t saved = LQ(trak + d.word);
    LQ(trak + d.word) = d.value;
    out.clear();
    DZVERI("damaged", ixdiv, "CLSU");
    EXPECT_GT(IQUEST(1), 0) << d.what;
    EXPECT_NE(out.find(d.expect), std::string::npos) << d.what << "\n" << out;
    EXPECT_NE(out.find("DZVERI.  damaged:"), std::string::npos) << out;
    LQ(trak + d.word) = saved;
  }
}

TEST_F(Dump, SnapStoreAndArea) {
  make();
  int32_t l = LQ(top - 1);
  MZDROP(ixstor, l, " ");
  out.clear();
  DZSNAP("snap", ixdiv, "M");
  EXPECT_NE(out.find("banks      4  dropped      1"), std::string::npos) << out;
  EXPECT_NE(out.find("   TRAK       2  L"), std::string::npos) << out;
  out.clear();
  DZSTOR("store", ixstor);
  EXPECT_NE(out.find("QDIV2"), std::string::npos) << out;
  EXPECT_NE(out.find("link area /TLINK/     12 links,     4 structural"), std::string::npos) << out;
  out.clear();
  DZAREA("area", ixstor, "/TLINK/", nullptr, 0, " ");
  std::vector<std::string> v = lines();
  ASSERT_EQ(v.size(), 13u) << out;
  EXPECT_EQ(v[1], "       1" + fortran::format(fortran::I(12, top)) + "  REV        1");
  out.clear();
  DZCHST("sum", ixstor, top, "CL");
  EXPECT_NE(out.find(" DZCHST.  sum"), std::string::npos);
}

}  // namespace
