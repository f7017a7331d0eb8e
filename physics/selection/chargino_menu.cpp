// The /CHARGINO menu: the Setcuts commands with the values each offers, the
// rerun of the preselection on the event in memory and the printed cuts.
#include <string>
#include <vector>

#include "kuip/cmdargs.hpp"
#include "physics/selection/classify.hpp"
#include "physics/selection/selection.hpp"
#include "physics/selection/vimsel.hpp"

namespace {

struct Par {
  const char* prompt;
  float offered;
};

// Parameter names: the stem and the numbers 1..n, the last one as given.
void setcuts(const std::string& name, const char* guidance, const std::string& stem, const char* last,
             const std::vector<Par>& pars) {
  const std::string menu = "/CHARGINO/Setcuts", path = menu + "/" + name;
  KUCMD(menu, name, "C");
  const std::string g = guidance;
  KUGUID(path, &g, 1, "S");
  for (size_t k = 0; k < pars.size(); ++k) {
    const std::string p = k + 1 < pars.size() || !last ? stem + std::to_string(k + 1) : std::string(last);
    KUPAR(path, p, pars[k].prompt, "R");
    KUPVAL(path, p, 0, pars[k].offered, "", "D");
  }
  KUACT(path, QVCHSC);
}

}  // namespace

void selection::define_chargino_commands() {
  auto guide = [](const std::string& path, const std::string& line) { KUGUID(path, &line, 1, "S"); };
  KUCMD("/", "CHARGINO", "N");
  guide("/CHARGINO", "Set/print cut parameters, rerun selection code (VIMSEL)");
  KUCMD("/CHARGINO", "Setcuts", "N");
  guide("/CHARGINO/Setcuts", "Set cut parameters");
  setcuts("Tracks", "Track quality criteria", "CHTRQU", nullptr,
          {{"minimal number of CJ hits", 20.f},
           {"1/(fract of max. poss CJ hits)", 2.f},
           {"d0 cut", 5.f},
           {"z0 cut", 40.f},
           {"radius of first meas hit in CJ", 60.f},
           {"Chi^2/DGF in r-phi", 999.f},
           {"Chi^2/DGF in s-z", 999.f},
           {"transverse momentum of track", 0.05f},
           {"Maximal momentum / EBEAM", 9999.9f}});
  setcuts("ECAL", "ECAL quality criteria quality criteria", "CHECQU", nullptr,
          {{"min raw energy in EB cl", 0.1f}, {"min raw energy in EE cl", 0.2f}, {"min nr of blocks in EE cluste", 2.f}});
  auto general = [](const float (&v)[10]) {
    const char* const p[10] = {"Min energy in both hemispheres",
                               "Max energy in FD",
                               "Min number of good charged tracks",
                               "Visible Energy / sqrt(s)",
                               "Acoplanarity angle",
                               "Scale for corr with E_vis",
                               "| cos(theta_Pmiss) |",
                               "| cos(theta_jet_max) |!DUMMY!",
                               "| cos(theta_thrust) |",
                               "Energy fract in forward region"};
    std::vector<Par> r;
    for (int k = 0; k < 10; ++k) r.push_back({p[k], v[k]});
    return r;
  };
  setcuts("LooseGen", "cut values for loose general acoplanar selection", "CHSEL1_", "CHSEL1_0",
          general({1.0f, 2.0f, 2.0f, 0.08f, 10.0f, 0.0f, 0.9f, 9999.9f, 9999.9f, 9999.9f}));
  setcuts("TightGen", "cut values for tight general acoplanar selection", "CHSET1_", "CHSET1_0",
          general({1.0f, 2.0f, 2.0f, 0.1f, 20.0f, 1.0f, 0.9f, 9999.9f, 0.7f, 9999.9f}));
  auto low = [](const float (&v)[13], bool tight) {
    const char* const p[13] = {"Min energy in both hemispheres",
                               "Max energy in FD",
                               "Min number of good charged tracks",
                               "Max number of good charged tracks",
                               "Visible Energy / sqrt(s)",
                               "Acoplanarity angle",
                               "| cos(theta_Pmiss) |",
                               tight ? "| cos(theta_jet_max) |" : "| cos(theta_jet_max) |!DUMMY!",
                               "| cos(theta_thrust) |",
                               "p_t",
                               "Sum of energy inside cones",
                               "Sum of energy outside cones",
                               "Energy fract in forward region"};
    std::vector<Par> r;
    for (int k = 0; k < 13; ++k) r.push_back({p[k], v[k]});
    return r;
  };
  setcuts("LooseLow", "cut values for loose low multiplicity selection", "CHSEL2_", "CHSET1_13",
          low({1.0f, 2.0f, 2.0f, 10.0f, -1.f, 10.0f, 0.9f, 9999.9f, 9999.9f, 3.0f, -1.f, 9999.9f, 9999.9f}, false));
  setcuts("TightLow", "cut values for tight low multiplicity selection", "CHSET2_", "CHSET1_13",
          low({1.0f, 2.0f, 2.0f, 8.0f, -1.f, 20.0f, 0.9f, 0.9f, 9999.9f, 4.0f, -1.f, 5.0f, 9999.9f}, true));
  auto mono = [](const float (&v)[9]) {
    const char* const p[9] = {"Min energy in both hemispheres",
                              "Max energy in FD",
                              "Min number of good charged tracks",
                              "Visible Energy / sqrt(s)",
                              "| cos(theta_Pmiss) |",
                              "| cos(theta_thrust) |",
                              "p_t",
                              "Total invariant Mass",
                              "Energy fract in forward region"};
    std::vector<Par> r;
    for (int k = 0; k < 9; ++k) r.push_back({p[k], v[k]});
    return r;
  };
  setcuts("LooseMon", "cut values for loose monojet selection", "CHSEL3_", "CHSET1_9",
          mono({1.0f, 2.0f, 2.0f, -1.f, 0.9f, 9999.9f, 3.0f, -1.f, 9999.9f}));
  // The offered invariant-mass value reads "2.0." in the definitions of
  // old; it is the number 2.0.
  setcuts("TightMon", "cut values for tight monojet selection", "CHSET3_", "CHSET1_9",
          mono({1.0f, 2.0f, 2.0f, -1.f, 0.9f, 0.7f, 4.0f, 2.0f, 9999.9f}));
  KUCMD("/CHARGINO", "Rerun", "C");
  guide("/CHARGINO/Rerun", "Rerun \"chargino\" classification.");
  KUACT("/CHARGINO/Rerun", QVCHSI);
  KUCMD("/CHARGINO", "Print", "C");
  guide("/CHARGINO/Print", "Print cut parameters + values");
  KUACT("/CHARGINO/Print", QVCHPR);
}
