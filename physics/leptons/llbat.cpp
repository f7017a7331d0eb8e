// The LL event driver: beam-energy scaling of the cuts, the selection
// chain that sets the event-class word, its statistics and the ntuple rows.
#include <cstring>
#include <string>

#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "kernlib/kernlib.hpp"
#include "physics/leptons/leptons.hpp"
#include "fortran/job_state.hpp"

namespace {
// Beam energy in GeV for which the cuts were last set. Zero matches no event, since LLSETC turns
// away energies up to 40 GeV before comparing.
float g_saved_ebeam = 0.0f;
bool on(int w) { return LLCONS.I(w) == 1; }
}  // namespace

// The class word is cleared before the null switch is tested, so an event that is passed over
// reads 0 and not the last event's bits. The cuts are set before the arrays and selections run,
// and LLSTAT and LLNFIL come last because they read the finished word.
void LLBAT() {
  LLCODE() = 0;
  if (on(llc::kNull)) return;
  LLSETC();
  if (on(llc::kFill)) LLFILL();
  LLSELE();
  if (on(llc::kStat)) LLSTAT();
  if (on(llc::kNtup)) LLNFIL();
}

void LLSETC() {
  const int mev = CRO.I(cro::header(hword::kEbea));
  // An unusable energy leaves both the cuts and the saved energy of the last good event in force.
  if (mev <= 40000) {
    REPORT("LLSETC", 1, Severity::error, "Weird beam energy, can not set cuts");
    return;
  }
  const float e = float(mev) * 0.001f;
  // Exact comparison is enough here, because the same integer header word converts to the same
  // float each time.
  if (e == g_saved_ebeam) return;
  g_saved_ebeam = e;
  // Below 50 GeV the three cuts are fixed card values. From 50 GeV up they scale with the beam
  // energy, so a factor of 0.1 at 100 GeV would give a cut of 10.
  if (e < 50.0f) {
    LLDEFC.R(lldef::kPtmnch) = LLDEFC.R(lldef::kPtLow);
    LLDEFE.R(lldef::kEchhec) = LLDEFE.R(lldef::kEchLow);
    LLDEFE.R(lldef::kEmedec) = LLDEFE.R(lldef::kEmeLow);
    return;
  }
  LLDEFC.R(lldef::kPtmnch) = e * LLDEFC.R(lldef::kPtFactor);
  LLDEFE.R(lldef::kEchhec) = e * LLDEFE.R(lldef::kEchFactor);
  LLDEFE.R(lldef::kEmedec) = e * LLDEFE.R(lldef::kEmeFactor);
  REPORT("LLSETC", 1, Severity::info,
         fortran::format("New value for PTMNCH: ", fortran::F(10, 3, LLDEFC.R(lldef::kPtmnch))));
  REPORT("LLSETC", 2, Severity::info,
         fortran::format("New value for ECHHEC: ", fortran::F(10, 3, LLDEFE.R(lldef::kEchhec))));
  REPORT("LLSETC", 3, Severity::info,
         fortran::format("New value for EMEDEC: ", fortran::F(10, 3, LLDEFE.R(lldef::kEmedec))));
}

void LLSELE() {
  const bool skip = on(llc::kSkip);
  // A reference, so each skip test below sees the bits added by the routines that have just run.
  const int32_t& code = LLCODE();
  using ll::run_selection;
  // The record is of this call's routines only (a session's would grow
  // with every event).
  ll::selection_answers().calls.clear();
  if (on(llc::kSele)) {
    run_selection(0, LLSCD);
    run_selection(1, LLSEC);
    run_selection(2, LLSME);
    run_selection(3, LLSUS);
    // Bits 1 to 4 are the preselection bits. With skipping on, an event that has none of them goes
    // no further.
    if (skip && JBYT(code, 1, 4) == 0) return;
  }
  if (on(llc::kVeto)) {
    run_selection(4, LLVQQ);
    if (skip && JBIT(code, 5)) return;
    run_selection(5, LLVCO);
    run_selection(6, LLVUS);
    if (skip && JBIT(code, 7)) return;
  }
  if (on(llc::kClas)) {
    run_selection(7, LLCBH);
    run_selection(8, LLCEP);
    // Bit 6 is tested here and not beside bits 5 and 7, so an event carrying it has still been
    // through LLCBH and LLCEP.
    if (skip && JBIT(code, 6)) return;
    run_selection(9, LLCMP);
    run_selection(10, LLCTP);
    run_selection(11, LLCLL);
    run_selection(12, LLCUS);
  }
}

