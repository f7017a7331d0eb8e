// The processor frame: cards and control structure, set-up, the order of
// the event step, detector status, dropping and the end-of-job summary.
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "kernlib/kernlib.hpp"
#include "tracking/central/cz/cz.hpp"
#include "tracking/central/cz/detail/links.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

using fortran::F;
using fortran::I;

enum class Kind { Real, Mixed };

struct CardDef {
  const char* key;
  const char* tag;
  int first;  // word of /CZFFRD/
  int n;
  Kind kind;
  const char* ioch;  // "" for all REAL
};

// In the order of the block, which is also the order of the sub-banks.
constexpr CardDef kCards[cz::kCards] = {
    {"CZCALB", "CALB", 1, 28, Kind::Real, ""},       {"CZCALFZ", "CAFZ", 29, 3, Kind::Mixed, "3F 1H"},
    {"CZCHARGE", "CHRG", 32, 2, Kind::Real, ""},     {"CZDATA", "DATA", 34, 1, Kind::Real, ""},
    {"CZDROP", "DROP", 35, 1, Kind::Mixed, "1F 1H"}, {"CZERROR", "ERR ", 36, 16, Kind::Real, ""},
    {"CZFADC", "FADC", 52, 5, Kind::Real, ""},       {"CZFOCUS", "FOCU", 57, 10, Kind::Real, ""},
    {"CZFOCU2", "FOC2", 67, 3, Kind::Real, ""},      {"CZHIST", "HIST", 70, 37, Kind::Real, ""},
    {"CZLTOC", "LTOC", 107, 12, Kind::Real, ""},     {"CZMINSH", "MNSH", 119, 1, Kind::Real, ""},
    {"CZMPLX", "MPLX", 120, 3, Kind::Real, ""},      {"CZPATR", "PATR", 123, 1, Kind::Mixed, "1F 1H"},
    {"CZPEAK", "PEAK", 124, 4, Kind::Real, ""},      {"CZPEDGLB", "PDGL", 128, 1, Kind::Real, ""},
    {"CZQERR", "QERR", 129, 2, Kind::Real, ""},      {"CZQPIL", "QPIL", 131, 14, Kind::Real, ""},
    {"CZQ01", "Q01 ", 145, 5, Kind::Real, ""},       {"CZQ02", "Q02 ", 150, 5, Kind::Real, ""},
    {"CZQ03", "Q03 ", 155, 13, Kind::Real, ""},      {"CZRLAMB", "RLAM", 168, 24, Kind::Real, ""},
    {"CZROAD", "ROAD", 192, 8, Kind::Real, ""},      {"CZTCUT", "TCUT", 200, 2, Kind::Real, ""},
    {"CZTDOS", "TDOS", 202, 14, Kind::Real, ""},     {"CZTIME", "TIME", 216, 1, Kind::Mixed, "1F 1H"},
    {"CZTIOS", "TIOS", 217, 4, Kind::Real, ""},      {"CZT0GLB", "T0GL", 221, 1, Kind::Real, ""},
    {"CZT01", "T01 ", 222, 5, Kind::Real, ""},       {"CZT02", "T02 ", 227, 5, Kind::Real, ""},
    {"CZT03", "T03 ", 232, 14, Kind::Real, ""},      {"CZT04", "T04 ", 246, 7, Kind::Real, ""},
};

void reals(int first, std::initializer_list<float> v) {
  for (float x : v) CZFFRD.R(first++) = x;
}
void text(int word, const char* t) { CZFFRD.I(word) = fortran::hollerith(t); }

int& implx() {
  static int v = -1;
  return v;
}
std::string& keep() {
  static std::string v;
  return v;
}

using cz::detail::lq;

bool in_range(int first) {
  const int n = CRO.I(cro::kEventsRead);
  return n >= CZPRM0.I(first) && n <= CZPRM0.I(first + 1);
}

int bits(uint32_t w) { return std::popcount(w); }

}  // namespace

