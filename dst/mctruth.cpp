// The generated-particle tree (TREE) and the parton shower (JETS) rebuilt
// as trees of labelled banks in the event division, for the store's survey
// and dump commands.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "framework/blocks.hpp"
#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "fortran/fstring.hpp"
#include "kernlib/kernlib.hpp"
#include "framework/services.hpp"
#include "fortran/units.hpp"
#include "zebra/zebra.hpp"

// Temporary link area: 1-2 the area's control words, 3 the index bank,
// 4 the current mother's bank, 5 the bank just booked, 6 the TREE (JETS)
// bank being expanded.
fortran::Common<6> CEXTRE;

namespace {

using Label = std::pair<int, const char*>;

// Particle labels in the graphics package's text notation.
constexpr Label kParticleLabels[] = {
    {1, "d"}, {2, "u"}, {3, "s"}, {4, "c"}, {5, "b"}, {6, "t"}, {7, "l"}, {8, "h"},
    {11, "e^-"}, {12, "[n]?e"}, {13, "[m^-"}, {14, "[n]?[m]"}, {15, "[t^-"}, {16, "[n?t"},
    {17, "[h]-"}, {18, "[n]?[h]"}, {21, "gluon"}, {22, "[g"}, {23, "Z^0"}, {24, "W^+"},
    {25, "H^0"}, {32, "Z^'0"}, {33, "Z^\"0"}, {34, "W^'+"}, {35, "H^'0"}, {36, "A^0"},
    {37, "H^+"}, {39, "L?Q"}, {40, "R^0"}, {211, "[p]^+"}, {213, "[r]^+"}, {311, "K^0"},
    {313, "K^*0"}, {321, "K^+"}, {323, "K^*+"}, {411, "D^+"}, {413, "D^*+"}, {421, "D^0"},
    {423, "D^*0"}, {431, "D?s^+"}, {433, "D?s^*+"}, {511, "B^0"}, {513, "B^*0"}, {521, "B^+"},
    {523, "B^*+"}, {531, "B?s0"}, {533, "B?s^*0"}, {111, "[p]^0"}, {113, "[r]^0"}, {221, "[c]"},
    {223, "[w]"}, {331, "[c]"}, {333, "[f]"}, {441, "[c]?c"}, {443, "J/[y]"}, {551, "[c]?b^"},
    {553, "[T]"}, {661, "[c]?t"}, {663, "[Q]"}, {130, "K?L^0"}, {310, "K?S^0"},
    {10213, "b?1^+"}, {10211, "a?0^+"}, {10313, "K?1^0"}, {10311, "K*?0^0"}, {10323, "K?1^+"},
    {10321, "K*?0^+"}, {10413, "D?1^+"}, {10411, "D*?0^+"}, {10423, "D?1^0"}, {10421, "D*?0^0"},
    {10433, "D?1^s+"}, {10431, "D*?0^s+"}, {10113, "b?1^0"}, {10111, "a?0^0"}, {10223, "h?1^0"},
    {10221, "f?0^0"}, {10333, "h'?1^0"}, {10331, "f'?0^0"}, {10443, "h?1^c0"}, {10441, "[h]?0c^0"},
    {20213, "a?1^+"}, {215, "a?2^+"}, {20313, "K?1^*0"}, {315, "K?2^*0"}, {20323, "K?1^*+"},
    {325, "K?2^*+"}, {20413, "D?1^*+"}, {415, "D'?2^+"}, {20423, "D?1^*0"}, {425, "D?2^*0"},
    {20433, "D?1^*s+"}, {435, "D?2^*s+"}, {20113, "a?1^0"}, {115, "a?2^0"}, {20223, "f?1^0"},
    {225, "f?2^0"}, {20333, "f'?1^0"}, {335, "f'?2^0"}, {20443, "[h]?1^c0"}, {445, "[h]?2^c0"},
    {1114, "[D]^-"}, {2112, "n"}, {2114, "[D]^0"}, {2212, "p"}, {2214, "[D]^+"}, {2224, "[D]^++"},
    {3112, "[S]^-"}, {3114, "[S]^*-"}, {3122, "[L]^0"}, {3212, "[S]^0"}, {3214, "[S]^*0"},
    {3222, "[S]^+"}, {3224, "[S]^*+"}, {3312, "[H]^-"}, {3314, "[H]^*-"}, {3322, "[H]^0"},
    {3324, "[H]^*0"}, {3334, "[W]^-"}, {4112, "[S]?c^0"}, {4114, "[S]?c^*0"}, {4122, "[L]?c^+"},
    {4212, "[S]?c^+"}, {4214, "[S]?c^*+"}, {4222, "[S]?c^++"}, {4224, "[S]?c^*++"},
    {4132, "[H]?c^0"}, {4312, "[H]`?c^0"}, {4314, "[H]?c^*0"}, {4232, "[H]?c^+"},
    {4322, "[H]'?c^+"}, {4324, "[H]?c^*+"}, {4332, "[W]?c^0"}, {4334, "[W]?c^*0"},
    {5112, "[S]?b^-"}, {5114, "[S]?b^*-"}, {5122, "[L]?b^0"}, {5212, "[S]?b^0"},
    {5214, "[S]?b^*0"}, {5222, "[S]?b^+"}, {5224, "[S]?b^*+"}, {525, "B^**+"}, {95, "Deut"},
    {96, "Trit"}, {97, "Alph"}, {13122, "[L](1400)"}, {10511, "B?1^0"}, {10513, "B?1^*0"},
    {10523, "B?1^*+"}, {10515, "B?1^**0"}, {10521, "B?1^+"},
};
static_assert(std::size(kParticleLabels) == 151);

// Parton, string and cluster labels, looked up with the signed code.
constexpr Label kPartonLabels[] = {
    {1, "d"}, {2, "u"}, {3, "s"}, {4, "c"}, {5, "b"}, {6, "t"}, {7, "l"}, {8, "h"},
    {11, "e^-"}, {12, "[n]?e"}, {13, "[m^-"}, {14, "[n]?[m]"}, {15, "[t^-"}, {16, "[n?t"},
    {17, "[h]-"}, {18, "[n]?[h]"}, {21, "gluon"}, {22, "[g"}, {23, "Z^0"}, {24, "W^+"},
    {25, "H^0"}, {32, "Z^'0"}, {33, "Z^\"0"}, {34, "W^'+"}, {35, "H^'0"}, {36, "A^0"},
    {37, "H^+"}, {39, "L?Q"}, {40, "R^0"}, {92, "String"}, {93, "Clust"}, {94, "Indep"},
    {-1, "d&^-"}, {-2, "u&^-"}, {-3, "s&^-"}, {-4, "c&^-"}, {-5, "b&^-"}, {-6, "t&^-"},
    {-7, "l&^-"}, {-8, "h&^-"}, {-11, "e^+"},
};

constexpr const char* kStartText[13] = {"I_S_Phot", "Prim Par", "Dk_P_Gen", "F_GEA_St", "Unknown",
                                        "DK_GEANT", "Pair Pro", "Compton",  "Photelec", "Bremsstr",
                                        "DeltaRay", "Posit An", "Hadr Int"};
constexpr const char* kEndText[13] = {"-> DK_in_Gen", "-> Neut_aliv", "-> Chgd_aliv", "-> Stopped",
                                      "-> Unknown",   "-> DK_GEANT",  "-> PairProd",  "-> Compton",
                                      "-> Photelect", "-> Bremsstra", "-> DeltaRay",  "-> Posit Ann",
                                      "-> Had Inter"};

template <size_t N>
std::string find_label(const Label (&table)[N], int code) {
  for (const Label& l : table)
    if (l.first == code) return l.second;
  return {};
}

void say(const std::string& line) { fortran::uwrite_line(6, line); }

// Packs text (blank-padded to nch characters) into the words from k on.
void pack(int k, const std::string& text, int nch) { UCTOH(fortran::fixed(text, nch), &IQ(k), 4, nch); }

// "p=" momentum " Phi=" azimuth, 16 characters.
std::string momentum_text(float px, float py, float pz) {
  using fortran::F, fortran::I;
  float p = std::sqrt(px * px + py * py + pz * pz);
  int phi = 0;
  if (std::sqrt(px * px + py * py) > 0.00001f) {
    phi = static_cast<int>(std::atan2(py, px) * 180.0f / 3.14159f + 0.5f);
    if (phi < 0) phi += 360;
  }
  return fortran::format("p=", F(6, 2, p), " Phi=", I(3, phi));
}

// The entry number left-justified in 4 characters, ">999" above 999.
std::string number_text(int i) { return i > 999 ? ">999" : std::to_string(i); }

enum class Kind { kTree, kJets };

void expand(Kind kind, int ixdiv, int lbank, const std::string& title) {
  using fortran::I, fortran::F;
  const bool tree = kind == Kind::kTree;
  if (lbank <= 0) return;
  int lgene = LQ(lbank + 1);
  const int wword = tree ? 5 : 6;  // words per particle (entry) in the generator bank
  int w = lgene > 0 && IQ(lgene - 1) >= wword ? IQ(lgene + wword) : 0;
  int d = IQ(lbank - 1);
  // Fewer words than the ones read per entry would read past the bank.
  if (w < (tree ? 22 : 8) || d % w != 0) {
    say(fortran::format(tree ? " Length of TREE bank is invalid" : " Length of JETS bank is invalid", I(12, d)));
    return;
  }
  static bool first_tree = true, first_jets = true;
  static int32_t io_tree_title = 0, io_tree = 0, io_jets_title = 0, io_jets = 0;
  if (tree) {
    QGFUNS();
    if (first_tree) {
      first_tree = false;
      say(" Secondories of hadronic interactions outside CD suppressed");
      MZFORM("EXTR", "10I 12F -H", io_tree_title);
      MZFORM("EXT1", "10I 12F -H", io_tree);
    }
  } else if (first_jets) {
    first_jets = false;
    MZFORM("EXJE", "3I 5F -H", io_jets_title);
    MZFORM("EXJ1", "3I 5F -H", io_jets);
  }

  MZLINT(ixstor(), "QVEXTR", CEXTRE.I(1), CEXTRE.I(3), CEXTRE.I(6));
  int32_t& lindex = CEXTRE.I(3);
  int32_t& lmother = CEXTRE.I(4);
  int32_t& lbooked = CEXTRE.I(5);
  int32_t& lsource = CEXTRE.I(6);
  lsource = lbank;
  const int n = d / w;
  MZBOOK(ixdiv, lindex, lsource, 0, "BAUX", n + 1, 0, n, 2, 0);
  int nprim = 0;
  for (int i = 1; i <= n; ++i)
    if (IQ(lsource + (i - 1) * w + 2) == 0) ++nprim;
  MZBOOK(ixdiv, lbooked, lsource, 0, tree ? "EXTR" : "EXJE", nprim, nprim, 5, 5, 0);
  const int len = std::min(fortran::len_trim(title), 20);
  if (len > 0) UCTOH(title, &IQ(lbooked + 1), 4, len);
  LQ(lindex - 1) = lbooked;

  for (int i = 1; i <= n; ++i) {
    int base = lsource + (i - 1) * w;
    int ipar = IQ(base + 2);
    int k = tree ? services.BTMAMA(i) : (ipar <= 1000 ? ipar : ipar / 1000);
    // A mother number outside the table is one whose bank was not made.
    lmother = k >= 0 && k <= n ? LQ(lindex - (k + 1)) : 0;
    if (lmother == 0) {
      say(" Parent is not stored");
      continue;
    }
    const int ns = IQ(lmother - 2);
    if (ns <= 0) {
      say(" Parent has no links");
      continue;
    }
    int c = 1;
    while (c <= ns && LQ(lmother - c) != 0) ++c;
    if (c > ns) MZPUSH(ixstor(), lmother, 1, 0, " ");

    if (tree) {
      int nsec = IQ(base + 4);
      // A particle has fewer daughters than the table has particles.
      int s = nsec < 0 ? 0 : (nsec > n ? n : nsec);
      float xend = Q(base + 20), yend = Q(base + 21), zend = Q(base + 22);
      float rend = std::sqrt(xend * xend + yend * yend);
      int sflg = IQ(base + 9), eflg = IQ(base + 10);
      bool beside = sflg == 9 || sflg == 10;
      if (!beside && eflg == 12 && (rend > 184.5f || zend > 0.259f * (rend - 24.5f) + 159.8f)) s = 0;
      MZBOOK(ixdiv, lbooked, lmother, beside ? 0 : -c, "EXT1", s, s, 40, io_tree, 0);
    } else {
      MZBOOK(ixdiv, lbooked, lmother, -c, "EXJ1", 2, 2, 26, io_jets, 0);
    }
    const int l = lbooked;
    LQ(lindex - (i + 1)) = l;
    IQ(l - 5) = i;
    base = lsource + (i - 1) * w;
    if (tree) {
      UCOPY(&IQ(base + 1), &IQ(l + 1), 22);
      VBLANK(&IQ(l + 23), 18);
      pack(l + 31, momentum_text(Q(base + 11), Q(base + 12), Q(base + 13)), 16);
      float x0 = Q(base + 17), y0 = Q(base + 18);
      float xend = Q(base + 20), yend = Q(base + 21);
      float rstart = std::sqrt(x0 * x0 + y0 * y0), rend = std::sqrt(xend * xend + yend * yend);
      pack(l + 35, fortran::format("R:", F(5, 1, rstart), "->", F(5, 1, rend), " cm"), 17);
      std::string label = find_label(kParticleLabels, std::abs(IQ(base + 1)));
      if (!label.empty()) {
        float q = Q(base + 16);
        if (q > 0) {
          if (auto p = label.find('-'); p != std::string::npos) label[p] = '+';
        } else if (q < 0) {
          if (auto p = label.find('+'); p != std::string::npos) label[p] = '-';
        }
        pack(l + 23, label, 8);
      }
      pack(l + 25, number_text(i), 4);
      int sflg = IQ(base + 9);
      if (sflg >= 0 && sflg <= 12) pack(l + 26, kStartText[sflg], 8);
      else say(fortran::format(" Illegal start flag", I(12, sflg)));
      int e = IQ(base + 10);
      if (e == -1) e = 0;
      else if (e < 0) e = e == INT32_MIN ? 4 : -e;
      if (e == 30) e = 3;
      else if (e > 12) e = 4;
      pack(l + 28, kEndText[e], 12);
    } else {
      UCOPY(&IQ(base + 1), &IQ(l + 1), 8);
      VBLANK(&IQ(l + 9), 18);
      std::string label = find_label(kPartonLabels, IQ(base + 1));
      if (!label.empty()) pack(l + 9, label, 8);
      pack(l + 11, number_text(i), 4);
      int idec = IQ(base + 3);
      if (idec != 0) pack(l + 12, fortran::format("From TREE Nr.:", I(4, idec)), 18);
      else if (ipar > 1000)
        pack(l + 12, fortran::format("String betw:", I(4, ipar / 1000), I(4, ipar % 1000)), 20);
      pack(l + 17, momentum_text(Q(base + 4), Q(base + 5), Q(base + 6)), 16);
      pack(l + 21, fortran::format("E=", F(5, 1, Q(base + 7)), " m=", F(5, 1, Q(base + 8))), 15);
    }
  }
  MZDROP(ixstor(), lindex, " ");
  CEXTRE.I(1) = 0;
}

}  // namespace

// The bank addressed by the link word is copied into the routine's own link
// area before anything is booked, so it stays valid when banks move.
void QVEXTR(int ixdiv, int32_t& ltree, const std::string& title) { expand(Kind::kTree, ixdiv, ltree, title); }

void QVEXJE(int ixdiv, int32_t& ljets, const std::string& title) { expand(Kind::kJets, ixdiv, ljets, title); }
