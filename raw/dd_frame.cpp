// The package frame: its cards and cleared counters at initialisation, the
// pack and unpack switches with the framed settings table, the raw-data
// sizes of the monitoring and the end-of-job summary.
#include <cstdint>
#include <string>

#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "raw/raw.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;

void out(const std::string& line) { fortran::uwrite_line(CRO.I(cro::kPrintUnit), line); }

// The settings table, 59 characters wide.
const std::string kFrame = std::string("    DdDdDdDdDdDdDdDdDdDdDdDdDdDdD") + "dDdDdDdDdDdDdDdDdDdDdDdDdD";
std::string framed(const std::string& inner) {
  std::string s = "    Dd" + inner;
  if (s.size() < 57) s.resize(57, ' ');
  return s + "dD";
}
// The summary, 71 characters wide.
const std::string kFinFrame =
    std::string(" DdDdDdDdDdDdDdDdDdDdDdDdDdDdDdDdD") + "dDdDdDdDdDdDdDdDdDdDdDdDdDdDdDdDdDdDd";
std::string fin_framed(const std::string& inner) {
  std::string s = " Dd" + inner;
  if (s.size() < 69) s.resize(69, ' ');
  return s + "dD";
}

int32_t word_of(int k) { return fortran::hollerith(std::string(dd::kNames[k]) + "  "); }

// Code k named in the 21-word list from word first of /DDCONS/.
bool listed(int first, int k) {
  for (int i = 0; i < dd::kCodes; ++i)
    if (DDCONS.I(first + i) == word_of(k)) return true;
  return false;
}

// One switch set: packing (the pack cards) or unpacking.
struct Side {
  int sw, list, skip;
  const char* listed_label;  // "      Subdetectors to pack : "
  const char* list_card;     // " (DDPKDET card)     dD"
  const char* skip_label;    // "       Supress packing for : "
  const char* skip_card;     // " (DDSPKDET card)    dD"
  const char* all_label;     // "      Subdetectors to pack :"
  int illegal_code;
  const char* illegal;
};

void derive(const Side& s, bool on) {
  bool pk[dd::kCodes + 1] = {}, spk[dd::kCodes + 1] = {};
  int npk = 0, nspk = 0;
  for (int k = 1; k <= dd::kCodes; ++k) {
    pk[k] = listed(s.list, k);
    spk[k] = listed(s.skip, k);
    npk += pk[k];
    nspk += spk[k];
    DDCONS.I(s.sw + k) = pk[k] ? 1 : 0;
  }
  if (!on) {
    for (int k = 1; k <= dd::kCodes; ++k) DDCONS.I(s.sw + k) = 1;
    return;
  }
  // One line per card word naming a code, in the order of the card.
  auto card_lines = [](int first, const char* label, const char* card) {
    for (int i = 0; i < dd::kCodes; ++i)
      for (int k = 1; k <= dd::kCodes; ++k)
        if (DDCONS.I(first + i) == word_of(k)) out(std::string("    Dd") + label + dd::kNames[k] + card);
  };
  if (npk > 0) {
    card_lines(s.list, s.listed_label, s.list_card);
    if (nspk > 0) REPORT("DDSETR", s.illegal_code, Severity::warning, s.illegal);
  } else if (nspk > 0) {
    for (int k = 1; k <= dd::kCodes; ++k) DDCONS.I(s.sw + k) = spk[k] ? 0 : 1;
    card_lines(s.skip, s.skip_label, s.skip_card);
  } else {
    for (int k = 1; k <= dd::kCodes; ++k) DDCONS.I(s.sw + k) = 1;
    out(std::string("    Dd") + s.all_label + " ALL (default)         dD");
  }
}

const char* const kClassNames[dd::kClasses + 1] = {"",
                                                   "All events       ",
                                                   "BXRSA triggers   ",
                                                   "Marsk MH         ",
                                                   "LL electron pairs",
                                                   "LL muon pairs    ",
                                                   "LL Tau pairs     "};

}  // namespace

