#include <gtest/gtest.h>

#include <array>

#include "dst.hpp"
#include "fixture.hpp"

namespace {

using dsttest::Event;

class Packed : public Event {
 protected:
  // A GNRL block with the packed list: barrel and end-cap words.
  void packed(int code, std::initializer_list<uint32_t> words, int neb, int nee) {
    std::array<int32_t, 88> iw{};
    std::array<float, 55> rw{};
    int a, b;
    QGSBLK("GNRL", 1, 88, iw.data(), a, 55, rw.data(), b);
    int32_t& lg = LQ(RCLINK.I(lk::kQG) - 1);
    MZPUSH(GCBANK.I(gcbank::IXSTOR), lg, 2, 0, "I");
    int32_t l = 0;
    MZBOOK(QVBANK.I(1), l, LQ(RCLINK.I(lk::kQG) - 1), -2, "QGCE", 0, 0, 3 + static_cast<int>(words.size()), 2, 0);
    int lce = LQ(LQ(RCLINK.I(lk::kQG) - 1) - 2);
    IQ(lce + 1) = code;
    IQ(lce + 2) = neb;
    IQ(lce + 3) = nee;
    int k = 4;
    for (uint32_t w : words) IQ(lce + k++) = static_cast<int32_t>(w);
  }
  int ebng() { return LQ(LQ(LQ(RCLINK.I(lk::kREV) - 5) - 3) - 2); }
  int eeng() { return LQ(LQ(LQ(RCLINK.I(lk::kREV) - 5) - 5) - 2); }
};

TEST_F(Packed, CodeOneBarrelAndEndCap) {
  packed(1, {17u | (200000u << 14), 13279u | (1500u << 14), 9440u | (5u << 14)}, 2, 1);
  QGUPNG();
  int lb = ebng(), le = eeng();
  ASSERT_GT(lb, 0);
  ASSERT_GT(le, 0);
  EXPECT_EQ(IQ(lb + 1), 2);
  EXPECT_EQ(IQ(lb + 2), 17);
  EXPECT_EQ(IQ(lb + 3), 200000);
  EXPECT_EQ(IQ(lb + 4), 9440);
  EXPECT_EQ(IQ(lb + 5), 5);
  EXPECT_FLOAT_EQ(Q(le + 1), 1.0f);
  EXPECT_FLOAT_EQ(Q(le + 2), 21539.0f);
  EXPECT_FLOAT_EQ(Q(le + 3), 1.5f);
  // A second unpacking leaves the banks alone.
  out.clear();
  QGUPNG();
  EXPECT_TRUE(printed("EBNG exists, no unpacking for EB done"));
  EXPECT_TRUE(printed("EENG exists, no unpacking for EE done"));
}

TEST_F(Packed, TooManyBlocksAndOldFormat) {
  packed(1, {17u | (100u << 14), 18u | (100u << 14)}, 1, 1);  // the "end-cap" word is a barrel code
  QGUPNG();
  EXPECT_TRUE(printed("Too many decoded EB blocks"));
  new_event(420);
  packed(0, {5u * 10000u + 42u, static_cast<uint32_t>(-(30 * 10000 + 215))}, 1, 1);
  out.clear();
  QGUPNG();
  EXPECT_TRUE(printed("Invalid packed energy        5 zeroed"));  // below the barrel threshold
  EXPECT_EQ(IQ(ebng() + 2), 42);
  EXPECT_EQ(IQ(ebng() + 3), 0);
  EXPECT_FLOAT_EQ(Q(eeng() + 2), 10215.0f);
  EXPECT_FLOAT_EQ(Q(eeng() + 3), 0.0f);  // 30 MeV is below the end-cap threshold
}

}  // namespace