namespace cz {

bool card_present(int sub) {
  const int lzc = RCLINK.I(kCzcLink);
  return lq(lzc, sub) > 0;
}
float card(int sub, int n) {
  const int l = lq(RCLINK.I(kCzcLink), sub);
  if (l <= 0 || n < 1 || n + 1 > IQ(l - 1)) return 0.0f;
  return Q(l + n + 1);
}
int card_whole(int sub, int n) {
  const int l = lq(RCLINK.I(kCzcLink), sub);
  if (l <= 0 || n < 1 || n + 1 > IQ(l - 1)) return 0;
  // A value typed without a point keeps its integer word: as a real it
  // would be below the smallest normal number (or not a number, for a
  // negative one), which no card holds.
  const int32_t w = IQ(l + n + 1);
  const int exponent = (static_cast<uint32_t>(w) >> 23) & 0xFF;
  if (exponent == 0 || (exponent == 0xFF && w < 0)) return w;
  return zebra::bank::int_part(Q(l + n + 1));
}
std::string card_text(int sub, int n) {
  const int l = lq(RCLINK.I(kCzcLink), sub);
  if (l <= 0 || n < 1 || n + 1 > IQ(l - 1)) return "";
  std::string s(4, ' ');
  UHTOC(&IQ(l + n + 1), 4, s, 4);
  return s;
}
}  // namespace cz

void cz_reset_first_calls() {
  cz_reset_calibration_state();
  cz_reset_pulse_state();
  cz_reset_multiplex_state();
  cz_reset_hit_calibration();
  cz_reset_segment_state();
  implx() = -1;
  keep().clear();
}
XTAVO_JOB_RESET(cz_reset_first_calls, kProcessor)

void CZVRSN() { enter_banner("CZ", "CZTAVO  3.32/01  020403 "); }

