// Booking of the event bank families, the group helper and the format
// version of the raw data.
#include "tracking/central/cz/tests/cz_fixture.hpp"

using czt::CzTest;
using czt::lq;

namespace {

std::string name_of(int l) { return fortran::hollerith_text(IQ(l - 4)); }

class CzBanks : public CzTest {
 protected:
  // CZRA with CZUD, and the CZ bank with CZDI and CZSE, in /CZLINT/.
  void parents() {
    int32_t lra = czra();
    int32_t l = 0;
    MZBOOK(ixevent(), l, lra, -4, "CZUD", 48, 48, 49, 2, 0);
    CZLINT.I(cz::kLCZUD) = l;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kCD), -3, "CZ  ", 10, 10, 10, 2, 0);
    RCLINK.I(lk::kCZ) = l;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kCZ), -1, "CZDI", 192, 192, 385, 2, 0);
    CZLINT.I(cz::kLCZDI) = l;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kCZ), -2, "CZSE", 4, 4, 216, 2, 0);
    CZLINT.I(cz::kLCZSE) = l;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kCZ), -3, "CZFP", 12, 12, 12, 2, 0);
    CZLINT.I(cz::kLCZFP) = l;
  }
};

TEST_F(CzBanks, PartnerBanksFollowNpart) {
  for (int npart : {1, 2}) {
    SCOPED_TRACE(npart);
    calibration({4}, npart);
    CZCLNK();
    event();
    parents();
    CZUBOK(3);
    CZDBOK(5);
    const int lua = LQ(CZLINT.I(cz::kLCZUD) - 3);
    ASSERT_GT(lua, 0);
    EXPECT_EQ(name_of(lua), "CZUA");
    EXPECT_EQ(IQ(lua - 1), 25);
    EXPECT_EQ(IQ(lua - 2), 10);
    const char* units[] = {"CZUN", "CZU1", "CZU2", "CZU3", "CZU4", "CZUQ", "CZUM", "CZUH"};
    for (int k = 1; k <= 8; ++k) {
      ASSERT_GT(LQ(lua - k), 0) << k;
      EXPECT_EQ(name_of(LQ(lua - k)), units[k - 1]);
      EXPECT_EQ(IQ(LQ(lua - k) - 1), 300);
    }
    EXPECT_EQ(name_of(LQ(lua - 9)), "CZUC");
    EXPECT_EQ(LQ(lua - 10) > 0, npart == 2);
    const int ldg = LQ(CZLINT.I(cz::kLCZDI) - 5);
    ASSERT_GT(ldg, 0);
    EXPECT_EQ(name_of(ldg), "CZDG");
    EXPECT_EQ(IQ(ldg - 1), 13);
    EXPECT_EQ(LQ(ldg - 19) > 0, npart == 2);
    for (auto [k, name] : {std::pair{1, "CZD1"}, {13, "CZDW"}, {18, "CZDN"}, {20, "CZQ1"}, {29, "CZQ0"}})
      EXPECT_EQ(name_of(LQ(ldg - k)), name);
    EXPECT_EQ(CZLINT.I(13), 0);
  }
}

TEST_F(CzBanks, PointerAndSegmentBanks) {
  calibration({4});
  CZCLNK();
  parents();
  CZPBOK(4, 17);
  const int lpf = LQ(CZLINT.I(cz::kLCZFP) - 4);
  ASSERT_GT(lpf, 0);
  EXPECT_EQ(IQ(lpf - 1), 3);
  EXPECT_EQ(IQ(LQ(lpf - 1) - 1), 48);
  EXPECT_EQ(IQ(LQ(lpf - 5) - 1), 17);
  // No segment bank for the group: nothing booked.
  CZSBOK(2);
  EXPECT_EQ(lq(CZLINT.I(cz::kLCZSE), 2), 0);
  int32_t l = 0;
  MZBOOK(ixevent(), l, CZLINT.I(cz::kLCZSE), -2, "CZSG", 8, 8, 101, 2, 0);
  CZSBOK(2);
  const int lsg = LQ(CZLINT.I(cz::kLCZSE) - 2);
  EXPECT_EQ(name_of(LQ(lsg - 1)), "CZSA");
  EXPECT_EQ(LQ(lsg - 2), 0);  // CZSU belongs to the segment step
  EXPECT_EQ(IQ(LQ(lsg - 3) - 1), 1350);
  EXPECT_EQ(IQ(LQ(lsg - 7) - 1), 1650);
  EXPECT_EQ(name_of(LQ(lsg - 8)), "CZSO");
}

TEST_F(CzBanks, BookingWithoutParentIsRefused) {
  CZUBOK(1);
  CZDBOK(200);
  EXPECT_EQ(count_lines("No parent bank"), 2) << out;
}

TEST_F(CzBanks, GroupChamberAndCell) {
  parents();
  int ich = -1, icell = -1, iok = -1;
  CZGDPC(1, ich, icell, iok);
  EXPECT_EQ(iok, 0);
  const int ldi = CZLINT.I(cz::kLCZDI);
  IQ(ldi + 1) = 2;
  IQ(ldi + 2) = 3000 + 10 * 17 + 4;
  IQ(ldi + 3) = 1000 + 10 * 24 + 8;
  CZGDPC(1, ich, icell, iok);
  EXPECT_EQ(iok, 1);
  EXPECT_EQ(ich, 17);
  EXPECT_EQ(icell, 4);
  CZGDPC(2, ich, icell, iok);
  EXPECT_EQ(ich, 24);
  EXPECT_EQ(icell, 8);
  CZGDPC(3, ich, icell, iok);
  EXPECT_EQ(iok, 0);
}

TEST_F(CzBanks, FormatVersion) {
  int ivers = -1;
  CZOVRS(ivers);
  EXPECT_EQ(ivers, 0);
  for (auto [w3, want] : {std::pair{(32767u << 16) | 2u, 2}, {(32766u << 16) | 2u, 0}, {2u, 0}}) {
    event();
    czra({0, 0, w3});
    CZOVRS(ivers);
    EXPECT_EQ(ivers, want);
    EXPECT_EQ(CZLINT.I(cz::kLCZRA), LQ(RCLINK.I(lk::kDA) - 3));
  }
}

}  // namespace
