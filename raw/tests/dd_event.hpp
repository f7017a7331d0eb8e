// A raw event of the calorimeter, muon and forward subdetectors in the form
// the unpackers rebuild, so that packing and unpacking it gives the same banks.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/blocks.hpp"
#include "testing/banks.hpp"
#include "zebra/zebra.hpp"

namespace ddt {

using xtavo_test::book_words;
inline int da_bank() { return RCLINK.I(lk::kDA); }
inline int sub(int l, int j) { return LQ(l - j); }

// Hits scale the hit lists (1: a small event).
inline void book_raw_event(int hits = 1) {
  const int lrev = RCLINK.I(lk::kREV);
  const bool real = IQ(lrev + 2) < 1000;
  // EB: header words, hits, the trigger amplitudes and FADC triples.
  {
    std::vector<int32_t> w = {4, 1, 2, 3, 2 * 4 * hits};
    for (int h = 0; h < 4 * hits; ++h) w.push_back(1 + h % 9000), w.push_back((h % 4096) | (4095 - h % 4096) << 16);
    book_words("EBRA", da_bank(), 6, w, 3);
    std::vector<int32_t> am = {4, 5, 6, 0, 432};
    for (int g = 0; g < 12; ++g)
      for (int i = 1; i <= 36; ++i) {
        const bool sample = g < 5 ? i <= 32 : i <= 28;
        am.push_back(sample ? 2048 + ((i * (g + 1) * 37) % (2 << g)) - (1 << g) : g < 5 ? 0 : i <= 32 ? 2048 : i * 3);
      }
    book_words("EBAM", sub(da_bank(), 6), 2, am);
    std::vector<int32_t> af = {4, 7, 8, 0, 300};
    for (int t = 0; t < 100; ++t) {
      af.push_back(static_cast<int32_t>(0x01020304u * static_cast<uint32_t>(t % 3)));
      af.push_back(t % 5);
      af.push_back(static_cast<int32_t>(static_cast<uint32_t>(t) | (t % 2 ? 255u : 9u) << 16 | 5u << 24));
    }
    book_words("EBAF", sub(da_bank(), 6), 3, af);
  }
  // EE: both end caps with hits, temperatures and the new trigger layout.
  for (int cap = 1; cap <= 2; ++cap) {
    std::vector<int32_t> w(25, 0);
    const int n = 2 * hits + cap;
    w[0] = 100, w[1] = cap, w[9] = 2, w[11] = n, w[12] = 5, w[14] = 300, w[16] = 1, w[20] = 21, w[24] = 7;
    int32_t l = 0, first = sub(da_bank(), 8), lda = da_bank();
    if (first > 0)
      MZBOOK(ixevent(), l, first, 0, "EERA", 8, 8, 25, 2, 0);
    else
      MZBOOK(ixevent(), l, lda, -8, "EERA", 8, 8, 25, 2, 0);
    for (int i = 0; i < 25; ++i) IQ(l + 1 + i) = w[static_cast<size_t>(i)];
    std::vector<int32_t> codes, energies, corrections;
    for (int i = 0; i < n; ++i) {
      codes.push_back(100 * (1 + i % 39) + 1 + (i / 39) % 39);
      energies.push_back(12 * (i * 37 % 16384)), corrections.push_back(10 * (i % 4096));
    }
    book_words("EERB", l, 1, codes);
    const int le = book_words("EERE", l, 3, energies, 1);
    book_words("EERR", le, 1, corrections);
    std::vector<int32_t> t(142);
    for (int i = 0; i < 142; ++i) t[static_cast<size_t>(i)] = i < 96 ? 2048 + (i * 29) % 200 - 100 : (i * 5) & 0xFF;
    book_words("EETR", l, 4, t);
    std::vector<int32_t> x(20, 0);
    for (int i = 2; i < 14; ++i) {
      const float v = static_cast<float>(1500 + 25 * i) / 100.0f;
      std::memcpy(&x[static_cast<size_t>(i)], &v, 4);
    }
    int32_t lx = 0;
    MZBOOK(ixevent(), lx, l, -7, "EEEX", 0, 0, 20, 3, 0);
    for (int i = 0; i < 20; ++i) IQ(lx + 1 + i) = x[static_cast<size_t>(i)];
  }
  // HT: towers of both devices, the monitoring banks.
  {
    const int n = 3 * hits;
    std::vector<int32_t> a, e1, e2;
    for (int i = 0; i < n; ++i) {
      const uint32_t tower = 1 + i % 21, wedge = 1 + (i / 21) % 48, dev = tower >= 3 && tower <= 19 ? 1 : 2;
      a.push_back(static_cast<int32_t>(tower << 16 | wedge << 21 | dev << 27));
      e1.push_back(1000 + i), e2.push_back(-i);
    }
    book_words("HTRA", da_bank(), 9, {0, real ? 1 : 0}, 5);
    book_words("HTRD", sub(da_bank(), 9), 1, {n}, 9);
    const int lrd = sub(sub(da_bank(), 9), 1);
    book_words("HTEA", lrd, 1, a);
    book_words("HTET", sub(sub(da_bank(), 9), 1), 2, e1);
    book_words("HTE1", sub(sub(da_bank(), 9), 1), 3, e2);
    if (real) {
      std::vector<int32_t> hv(43, 0);
      hv[0] = 11, hv[1] = 22, hv[2] = 33;
      for (int k = 4; k <= 43; ++k)
        if (k <= 27 || k >= 32) hv[static_cast<size_t>(k - 1)] = k % 4 == 0 ? -1 : 7 * k;
      std::vector<int32_t> hd(162, 0);
      for (int r = 0; r < 4; ++r)
        for (int i = 1; i <= 40; ++i)
          if (i <= 24 || i >= 29) hd[static_cast<size_t>(40 * r + i - 1)] = 4000 + r * 40 + i;
      hd[160] = 4500, hd[161] = 1;
      std::vector<int32_t> gm(26, 200);
      gm[24] = 5, gm[25] = 6;
      std::vector<int32_t> tr;
      for (int i = 0; i < 18; ++i) tr.push_back(i * 1001);
      book_words("HTHV", sub(da_bank(), 9), 2, hv, 1);
      book_words("HTHD", sub(sub(da_bank(), 9), 2), 1, hd);
      book_words("HTGM", sub(da_bank(), 9), 3, gm);
      book_words("HTTR", sub(da_bank(), 9), 5, tr);
    }
  }
  // HS: barrel hits in wedges 1 and 24, end-cap hits under links 25 and 32.
  {
    std::vector<int32_t> w(40, 0);
    if (real) {
      for (int h = 0; h < 2; ++h) {
        const size_t b = 20 * static_cast<size_t>(h);
        w[b] = 3, w[b + 1] = IQ(lrev + 3), w[b + 2] = IQ(lrev + 4);
        w[b + 3] = static_cast<int32_t>(static_cast<uint32_t>(2 * h) | 77u << 23);
        w[b + 4] = static_cast<int32_t>(18u << 24 | 1234u), w[b + 5] = static_cast<int32_t>(18u << 24 | 5678u);
        for (int t = 0; t < 4; ++t) w[b + 14 + static_cast<size_t>(t)] = IQ(lrev + 8 + t);
      }
    }
    book_words("HSRA", da_bank(), 10, w, 3);
    book_words("HSRB", sub(da_bank(), 10), 2, {}, 32);
    for (int j : {1, 24, 25, 32}) {
      std::vector<int32_t> v;
      for (int i = 0; i < 2 * hits; ++i) {
        const uint32_t strip = 1 + static_cast<uint32_t>(i) % 48, layer = 1 + static_cast<uint32_t>(i) % 8;
        v.push_back(static_cast<int32_t>(
            j <= 24 ? 1u << 29 | 1u << 27 | static_cast<uint32_t>(j) << 21 | layer << 16 | strip
                    : 2u << 29 | (1u + (j - 25) / 4) << 27 | (static_cast<uint32_t>(j - 1) % 4 + 1) << 24 | 2u << 21 |
                          layer << 16 | strip));
      }
      const int lrb = sub(sub(da_bank(), 10), 2);
      book_words("HSRD", lrb, j, {static_cast<int32_t>(v.size())}, 5);
      book_words("HSEA", sub(sub(sub(da_bank(), 10), 2), j), 1, v);
    }
  }
  // HP: pads and strips of both end caps, the usual status words.
  {
    std::vector<int32_t> w(64, 0);
    if (real) {
      for (int i = 41; i <= 64; ++i) w[static_cast<size_t>(i - 1)] = (i - 40) % 6 == 0 ? int32_t(0xFF000000u) : -1;
      w[24] = 9, w[34] = 3, w[35] = 4, w[12] = 100;
      if (IQ(lrev + 3) < 2584) w[12] = 0;
    }
    book_words("HPRA", da_bank(), 11, w, 4);
    const char* names[4] = {"HPRT", "HPRS", "HPLT", "HPLS"};
    for (int j = 1; j <= 4; ++j) {
      const bool cap1 = j >= 3, strips = j % 2 == 0;
      std::vector<int32_t> v;
      for (int i = 0; i < 2 * hits; ++i) {
        const uint32_t seg = 1 + static_cast<uint32_t>(i) % 8;
        v.push_back(static_cast<int32_t>(
            strips ? ((cap1 ? 1u << 13 : 0u) | (seg - 1) << 6 | static_cast<uint32_t>(i % 64)) << 16 | 5u
                   : ((cap1 ? 1u << 15 : 0u) | seg << 8 | (1 + static_cast<uint32_t>(i) % 21)) << 16 | 999u));
      }
      book_words(names[j - 1], sub(da_bank(), 11), j, v);
    }
  }
  // MB: pulses of real data or two banks of simulated hits.
  {
    const int n = 2 * hits;
    std::vector<int32_t> ra = {-1, n, -1, -1, -1, -1, 100, 2, 1, 3, 500, 0, 0, 0, 0};
    if (!real) std::fill(ra.begin() + 6, ra.end(), 0);
    book_words("MBRA", da_bank(), 12, ra, 6);
    if (real) {
      std::vector<int32_t> pl = {n, 11, 920101, 0};
      for (int p = 0; p < n; ++p)
        for (int32_t v : {1 + p % 220, 1000 * (p % 3000), 10000, 20000, 0, -10000, 30000, 40000, 0, 0, 100 * (p % 500)})
          pl.push_back(v);
      book_words("MBPL", sub(da_bank(), 12), 2, pl);
    } else {
      IQ(sub(da_bank(), 12) + 2) = n;
      for (int b = 0; b < 2; ++b) {
        std::vector<int32_t> lc = {b == 0 ? n : 1, 7, 1 + b, 2};
        for (int h = 0; h < (b == 0 ? n : 1); ++h)
          for (int32_t v : {1 + h % 220, 128 * h, -128 * h, 3, 128, 256, -384}) lc.push_back(v);
        if (b == 0) {
          book_words("MBLC", sub(da_bank(), 12), 3, lc);
        } else {
          int32_t first = sub(sub(da_bank(), 12), 3), l = 0;
          MZBOOK(ixevent(), l, first, 0, "MBLC", 0, 0, static_cast<int>(lc.size()), 2, 0);
          for (size_t i = 0; i < lc.size(); ++i) IQ(l + 1 + static_cast<int>(i)) = lc[i];
        }
      }
    }
  }
  // ME: 34 trigger words, four status words, strips of three planes.
  {
    std::vector<int32_t> w = {34};
    for (int i = 0; i < 34; ++i) w.push_back((i * 0x41041) & 0xFFFFFF);
    for (int32_t v : {5, 4, 1, 2, 3, 4}) w.push_back(v);
    w.push_back(3);
    for (int p = 0; p < 3; ++p) {
      w.push_back(hits + p);
      for (int s = 0; s < hits + p; ++s)
        w.push_back(static_cast<int32_t>(static_cast<uint32_t>(10 + s) | static_cast<uint32_t>(p + 1) << 23 |
                                         2u << 27 | (s % 2 ? 1u << 30 : 0u)));
    }
    book_words("MERA", da_bank(), 13, w);
  }
  // FD and FI.
  {
    book_words("FDRA", da_bank(), 14, std::vector<int32_t>(10, 0), 4);
    std::vector<int32_t> fdd;
    for (int i = 0; i < 20 * hits; ++i) fdd.push_back(i * 7919);
    book_words("FDD", sub(da_bank(), 14), 4, fdd);
    std::vector<int32_t> fi(65, 0);
    fi[0] = 301;
    for (int i = 1; i < 65; ++i) fi[static_cast<size_t>(i)] = i % 2;
    book_words("FIRA", da_bank(), 18, fi, 9);
  }
}

}  // namespace ddt
