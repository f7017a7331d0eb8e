// The DST fix-up catalogue: the corrections the QGFIX card selects, applied
// in place once per event to the blocks read from a DST, and the QGCO copy
// of the central tracks as reconstructed.
#include <array>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "dst/dst.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/qg.hpp"
#include "framework/blocks.hpp"
#include "framework/dummy.hpp"
#include "framework/framework.hpp"
#include "fortran/hollerith.hpp"
#include "zebra/bank_reads.hpp"
#include "ffread/ffread.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

using fortran::hollerith;
using fortran::hollerith_text;
using zebra::bank::down;
using zebra::bank::live;

constexpr int kEntries = 25;
// /QGCFIX/ words.
constexpr int kCodes = 3, kCard = 28, kNoCard = 53, kSlots = 78, kApplied = 103, kCount = 128;
constexpr int kBlank = 129, kAll = 130, kLastRun = 131, kLastEvent = 132;

// Code, kind flag (+ data and Monte Carlo, D data, M Monte Carlo), description.
struct Entry {
  const char *code, *flag, *text;
};
constexpr std::array<Entry, 19> kCatalogue = {{
    {"SIZL", "+", "SI z+rphi improvements"},
    {"PSCA", "M", "bug fix for SZELM133/134: corrects momentum scale"},
    {"PMAG", "D", "momentum scaling due to magnetic field changes"},
    {"ZCON", "+", "reconstrain non SI-z tracks to the primary vertex"},
    {"SMGL", "M", "additional MC smearing"},
    {"DXBT", "+", "dE/dx corrections and updates due to tracking changes"},
    {"LOSS", "+", "energy loss corrections for material in front of CJ"},
    {"TEFX", "+", "corrects MIP plug phi sectors and detector ends"},
    {"PEFX", "M", "kills inefficient PE clusters"},
    {"CUFX", "D", "corrects EB calibration in 1999 data"},
    {"EBCO", "+", "corrects EB cluster energy and theta"},
    {"EBSM", "M", "smears EB energy resolution for high energy MC"},
    {"HTFX", "+", "fixup of HB tower clusters for MC events with kemu19"},
    {"HPFX", "+", "Updates HP energy to correct calibration problem"},
    {"FDFX", "+", "updates FD blocks where FK radius was not measured"},
    {"FPFX", "D", "suppresses FD noisy presamples"},
    {"FEFX", "M", "fix gamma catcher right side rotation in KEMU24/25"},
    {"GCFX", "M", "kills inefficient Gamma Catcher clusters"},
    {"PHYS", "+", "updates GNRL block physics quantities (thrust etc.)"},
}};

// The EB smearing factor by experiment number modulo 1000 (1..20).
float ebsm_table(int exp) {
  int k = exp % 1000;
  k = k < 1 ? 1 : (k > 20 ? 20 : k);
  if (k <= 6 || k >= 15) return 0.0f;
  return k <= 11 ? 1.0f : 1.1f;
}

std::string entry(int i) { return fortran::hollerith_unpack(QGCHFX.at(15 * (i - 1) + 1), 60); }

bool first_call = true;

// A new run or event starts an empty list of applied fix-ups.
void bookkeeping() {
  if (CRO.I(cro::kRun) == QGCFIX.I(kLastRun) && CRO.I(cro::kEvent) == QGCFIX.I(kLastEvent)) return;
  for (int k = 0; k < kEntries; ++k) QGCFIX.I(kApplied + k) = QGCFIX.I(kBlank);
  QGCFIX.I(kCount) = 0;
  QGCFIX.I(kLastRun) = CRO.I(cro::kRun);
  QGCFIX.I(kLastEvent) = CRO.I(cro::kEvent);
}

// The QGCO copy: the CTRK block bank as reconstructed, at GNRL link 6.
void copy_tracks() {
  const int lqg = RCLINK.I(lk::kQG);
  if (!live(lqg)) return REPORT("QGFIX", 1, Severity::error, "QG bank does not exist.");
  int32_t gnrl = down(lqg, 1);
  if (!live(gnrl)) return REPORT("QGFIX", 2, Severity::error, "GNRL bank does not exist.");
  int32_t ctrk = down(lqg, 2);
  if (!live(ctrk)) return REPORT("QGFIX", 3, Severity::info, "CTRK bank does not exist.");
  if ((IQ(gnrl) & 1) || (IQ(ctrk) & 1))
    return REPORT("QGFIX", 4, Severity::error, "Inconsistent GNRL or CTRK banks.");
  if (const int ns = zebra::bank::ns(gnrl); ns < 6) {
    MZPUSH(ixstor(), gnrl, 6 - ns, 0, "R");
    ctrk = down(RCLINK.I(lk::kQG), 2);
  }
  if (live(down(gnrl, 6))) return REPORT("QGFIX", 5, Severity::warning, "Copy of QGCO bank already exists.");
  MZCOPY(ixevent(), ctrk, ixevent(), gnrl, -6, " ");
}

