// The hadron tests' job: HB and HE initialised once a process with their
// cards kept, a fresh event, the experiment chosen, and the run banks of the
// two processors (HBC, HEC, HTCT, HSCT) dropped after each test.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "calorimetry/hadron/hc.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "testing/job_fixture.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace xtavo_test {

class HcJobTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    HBINIT();
    HEINIT();
    hc::reset_state();
    for (int s = 1; s <= 6; ++s) RECNTL.I(s) = 100000;
    drop_run_banks();
    RCHTOP[9] = RCHTOP[10] = "    ";
    for (int k = 1; k <= 7; ++k) QOFLAG.I(k) = 0;
    new_event();
    set_experiment(5);
    out.clear();
  }
  void TearDown() override {
    drop_run_banks();
    JobTest::TearDown();
  }

  static void set_experiment(int e) {
    CRO.I(cro::kExperiment) = e;
    CRO.I(cro::header(hword::kExpt)) = e;
    if (const int rev = RCLINK.I(lk::kREV); zebra::bank::nd(rev) >= 2) IQ(rev + 2) = e;
  }
  // Word k of the event header, in the event top bank and /CRO/.
  static void set_header(int k, int v) {
    CRO.I(cro::header(k)) = v;
    if (const int rev = RCLINK.I(lk::kREV); zebra::bank::nd(rev) >= k) IQ(rev + k) = v;
  }
  static void fresh_event(int experiment = 5) {
    new_event();
    set_experiment(experiment);
  }
  static int down(int l, int j) { return zebra::bank::down(l, j); }
  static void drop(int l) {
    int32_t x = l;
    if (zebra::bank::live(x)) MZDROP(ixstor(), x, "L");
  }
  static void drop_run_banks() {
    drop(down(RCLINK.I(lk::kDAC), 9));
    drop(down(RCLINK.I(lk::kDAC), 10));
    drop(down(RCLINK.I(lk::kHCC), 1));
    drop(down(RCLINK.I(lk::kHCC), 2));
    HTCLNK.clear();
    HSCLNK.clear();
  }
  // The process card of HB (first word 2) or HE (7) and the run set-up.
  static void card(int first, std::initializer_list<const char*> names) {
    for (int k = 0; k < 5; ++k) HCCCOM.I(first + k) = fortran::hollerith("    ");
    int k = 0;
    for (const char* n : names) HCCCOM.I(first + k++) = fortran::hollerith(n);
  }
  // Both structures refreshed as at the first event of a run.
  static void calibrate() {
    HTSETR();
    HSSETR();
    HTCALR();
    HSCALR();
  }
  // A tower address word and a tower data word.
  static int32_t tower_word(int side, int hw, int tower) { return side << 27 | hw << 21 | tower << 16; }
  static int32_t adc_word(int adc) { return adc * 65536 + 17; }
  // The raw-data top bank DA.
  static int da() {
    if (!zebra::bank::live(RCLINK.I(lk::kDA))) RCLINK.I(lk::kDA) = book(RCLINK.I(lk::kREV), 3, "DA  ", 24, 0);
    return RCLINK.I(lk::kDA);
  }
  // HTRA with its container and the two (three) parallel arrays.
  static void htra(const std::vector<int32_t>& address, const std::vector<int32_t>& data,
                   const std::vector<int32_t>* second = nullptr, const char* name = "HTRA") {
    const int ra = book(da(), 9, name, 5, 2);
    const int rd = book(ra, 1, "HTRD", 9, 1);
    IQ(rd + 1) = static_cast<int32_t>(address.size());
    book_words("HTEA", rd, 1, address);
    book_words("HTET", rd, 2, data);
    if (second) book_words("HTE1", rd, 3, *second);
  }
  // The HV record below HTRA: HTHV (status words 4-27, 32-43 all set
  // unless given) with HTHD (4 rows of 40 values, all at hv, mean at 161).
  static int hthv(int hv = 4700, int32_t update = 1) {
    const int ra = down(RCLINK.I(lk::kDA), 9);
    const int l = book(ra, 2, "HTHV", 1, 43);
    IQ(l + 1) = update;
    for (int k = 4; k <= 43; ++k) IQ(l + k) = -1;
    const int d = book(l, 1, "HTHD", 0, 162);
    for (int k = 1; k <= 160; ++k) IQ(d + k) = hv;
    IQ(d + 161) = hv;
    return l;
  }
  // A barrel strip word (detector 1) and an end-cap one (detector 2).
  static int32_t barrel_strip(int half, int wedge, int layer, int strip) {
    return 1 << 29 | half << 27 | wedge << 21 | layer << 16 | strip;
  }
  static int32_t endcap_strip(int side, int quad, int segment, int layer, int strip) {
    return 2 << 29 | side << 27 | quad << 24 | segment << 21 | layer << 16 | strip;
  }
  // HSRA (40 words, status word 4) with its container and the words of
  // each part (1-24 barrel wedges, 25-32 end-cap parts).
  static void hsra(const std::vector<std::pair<int, std::vector<int32_t>>>& parts, int32_t status = 0,
                   const char* name = "HSRA") {
    const int ra = book(da(), 10, name, 3, 40);
    IQ(ra + 4) = status;
    const int rb = book(ra, 2, "HSRB", 32, 0);
    for (const auto& [p, words] : parts) {
      const int rd = book(rb, p, "HSRD", 5, 1);
      IQ(rd + 1) = static_cast<int32_t>(words.size());
      book_words("HSEA", rd, 1, words);
    }
  }
  static int htct(int j) { return down(down(RCLINK.I(lk::kDAC), 9), j); }
  static int hsct(int j) { return down(down(RCLINK.I(lk::kDAC), 10), j); }
};

}  // namespace xtavo_test
