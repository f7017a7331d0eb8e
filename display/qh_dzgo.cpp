// DZDISP and DZDDIV: a bank of the event, run-constants or statistics
// division, or a whole division, shown in the bank-display window with the
// bank documentation when its file can be had.
#include "display/qh_dzgo.hpp"

#include <string>

#include "display/display.hpp"
#include "display/qh_blocks.hpp"
#include "display/qh_bundles.hpp"
#include "display/qh_special.hpp"
#include "bridges/higz_bridge.hpp"
#include "fortran/common.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "io/io.hpp"
#include "kuip/cmdargs.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/rz.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

// /CQHDZ/: the link area of the bank display (two system words), its one
// link, word 3, the bank shown.
inline fortran::Common<3> CQHDZ;
XTAVO_JOB_BLOCK(CQHDZ);

namespace {
qhdzgo::Shown gLast;
bool gFirstCall = true, gDocFailed = false;
int gMetaState = 0;

// The documentation path: "//RZDOC" when the BANK stream's file is or can be
// opened, blank otherwise.
std::string documentation() {
  using zebra::bank::down;
  const int iohd = down(RCLINK.I(lk::kUTC), 3);
  const int file = down(iohd, 11);
  if (file <= 0) return " ";
  if (zebra::bank::iword(file, 1) != 0) return "//RZDOC";
  int irc = 0;
  QVOPEN("BANK", irc);
  // The stream's bank may have moved with the open.
  const int fb = down(down(RCLINK.I(lk::kUTC), 3), 11);
  if (irc != 0 || fb <= 0) {
    if (!gDocFailed) REPORT("QHDZGO", 4, Severity::warning, "Cannot open bank documentation");
    gDocFailed = true;
    return " ";
  }
  RZFILE(zebra::bank::iword(fb, 3), "RZDOC", " ");
  return "//RZDOC";
}

std::string text_arg() {
  std::string s(32, ' ');
  int len = 0;
  KUGETC(s, len);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}
}  // namespace

void QHDZGO() {
  gLast = {};
  if (gFirstCall) gMetaState = QHDATA.I(qhd::kMetaState), gFirstCall = false;
  const int wkmet = QHDATA.I(qhd::kWkMeta), lun = QHDATA.I(qhd::kMetaUnit);
  const bool metafile = QHDATA.I(qhd::kMetaState) == -111;
  if (metafile) {
    IOPWK(wkmet, lun, -111);
    QHDATA.I(qhd::kMetaState) = gMetaState;
  }
  const int win = QHDATA.I(qhd::kWinDz);
  QHOHIG(win, "Open");
  const std::string path = documentation();
  if (CQHDZ.I(1) == 0) MZLINT(GCBANK.I(gcbank::IXSTOR), "CQHDZ", CQHDZ.I(1), CQHDZ.I(3), CQHDZ.I(3));
  int ierr = 0;
  QHSTXT("DZDISPText", ierr);
  const auto& a = qhbundles::applied();
  ISTXFP(a.txfont, a.txprec);
  ISTXCI(a.txcoli);
  ISCHH(a.txhght);

  std::string name(32, ' ');
  int npar = 0;
  KUPATL(name, npar);
  set_qhmetc("DZDISP");
  const bool colour = QHDATA.I(qhd::kColour) != 0;
  const std::string verb = name.size() >= 6 ? name.substr(2, 4) : "";
  if (verb == "DISP") {
    std::string bank = text_arg();
    bank.resize(4, ' ');
    const int32_t id = fortran::hollerith(bank);
    int32_t number = 0;
    std::string line = "DZDISP " + bank;
    if (npar > 1) {
      KUGETI(number);
      line += fortran::format(fortran::I(10, number));
    } else {
      line += " 0";
    }
    set_qhmetc(line);
    int found = 0, division = 0;
    for (int d = 1; d <= 3 && found <= 0; ++d) {
      found = number != 0 ? LZFID(QVBANK.I(d), id, number, 0) : LZFIDH(QVBANK.I(d), id, 0);
      division = QVBANK.I(d);
    }
    if (found > 0) {
      CQHDZ.I(3) = found;
      gLast = {"DISP", found, division, colour ? "NC" : "N", path};
      DZDISP(GCBANK.I(gcbank::IXSTOR), found, path, gLast.options, win, wkmet, 1, win);
    } else {
      REPORT("QHDZGO", 1, Severity::info, "Sorry - bank not found.");
    }
  } else if (verb == "DDIV") {
    std::string div = text_arg();
    div.resize(5, ' ');
    int ixdiv = -1;
    if (div == "IXDIV") ixdiv = GCBANK.I(gcbank::IXDIV);
    else if (div == "IXCON") ixdiv = GCBANK.I(gcbank::IXCONS);
    else if (div == "IQVCO") ixdiv = ixcons();
    else if (div == "IQVST") ixdiv = ixstat();
    else if (div == "IQVDI") ixdiv = ixevent();
    if (ixdiv >= 0) {
      gLast = {"DDIV", 0, ixdiv, colour ? "INC" : "IN", path};
      DZDDIV(ixdiv, 0, path, gLast.options, win, wkmet, 1, win);
    }
  }
  ISTXCI(1);
  QHOHIG(win, "Close");
  if (metafile) ICLWK(wkmet);
}

namespace qhdzgo {
const Shown& last() { return gLast; }
void reset() { gDocFailed = false; }
XTAVO_JOB_RESET(reset, kDisplay)
}  // namespace qhdzgo
