// The LL summary of cuts and options.
#include <string>

#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "kernlib/kernlib.hpp"
#include "physics/leptons/leptons.hpp"

namespace {

// Prints the cuts and options now in force as a text report. LLPCUT stores the output unit in
// g_lun before anything is written, because the printing helpers send their lines through put to
// that unit. It lists the options that are switched on, then prints the sections for definitions,
// preselection, vetoes and classification, with a short note in place of a stage that is off. The
// sections read the cut blocks word by word, so the labels here and the code that applies the cuts
// must agree on the word numbers.
int g_lun = 6;
void put(const std::string& l) { fortran::uwrite_line(g_lun, l); }
// Only the value 1 switches an option on; other nonzero values count as off.
bool on(int w) { return LLCONS.I(w) == 1; }

const std::string kStars(60, '*');
// Text left-justified in a field of n characters.
std::string padded(std::string s, size_t n) {
  // Resizing cuts as well as fills: text longer than n loses its end, which keeps the value column
  // in place.
  s.resize(n, ' ');
  return s;
}
// The title line is 5 + 54 + 2 = 61 characters, the same as a blank and the 60 stars, so the frame
// closes. A change to one width needs the others changed too.
void box(const char* title) {
  put(" ");
  put(" " + kStars);
  put(" *   " + padded(title, 54) + " *");
  put(" " + kStars);
}
void group(const char* title) {
  put(" ");
  put(std::string(" ") + title);
}
// A label with its value in column 60.
void real(const std::string& label, float v) {
  put(padded(" " + label, 59) + fortran::field(fortran::F(10, 3, v)));
}
// A label with the four zone values of words w..w+3 from column 60.
template <class Block>
void reals(const std::string& label, const Block& b, int w) {
  // Reads four words in a row, so w + 3 must still lie in the block. The electron-pair calls start
  // at 7, 11, 15, 19 and 23 and so use up words 7 to 26.
  put(padded(" " + label, 59) + fortran::format(fortran::F(10, 3, b.R(w)), fortran::F(10, 3, b.R(w + 1)),
                                                fortran::F(10, 3, b.R(w + 2)), fortran::F(10, 3, b.R(w + 3))));
}
// The blocks mix integers and floats without marking which is which. The caller picks integer or
// real, and the choice has to match the way the cut code reads the word.
void integer(const std::string& label, int v) { put(padded(" " + label, 59) + fortran::field(fortran::I(10, v))); }
void not_performed(const char* what, const char* opt) {
  put(" ");
  put(std::string(" ") + what + " was not performed -");
  put(std::string("   specify the '") + opt + "' option on the LLSTEER card to perform it");
}
void users(const char* title, const fortran::Common<5>& b) {
  group(title);
  put(fortran::format(fortran::X(3), fortran::F(10, 3, b.R(1)), fortran::F(10, 3, b.R(2)), fortran::F(10, 3, b.R(3)),
                      fortran::F(10, 3, b.R(4)), fortran::F(10, 3, b.R(5))));
}

// Expects five words in a row from first, four floats and then an integer hit count. The calls
// with 1, 6 and 11 cover words 1 to 15 of LLDEFC; the muon cuts begin at 16.
void track_group(const char* title, int first) {
  group(title);
  real("minimum pt", LLDEFC.R(first));
  real("maximum D0", LLDEFC.R(first + 1));
  real("maximum Z0", LLDEFC.R(first + 2));
  real("maximum first-hit radius", LLDEFC.R(first + 3));
  integer("minimum number of CJ+CV+CZ hits", LLDEFC.I(first + 4));
}

void definitions() {
  box("Track/Cluster Cuts");
  track_group("Normal track definition cuts", 1);
  track_group("High pt track definition cuts", 6);
  track_group("Definition cuts for tracks used in cosmic rejection", 11);
  group("Muon definition cuts");
  integer("minimum number of MB hits for muons", LLDEFC.I(16));
  integer("minimum number of ME hits for muons", LLDEFC.I(17));
  integer("minimum number of hadron-calorimeter strips for muons", LLDEFC.I(18));
  real("maximum number of strips per layer for muons", LLDEFC.R(19));
  integer("demand one of the last layers for HCAL muons", LLDEFC.I(20));
  // LLMONT uses this word too, as the lower limit on the true momenta of the pair.
  real("minimum momentum of tracks for muon-chamber muons", LLDEFC.R(21));
  real("minimum momentum of tracks for calorimeter muons", LLDEFC.R(22));
  real("maximum energy of the associated cluster", LLDEFC.R(23));
  real("minimum sine for track/ECAL match", LLDEFC.R(24));
  real("minimum sine for track/TOF match", LLDEFC.R(25));
  real("sine of the cone angle for ECAL sums", LLDEFC.R(26));
  real("minimum sine for track/muon match", LLDEFC.R(27));
  integer("option for determining theta of tracks", LLDEFC.I(28));
  integer("number of MB+ME hits for muon identification", LLDEFC.I(29));
  integer("option for using the muon trigger for muon id", LLDEFC.I(30));
  group("Cluster definition cuts");
  real("high energy cluster cut", LLDEFE.R(1));
  real("medium energy cluster cut", LLDEFE.R(2));
  real("minimum cluster energy in the barrel lead glass", LLDEFE.R(3));
  real("minimum cluster energy in the end-cap lead glass", LLDEFE.R(4));
  integer("minimum number of blocks in the end cap", LLDEFE.I(5));
  real("maximum energy fraction of the most energetic block", LLDEFE.R(6));
  real("minimum FD cluster energy", LLDEFE.R(7));
}

void preselections() {
  box("Event Preselection Cuts");
  group("Charged-track event preselection cuts");
  // Written out directly because integer has room for one value only; the first number ends in
  // column 69 and the second in column 82.
  put(padded(" # of tracks in range", 59) + fortran::field(fortran::I(10, LLCUCD.I(1))) + " to" +
      fortran::field(fortran::I(10, LLCUCD.I(2))));
  group("EM calorimeter event preselection cuts");
  integer("minimum number of high energy clusters", LLCUEC.I(1));
  real("back-to-back cone: cosine below", LLCUEC.R(2));
  group("ME track event preselection cuts");
  integer("maximum number of segments for the track", LLCUME.I(1));
  real("projected distance from the vertex below", LLCUME.R(2));
  users("USER defined event preselection cuts", LLUSEL);
}

void vetoes() {
  box("Event Veto Cuts");
  group("Multi-hadron event veto cuts");
  integer("number of charged tracks above", LLCUQQ.I(1));
  integer("number of em clusters above", LLCUQQ.I(2));
  integer("sum of tracks and clusters above", LLCUQQ.I(3));
  group("Cosmic ray event veto cuts");
  // Word 13 only chooses the sentence. The thresholds that follow are printed for each option,
  // even when the default branch says that no cosmic cuts are applied.
  switch (LLCUCO.I(13)) {
    case 1: put(" if an event fails the tof cuts it is rejected."); break;
    case 2: put(" if an event fails the track cuts it is rejected."); break;
    case 3: put(" if an event fails EITHER the track OR tof cuts it is rejected."); break;
    case 4: put(" if an event fails BOTH the track AND tof cuts it is rejected."); break;
    case 5:
      put(" barrel: apply tof cuts");
      put(" endcap: apply track cuts");
      break;
    case 6:
      put(" barrel: apply tof/tight vertex cuts");
      put(" endcap: apply tof/loose vertex cuts");
      break;
    default:
      put(" *** Warning *** option out of range -");
      put(" No cosmic cuts are applied");
      break;
  }
  real("minimum time difference of back-to-back TOF hits", LLCUCO.R(1));
  real("maximum time difference of back-to-back TOF hits", LLCUCO.R(2));
  real("minimum velocity from the pair", LLCUCO.R(3));
  real("maximum velocity from the pair", LLCUCO.R(4));
  integer("minimum number of TOF bars hit", LLCUCO.I(5));
  real("minimum time for a TOF bar to be counted", LLCUCO.R(6));
  real("maximum time for a TOF bar to be counted", LLCUCO.R(7));
  integer("absolute timing also for back-to-back pairs", LLCUCO.I(8));
  real("loose cut on the sum of abs(D0)", LLCUCO.R(9));
  real("loose cut on the sum of Z0", LLCUCO.R(10));
  real("tight cut on the sum of abs(D0)", LLCUCO.R(11));
  real("tight cut on the sum of Z0", LLCUCO.R(12));
  users("USER defined event veto cuts", LLVETU);
}

void classes() {
  box("Event Classification Cuts");
  group("Bhabha classification cuts");
  // LLMONT reads this word as well, to limit the photons that enter its visible energy.
  real("maximum cos(theta) of em clusters", LLCUBH.R(1));
  real("total energy / Ecm", LLCUBH.R(2));
  real("(E1+E2+E3) / Etot", LLCUBH.R(3));
  real("E1 / Etot", LLCUBH.R(4));
  // Two runs of four zone words: zone 3 takes E2 / Ebeam from word 7 and Etot / Ecm from word 11.
  // Word 13 comes right after the second run.
  for (int z = 1; z <= 4; ++z) real("E2 / Ebeam in zone " + std::to_string(z), LLCUBH.R(4 + z));
  for (int z = 1; z <= 4; ++z) real("Etot / Ecm in zone " + std::to_string(z), LLCUBH.R(8 + z));
  real("acollinearity of the largest clusters", LLCUBH.R(13));
  group("Barrel Electron Pair classification cuts");
  integer("Maximum number of e.m. clusters", LLCUEP.I(1));
  integer("Maximum number of tracks", LLCUEP.I(2));
  integer("Analysis option", LLCUEP.I(3));
  integer("NTUPL filling", LLCUEP.I(4));
  real("Maximum |cos| of em cluster", LLCUEP.R(5));
  real("|cos| acceptance for barrel e-pair", LLCUEP.R(6));
  // The zone line and the four cut lines under it share their columns, so each cut can be read
  // below the zone it belongs to.
  reals("|cos| zones for em energy cut", LLCUEP, 7);
  reals("Ecl cut for E1", LLCUEP, 11);
  reals("Ecl cut for E2", LLCUEP, 15);
  reals("E   cut for Total em energy", LLCUEP, 19);
  reals("Cut for total E**2+P**2", LLCUEP, 23);
  real("Cut on acollinearity of e-pair (deg)", LLCUEP.R(27));
  real("Minimum energy(GeV) for e candidate", LLCUEP.R(28));
  real("Minimum PT(GeV) for e track", LLCUEP.R(29));
  real("cluster-track matching in Phi  (deg)", LLCUEP.R(30));
  real("in Theta(deg)", LLCUEP.R(31));
  real("For MC events: Energy rescaling", LLCUEP.R(32));
  real("Energy smearing", LLCUEP.R(33));
  group("Muon pair classification cuts");
  // The words of this group are those LLCMP tests. A value of 1 here also makes it skip the tests
  // on acceptance, acollinearity and energy sum.
  integer("minimum number of muon candidates", LLCUMP.I(1));
  real("maximum cosine of phi diff between muons", LLCUMP.R(2));
  real("maximum cos(theta) for mu to be counted", LLCUMP.R(3));
  integer("minimum number of muons in MB.ME acceptnce", LLCUMP.I(4));
  // In degrees: LLCMP converts its angle before comparing with this word. The three btb limits at
  // the end of the group are compared in radians, where 0.1 is about 5.7 degrees.
  real("maximum acolinearity angle between muons", LLCUMP.R(5));
  real("minimum sum P(muons) + E(cluster) / Ecm ", LLCUMP.R(6));
  const int bits = LLCUMP.I(7);
  integer("asymmetry measurement option ", bits);
  // Each set bit adds its own line, counted from 1 at the lowest. An option of 13 = 1 + 4 + 8
  // prints the lines for bits 1, 3 and 4.
  if (JBIT(bits, 1)) put(" require CV stereo and CZ hits for barrel tracks");
  if (JBIT(bits, 2)) put(" cuts on the quality of the charge determination");
  if (JBIT(bits, 3)) put(" asymmetry from one charge only");
  if (JBIT(bits, 4)) put(" (with bit 3) positive tracks");
  real("minimum sum E(clusters) ", LLCUMP.R(8));
  integer("Number of tracks (high pt quality cuts) <=", LLCUMP.I(9));
  integer("strategy for filling ntuple ", LLCUMP.I(10));
  // The value limits which events get a row in LLCMP; one outside -1 to 3 prints no explanation.
  switch (LLCUMP.I(10)) {
    case -1:
      put(" even if there are no muon candidates, fill ntuple");
      put(" if there are b-to-b muon chamber tracks or em clus");
      break;
    case 0: put(" dummy ntuple record even for events with no muons"); break;
    case 1: put(" require at least one muon candidate to fill ntuple"); break;
    case 2: put(" require at least two muon candidates to fill ntuple"); break;
    case 3: put(" fill ntuple only if event selected as a muon pair"); break;
    default: break;
  }
  real("maximum MUACOL for btb classification ", LLCUMP.R(11));
  real("maximum ECACOL for btb classification ", LLCUMP.R(12));
  real("maximum PSACOL for btb classification ", LLCUMP.R(13));
  group("Tau pair classification cuts");
  // In word order, label k - 1 for word k; entries such as "below" continue the line before them.
  static const char* const kTau[18] = {"muon flag limit",
                                       "Bhabha rejection: ECAL upper limit",
                                       "cos(theta) cut for the next two cuts",
                                       "ECAL+track upper limit",
                                       "or ECAL upper limit",
                                       "two-photon rejection: ECAL+track lower limit",
                                       "solid angle: cos(theta)",
                                       "cosmics: maximum cos(theta) for the TOF veto",
                                       "maximum d0 minimum",
                                       "maximum average z0",
                                       "hadrons: number of tracks below",
                                       "tracks + clusters below",
                                       "number of charged cones above",
                                       "below",
                                       "maximum acollinearity angle",
                                       "half angle of the cone analysis",
                                       "minimum energy of a charged cone",
                                       "ntuple strategy"};
  for (int k = 1; k <= 18; ++k) {
    // Says which words are integers: 1, 11 to 14 and 18. It must be kept in step with the table,
    // or a value is printed as the wrong type.
    const bool is_int = k == 1 || (k >= 11 && k <= 14) || k == 18;
    if (is_int) integer(kTau[k - 1], LLCUTP.I(k));
    else real(kTau[k - 1], LLCUTP.R(k));
  }
  group("Lepton pair classification cuts");
  real("dummy", LLCULL.R(1));
  users("USER defined classification cuts", LLCLAU);
}

}  // namespace

