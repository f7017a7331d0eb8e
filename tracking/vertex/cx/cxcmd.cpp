// The CX command menu: re-running the vertex finding on the event, changing
// cuts and the beam spot, the track source and the finders.
#include <initializer_list>
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "kuip/cmdargs.hpp"
#include "tracking/vertex/cx/cx.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::F;
using fortran::I;

void out(const std::string& line) { fortran::uwrite_line(CRO.I(cro::kPrintUnit), line); }

// The answer starts at 0, which CXCUKU and CXBEKU take as leaving the menu; in CXINPU 0 is a real
// source.
int ask_int(const std::string& prompt) {
  int32_t v = 0;
  cx::prompt_int(prompt, v);
  return v;
}
// The value in force is the preset, so an answer that leaves it untouched changes nothing.
float ask_real(const std::string& prompt, float preset) {
  float v = preset;
  cx::prompt_real(prompt, v);
  return v;
}

// One cut category: its first CXC word and its parameter lines (nullptr
// where an entry has no text of its own; the text of a range line).
struct Entry {
  // Entries count from 1 within their category, and both ends of a range belong to it.
  int first, last;  // entries covered (a range line covers several)
  const char* text;
};
// Entry e of a category lies in CXC word word + e - 1, and n is the highest index that CXCUKU
// accepts. The entries together must cover 1 to n, or a parameter could be changed without being
// listed.
struct Category {
  int word, n;
  std::vector<Entry> entries;
};

// The order is that of the menu in CXCUKU, which picks a row by the typed number less one. The
// first words follow from the lengths: 4 + 10 = 14, 14 + 15 = 29, then 29 + 17 = 46 with that one
// word left out, and 47 + 15 = 62. They must agree with the offsets CXSETR uses when it copies the
// card values into CXC, or the menu would show and change other words than the finders' cuts.
const Category kCategories[5] = {
    {4, 10,
     {{1, 1, "maximum accepted d0"},
      {2, 2, "maximum x-y chi**2 contribution/track"},
      {3, 3, "maximum accepted z0"},
      {4, 4, "maximum z   chi**2 contribution/track"},
      {5, 5, "maximum x-y radius of fitted primary vertex"},
      {6, 6, "maximum uncertainty in xy of primary vertex"},
      {7, 10, nullptr}}},
    {14, 15,
     {{1, 1, "maximum allowable size for DELTAZ (cm)"},
      {2, 2, "effective radius of the beam spot (cm)"},
      {3, 3, "Z-extent of the beam spot region (cm)"},
      {4, 4, "minimum acceptable decay radius (cm)"},
      {5, 5, "maximum acceptable decay radius (cm)"},
      {6, 6, nullptr},
      {7, 7, "mass width for Ks     identification (Gev)"},
      {8, 8, "mass width for Lambda identification (Gev)"},
      {9, 9, "minimum sum of scalar impact parameters"},
      {10, 10, "expected uncertainty in DELTAZ (cm)"},
      {11, 11, "expected uncertainty in RMISS  (cm)"},
      {12, 12, "maximum chi-square acceptable"},
      {13, 13, "maximum for (Rvertex - Rfirst) (cm)"},
      {14, 14, "Z refit (1=QWZVTX, 2=QWTCSZ, else none)"},
      {15, 15, "maximum chi**2 from Z fit"}}},
    {29, 17,
     {{1, 1, "minimum radius (2d) of conversion  (cm)"},
      {2, 2, "maximum radius (2d) of conversion  (cm)"},
      {3, 3, "minimum value of cos(p*x)"},
      {4, 4, "cut on the x-y separation (cm)"},
      {5, 5, "cut on 1-COS(3d opening angle)"},
      {6, 6, "maximum ABS(d0) accepted (cm)"},
      {7, 7, "maximum e+e- invariant mass (GeV)"},
      {8, 8, nullptr},
      {9, 9, nullptr},
      {10, 10, "maximum z separation at R(conv) (cm)"},
      {11, 11, "maximum impact parameter for candidate(cm)"},
      {12, 12, "maximum chi-square acceptable"},
      {13, 13, "maximum for (Rconv - Rfirst) (cm)"},
      {14, 14, nullptr},
      {15, 15, "maximum chi**2 from Z fit"},
      {16, 16, "minimum dE/dx for track"},
      {17, 17, "maximum dE/dx for track"}}},
    {47, 15,
     {{1, 1, "minimum number of CT hits"},
      {2, 2, "minimum transverse momentum (GeV/c)"},
      {3, 3, "maximum of abs(tandip)"},
      {4, 4, "maximum of abs(z0)"},
      {5, 5, "maximum momentum"},
      {6, 6, "minimum number of CV axial hits"},
      {7, 7, "minimum number of CV stereo hits"},
      {8, 8, "minimum number of CJ hits"},
      {9, 9, "minimum number of CZ hits"},
      {10, 10, "maximum of abs(d0) w.r.t. beamspot"},
      {11, 11, "maximum chi**2 in xy fit"},
      {12, 15, nullptr}}},
    {62, 12,
     {{1, 1, "maximum allowable size for DELTAZ (cm)"},
      {2, 2, "minimum accepted V radius (2d) (cm)"},
      {3, 3, "maximum accepted V radius (2d) (cm)"},
      {4, 4, "pion-pion mass cut for K0 (GeV)"},
      {5, 5, "proton-pion mass cut for Lambda (GeV)"},
      {6, 6, "d0 cut on high energy track"},
      {7, 7, "d0 cut on low energy track"},
      {8, 8, "maximum angle between mom and flight (deg)"},
      {9, 9, "maximum for (Rvertex - Rfirst) (cm)"},
      {10, 10, "Z refit (1=QWZVTX, 2=QWTCSZ, else none)"},
      {11, 11, "maximum chi**2 from Z fit"},
      {12, 12, "minimum e+e- mass acceptable"}}},
};