void DDINIT() {
  enter_banner("DD", "DD      2.15/01   020403");
  DDPRTC.clear();
  DDPARM.clear();
  DDDHIS.clear();
  DDMCN.clear();
  DDCPU.clear();
  const int32_t blank = fortran::hollerith("    ");
  for (int first_word : {dd::kPkDet, dd::kUpDet, dd::kSPkDet, dd::kSUpDet})
    for (int i = 0; i < dd::kCodes; ++i) DDCONS.I(first_word + i) = blank;
  FFKEY("DDOVRRID", DDPARM.at(dd::kOverride), 1, "LOGICAL");
  FFKEY("DDLOGLEV", DDPRTC.at(dd::kLogLevel), 1, "INTEGER");
  FFKEY("DDMONI", DDMCN.at(dd::kMonitor), 1, "INTEGER");
  FFKEY("DDDEBUG", DDDBG.at(dd::kDebug), 1, "INTEGER");
  FFKEY("DDPKDET", DDCONS.at(dd::kPkDet), dd::kCodes, "MIXED");
  FFKEY("DDUPDET", DDCONS.at(dd::kUpDet), dd::kCodes, "MIXED");
  FFKEY("DDSPKDET", DDCONS.at(dd::kSPkDet), dd::kCodes, "MIXED");
  FFKEY("DDSUPDET", DDCONS.at(dd::kSUpDet), dd::kCodes, "MIXED");
  FFKEY("DDHISTO", DDDHIS.at(dd::kHisto), 1, "INTEGER");
}

void DDSETR() {
  REPORT("DDSETR", 1, Severity::info, " DdDdDdD -- Initialising DD package -- DdDdDdD");
  const bool pack = RCNTRL.I(rc::kDdPack) == 1, unpack = RCNTRL.I(rc::kDdUnpack) == 1;
  out("");
  out(kFrame);
  out(framed(""));
  out(std::string("    Dd                DD packing :") + (pack ? " enabled               dD" : " disabled              dD"));
  out(std::string("    Dd              DD unpacking :") +
      (unpack ? " enabled               dD" : " disabled              dD"));
  static const Side kPack = {dd::kPackSw,
                             dd::kPkDet,
                             dd::kSPkDet,
                             "      Subdetectors to pack : ",
                             " (DDPKDET card)     dD",
                             "       Supress packing for : ",
                             " (DDSPKDET card)    dD",
                             "      Subdetectors to pack :",
                             2,
                             " ILLEGAL FFREAD combination: DDPKDET and DDSPKDET"};
  static const Side kUnpack = {dd::kUnpackSw,
                               dd::kUpDet,
                               dd::kSUpDet,
                               "    Subdetectors to unpack : ",
                               " (DDUPDET card)     dD",
                               "     Supress unpacking for : ",
                               " (DDSUPDET card)    dD",
                               "    Subdetectors to unpack :",
                               3,
                               " ILLEGAL FFREAD combination: DDUPDET and DDSUPDET"};
  derive(kPack, pack);
  derive(kUnpack, unpack);
  out(std::string("    Dd     OVERRIDEing of RAWD :") +
      (DDPARM.I(dd::kOverride) != 0 ? " enabled (DDOVERID card) dD" : " disabled (default)      dD"));
  if (DDPRTC.I(dd::kLogLevel) != 0)
    out("    Dd            PRINTING level :" + fortran::field(I(2, DDPRTC.I(dd::kLogLevel))) +
        " (DDLOGLEV card)     dD");
  else
    out("    Dd            PRINTING level : 0 (default)           dD");
  if (DDMCN.I(dd::kMonitor) != 0) {
    out("    Dd                MONITORING : enabled (DDMONI card) dD");
    if (DDMCN.I(dd::kMonitor) > 1)
      out(framed("                MONITORING : level" + fortran::field(I(2, DDMCN.I(dd::kMonitor)))));
  } else {
    out("    Dd                MONITORING : disabled (default)    dD");
  }
  out(framed(""));
  out(kFrame);
  out("");
}