void CZINIT() {
  CZVRSN();
  for (int k = 1; k <= 28; ++k) CZFFRD.I(k) = 0;
  reals(29, {0, 0});
  text(31, "    ");
  reals(32, {10, 2});
  reals(34, {1});
  text(35, "DROP");
  for (int k = 0; k < 8; ++k) CZFFRD.R(36 + k) = 0.035f, CZFFRD.R(44 + k) = 1.75f;
  reals(52, {0, 0, 10, 600, 6});
  reals(57, {1, 0, 25, 0.366f, 0.418f, 1.4f, -0.00035f, 6.46f, 0.374f, 0});
  reals(67, {2.5f, 0.4f, 0.32f});
  for (int k = 70; k <= 106; ++k) CZFFRD.R(k) = 0;
  CZFFRD.R(71) = 4;
  CZFFRD.R(72) = static_cast<float>(CRO.I(cro::kPrintUnit));
  for (int i = 1; i <= 12; ++i) CZFFRD.R(106 + i) = static_cast<float>(i);
  reals(119, {4});
  reals(120, {0, 5, 50});
  text(123, "ROA3");
  reals(124, {2, 2, 6, 1.5f});
  reals(128, {0});
  reals(129, {1, 1});
  reals(131, {1, 12, 0.92385f, 3.9701f, 2.4307f, 1.0125f, -0.28714f, -1.0522f, -0.027268f, 0.1f, -1.602f,
              -0.2056f, -3.616f, -0.01383f});
  reals(145, {0, 25, 6, 0, 1024});
  reals(150, {0, 25, 6, 0, 1024});
  reals(155, {0, 2, 88, 25, 4, 4, 80, 1, 5, 1, 23, 0.01f, 10});
  reals(168, {0.2f, 0.2f, 0.2f, 999, 999, 0.2f, 0.2f, 0.2f, 0.7f, 0.4f, 0.1f, 999, 999, -0.7f, -1, -1.3f, 1.3f, 1,
              0.7f, -999, -999, -0.1f, -0.4f, -0.7f});
  reals(192, {4, 4, 0.2f, 2, 5, 5, 99.9f, 3});
  reals(200, {30, 700});
  reals(202, {7, 3, 2, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  text(216, "DOS ");
  reals(217, {6, 10, 0, 0.2f});
  reals(221, {0});
  reals(222, {0, 25, 6, 0, 1024});
  reals(227, {0, 25, 6, 0, 1024});
  reals(232, {0, 25, 6, 0, 1024, 0.7f, 25, 20, 15, 10, 10, 15, 20, 25});
  reals(246, {0, 10, 4, 0, 1024, -2.5f, 3.5f});
  CZPRM0.clear();
  FFKEY("CZCAPT", CZPRM0.at(czp::kCapt), 5, "INTEGER");
  FFKEY("CZDEBUG", CZPRM0.at(czp::kDebug), 5, "INTEGER");
  FFKEY("CZPLOT", CZPRM0.at(czp::kPlot), 5, "INTEGER");
  FFKEY("CZPRINT", CZPRM0.at(czp::kPrint), 5, "INTEGER");
  FFKEY("CZVIEW", CZPRM0.at(czp::kView), 5, "INTEGER");
  for (const CardDef& c : kCards) {
    if (c.kind == Kind::Mixed)
      FFKEY(c.key, CZFFRD.at(c.first), c.n, "MIXED");
    else
      FFKEY(c.key, CZFFRD.rat(c.first), c.n, "REAL");
  }
}

void CZCONL() {
  for (int k = 1; k <= cz::kCards; ++k) {
    const CardDef& c = kCards[k - 1];
    int32_t l = 0;
    if (*c.ioch) {
      int32_t io[8] = {};
      MZIOCH(io, 8, c.ioch);
      MZBOOK(ixcons(), l, RCLINK.I(cz::kCzcLink), -k, "CZCO", 0, 0, c.n + 1, io, -1);
    } else {
      MZBOOK(ixcons(), l, RCLINK.I(cz::kCzcLink), -k, "CZCO", 0, 0, c.n + 1, 3, -1);
    }
    const int lzc = RCLINK.I(cz::kCzcLink);
    IQ(lzc + k) = fortran::hollerith(c.tag);
    Q(l + 1) = static_cast<float>(c.n);
    for (int i = 1; i <= c.n; ++i) IQ(l + 1 + i) = CZFFRD.I(c.first + i - 1);
  }
}

namespace {
bool g_czlink_declared = false;
void forget_czlink() { g_czlink_declared = false; }
}  // namespace
XTAVO_JOB_RESET(forget_czlink, kProcessor)

void CZSETR() {
  const int ix = ixstor();
  if (RCLINK.I(lk::kCDS) != 0) {
    int32_t l = 0;
    MZBOOK(ixstat(), l, RCLINK.I(lk::kCDS), -3, "CZS ", 0, 0, 10, 2, 0);
    RCLINK.I(cz::kCzsLink) = l;
  }
  const int lcdc = RCLINK.I(lk::kCDC);
  if (lcdc > 0) {
    RCLINK.I(cz::kCzcLink) = lq(lcdc, 3);
    if (RCLINK.I(cz::kCzcLink) > 0) {
      REPORT("CZSETR", 1, Severity::info, " Drop CZ control structure");
      MZDROP(ix, RCLINK.I(cz::kCzcLink), " ");
      RCLINK.I(cz::kCzcLink) = 0;
    }
    int32_t l = 0;
    MZBOOK(ixcons(), l, RCLINK.I(lk::kCDC), -3, "CZC ", 32, 32, 32, 5, 0);
    RCLINK.I(cz::kCzcLink) = l;
    CZCONL();
  }
  CZPRCO();
  if (!g_czlink_declared) {
    MZLINK(ix, "/CZLINK/", CZLINK.I(1), CZLINK.I(1), CZLINK.I(476));
    g_czlink_declared = true;
  }
  if (RCLINK.I(lk::kDAC) <= 0) {
    REPORT("CZSETR", 2, Severity::error, " Top calibration bank 'DAC' not present");
    return;
  }
  CZLINK.I(cz::kCZCT) = lq(RCLINK.I(lk::kDAC), 3);
  const int lun = cz::card_whole(cz::kCafz, 1);
  if (lun >= 1) {
    const int lrecl = cz::card_whole(cz::kCafz, 2);
    const std::string opt = cz::card_text(cz::kCafz, 3);
    if (CZLINK.I(cz::kCZCT) > 0) {
      REPORT("CZSETR", 3, Severity::info, " Drop CZ calibration data structure");
      MZDROP(ix, CZLINK.I(cz::kCZCT), " ");
      CZLINK.I(cz::kCZCT) = 0;
    }
    CZGCAL(lun, lrecl, opt);
  }
  CZCLNK();
}

void CZBAT() {
  if (implx() < 0) implx() = cz::card_present(cz::kMplx) ? static_cast<int>(cz::card(cz::kMplx, 1)) : 0;
  if (CZLINK.I(cz::kCZCT) < 1) {
    REPORT("CZBAT", 1, Severity::error, "No CZ calibration structure ");
    return;
  }
  if (CRO.I(cro::kExperiment) <= 999 &&
      (CZLINK.I(cz::kCZCA) <= 0 || CZLINK.I(cz::kCZGE) <= 0 || CZLINK.I(cz::kCZMX) <= 0 ||
       CZLINK.I(cz::kCZCF) <= 0)) {
    REPORT("CZBAT", 2, Severity::error, "No CZCA/CZGE/CZMX/CZCF calibration structure");
    return;
  }
  CZPRM0.I(czp::kCaptFlag) = in_range(6) ? 1 : 0;
  CZPRM0.I(czp::kPlotFlag) = in_range(11) ? 1 : 0;
  CZPRM0.I(czp::kPrintFlag) = in_range(16) ? 1 : 0;
  const int ix = ixstor();
  MZLINT(ix, "/CZLINT/", CZLINT.I(1), CZLINT.I(3), CZLINT.I(13));
  const int lcd = RCLINK.I(lk::kCD);
  if (lcd <= 0) return;
  RCLINK.I(lk::kCZ) = lq(lcd, 3);
  for (int k = 4; k <= 13; ++k) CZLINT.I(k) = 0;
  if (RCLINK.I(lk::kCZ) <= 0) {
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kCD), -3, "CZ  ", 10, 10, 10, 2, 0);
    RCLINK.I(lk::kCZ) = l;
  } else {
    for (int k = 1; k <= 4; ++k) CZLINT.I(8 + k) = lq(RCLINK.I(lk::kCZ), k);
  }
  int ivers = 0;
  if (RCLINK.I(lk::kDA) > 0) {
    CZLINT.I(cz::kLCZRA) = lq(RCLINK.I(lk::kDA), 3);
    const int lra = CZLINT.I(cz::kLCZRA);
    if (lra > 0) {
      for (int k = 1; k <= 4; ++k) CZLINT.I(4 + k) = lq(lra, k);
      CZOVRS(ivers);
      const int lraw = CZLINT.I(cz::kLCZRA);
      const bool fadc = CZLINT.I(cz::kLFADC) > 0 && (ivers != 2 || IQ(lraw + 1) != 0);
      if (fadc) {
        if (CZLINT.I(cz::kLCZRT) > 0) {
          MZDROP(ix, CZLINT.I(cz::kLCZRT), " ");
          CZLINT.I(cz::kLCZRT) = 0;
        }
        if (CZLINT.I(cz::kLCZFP) <= 0) CZPNTR();
        if (CZLINT.I(cz::kLCZUD) <= 0) CZUDIG();
      } else if (ivers == 2 && CZLINT.I(cz::kLCZUD) <= 0) {
        CZODIG();
      }
    }
  }
  if (CZLINT.I(cz::kLCZDI) <= 0) {
    if (CZLINT.I(cz::kLCZRT) > 0) {
      if (lq(CZLINT.I(cz::kLCZRT), 2) <= 0) return;
      CZRTOD();
    } else if (CZLINT.I(cz::kLCZUD) > 0) {
      if (implx() > 0) CZUMPX();
      if (IQ(CZLINT.I(cz::kLCZUD) + 1) > 0) CZDIGC();
    }
  }
  if (CZLINT.I(cz::kLCZDI) > 0 && IQ(CZLINT.I(cz::kLCZDI) + 1) > 0) CZSFND();
  const int lse = CZLINT.I(cz::kLCZSE);
  if (CRO.I(cro::kDebug) == 1) {
    const int w1 = lse > 0 ? IQ(lse + 1) : 0, w2 = lse > 0 ? IQ(lse + 2) : 0, w3 = lse > 0 ? IQ(lse + 3) : 0;
    REPORT("CZBAT", 0, Severity::info,
           fortran::format("CZ event-", I(10, CRO.I(cro::kExperiment)), "/", I(4, CRO.I(cro::kRun)), "/",
                           I(6, CRO.I(cro::kEvent)), I(5, w1), " segments,", I(5, w2), " assigned hits,", I(5, w3),
                           " unassigned (multiplexed) hits"));
  }
  const int lzs = RCLINK.I(cz::kCzsLink);
  if (lzs > 0) {
    IQ(lzs + 1) += 1;
    if (lse > 0) {
      IQ(lzs + 2) += IQ(lse + 1);
      IQ(lzs + 7) += IQ(lse + 2);
      IQ(lzs + 8) += IQ(lse + 3);
      const int ng = std::min(IQ(lse + 4), IQ(lse - 2));
      for (int g = 1; g <= ng; ++g) {
        const int lsg = LQ(lse - g);
        if (lsg <= 0) continue;
        const int ns = std::min(IQ(lsg + 1), IQ(lsg - 1) - 1);
        for (int s = 1; s <= ns; ++s) {
          const int v = IQ(lsg + 1 + s);
          if (v > 2 && v <= 6) IQ(lzs + v) += 1;
        }
      }
    }
  }
  if (CZPRM0.I(czp::kPrintFlag) == 1) CZSPR(0, 0);
}