// The texts are padded to one column, the longest text's.
constexpr std::size_t kTextWidth = 43;

// The size is compared before subtracting because the difference is unsigned: a text longer than
// the column would otherwise ask for a huge number of blanks.
std::string padded(const std::string& t) { return t + std::string(t.size() < kTextWidth ? kTextWidth - t.size() : 0, ' '); }

// Takes a category from 1 to 5 and needs a CXC bank that holds all its words, since the values are
// read directly from the store. CXCUKU checks both the category and the presence of the bank
// beforehand.
void list_category(int c) {
  const Category& cat = kCategories[c - 1];
  const int lc = cx::cxc();
  auto value = [&](int e) {
    const float v = Q(lc + cat.word + e - 1);
    // The cut on 1-COS of the opening angle gets six decimals, as its useful values are small: the
    // default is 0.01, and a cut of 0.00004 would show as 0.0000 with four.
    return fortran::field(c == 3 && e == 5 ? F(12, 6, v) : F(12, 4, v));
  };
  out(" Available parameters are : ");
  for (const Entry& en : cat.entries) {
    if (en.text) {
      out(fortran::format(I(4, en.first), ": ") + padded(en.text) + value(en.first));
    } else if (en.first == en.last) {
      const char* what = c == 3 && en.first == 14 ? "undefined " : "unused ";
      // An entry without a text is still listed with its value, because its index can be chosen
      // and changed like the others.
      out(fortran::format(I(4, en.first), ": ") + what + value(en.first));
    } else {
      std::string t = "  " + std::to_string(en.first) + "-" + std::to_string(en.last) + " unused ";
      // A range line shows the values side by side, so 7-10 is followed by four fields.
      for (int e = en.first; e <= en.last; ++e) t += value(e);
      out(t);
    }
  }
}

}  // namespace

// The old CX bank has to go before CXBAT runs. CXBOOK would otherwise keep it, CXFIND would skip
// the primary finder because a primary vertex is already there, and CXLOAD would number the new
// secondary vertices after the old ones. If CXBAT then stops early, for instance with fewer than
// two tracks, the event is left without a CX bank.
void CXSAME() {
  int32_t l = zebra::bank::down(RCLINK.I(lk::kCD), 7);
  if (l > 0) MZDROP(GCBANK.I(gcbank::IXSTOR), l, " ");
  RCLINK.I(lk::kCX) = 0;
  CXBAT();
}

// The new values go straight into the CXC bank and count from the next processing, such as a
// CXSAME. The card words in CXFFRD keep their old values, so the next CXSETR copies those over the
// changes made here.
void CXCUKU() {
  const int lc = cx::cxc();
  if (lc <= 0) return out(" no constants structure for CX - cuts unchanged");
  for (;;) {
    out(" Choose one of the following categories ");
    for (const char* t : {"   1: Primary vertex finding parameters", "   2: V0 finding parameters",
                          "   3: Converted photon finding parameters", "   4: Track quality parameters",
                          "   5: Keld V0 finding parameters"})
      out(t);
    const int c = ask_int(">>> give index of category (0=none)");
    if (c < 1 || c > 5) return;
    const Category& cat = kCategories[c - 1];
    // The list is printed again after each change, so the new value can be checked at once. Index
    // 0 leads back to the categories, and 0 there ends the command.
    for (;;) {
      list_category(c);
      const int e = ask_int(">>> index of parameter to modify? (0=none)");
      if (e < 1 || e > cat.n) break;
      // Parameter 4 of category 2 is word 14 + 4 - 1 = 17.
      const int w = cat.word + e - 1;
      // The address is taken afresh for each change, since ZEBRA may move banks, and the word is
      // compared with the bank's length so that a shorter CXC is never written beyond its end.
      const int l = cx::cxc();
      if (l <= 0 || w > zebra::bank::nd(l)) break;
      Q(l + w) = ask_real(">>> Type new value ", Q(l + w));
    }
  }
}

