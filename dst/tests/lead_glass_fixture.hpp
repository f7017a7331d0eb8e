// Merged electromagnetic clusters with their barrel and end-cap fine
// clusters, the unpacked block banks and the simulated deposits, built the
// way the calorimeter processors and the simulation leave them.
#pragma once
#include <array>
#include <initializer_list>
#include <vector>

#include "calorimetry/em/em.hpp"
#include "dst/tests/fixture.hpp"
#include "testing/banks.hpp"

namespace dsttest {

using xtavo_test::book;

struct GlassBlock {
  float code;  // barrel block number, or end-cap decimal code
  float gev;
};

struct Deposit {
  float track, code, gev;
};

class Glass : public Event {
 protected:
  void TearDown() override {
    EMCPAR.clear();
    Event::TearDown();
  }

  void gnrl() {
    std::array<int32_t, 88> iw{};
    std::array<float, 55> rw{};
    int a, b;
    QGSBLK("GNRL", 1, 88, iw.data(), a, 55, rw.data(), b);
  }

  // EM with n cluster links.
  void em(int n) { RCLINK.I(lk::kEM) = book(RCLINK.I(lk::kEC), 6, "EM", n, 0); }
  int cluster_bank(int i) { return LQ(RCLINK.I(lk::kEM) - i); }
  int cluster(int i, int number, int nblo, float eraw = 1.0f) {
    int c = book(RCLINK.I(lk::kEM), i, "EMCL", 4, 29);
    IQ(c + 1) = number;
    IQ(c + 2) = nblo;
    Q(c + 5) = eraw;
    return c;
  }

  // EB (EC link 3) or EE (EC link 5) with the fine-cluster header at link 4.
  int side(bool endcap) {
    int j = endcap ? 5 : 3;
    if (LQ(RCLINK.I(lk::kEC) - j) <= 0) book(RCLINK.I(lk::kEC), j, endcap ? "EE" : "EB", 4, 4);
    int ls = LQ(RCLINK.I(lk::kEC) - j);
    if (LQ(ls - 4) <= 0) book(LQ(RCLINK.I(lk::kEC) - j), 4, endcap ? "EECH" : "EBCH", 1, 1);
    return LQ(LQ(RCLINK.I(lk::kEC) - j) - 4);
  }

  // A fine cluster in the header's chain: 2 words per barrel block record,
  // 3 per end-cap record; no block list when nolist.
  void fine(bool endcap, int number, std::vector<GlassBlock> blocks, bool nolist = false) {
    side(endcap);
    int32_t& lhdr = LQ(LQ(RCLINK.I(lk::kEC) - (endcap ? 5 : 3)) - 4);
    int f = book(lhdr, 1, endcap ? "EEFC" : "EBFC", 2, 4);
    IQ(f + 1) = number;
    IQ(f + 2) = static_cast<int>(blocks.size());
    if (nolist) return;
    int w = endcap ? 3 : 2;
    int bl = book(LQ(lhdr - 1), 2, endcap ? "EEBL" : "EBBL", 0, w * static_cast<int>(blocks.size()));
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      Q(bl + w * static_cast<int>(b) + 1) = blocks[b].code;
      Q(bl + w * static_cast<int>(b) + 2) = blocks[b].gev;
    }
  }
  int find_fine(bool endcap, int number) {
    for (int l = LQ(side(endcap) - 1); l > 0; l = LQ(l))
      if (IQ(l + 1) == number) return l;
    return 0;
  }

  // The fine-cluster list of cluster i at link j (default: 2 barrel, 4 end
  // cap): word 1 the count, reference links to the fine clusters (0: empty).
  void fine_list(int i, bool endcap, std::vector<int> numbers, int count = -1, int j = 0) {
    if (j == 0) j = endcap ? 4 : 2;
    int n = static_cast<int>(numbers.size());
    int32_t& lc = LQ(RCLINK.I(lk::kEM) - i);
    int ll = book(lc, j, endcap ? "EMEE" : "EMEB", n, 1, {.ns = 0});
    IQ(ll + 1) = count >= 0 ? count : n;
    for (int k = 0; k < n; ++k) LQ(ll - k - 1) = numbers[k] > 0 ? find_fine(endcap, numbers[k]) : 0;
  }

  // EBNG (block, MeV) pairs and EENG (code, GeV, 0) triplets.
  void ebng(std::initializer_list<std::array<int, 2>> recs) {
    side(false);
    int l = book(LQ(RCLINK.I(lk::kEC) - 3), 2, "EBNG", 0, 1 + 2 * static_cast<int>(recs.size()));
    IQ(l + 1) = static_cast<int>(recs.size());
    int k = 2;
    for (auto& r : recs) {
      IQ(l + k++) = r[0];
      IQ(l + k++) = r[1];
    }
  }
  void eeng(std::initializer_list<std::array<float, 2>> recs) {
    side(true);
    int l = book(LQ(RCLINK.I(lk::kEC) - 5), 2, "EENG", 0, 1 + 3 * static_cast<int>(recs.size()));
    Q(l + 1) = static_cast<float>(recs.size());
    int k = 2;
    for (auto& r : recs) {
      Q(l + k++) = r[0];
      Q(l + k++) = r[1];
      Q(l + k++) = 0.0f;
    }
  }

  // The Monte-Carlo bank (nl links) with its hit truth at link 4.
  void mc(int nl = 4) {
    RCLINK.I(lk::kMC) = book(RCLINK.I(lk::kREV), 9, "MC", nl, 1);
    book(RCLINK.I(lk::kMC), 4, "MCHT", 13, 2);
  }
  void deposits(bool endcap, const std::vector<Deposit>& d) {
    int32_t& lh = LQ(RCLINK.I(lk::kMC) - 4);
    int l = book(lh, endcap ? 7 : 6, endcap ? "EEMC" : "EBMC", 0, 3 * static_cast<int>(d.size()));
    for (std::size_t k = 0; k < d.size(); ++k) {
      Q(l + 3 * static_cast<int>(k) + 1) = d[k].track;
      Q(l + 3 * static_cast<int>(k) + 2) = d[k].code;
      Q(l + 3 * static_cast<int>(k) + 3) = d[k].gev;
    }
  }

  // The packed list under the GNRL bank, 0 when none.
  int qgce() {
    int lg = LQ(RCLINK.I(lk::kQG) - 1);
    return lg > 0 && IQ(lg - 3) >= 2 ? LQ(lg - 2) : 0;
  }
  uint32_t qgce_word(int k) { return static_cast<uint32_t>(IQ(qgce() + k)); }
  int qgem() {
    int lmc = RCLINK.I(lk::kMC);
    return lmc > 0 && IQ(lmc - 3) >= 5 ? LQ(lmc - 5) : 0;
  }
};

}  // namespace dsttest
