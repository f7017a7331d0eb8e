// Stand-ins of the services whose packages are not in the program: no
// extrapolations, no muon or silicon processors; the raw banks and blocks
// the drawing reads itself.
#include "display/qh_det_services.hpp"

#include <cmath>

#include "display/detail/dst_words.hpp"
#include "dst/dst.hpp"
#include "fortran/intrinsics.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/services.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "fortran/job_state.hpp"

namespace qhdet {
namespace {

void none() {}

void no_extrapolation(const std::string&, const std::string&, int, int, int32_t*, float*, int&) {
  REPORT("RFEXTK", 1, Severity::warning, "Dummy version of RFEXTK called");
}

// The lead-glass raw banks below the raw-data top bank: the barrel's at
// link 6, the first end cap's at link 8 (the second follows in its chain).
int eb_raw_bank() { return zebra::bank::down(RCLINK.I(lk::kDA), 6); }
int ee_raw_bank() { return zebra::bank::down(RCLINK.I(lk::kDA), 8); }
// No barrel geometry yet: every block has empty limits.

int terminal(std::string& line) { return fortran::uread_line(5, line); }

void no_check(int& ierr) { ierr = 0; }
int ctrk_blocks() {
  int n = 0;
  QGNBLK("CTRK", n);
  return n < 0 ? 0 : n;
}
void ctrk_words(int k, int32_t& sih1, int32_t& sih2) {
  const qhdst::Block c("CTRK", k, 100, 0);
  sih1 = c.I("SIH1"), sih2 = c.I("SIH2");
}
void dummy_tbbat() { REPORT("TBBAT", 1, Severity::warning, "Dummy version of TBBAT  called"); }

const Services kStandIns = {no_extrapolation, eb_raw_bank, ee_raw_bank,
                            dummy_tbbat, terminal,
                            no_check, none, none, ctrk_blocks, ctrk_words};

}  // namespace

Services& services() {
  static Services s = kStandIns;
  return s;
}
void reset_services() {
  services() = kStandIns;
}

}  // namespace qhdet