// Changes the card words of the beam spot, not the CXC bank. Position and extent share one block
// of six words, so the typed index 1 to 6 maps to the word kBeam + i - 1.
void CXBEKU() {
  static const char* const kLines[6] = {"   1: average x position of beam spot ", "   2: average y position of beam spot ",
                                        "   3: average z position of beam spot ", "   4: extent of beam spot in x        ",
                                        "   5: extent of beam spot in y        ", "   6: extent of beam spot in z        "};
  for (;;) {
    out(" The values in FFBEAM are : ");
    for (int k = 0; k < 6; ++k) out(kLines[k] + fortran::field(F(12, 4, CXFFRD.R(cx::kBeam + k))));
    const int i = ask_int(">>> index of parameter to modify? (0=none)");
    if (i < 1 || i > 6) return;
    CXFFRD.R(cx::kBeam + i - 1) = ask_real(">>> type new value ", CXFFRD.R(cx::kBeam + i - 1));
    // The flag marks the entry as set by the user, as CXSETR does for cards that differ from the
    // defaults. Here it is set even when the old value is typed again.
    CXOCI.I(i) = 1;
  }
}

// The choice takes effect at the next CXBAT, and nothing is reprocessed here. Sources 0, 1 and 6
// ask for tracks with the z-vertex constraint removed, while 4, 5 and 7 use the same banks as they
// are stored.
void CXINPU() {
  out(" Available input sources: QG(0;4), CT(1;5), CJ(2), CV(3)  ,CS(6;7)");
  const int v = ask_int(">>> choose input source ");
  if (v >= 0 && v <= 7) {
    cx::icxuse() = v;
  } else {
    out(" Choice unavailable; source for CX unchanged");
  }
}

// Parameters given on the command line are used first, in the order of the prompts, and the rest
// are asked for. With two parameters, the switches of CXPRIM and CXV0 come from the line and those
// of CXPHOT and CXVKL from prompts. The switch of CXTK is not touched.
void CXUSKU() {
  std::string name(32, ' ');
  int npar = 0;
  KUPATL(name, npar);
  static const char* const kPrompts[4] = {" select CXPRIM processor (0 = NO) ==> ", " select CXV0   processor (0 = NO) ==> ",
                                          " select CXPHOT processor (0 = NO) ==> ", " select CXVKL  processor (0 = NO) ==> "};
  static const int kSwitch[4] = {cx::uPR, cx::uV0, cx::uPH, cx::uKELD};
  for (int k = 0; k < 4; ++k) {
    int32_t v = 0;
    if (k < npar) {
      KUGETI(v);
    } else {
      cx::prompt_int(kPrompts[k], v);
    }
    // A nonzero number of either sign switches the finder on; the stored switch is 0 or 1.
    CXLUSE.I(kSwitch[k]) = v != 0 ? 1 : 0;
  }
}

// The directories must exist before commands are put into them, and a command before its guidance
// and action are attached, hence the order of the calls. A new command needs only a row in the
// table.
void CXIKU() {
  auto guide = [](const std::string& cmd, const std::string& line) { KUGUID(cmd, &line, 1, "S"); };
  KUCMD("/", "CD", "C");
  KUCMD("/CD", "CX_STEER", "C");
  guide("CX_STEER", "CX MENU GUIDANCE FOR CX");
  struct Command {
    const char* name;
    const char* guidance;
    void (*action)();
  };
  static const Command kCommands[] = {
      {"CXSAME", "Reprocess CX on the same event", CXSAME},
      {"CXCUTS", "Modifies CX cuts", CXCUKU},
      {"CXBEAM", "Redefine beam spot ", CXBEKU},
      {"CXPRINT", "Prints CX vertices", CXPVRT},
      {"CXVFIT", "CX interactive vertex fitting", CXVFIT},
      {"CXINPUT", "CX interactive choice of track input ", CXINPU},
      {"CXUSE", "Choose which CX processes to activate", CXUSKU},
  };
  for (const Command& c : kCommands) {
    KUCMD("/CD/CX_STEER", c.name, "C");
    guide(c.name, c.guidance);
    KUACT(c.name, c.action);
  }
}