void CZSTAT(int& istat, int& iword) {
  istat = 0;
  iword = 0;
  const int lda = RCLINK.I(lk::kDA);
  if (lda <= 0) return;
  const int lra = lq(lda, 3);
  if (lra <= 0) {
    istat = 1;
    return;
  }
  const int exp = CRO.I(cro::kExperiment), run = CRO.I(cro::kRun), evt = CRO.I(cro::kEvent);
  auto w = [&](int k) -> uint32_t { return k <= IQ(lra - 1) ? static_cast<uint32_t>(IQ(lra + k)) : 0u; };
  if (exp > 999) {
    istat = 3;
    return;
  }
  int nerr = 0, nb = 0;
  bool lists_only = false;
  if (exp == 1) {
    istat = 2;
    lists_only = true;
  } else if (exp == 2 && run <= 2353) {
    istat = 2;
  } else {
    istat = 3;
    uint32_t e[6];
    for (int k = 0; k < 6; ++k) e[k] = w(18 + k);
    if (exp > 4) e[2] &= ~0xFF00u;
    if (static_cast<uint32_t>(evt) - w(16) <= 3000u) {
      bool any = false;
      for (uint32_t x : e) any = any || x != 0;
      if (any) {
        istat = 2;
        for (uint32_t x : e) nerr += bits(x);
      }
    } else {
      istat = 2;
    }
    if (static_cast<uint32_t>(evt) - w(17) <= 3500u) {
      const uint32_t w24 = w(24);
      if (!(w24 == 0 || (exp == 10 && run >= 9266 && run <= 9312 && w24 == 8704u))) {
        istat = 2;
        nb = bits(w24);
      }
    } else {
      istat = 2;
    }
  }
  if (!lists_only) {
    const uint32_t w1 = w(1);
    if (w1 != 0) {
      if (w1 & 1u) {
        istat = 1;
        return;
      }
      if ((exp == 3 && run > 2279) || exp > 3) {
        if (w1 == 0x80000000u)
          REPORT("CZSTAT", 1, Severity::info, "Only online digits failed, so leave status at 3");
        else
          istat = 2;
      } else {
        istat = 2;
      }
    }
    if (nerr > 32) istat = 1;
    if (nb > 4) {
      if (exp == 9 && run == 8468 && evt <= 7515)
        istat = std::min(istat, 3);
      else
        istat = 1;
    }
  }
  switch (exp) {
    case 1:
      if (run == 1538 || run == 1539 || run == 1540 || (run == 1917 && evt >= 15000 && evt <= 16999)) istat = 1;
      break;
    case 2:
      if ((run == 2228 && evt > 9260) || run == 2229 || run == 2230 || run == 2410 ||
          (run == 2296 && evt >= 19941 && evt <= 27395) || (run == 2478 && evt <= 5720))
        istat = 1;
      break;
    case 4:
      if ((run >= 4150 && run <= 4169) || (run >= 4266 && run <= 4275) || (run >= 4295 && run <= 4314))
        istat = std::min(istat, 2);
      break;
    case 5:
      if (run == 5213 && evt >= 167787 && evt <= 221100) istat = std::min(istat, 1);
      break;
    case 8:
      if (run == 7157 && evt > 20340) istat = std::min(istat, 2);
      break;
    default:
      break;
  }
}

