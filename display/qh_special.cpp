// HIGZ windows of the special pictures: HPLOT and the workstation set up on
// first use, the main workstation's colours copied, metafile output when the
// picture is also being written to one.
#include "display/qh_special.hpp"

#include <set>

#include "display/qh_blocks.hpp"
#include "display/qh_options.hpp"
#include "bridges/higz_bridge.hpp"
#include "hbook/hbook.hpp"
#include "fortran/job_state.hpp"

namespace {
std::set<int>& opened() {
  static std::set<int> s;
  return s;
}
}  // namespace

void QHOHIG(int iwk, const std::string& option) {
  const bool open = !option.empty() && (option[0] == 'O' || option[0] == 'o');
  const int meta = QHDATA.I(qhd::kMetaState);
  if (open) {
    if (opened().insert(iwk).second) {
      HPLINT(0);
      IOPWK(iwk, iwk + 10, iwk);
    }
    IACWK(iwk);
    for (int ci = 2; ci <= 15; ++ci) {
      int err = 0;
      float r = 0, g = 0, b = 0;
      QHQCR(QHDATA.I(qhd::kWkId), ci, 0, err, r, g, b);
      if (err == 0) ISCR(iwk, ci, r, g, b);
    }
    if (meta < 0) IGMETA(-QHDATA.I(qhd::kMetaUnit), meta);
    HPLOPT("* ", 1);
    HPLZON(1, 1, 1, " ");
    ICLRWK(iwk, 1);
  } else {
    IUWK(iwk, 1);
    IDAWK(iwk);
    if (meta < 0) {
      IGMETA(0, 0);
      ICLWK(2);
    }
  }
}

namespace qhspecial {
void reset() { opened().clear(); }
XTAVO_JOB_RESET(reset, kDisplay)
}  // namespace qhspecial
