// The compressed-DST quantities: groups, counts and titles of a QG
// version, the block counters and the header words the GNRL block repeats.
#include <algorithm>

#include "dst/compress/dc.hpp"
#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "fortran/fstring.hpp"
#include "fortran/hollerith.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "fortran/job_state.hpp"

namespace {

struct Group {
  const char* name;
  int bank;           // file bank number
  int icap, rcap;     // integer and real capacity
  int ioff, roff;     // title offsets
  const char* prefix;
  int type;           // DST block type, 0 for the others
};

constexpr Group kGroup[dc::kGroups + 1] = {
    {"", 0, 0, 0, 0, 0, "", 0},
    {"HEAD", 1, 64, 0, 0, 0, "", 0},
    {"GNRL", 2, 88, 55, 64, 0, "JG", qg::kGNRL},
    {"CTRK", 3, 22, 79, 152, 55, "JC", qg::kCTRK},
    {"PRES", 4, 3, 9, 174, 134, "JP", qg::kPRES},
    {"ECAL", 5, 8, 19, 177, 143, "JE", qg::kECAL},
    {"TOF ", 6, 1, 8, 185, 162, "JT", qg::kTOF},
    {"HCAL", 7, 10, 16, 186, 170, "JH", qg::kHCAL},
    {"MUON", 8, 18, 19, 196, 186, "JM", qg::kMUON},
    {"FDET", 9, 5, 11, 214, 205, "JF", qg::kFDET},
    {"VRTX", 10, 3, 12, 219, 216, "JV", qg::kVRTX},
    {"ATRK", 11, 3, 23, 222, 228, "JA", qg::kATRK},
    {"SIW ", 12, 1, 6, 225, 251, "JS", qg::kSIW},
    {"DTE ", 18, 7, 0, 226, 257, "JD", qg::kDTE},
    {"TREE", 13, 10, 12, 233, 257, "MT", 0},
    {"JETS", 14, 3, 5, 243, 269, "MJ", 0},
    {"XTRA", 15, 0, 10, 246, 274, "MX", 0},
    {"CSQG", 16, 4, 24, 246, 284, "", 0},
    {"CVQG", 17, 0, 9, 250, 308, "", 0},
};

constexpr int kVersions[18] = {400, 404, 405, 406, 407, 408, 409, 410, 411,
                               412, 413, 414, 415, 416, 417, 418, 419, 420};

constexpr const char* kHeadTitles[64] = {
    "IIDAT ", "IIEXPT", "IIRUN ", "IIEVT ", "IIBUN ", "IIDETS", "IITRGS", "IITRWD", "IITRWC", "IITRWB", "IITRWA",
    "IIFITY", "IIEVTY", "IIEVT2", "IIDATE", "IITIME", "IIPVER", "IINCTR", "IIECAL", "IIHCAL", "IINMUO", "IINVTX",
    "IIEBEA", "IIFILL", "IITAPE", "IIRECI", "IIPROD", "IIRECO", "IICDAT", "IICTIM", "IISULM", "IIDAQS", "IIFIDD",
    "IIFIST", "IIQVST", "IITHRU", "IICTHR", "IIMEPX", "IIMEPY", "IIMEPZ", "IINCT ", "IISCT ", "IINEB ", "IISEB ",
    "IINEE ", "IISEE ", "IINHT ", "IISHT ", "IINHPT", "IISHPT", "IISHS ", "IISHPS", "IISFE ", "IISFK ", "IIPRTA",
    "IIPRTB", "II n/a", "IIEVLG", "IIPDSF", "IIPDSR", "IIPDSE", "IIPDDF", "IIPDDR", "IIPDDE"};

// GNRL words that count the blocks of a group, and those that repeat a
// header quantity.
constexpr struct { int group; const char* word; } kCounters[] = {
    {3, "NCTR"}, {4, "NPRE"}, {5, "NECA"}, {6, "NTOF"}, {7, "NHCA"}, {8, "NMUO"},
    {9, "NFDE"}, {10, "NVTX"}, {11, "NATR"}, {12, "NSIW"}, {13, "TENC"}};
constexpr struct { const char* word; int head; } kHeaderWords[] = {
    {"DTYP", 1}, {"IEXP", 2}, {"IRUN", 3}, {"IEVT", 4}, {"IBUN", 5}, {"DETS", 6}, {"TRGS", 7}, {"TRM1", 8},
    {"TRM2", 9}, {"TRM3", 10}, {"TRM4", 11}, {"FITY", 12}, {"EVTY", 13}, {"DATE", 15}, {"TIME", 16}, {"PVER", 17},
    {"NCTR", 18}, {"NMUO", 21}, {"NVTX", 22}, {"IFIL", 24}, {"ITAP", 25}, {"DAQS", 32}, {"FIDD", 33}, {"FIST", 34},
    {"QVST", 35}, {"NCT ", 41}, {"NEB ", 43}, {"NEE ", 45}, {"NHPT", 49}};

int g_previous = 0;  // the version of the previous call, 0 for none

std::string title(const std::string& prefix, const std::string& name) { return fortran::fixed(prefix + name, 6); }
std::string name4(int32_t w) { return w == 0 ? std::string("    ") : fortran::fixed(fortran::hollerith_text(w), 4); }

int own_version() {
  const int g = crver_group("QG");
  return g > 0 ? CRVER.I(4 * (g - 1) + 1) : 0;
}

// Counts and titles of the view groups from the word names of the views.
void view_titles(int g, int inames, int rnames) {
  const Group& d = kGroup[g];
  dc::ni(g) = d.icap, dc::nr(g) = d.rcap;
  for (int j = 1; j <= d.icap; ++j) dc::int_title(g, j) = title(d.prefix, name4(QGCDAT.I(inames + j)));
  for (int j = 1; j <= d.rcap; ++j) dc::real_title(g, j) = title(d.prefix, name4(QGCDAT.I(rnames + j)));
}

// Step 4 for the DST block groups; false with the failing group's name.
bool define_blocks(const char*& failed) {
  for (int g : {2, 3, 4, 6, 5, 7, 8, 9, 10, 11, 12, 13}) {
    const Group& d = kGroup[g];
    const int32_t* ip = qg::int_positions(d.type);
    const int32_t* rp = qg::real_positions(d.type);
    dc::ni(g) = ip ? ip[0] : 0;
    dc::nr(g) = g == dc::kDte || !rp ? 0 : rp[0];
    if (dc::ni(g) > d.icap || (g != dc::kGnrl && dc::nr(g) > d.rcap)) {
      failed = d.name;
      return false;
    }
    for (int j = 1; j <= d.icap; ++j)
      dc::int_title(g, j) = j <= dc::ni(g) ? title(d.prefix, qg::int_name(d.type, j)) : "void  ";
    // GNRL reals beyond the capacity have no title slot.
    for (int j = 1; j <= d.rcap; ++j)
      dc::real_title(g, j) = j <= dc::nr(g) ? title(d.prefix, qg::real_name(d.type, j)) : "void  ";
  }
  dc::ni(dc::kCsqg) = 4, dc::nr(dc::kCsqg) = 24;
  const char* csi[4] = {"CSQGT", "CSQG1", "CSQG2", "CSQGC"};
  for (int j = 1; j <= 4; ++j) dc::int_title(dc::kCsqg, j) = fortran::fixed(csi[j - 1], 6);
  for (int j = 1; j <= 20; ++j) dc::real_title(dc::kCsqg, j) = title("CS", qg::real_name(qg::kCTRK, j));
  const char* csr[4] = {"CSQGX1", "CSQGZ1", "CSQGX2", "CSQGZ2"};
  for (int j = 1; j <= 4; ++j) dc::real_title(dc::kCsqg, 20 + j) = csr[j - 1];
  dc::ni(dc::kCvqg) = 0, dc::nr(dc::kCvqg) = 9;
  const char* cv[9] = {"CVX", "CVY", "CVZ", "CVEM11", "CVEM21", "CVEM22", "CVEM31", "CVEM32", "CVEM33"};
  for (int j = 1; j <= 9; ++j) dc::real_title(dc::kCvqg, j) = fortran::fixed(cv[j - 1], 6);
  for (int g = 1; g <= dc::kGroups; ++g) dc::count_position(g) = 0;
  for (const auto& c : kCounters) dc::count_position(c.group) = std::max(0, gnrl_int_pos(c.word));
  for (int p = 1; p <= 88; ++p) dc::header_ref(p) = 0;
  for (const auto& h : kHeaderWords)
    if (const int p = gnrl_int_pos(h.word); p >= 1 && p <= 88) dc::header_ref(p) = h.head;
  return true;
}

void debug_counts() {
  if (dc::debug_level() <= 2) return;
  dc::debug_line(" DCDEFI was called");
  std::string i = " NQI:", r = " NQR:";
  for (int g = 1; g <= dc::kGroups; ++g)
    i += fortran::format(fortran::I(3, dc::ni(g))), r += fortran::format(fortran::I(3, dc::nr(g)));
  fortran::uwrite_line(CRO.I(cro::kPrintUnit), i);
  fortran::uwrite_line(CRO.I(cro::kPrintUnit), r);
}

}  // namespace