void CZDROP() {
  if (keep().empty()) {
    keep() = "DROP";
    if (cz::card_present(cz::kDrop)) keep() = cz::card_text(cz::kDrop, 1);
  }
  if (keep() != "KEEP") {
    const int ix = ixstor();
    if (RCLINK.I(lk::kCZ) > 0) MZDROP(ix, RCLINK.I(lk::kCZ), " ");
    RCLINK.I(lk::kCZ) = 0;
    const int lda = RCLINK.I(lk::kDA);
    const int lra = lq(lda, 3);
    if (lra > 0 && lq(lra, 4) > 0) MZDROP(ix, LQ(lra - 4), " ");
  }
  CZLINT.I(1) = 0;
  for (int k = 3; k <= 13; ++k) CZLINT.I(k) = 0;
}

void CZFIN() {
  const int lzs = RCLINK.I(cz::kCzsLink);
  if (lzs <= 0) {
    print_line(" *** NO CZ statistics!", 2, 1);
    return;
  }
  print_line(" *** Statistics for CZ processor ***", 2, 1);
  print_line(std::string("    Events   Segs   3H-Segs   4H-Segs   5H-Segs ") + "  6H-Segs    Hits   Unass. Hits");
  print_line(fortran::format(I(10, IQ(lzs + 1)), I(7, IQ(lzs + 2)), I(10, IQ(lzs + 3)), I(10, IQ(lzs + 4)),
                             I(10, IQ(lzs + 5)), I(10, IQ(lzs + 6)), I(8, IQ(lzs + 7)), I(10, IQ(lzs + 8))));
  const int n = IQ(lzs + 1);
  if (n > 0) {
    print_line(std::string("            <Segs> <3H-Segs> <4H-Segs> <5H-Segs>") + " <6H-Segs>  <Hits> <Unass. Hits>", 1);
    auto a = [&](int k) { return static_cast<double>(static_cast<float>(IQ(lzs + k)) / static_cast<float>(n)); };
    print_line(fortran::format("          ", F(7, 2, a(2)), F(10, 2, a(3)), F(10, 2, a(4)), F(10, 2, a(5)),
                               F(10, 2, a(6)), F(8, 2, a(7)), F(10, 2, a(8))));
  }
  print_line(" ***", 0, 1);
}