// Settles the calling sequence from the cards and the kind of the first
// event, and prints it; false when the QGFIX card selects nothing.
bool settle_sequence() {
  int nfix = 0, nnofix = 0;
  GETNUM(QGCFIX.at(kCard), nfix);
  GETNUM(QGCFIX.at(kNoCard), nnofix);
  if (nfix == 0) return false;
  first_call = false;
  for (int k = 0; k < kEntries; ++k) QGCFIX.I(kSlots + k) = QGCFIX.I(kBlank);
  bool all = false;
  for (int j = 0; j < nfix; ++j) all = all || QGCFIX.I(kCard + j) == QGCFIX.I(kAll);
  const bool mc = CRO.I(cro::kExperiment) >= 1000;
  for (int i = 1; i <= kEntries; ++i) {
    const int32_t code = QGCFIX.I(kCodes + i - 1);
    if (code == QGCFIX.I(kBlank)) continue;
    const int k = all ? i : JUCOMP(hollerith_text(code), QGCFIX.at(kCard), nfix);
    if (k == 0) continue;
    const char flag = entry(i)[5];
    if (flag == '+' || (flag == 'D' && !mc) || (flag == 'M' && mc)) {
      int32_t slot = code;
      if (JUCOMP(hollerith_text(code), QGCFIX.at(kNoCard), nnofix) > 0) slot = QGCFIX.I(kBlank);
      QGCFIX.I(kSlots + k - 1) = slot;
    }
  }

  char version[64];
  std::snprintf(version, sizeof version, "%1d.%02d", QGCFIX.I(1), QGCFIX.I(2));
  print_line(std::string("    General fixup routine QGFIX called (version ") + version + "), calling sequence:", 1, 0);
  std::vector<std::string> lines;
  for (int k = 0; k < kEntries; ++k) {
    const int32_t code = QGCFIX.I(kSlots + k);
    if (code == QGCFIX.I(kBlank)) continue;
    for (int i = 1; i <= kEntries; ++i)
      if (QGCFIX.I(kCodes + i - 1) == code) lines.push_back("  " + hollerith_text(code) + "  " + entry(i).substr(7));
  }
  print_line("   " + std::string(70, '='), 0, lines.empty() ? 2 : 1);
  for (std::size_t n = 0; n < lines.size(); ++n) print_line(lines[n], 0, n + 1 == lines.size() ? 1 : 0);
  return true;
}

bool smearing_on() {
  for (int k = 1; k <= 5; ++k)
    if (QGSMDR.R(k) != 1.0f) return true;
  return false;
}

// Runs the fix-up of code when its condition holds; true when it counts as
// applied.
enum class Run { skipped, applied, not_recorded };
Run run(const std::string& code) {
  const int exp = CRO.I(cro::kExperiment);
  if (code == "SIZL") {
    if (exp % 1000 < 2) return Run::skipped;
    QGSIZL();
  } else if (code == "PSCA") {
    QGPSCA();
  } else if (code == "PMAG") {
    QGPMAG();
  } else if (code == "ZCON") {
    int ierr = 0;
    QGZCON(0, nullptr, ierr);
  } else if (code == "SMGL") {
    if (!smearing_on()) return Run::skipped;
    QGSMGL();
  } else if (code == "DXBT") {
    int status = 0;
    QGDXUP(status);
    if (status != 0) return Run::not_recorded;
  } else if (code == "LOSS") {
    QGLOSC(0, 0.13956755f, 1);
  } else if (code == "TEFX") {
    QGTEFX();
  } else if (code == "PEFX") {
    QGPEFX();
  } else if (code == "CUFX") {
    if (exp != 11) return Run::skipped;
    if (!present("CU")) {
      REPORT("QGFIX", 6, Severity::error, "Can not do CUFX since CU not linked, no EB recalibration done");
      REPORT("QGFIX", 7, Severity::error, "You have to link with CU if you want to use CUFX");
      return Run::not_recorded;
    }
    CUHEAD();
    CUALL();
  } else if (code == "EBCO") {
    float eout = 0, thout = 0, sige = 0, sigth = 0;
    QGEBCO(1, 0, 0, 0, 0, eout, thout, sige, sigth);
  } else if (code == "EBSM") {
    QGEBSM(QGCESM.R(qgfd::kEbSmear) != 1.0f ? QGCESM.R(qgfd::kEbSmear) : ebsm_table(exp));
  } else if (code == "HTFX") {
    QGHTFX();
  } else if (code == "HPFX") {
    QGHPFX();
  } else if (code == "FDFX") {
    if (exp % 1000 < 4) return Run::skipped;
    QGFDFX();
  } else if (code == "FPFX") {
    QGFPFX();
  } else if (code == "FEFX") {
    if (exp <= 1000) return Run::skipped;
    QGFEFX();
  } else if (code == "GCFX") {
    QGGCFX();
  } else if (code == "PHYS") {
    QGPHYS();
  } else {
    return Run::skipped;
  }
  return Run::applied;
}