namespace dc {

std::string group_name(int g) {
  if (g >= 1 && g <= kGroups) return kGroup[g].name;
  static const char* dd[3] = {"DDOU", "DDCD", "DDLU"};
  return g > kGroups && g <= kAllGroups ? dd[g - kGroups - 1] : "    ";
}

std::string& int_title(int g, int j) { return DCVTIT[kGroup[g].ioff + j]; }
std::string& real_title(int g, int j) { return DCVTIT[250 + kGroup[g].roff + j]; }

void define_fixed_groups() {
  std::string names;
  for (int g = 1; g <= kGroups; ++g) {
    int_offset(g) = kGroup[g].ioff, real_offset(g) = kGroup[g].roff;
    group_of_bank(kGroup[g].bank) = g, bank_of_group(g) = kGroup[g].bank;
    names += kGroup[g].name;
  }
  for (int k = 1; k <= 18; ++k) known_version(k) = kVersions[k - 1];
  DCCOMC.replace(0, 72, names);
  DCCOMC.replace(72, 14, "  DCDEBUG --> ");
  DCCOMC.replace(158, 12, "DDOUDDCDDDLU");
  ni(kHead) = 64, nr(kHead) = 0;
  for (int j = 1; j <= 64; ++j) int_title(kHead, j) = kHeadTitles[j - 1];
  view_titles(kTree, qgd::kTreeIntNames, qgd::kTreeRealNames);
  view_titles(kJets, qgd::kJetsIntNames, qgd::kJetsRealNames);
  view_titles(kXtra, 0, qgd::kXtraRealNames);
}

void debug_line(const std::string& text) { fortran::uwrite_line(CRO.I(cro::kPrintUnit), "  DCDEBUG --> " + text); }

void reset_state() { g_previous = 0; }
XTAVO_JOB_RESET(reset_state, kDst)

}  // namespace dc

void DCDEFI(int& version) {
  const int v = version;
  if (v != g_previous) {
    int k = 0;
    for (int j = 1; j <= 18; ++j)
      if (kVersions[j - 1] == v) k = j;
    dc::defined_index() = k;
    if (k == 0) {
      REPORT("DCDEFI", 1, Severity::error, fortran::format("Nothing foreseen for QG version", fortran::I(4, v)));
      REPORT("DCDEFI", 1, Severity::crash, fortran::format("Major problem for bank ", fortran::I(4, v)));
      return;
    }
    g_previous = v;
    REPORT("DCDEFI", 2, Severity::info, fortran::format("Redefining QG pointers for version", fortran::I(4, v)));
    QGMDAT(v);
    const char* failed = nullptr;
    if (!define_blocks(failed)) {
      REPORT("DCDEFI", 1, Severity::crash, std::string("Major problem for bank ") + failed);
      return;
    }
  }
  debug_counts();
  if (const int own = own_version(); own > 0 && own != v) QGMDAT(own);
}