void DDRSIZ(int idet, int& nwords, int& ierr) {
  ierr = 0;
  nwords = 0;
  const int lda = RCLINK.I(lk::kDA);
  const int j = idet <= 18 ? idet : (idet == 19 ? 20 : (idet == 20 ? 22 : 23));
  const int top = idet >= 1 && idet <= dd::kCodes && lda > 0 && j <= dd::ns(lda) ? LQ(lda - j) : 0;
  if (top <= 0) {
    ierr = 1;
    return;
  }
  // Depth first through the structural down links, at most 500 levels.
  constexpr int kMaxDepth = 500;
  int bank[kMaxDepth + 1], next[kMaxDepth + 1];
  int depth = 1;
  bank[1] = top;
  next[1] = 1;
  auto size_of = [](int l) {
    const int nio = static_cast<int>((static_cast<uint32_t>(IQ(l)) >> 18) & 31u);
    return dd::nd(l) + dd::nl(l) + nio + 10;
  };
  nwords = size_of(top);
  while (depth > 0) {
    const int l = bank[depth];
    if (next[depth] > dd::ns(l)) {
      --depth;
      continue;
    }
    const int d = LQ(l - next[depth]++);
    if (d <= 0) continue;
    if (depth == kMaxDepth) {
      ierr = 2;
      return;
    }
    nwords += size_of(d);
    ++depth;
    bank[depth] = d;
    next[depth] = 1;
  }
}

void DDFINP(int iclass) {
  const int npack = DDMCN.I(2), nunpack = DDMCN.I(dd::kRawPacked);
  auto avg = [&](int q0, int k) {
    const int w = q0 + 21 * (iclass - 1) + k;
    const int count = DDMCN.I(w + dd::kCountOffset);
    return count == 0 ? 0 : DDMCN.I(w) / count * 4;
  };
  out(std::string(" Dd  Average data sizes and pr") + "ocessing times per subdetector:        dD");
  out(std::string(" Dd      |----------|----------|------|") + "----------|----------|------| dD");
  out(std::string(" Dd      |           Unpacking        |") + "            Packing         | dD");
  const std::string rule = std::string(" Dd |----|----------|----------|------|") + "----------|----------|------| dD";
  out(rule);
  out(std::string(" Dd |Det | Size in  | Size out | Time |") + " Size in  | Size out | Time | dD");
  out(std::string(" Dd |    | (bytes)  | (bytes)  | (ms) |") + " (bytes)  | (bytes)  | (ms) | dD");
  out(rule);
  int tot[6] = {};
  for (int k = 1; k <= dd::kCodes; ++k) {
    const int tu = nunpack == 0 ? 0 : static_cast<int>(DDCPU.R(21 + k) / static_cast<float>(nunpack));
    const int tp = npack == 0 ? 0 : static_cast<int>(DDCPU.R(k) / static_cast<float>(npack));
    const int v[6] = {avg(dd::kDdUnpacked, k), avg(dd::kRawUnpacked, k), tu,
                      avg(dd::kRawPacked, k),  avg(dd::kDdPacked, k),    tp};
    for (int i = 0; i < 6; ++i) tot[i] += v[i];
    std::string line = fortran::format(" Dd | ", dd::kNames[k], " | ", I(8, v[0]), " | ", I(8, v[1]), " | ",
                                       I(4, v[2]), " | ", I(8, v[3]), " | ", I(8, v[4]), " | ", I(4, v[5]),
                                       " | dD");
    if (DDMCN.I(dd::kMonitor) >= 3) {
      const int b = 21 * (iclass - 1) + k + dd::kCountOffset;
      line += fortran::format(I(8, DDMCN.I(dd::kDdUnpacked + b)), I(8, DDMCN.I(dd::kRawUnpacked + b)),
                              I(8, DDMCN.I(dd::kDdPacked + b)), I(8, DDMCN.I(dd::kRawPacked + b)));
    }
    out(line);
  }
  out(rule);
  out(fortran::format(" Dd | To | ", I(8, tot[0]), " | ", I(8, tot[1]), " | ", I(4, tot[2]), " | ", I(8, tot[3]),
                      " | ", I(8, tot[4]), " | ", I(4, tot[5]), " | dD"));
  out(rule);
}

void DDFIN() {
  out("");
  out(kFinFrame);
  out(fin_framed(""));
  out(fin_framed(fortran::format("     Number of events unpacked: ", I(10, DDMCN.I(dd::kRawPacked)))));
  out(fin_framed(fortran::format("       Number of events packed: ", I(10, DDMCN.I(2)))));
  const int level = DDMCN.I(dd::kMonitor);
  for (int c = 1; c <= dd::kClasses; ++c) {
    if (level < 1 || (c > 1 && level < 2)) break;
    out(fin_framed(""));
    out(fin_framed(std::string("   Event type considered: ") + kClassNames[c]));
    DDFINP(c);
  }
  out(fin_framed(""));
  out(kFinFrame);
  out("");
}