void apply_catalogue() {
  if (first_call && !settle_sequence()) return;
  QGFUNS();
  for (int k = 1; k <= kEntries; ++k) {
    const int32_t word = QGCFIX.I(kSlots + k - 1);
    if (word == QGCFIX.I(kBlank)) continue;
    const std::string code = hollerith_text(word);
    if (QGFIXD(code)) {
      REPORT("QGFIX", 10 + k, Severity::warning, "Fixup routine already applied: " + code);
      continue;
    }
    if (run(code) != Run::applied) continue;
    ++QGCFIX.I(kCount);
    QGCFIX.I(kApplied + k - 1) = word;
  }
}

}  // namespace

namespace {
bool g_qgfixi_loaded = false;
void forget_qgfixi() { g_qgfixi_loaded = false; }
}  // namespace
XTAVO_JOB_RESET(forget_qgfixi, kDst)

void QGFIXI() {
  if (!g_qgfixi_loaded) {
    for (int i = 1; i <= kEntries; ++i) {
      std::string text(60, ' ');
      if (i <= static_cast<int>(kCatalogue.size())) {
        const Entry& e = kCatalogue[i - 1];
        text.replace(0, 4, e.code);
        text.replace(5, 1, e.flag);
        text.replace(7, std::string(e.text).size(), e.text);
      }
      fortran::hollerith_pack(text, std::span<int32_t>(QGCHFX.at(15 * (i - 1) + 1), 15));
    }
    g_qgfixi_loaded = true;
  }
  QGCFIX.I(1) = 2;
  QGCFIX.I(2) = 4;
  QGCFIX.I(kBlank) = hollerith("    ");
  QGCFIX.I(kAll) = hollerith("ALL ");
  for (int i = 1; i <= kEntries; ++i) QGCFIX.I(kCodes + i - 1) = hollerith(entry(i).substr(0, 4));
  for (int k = 0; k < kEntries; ++k) {
    QGCFIX.I(kCard + k) = QGCFIX.I(kNoCard + k) = QGCFIX.I(kBlank);
    QGCFIX.I(kSlots + k) = QGCFIX.I(kBlank);  // no sequence until the first stage-0 call
  }
  QGCFIX.I(kCard) = QGCFIX.I(kAll);
  FFKEY("QGFIX", QGCFIX.at(kCard), kEntries, "HOLL");
  FFKEY("QGNOFIX", QGCFIX.at(kNoCard), kEntries, "HOLL");
  for (int k = 0; k < kEntries; ++k) QGCFIX.I(kApplied + k) = QGCFIX.I(kBlank);
  QGCFIX.I(kLastRun) = QGCFIX.I(kLastEvent) = 0;
  QGCESM.R(qgfd::kEbSmear) = 1.0f;
  FFKEY("QGEBSM", QGCESM.rat(qgfd::kEbSmear), 1, "REAL");
  first_call = true;
}

bool QGFIXD(const std::string& code) {
  const int32_t w = hollerith(code.substr(0, 4));
  for (int k = 0; k < kEntries; ++k)
    if (QGCFIX.I(kApplied + k) == w) return true;
  return false;
}

int qgfix::applied_to_current_event() {
  if (QGCFIX.I(kLastRun) != CRO.I(cro::kRun) || QGCFIX.I(kLastEvent) != CRO.I(cro::kEvent)) return 0;
  return QGCFIX.I(kCount);
}

void QGFIX(int step) {
  if (step == 10) copy_tracks();
  bookkeeping();
  if (step == 0) apply_catalogue();
}

// The FD fix-up cards. Only the FD monitoring reads them: the first QGFDFX
// value as a switch and QGFDEMIN as its energy threshold.
void QGFDIN() {
  QGFDCT.I(qgfd::kFdbt) = 0;
  FFKEY("QGFDBT", QGFDCT.at(qgfd::kFdbt), 1, "LOGICAL");
  QGFDCT.I(qgfd::kFbpos) = 0;
  FFKEY("QGFBPOS", QGFDCT.at(qgfd::kFbpos), 1, "LOGICAL");
  QGFDCT.I(qgfd::kFdfx) = QGFDCT.I(qgfd::kFdfx + 1) = 0;
  FFKEY("QGFDFX", QGFDCT.at(qgfd::kFdfx), 2, "LOGICAL");
  QGFDCT.R(qgfd::kFdemin) = 5.0f;
  FFKEY("QGFDEMIN", QGFDCT.rat(qgfd::kFdemin), 1, "REAL");
  REPORT("QGFDIN", 1, Severity::info, "Initialised");
}
