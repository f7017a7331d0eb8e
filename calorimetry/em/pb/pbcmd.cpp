// The presampler's command menu under /EC: its declarations, the actions
// of its commands and the change of reconstruction thresholds.
#include <string>

#include "calorimetry/em/em.hpp"
#include "calorimetry/em/pb/detail/pbline.hpp"
#include "calorimetry/em/pb/pb.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/dummy.hpp"
#include "framework/framework.hpp"
#include "kuip/cmdargs.hpp"
#include "zebra/bank_reads.hpp"

using pb::detail::say;
using fortran::A;
using fortran::I;
using zebra::bank::link;
using zebra::bank::live;

void PBIKU() {
  KUCMD("/", "EC", "C");
  KUCMD("/EC", "PB", "C");
  const std::string guide = "Presampler Data and Debugging";
  KUGUID("PB", &guide, 1, "S");
  struct Command {
    const char* name;
    const char* guidance;
    void (*action)();
  };
  const Command commands[] = {{"PARAM_PB", "Print the parameters used for PB clusters", PBPPAR},
                              {"PCHEAT_PB", "Print cheat word hits", PBGOKU},
                              {"PGC_PB", "Print global cluster data", PBPGC},
                              {"PAMP_PB", "Print amplitudes and uncertainties of UVW matches", PBGOKU},
                              {"PCLUS_PB", "Print cluster parameters for U,V strip and wire clusters", PBGOKU},
                              {"PMAT_PB", "Print match parameters", PBGOKU},
                              {"EVT", "Print tavo event number", PBGOKU},
                              {"PKINE_PB", "Print contents of kine and vertex banks", PBGOKU},
                              {"USBAT_PB", "Call user routine", PBGOKU},
                              {"GC_PB", "Fill global cluster bank - used when PBAN = 1 or 2", PBGOKU},
                              {"PBAMPM", "Calls matrix solution to find ghost matches", PBGOKU},
                              {"PRAW_PB", "Print PB raw data structure", PBPRAW},
                              {"PBSOL", "Use old, inexact method to find ghost clusters.", PBGOKU},
                              {"LOUT", "Change the output unit", PBGOKU},
                              {"EMPRNT", "Print out EM cluster information", PBGOKU},
                              {"PBCON", "Change constants in some PB calibration banks.", PBCCON}};
  for (const Command& c : commands) {
    KUCMD("/EC/PB", c.name, "C");
    const std::string g = c.guidance;
    KUGUID(c.name, &g, 1, "S");
    KUACT(c.name, c.action);
  }
}

void PBGOKU() {
  std::string name(32, ' ');
  int npar = 0;
  KUPATL(name, npar);
  auto is = [&](const char* lead) { return name.compare(0, std::string(lead).size(), lead) == 0; };
  if (is("PCHEAT_PB")) {
    PBPCHE(npar > 0 ? kuip::next_int() : 0);
  } else if (is("PKINE")) {
    PBKINE(0);
    PBVERT(0);
  } else if (is("PCLUS")) {
    PBPCLU(kuip::next_int());
  } else if (is("PAMP_PB")) {
    PBPAMP();
  } else if (is("PMAT")) {
    const int isect = kuip::next_int();
    PBPMAT(isect, npar > 1 ? kuip::next_int() : 0);
  } else if (is("EVT")) {
    say("PBGOKU", fortran::format(A(" %%%%%%%%%%%%% TAVO event %%%%%%%%%%%%%%%% "), I(8, CRO.I(cro::kEventsRead))));
  } else if (is("LOUT")) {
    say("PBGOKU", "This option not available");
  } else if (is("USBAT")) {
    const int stage = npar > 0 ? kuip::next_int() : 10;
    (void)stage;
    USBAT(0);
  } else if (is("GC_PB")) {
    if (PBCARD.I(pbcard::kStage) <= 2) {
      PBGC();
      PBCARD.I(pbcard::kStage) = 3;
    }
  } else if (is("PBAMPM")) {
    if (PBCARD.I(pbcard::kStage) <= 2) {
      PBMTCH();
      PBCARD.I(pbcard::kStage) = 3;
    }
  } else if (is("EMPR")) {
    EMPRNT(0, " ");
  }
}

void PBCCON() {
  std::string bank(4, ' '), ptr(4, ' ');
  int len = 0;
  KUGETC(bank, len);
  if (bank.compare(0, 4, "PBRC") != 0) {
    say("PBCCON", fortran::format(A(4, bank), " is not a valid bank"));
    return;
  }
  KUGETC(ptr, len);
  const std::string p3 = ptr.substr(0, 3);
  const int word = p3 == "TRS" ? 1 : p3 == "TRW" ? 2 : p3 == "TCS" ? 4 : p3 == "TCW" ? 3 : 0;
  if (word == 0) {
    say("PBCCON", fortran::format(A(3, ptr), " is not a valid pointer"));
    return;
  }
  const int isect = kuip::next_int();
  // Sectors count from 1: a negative one would write before the bank.
  if (isect > 16 || isect < 0) {
    say("PBCCON", fortran::format("Invalid sector number ", I(4, isect)));
    return;
  }
  const int value = kuip::next_int();
  const int s1 = isect == 0 ? 1 : isect, s2 = isect == 0 ? 16 : isect;
  const int lct = link(RCLINK.I(lk::kDAC), 5);
  if (!live(lct)) {
    say("PBCCON", "PB Constants header not found");
    return;
  }
  const int lrc = link(lct, 6);
  if (!live(lrc)) {
    say("PBCCON", fortran::format("Link to bank ", A(4, bank), " not defined"));
    return;
  }
  say("PBCCON", fortran::format("Current value of ", A(3, p3), " in bank ", A(4, bank), " is ",
                                I(6, IQ(lrc + 9 * (s1 - 1) + word))));
  std::string question;
  if (isect == 0)
    question = fortran::format("Are you sure you want to replace it with ", I(6, value), " in all sectors? [Y]");
  else
    question = fortran::format("Are you sure you want to replace it with ", I(6, value), " in sector ",
                               I(isect <= 9 ? 1 : 2, isect), "? [Y]");
  std::string answer(4, ' ');
  KUPROC(question, answer, len);
  if (!answer.empty() && answer[0] == 'N') return;
  for (int s = s1; s <= s2; ++s) IQ(lrc + 9 * (s - 1) + word) = value;
}
