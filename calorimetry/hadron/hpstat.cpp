// The pole-tip detector status: HV bits of the raw data and the dead and
// hot tower lists of the calibration, with the runs of fixed status.
#include "calorimetry/hadron/hc.hpp"
#include "calorimetry/hadron/hp.hpp"
#include "framework/blocks.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

void HPSTAT(int32_t& istat, int32_t& itrig) {
  using zebra::bank::link;
  using zebra::bank::live;
  if (!live(RCLINK.I(lk::kHP)) && live(RCLINK.I(lk::kHC))) {
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kHC), -3, "HP  ", 2, 2, 10, 2, 0);
    RCLINK.I(lk::kHP) = l;
  }
  HPNOHV.clear();
  istat = 0, itrig = 1;
  const int da = RCLINK.I(lk::kDA);
  const int ra = live(da) ? link(da, 11) : 0;
  if (!live(ra)) return;
  const int ct = live(RCLINK.I(lk::kDAC)) ? link(RCLINK.I(lk::kDAC), 11) : 0;
  const int dd = live(ct) && live(link(ct, hp::kHPDD)) ? link(ct, hp::kHPDD) : 0;
  const int ht = live(ct) && live(link(ct, hp::kHPHT)) ? link(ct, hp::kHPHT) : 0;
  int powered[2] = {}, not_hot[2] = {}, not_dead[2] = {};   // by side index
  for (int i = 0; i < 2; ++i) {
    for (int s = 1; s <= 8; ++s) {
      for (int t = 1; t <= 21; ++t) {
        const int n = 21 * (s - 1) + t;
        const int code = (i == 0 ? 2000 : 1000) + 100 * s + t;
        const bool dead = dd != 0 && hp::string_bit(dd, 6 * i + 1, n);
        const bool hot = ht != 0 && hp::string_bit(ht, 6 * i + 1, n);
        if (dead) HPNOHV.I(339 + HPNOHV.I(338)++) = code;
        else ++not_dead[i];
        if (hot) HPNOHV.I(676 + HPNOHV.I(675)++) = code;
        else ++not_hot[i];
        const bool hv = hp::string_bit(ra, 41 + 12 * i, n) || hp::string_bit(ra, 47 + 12 * i, n);
        if (!hv) HPNOHV.I(2 + HPNOHV.I(1)++) = code;
        else ++powered[i];
      }
    }
  }
  float fp[2], fd[2], fh[2];
  for (int i = 0; i < 2; ++i) {
    fp[i] = powered[i] / 168.0f, fd[i] = not_dead[i] / 168.0f, fh[i] = not_hot[i] / 168.0f;
    HPNOHV.R(1012 + i) = fp[i], HPNOHV.R(1014 + i) = fd[i], HPNOHV.R(1016 + i) = fh[i];
  }
  // Counts: left (side index 1) first.
  for (int j = 0; j < 2; ++j) {
    HPNOHV.I(1018 + j) = powered[1 - j];
    HPNOHV.I(1020 + j) = not_hot[1 - j];
    HPNOHV.I(1022 + j) = not_dead[1 - j];
  }
  auto all = [&](float lim) { return fd[0] > lim && fd[1] > lim && fh[0] > lim && fh[1] > lim; };
  if (fp[0] > 0.9f && fp[1] > 0.9f && all(0.7f)) istat = 3;
  else if (fp[0] > 0.7f && fp[1] > 0.7f && all(0.5f)) istat = 2;
  else istat = 1;
  const int run = hc::header_word(3);
  if (run == 1478 || run == 1703) istat = 1;
  else if (run == 1680 || (run >= 9743 && run <= 9790)) istat = 2;
}
