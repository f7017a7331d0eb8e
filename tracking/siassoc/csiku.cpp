// The CS print commands in the directory /CD/CS and their action routine.
#include <string>
#include <vector>

#include "kuip/cmdargs.hpp"
#include "tracking/siassoc/siassoc.hpp"

namespace {

struct Parameter {
  const char* name;
  const char* prompt;
  bool real;
  float def, lo, hi;
};
struct Command {
  const char* name;
  const char* guidance;
  std::vector<Parameter> pars;
};

const std::vector<Command>& commands() {
  static const std::vector<Command> c = {
      {"CSPPAR", "Print CS track-hit associations", {{"ITRA", "Track number (0=all,-1=mistakes)", false, 1, -1, 200}}},
      {"CSPROL",
       "Print CS track-hit association results (rollout format)",
       {{"ISIP", "Hit association algorithm 1-4", false, 4, 1, 4},
        {"PHIMIN", "Minimum phi (degrees)", true, 0, 0, 360},
        {"PHIMAX", "Maximum phi (degrees)", true, 360, 0, 360}}},
      {"CSPSPM",
       "Print CS track-hit association candidates",
       {{"ITRA", "Track number (0=all)", false, 1, 0, 200}, {"IXZ", "1=rphi, 2=z, (0=both)", false, 0, 0, 2}}},
      {"CSPTRK",
       "Print CS track fits",
       {{"ITRA", "Track number (0=all)", false, 1, 0, 200}, {"IFLAG", "Printing level 1-3", false, 1, 1, 3}}},
      {"CSPXTP", "Print CS track extrapolations", {{"ITRA", "Track number (0=all)", false, 1, 0, 200}}},
  };
  return c;
}


}  // namespace

void CSIKU() {
  KUCMD("/", "CD", "C");
  KUCMD("/CD", "CS", "C");
  const std::string guide = "CS commands for TAVO";
  KUGUID("CS", &guide, 1, "S");
  for (const Command& c : commands()) {
    KUCMD("/CD/CS", c.name, "C");
    for (const Parameter& p : c.pars) {
      KUPAR(c.name, p.name, p.prompt, p.real ? "RO S" : "IO S");
      for (auto [v, opt] : {std::pair{p.def, "D"}, {p.lo, "L"}, {p.hi, "H"}})
        KUPVAL(c.name, p.name, p.real ? 0 : int(v), p.real ? v : 0.0f, "", opt);
    }
    const std::string g = c.guidance;
    KUGUID(c.name, &g, 1, "S");
    KUACT(c.name, CSKUGO);
  }
}

void CSKUGO() {
  std::string name(32, ' ');
  int npar = 0;
  KUPATL(name, npar);
  const std::string c = name.substr(0, 6);
  if (c == "CSPPAR") {
    CSPPAR(kuip::next_int());
  } else if (c == "CSPROL") {
    const int isi = kuip::next_int();
    const float lo = kuip::next_real();
    CSPROL(isi, lo, kuip::next_real());
  } else if (c == "CSPSPM") {
    const int itrk = kuip::next_int();
    CSPSPM(itrk, kuip::next_int());
  } else if (c == "CSPTRK") {
    const int itrk = kuip::next_int();
    CSPTRK(itrk, kuip::next_int());
  } else if (c == "CSPXTP") {
    CSPXTP(kuip::next_int());
  }
}