void LLSTAT() {
  HCDIR("//PAWC/LL", " ");
  const int32_t code = LLCODE();
  // Bins 1 to 15 count the single bits, 16 all events, 17 those with a preselection bit and 18
  // those with any of bits 5 to 7. A code of 129 (bits 1 and 8) fills bins 1, 8, 16 and 17.
  for (int b = 1; b <= 15; ++b)
    if (JBIT(code, b)) HF1(1, float(b), 1.0f);
  HF1(1, 16.0f, 1.0f);
  if (JBYT(code, 1, 4) != 0) HF1(1, 17.0f, 1.0f);
  if (JBYT(code, 5, 3) != 0) HF1(1, 18.0f, 1.0f);
}

void LLNFIL() {
  if (!on(llc::kNout)) return;
  HCDIR("//PAWC/LL", " ");
  const float code = float(LLCODE());
  const bool bh = LLCCBH.I(1) != 0, mp = LLCCMP.I(4) != 0, tp = LLNCTP.I(1) != 0;
  if (on(llc::kVeto) && LLNVET.I(1) != 0) {
    LLNVET.R(8) = code;
    // The veto row is written only for events that also have a Bhabha, muon-pair or tau-pair row.
    if (bh || mp || tp) HFN(500, LLNVET.rat(6));
  }
  if (!on(llc::kClas)) return;
  if (bh) {
    LLCCBH.R(8) = code;
    LLCCBH.R(9) = float(LLCCBH.I(4));
    HFN(800, LLCCBH.rat(5));
  }
  if (mp) {
    HF1(903, 5.0f, 1.0f);
    // Column k of the muon-pair row is word 11 + k.
    auto col = [](int k) -> float& { return LLCCMP.R(11 + k); };
    // The row handed to HFN starts at word 12 and holds floats, so integer words kept outside it
    // are converted into their columns first.
    col(5) = code;
    col(6) = float(LLCCMP.I(6));
    col(7) = float(LLCCMP.I(7));
    col(44) = float(LLCCMP.I(201));
    col(74) = float(LLCCMP.I(8));
    col(75) = float(LLCCMP.I(9));
    col(79) = float(LLCCMP.I(202));
    col(110) = float(LLCCMP.I(10));
    col(111) = float(LLCCMP.I(11));
    col(115) = float(LLCCMP.I(203));
    HFN(900, LLCCMP.rat(12));
  }
  if (tp) HFN(1000, LLNCTP.rat(2));
  if (LLNCEP.I(1) != 0) {
    HF1(1303, 5.0f, 1.0f);
    HFN(1300, LLNCEP.rat(2));
  }
}

// The record of LLSELE's calls: each routine's name in the order called
// and the bits a test adds after it.
namespace {
constexpr const char* kSelNames[14] = {"LLSCD", "LLSEC", "LLSME", "LLSUS", "LLVQQ", "LLVCO", "LLVUS",
                                       "LLCBH", "LLCEP", "LLCMP", "LLCTP", "LLCLL", "LLCUS", ""};
}  // namespace

void ll::run_selection(int k, void (*routine)()) {
  routine();
  auto& a = selection_answers();
  a.calls += kSelNames[k];
  a.calls += ' ';
  // Added after the routine has run, so a test's bits reach the skip tests in LLSELE as if the
  // routine had set them. They can set bits but not clear any.
  LLCODE() |= a.bits[size_t(k)];
}

ll::SelectionAnswers& ll::selection_answers() {
  static SelectionAnswers a;
  return a;
}
int ll::selection_index(const char* name) {
  for (int k = 0; k < 13; ++k)
    if (std::strcmp(name, kSelNames[k]) == 0) return k;
  return -1;
}
void ll::reset() {
  // Makes the next LLSETC set the cuts again even if the beam energy is the same.
  g_saved_ebeam = 0.0f;
  selection_answers() = {};
}
XTAVO_JOB_RESET(ll::reset, kProcessor)