// Reads the common blocks without changing them, so they have to be filled before the call. g_lun
// keeps the unit after the return.
void LLPCUT(int lun) {
  g_lun = lun;
  // The 1 in the first column is the Fortran printer control for a new page.
  put(fortran::format("1", fortran::A(">>>>>>>>>>"), " Summary of cuts and options for LL207 ", fortran::A("<<<<<<<<<<")));
  box("Options specified on LLSTEER card");
  if (on(llc::kNull)) {
    put(" NULL : completely switch off the LL processing");
    put(std::string(130, '='));
    return;
  }
  struct Line {
    int word;
    const char* text;
  };
  // The order here is the order of printing. JOIN and CONV each have two option words with the
  // same text, so the line appears twice when both are on.
  static constexpr Line kLines[] = {
      {llc::kFill, " FILL : fill the PTRAK common block"},
      {llc::kSele, " SELE : perform the event preselection"},
      {llc::kVeto, " VETO : apply the event vetoes"},
      {llc::kClas, " CLAS : perform the event classification"},
      {llc::kNtup, " NTUP : book and fill ntuples"},
      {llc::kNout, " NOUT : write the ntuple rows"},
      {llc::kSkip, " SKIP : stop the selection of uninteresting events early"},
      {llc::kHotc, " HOTC : reject hot clusters"},
      {llc::kStat, " STAT : fill the statistics histogram"},
      {llc::kTrig, " TRIG : test the trigger conditions"},
      {llc::kFdcl, " FDCL : use the clusters of the FD detector"},
      {llc::kJoin, " JOIN : try to join up split tracks"},
      {llc::kConv, " CONV : find photon conversions"},
      {llc::kJoiz, " JOIN : try to join up split tracks"},
      {llc::kConz, " CONV : find photon conversions"},
  };
  for (const Line& l : kLines)
    if (on(l.word)) put(l.text);
  if (on(llc::kNtup)) {
    put(" ");
    put(" The following ntuples will be filled:");
    // Here any nonzero word prints a line, while the option words above must be exactly 1.
    if (LLNTUP.I(lln::kNvet)) put("   high multiplicity and cosmic ray vetos");
    if (LLNTUP.I(lln::kNcbh)) put("   Bhabha classification");
    if (LLNTUP.I(lln::kNcmp)) put("   muon pair classification");
    if (LLNTUP.I(lln::kNctp)) put("   tau pair classification");
    if (LLNTUP.I(lln::kNcep)) put("   e pair classification");
    if (LLNTUP.I(lln::kData)) put("   real data on input: no Monte-Carlo truth in the ntuple");
  }
  // One of the three stages is enough to print the definitions, which is why they are not tied to
  // a single option and have no note for the off case.
  if (on(llc::kSele) || on(llc::kVeto) || on(llc::kClas)) definitions();
  if (on(llc::kSele)) preselections();
  else not_performed("Event preselection", "SELE");
  if (on(llc::kVeto)) vetoes();
  else not_performed("Event veto", "VETO");
  if (on(llc::kClas)) classes();
  else not_performed("Event classification", "CLAS");
  put(std::string(130, '='));
}
