/*
 * Prints the settings held in CGFFRD and CGCNTR as labelled lines, one section after another, and
 * marks the job done in CGFFRD itself. ZANDIV runs the section functions in a fixed order, and
 * they build their lines with a few small helpers that end in out(), which writes to the unit
 * named in CGGLOB. That unit and the settings must therefore be in place before the first call.
 * Most of the code pairs a label with a word number, so the labels and the block's layout have to
 * change together. One setting, the eighth peak shape parameter, may be altered on the way.
 */
#include "addons/zandiv.hpp"

#include <cmath>
#include <string>

#include "fortran/format.hpp"
#include "fortran/units.hpp"

namespace {

using fortran::F;
using fortran::I;
using fortran::X;

// The unit is looked up for each line, so CGGLOB word 1 must hold a valid unit number before
// anything is printed.
void out(const std::string& line) { fortran::uwrite_line(CGGLOB.I(1), line); }

// A label and its values, list-directed.
void ints(const char* text, int first, int last = 0) {
  std::string l = text;
  // With last left at 0 only the word at first is printed; a range such as 16 to 18 puts three
  // values on one line.
  for (int k = first; k <= (last ? last : first); ++k) l += fortran::listed(CGFFRD.I(k));
  out(l);
}
// Same scheme as ints(), but the words are read as reals. The caller picks the function that
// matches how the word was stored, since nothing here checks it.
void reals(const char* text, int first, int last = 0) {
  std::string l = text;
  for (int k = first; k <= (last ? last : first); ++k) l += fortran::listed(CGFFRD.R(k));
  out(l);
}
// Takes two consecutive words of CGCNTR, not of CGFFRD: first = 646 prints words 646 and 647.
void window(const char* text, int first) {
  out(text + fortran::listed(CGCNTR.R(first)) + fortran::listed(CGCNTR.R(first + 1)));
}

// The activation-function parameters: nine to a line, 8.4 each, on the
// standard output.
void network(const char* heading, std::initializer_list<std::pair<int, int>> groups) {
  // Only the heading is sent to unit 6. The rows below go through out() to the unit in CGGLOB, so
  // with another unit there the numbers stand in the printout without their heading.
  fortran::uwrite_line(6, heading);
  for (auto [first, last] : groups) {
    fortran::Line l;
    l << X(1);
    // Each value takes eight columns with four decimals, so nine of them and the leading blank
    // make 73 columns. The widest values that fit are 999.9999 and -99.9999.
    for (int k = first; k <= last; ++k) l << F(8, 4, CGFFRD.R(k));
    // Each group ends its own line, so the way the callers cut the ranges decides the row lengths;
    // nothing here wraps a longer range.
    out(l.take());
  }
}

const char* const kRule = " ----------------------------------------------";

// Opens the printout, so the blank line and the framed title come from here; windows_and_bins()
// closes it with the same rule and a blank. Apart from the texts, everything printed here is an
// integer word.
void steering() {
  out(" ");
  out(kRule);
  out(" --- CG will use the following parameters:  ---");
  out(kRule);
  out(" --- Steering options");
  const char* steer[] = {" CGSTEER(1) ( NumIts        ) =", " CGSTEER(2) ( CHRG subtr.   ) =",
                         " CGSTEER(3) ( Use EndCap    ) =", " CGSTEER(4) ( Widths fixed  ) =",
                         " CGSTEER(5) ( Fancy veto    ) =", " CGSTEER(6) ( Flat file     ) =",
                         " CGSTEER(7) ( Kill HOT blocs )=", " CGSTEER(8) ( Excl. veto opt.)=",
                         " CGSTEER(9) ( angle correct.) =", " CGSTEER(10) ( Add peaks )    =",
                         " CGSTEER(11) ( Track sub )    ="};
  // Label n goes with word 3 + n, so CGSTEER(11) is word 14, just before the CGPRINT word 15.
  for (int k = 0; k < 11; ++k) ints(steer[k], 4 + k);
  out(" --- Particle reconstruction options");
  // choices_and_tracks() tests this same word against 9 to choose the track cut labels.
  ints(" CGRECON(1) ( Reconstruction ) =", 245);
  out(" CGDKCHAIN(1:7) ( MC TREE Reconstruction ) =");
  // Word 226 stands before the first arrow, 227 to 229 after it, and 230 to 232 after the arrow on
  // the next line. Each number is right-aligned in seven columns.
  out(fortran::format(" Decay :", I(7, CGFFRD.I(226)), " -> ", I(7, CGFFRD.I(227)), I(7, CGFFRD.I(228)),
                      I(7, CGFFRD.I(229))));
  out(fortran::format(X(19), " -> ", I(7, CGFFRD.I(230)), I(7, CGFFRD.I(231)), I(7, CGFFRD.I(232))));
  out(" --- Vertexing option");
  ints(" CGVERTEX(1) =", 185);
  out(" --- Steering options");
  const char* sel[] = {" CGEVTSEL( 1) ( ALL  ) =", " CGEVTSEL( 2) ( HIMS ) =", " CGEVTSEL( 3) ( TKMH ) =",
                       " CGEVTSEL( 4) ( taus ) =", " CGEVTSEL( 5) ( muon ) =", " CGEVTSEL( 6) ( e+e- ) =",
                       " CGEVTSEL( 7) ( NRH1 ) =", " CGEVTSEL( 8) ( NRH2 ) =", " CGEVTSEL( 9) ( WWQQ ) =",
                       " CGEVTSEL(10) ( WWQM ) =", " CGEVTSEL(11) ( WWQE ) =", " CGEVTSEL(12) ( WWQT ) ="};
  // The twelve options end at word 153. The next word, 154, is the printed flag, so this range
  // cannot grow without running into it.
  for (int k = 0; k < 12; ++k) ints(sel[k], 142 + k);
  out(" --- Print ou level of statistics");
  ints(" CGPRINT         =", 15);
  out(" --- Number of events with debug print out");
  ints(" CGDEBUG(1) (Light)   =", 106);
  ints(" CGDEBUG(2) (Medium)  =", 107);
  ints(" CGDEBUG(3) (Heavy)   =", 108);
  ints(" CGDEBUG(4) (Extreme) =", 109);
  out(" --- Scan of particular decay chains");
  ints(" CGSCAN  = ", 110);
}

// Prints the cuts and veto parameters from several separate stretches of CGFFRD, with the two
// network tables between them. The order of the lines is that of the printout, not of the words.
void peaks_and_vetoes() {
  out(" --- Cuts on blocs for peak fitting");
  const char* blo[] = {" CGBLOCUT(1) (min raw_E 3x3)(MeV)=", " CGBLOCUT(2) (min peak_E)(GeV)   =",
                       " CGBLOCUT(3) (closest trk angle) =", " CGBLOCUT(4) (Local Slope sign ) =",
                       " CGBLOCUT(5) (Max ang**2 to TRK) =", " CGBLOCUT(6) (Prob -histo 1 only)=",
                       " CGBLOCUT(7) (Prob -histo 2 only)=", " CGBLOCUT(8) (Prob -histo 3 only)=",
                       " CGBLOCUT(9) (Prob -histo 4 only)="};
  // Words 133 to 141; word 142 already belongs to the integer event selection printed by
  // steering().
  for (int k = 0; k < 9; ++k) reals(blo[k], 133 + k);
  out(" --- Acceptance in cos(theta) ");
  reals(" CGCSTCUT = ", 1);
  out(" --- Parameters for the Pi0 Veto prob.");
  const char* vet[] = {" CGVETPAR(1) (Centro p0)  =",     " CGVETPAR(2) (Centro p1)  =",
                       " CGVETPAR(3) (Sigma)      =",     " CGVETPAR(4) (P/T n.neib. gh) =",
                       " CGVETPAR(5) (P/T n.neib. gw) =", " CGVETPAR(6) (P/T n.neib. p0) =",
                       " CGVETPAR(7) (P/T neib. gh) =",   " CGVETPAR(8) (P/T neib. gw) =",
                       " CGVETPAR(9) (P/T neib. p0) ="};
  for (int k = 0; k < 9; ++k) reals(vet[k], 119 + k);
  out(" --- Parameters for the second Pi0 Veto prob.");
  const char* pip[] = {" CGPIPRO(1)  (Option 1)     =", " CGPIPRO(2)  (Min Egamma)   =",
                       " CGPIPRO(3)  (Min opening)  =", " CGPIPRO(4)  (Max opening)  =",
                       " CGPIPRO(5)  (Min Mass)     =", " CGPIPRO(6)  (Max Mass)     =",
                       " CGPIPRO(7)  (Min Epi0)     =", " CGPIPRO(8)  (Coff prob 1)  =",
                       " CGPIPRO(9)  (Coff prob 2)  =", " CGPIPRO(10) (Coff prob 3)  =",
                       " CGPIPRO(11) (Coff prob 4)  =", " CGPIPRO(12) (Coff prob 5)  ="};
  // Words 233 to 244, stopping just short of the integer word 245, which holds the reconstruction
  // option.
  for (int k = 0; k < 12; ++k) reals(pip[k], 233 + k);
  // Words 482 to 501 in three rows, with the lowest range printed last. The rows carry no word
  // numbers, so a reader depends on this order.
  network(" --- Parameters for activation function (G)", {{488, 494}, {495, 501}, {482, 487}});
  // The first fourteen rows alternate between two tables of 63 words, 302 to 364 and 365 to 427,
  // nine words from each in turn. The shorter rows that follow pass over 446 to 451, because those
  // words hold the CGEGLOB values that corrections() prints.
  network(" --- Parameters for activation function (P,E)",
          {{302, 310}, {365, 373}, {311, 319}, {374, 382}, {320, 328}, {383, 391}, {329, 337}, {392, 400},
           {338, 346}, {401, 409}, {347, 355}, {410, 418}, {356, 364}, {419, 427}, {470, 475}, {476, 481},
           {428, 433}, {434, 439}, {440, 445}, {452, 457}, {458, 463}, {464, 469}, {502, 506}, {507, 511}});
  out(" --- Cuts on pairs of peaks to VETO pi0");
  reals(" CGVETCUT(1) (Gamma Energy)  =", 40);
  reals(" CGVETCUT(2) (Neighbour   )  =", 41);
  reals(" CGVETCUT(3) (Raw bloc1/3X3) =", 42);
  // The labels step from 3 to 5 and the words from 42 to 44 together, so label n still means word
  // 39 + n; word 43 gets no line.
  reals(" CGVETCUT(5) (Resid. of fit) =", 44);
  reals(" CGVETCUT(6) (Width factor)  =", 45);
}

// The pi0, eta and Monte Carlo gamma cuts lie back to back in words 49 to 58, 59 to 68 and 69 to
// 72. Lengthening one list would print words of the next under the wrong label.
void pair_cuts() {
  out(" --- Cuts on pairs of peaks to pre-select pi0");
  const char* pi[] = {" CGPICUT(1) (Gamma Energy)  =", " CGPICUT(2) (Neighbour)     =",
                      " CGPICUT(3) (Raw bloc1/3X3) =", " CGPICUT(4) (Error on Raw)  =",
                      " CGPICUT(5) (Resid. of fit) =", " CGPICUT(6) (Width factor)  =",
                      " CGPICUT(7) ( (3X3)/Raw   ) =", " CGPICUT(8) ( (5X5)/Raw   ) =",
                      " CGPICUT(9) ( E*Theta_trk ) =", " CGPICUT(10) (NTUP:pi prob) ="};
  for (int k = 0; k < 10; ++k) reals(pi[k], 49 + k);
  out(" --- Cuts on pairs of peaks to pre-select eta");
  const char* eta[] = {" CGETACUT(1) (Gamma Energy)  =", " CGETACUT(2) (Neighbour)     =",
                       " CGETACUT(3) (Raw bloc1/3X3) =", " CGETACUT(4) (Error on Raw)  =",
                       " CGETACUT(5) (Resid. of fit) =", " CGETACUT(6) (Width factor)  =",
                       " CGETACUT(7) ( (3X3)/Raw   ) =", " CGETACUT(8) ( (5X5)/Raw   ) =",
                       " CGETACUT(9) ( E*Theta_trk ) =", " CGETACUT(10) (NTUP:ETAprob) ="};
  for (int k = 0; k < 10; ++k) reals(eta[k], 59 + k);
  out(" --- Cuts to pre-select eta prime");
  // The one eta prime cut lies apart from its neighbours in the printout, at word 85.
  reals(" CGETPCUT(1) (Gamma Energy)  =", 85);
  out(" --- Cuts on Monte-Carlo Gammas ");
  reals(" CGGAMCUT(1) (Gamma Energy)      =", 69);
  reals(" CGGAMCUT(2) (abs(cos(theta)))   =", 70);
  reals(" CGGAMCUT(3) (Production radius) =", 71);
  reals(" CGGAMCUT(4) (Detection radius)  =", 72);
}

// Prints ten lines, or 25 when the switch in word 176 also asks for the detailed cuts.
void conversions() {
  out(" --- Gammas conversion");
  const char* conv[] = {" CGCONV(1) (Switch)          =", " CGCONV(2) (max radius)      =",
                        " CGCONV(3) (max z)           =", " CGCONV(4) (min. momentum)   =",
                        " CGCONV(5) (flight-mom ang.) =", " CGCONV(6) (DISTB or NN outp)=",
                        " CGCONV(7) (Debug print out) =", " CGCONV(8) (Correct E loss ) =",
                        " CGCONV(9) (Max. Mass )      ="};
  for (int k = 0; k < 9; ++k) reals(conv[k], 176 + k);
  // The switch is a real and the comparison is strict: 3.0 leaves the cuts out, 3.5 prints them.
  // The values stay in the block either way.
  if (CGFFRD.R(cgffrd::kConversion) > 3.0f) {
    out(" --- Conversion CUTS (* -> if R<50 only)");
    const char* cut[] = {" CGCUCONV(1) (# CJ hits)       =", " CGCUCONV(2) (min d0 tracks)   =",
                         " CGCUCONV(3) (cos(theta))      =", " CGCUCONV(4) (min radius)      =",
                         " CGCUCONV(5) (xy distance)     =", " CGCUCONV(6) (xy -distance) *  =",
                         " CGCUCONV(7) (max d0 photon)   =", " CGCUCONV(8) (Min R1-Radius)   =",
                         " CGCUCONV(9) (Max R1-Radius)   =", " CGCUCONV(10) (endpoint/CZ)    =",
                         " CGCUCONV(11) (min dE/dx) *    =", " CGCUCONV(12) (Min Ecal-p) *   =",
                         " CGCUCONV(13) (xy event vtx)   =", " CGCUCONV(14) (Use trks once)  ="};
    // Words 279 to 292; the CGXEXP values begin right after, at 293.
    for (int k = 0; k < 14; ++k) reals(cut[k], 279 + k);
  }
}

// Prints the correction, smearing and selection constants. Unlike the other sections it can also
// write to CGFFRD, near its end, where the peak shape parameters are handled.
void corrections() {
  out(" --- Data global energy correction ");
  const char* glob[] = {" CGEGLOB(1) Constant in GeV       =", " CGEGLOB(2) Multiplicative factor =",
                        " CGEGLOB(3) Quadractic term       =", " CGEGLOB(4) Constant in GeV       =",
                        " CGEGLOB(5) Multiplicative factor =", " CGEGLOB(6) Quadractic term       ="};
  // These six words, 446 to 451, lie inside the stretch used by the network tables, whose row list
  // leaves them out.
  for (int k = 0; k < 6; ++k) reals(glob[k], 446 + k);
  out(" --- Monte Carlo Smearing ");
  const char* smear[] = {" CGSMEAR(1) TOF time              =", " CGSMEAR(2) TOF multiplicity      =",
                         " CGSMEAR(3) Shower energy/sqrt(E) =", " CGSMEAR(4) Shower Energy scale   =",
                         " CGSMEAR(5) Conversion estimator  =", " CGSMEAR(6) Multiplicity          =",
                         " CGSMEAR(7) PB Multiplicity       ="};
  for (int k = 0; k < 7; ++k) reals(smear[k], 206 + k);
  out(" --- Monte Carlo Association");
  // Words 512 to 514 are the last three of the block, so nothing can be added after them without
  // enlarging CGFFRD.
  reals(" CGASSMC(1) = ", 512);
  reals(" CGASSMC(2) = ", 513);
  reals(" CGASSMC(3) = ", 514);
  out(" --- Cuts on mass (min, max)");
  // Both limits share one line, the lower from word 2 and the upper from word 3.
  reals(" CGMASCUT = ", 2, 3);
  out(" --- Cuts to select D* ");
  const char* ds[] = {" CGDSCUT(1) ( Dstar energy ) =", " CGDSCUT(2) ( mD*-mD0 max  ) =",
                      " CGDSCUT(3) ( mD0 min )      =", " CGDSCUT(4) ( mD0 max )      =",
                      " CGDSCUT(5) ( mRHO min )     =", " CGDSCUT(6) ( mRHO max )     =",
                      " CGDSCUT(7) ( energy of pi0 )="};
  // Starts at word 155, directly behind the printed flag in 154.
  for (int k = 0; k < 7; ++k) reals(ds[k], 155 + k);
  out(" --- Cuts to select omega ");
  const char* om[] = {" CGOMCUT(1) (pi-g) Egamma    =", " CGOMCUT(2) (pi-g) Epi0      =",
                      " CGOMCUT(3) (pi-g) Convers.  =", " CGOMCUT(4) (pi-g) Pi0Prob   =",
                      " CGOMCUT(5) (pi-g) GamProb   =", " CGOMCUT(6) Lower mass window=",
                      " CGOMCUT(7) High mass window =", " CGOMCUT(8) (pi-g) prob cut  ="};
  // Words 168 to 175, ending just before the conversion switch in 176.
  for (int k = 0; k < 8; ++k) reals(om[k], 168 + k);
  out(" --- Coefficients for error**2 on bloc energy");
  // The label is a temporary string that lives until the end of the full expression, so the
  // pointer from c_str() stays valid throughout the call.
  for (int k = 0; k < 4; ++k) reals((" CGWEIGHT(" + std::to_string(k + 1) + ") = ").c_str(), 129 + k);
  out(" --- Association with presampler");
  const char* pres[] = {" CGPRES(1) ( Opt. for E-correct)  =", " CGPRES(2) ( Ang. cut (mult) )    =",
                        " CGPRES(3) ( Ang. cut (pos FIT) ) =", " CGPRES(4) ( Ang. cut (pos NFIT)) =",
                        " CGPRES(5) ( Error on E correct.) =", " CGPRES(6) ( TRK associated PB )  ="};
  for (int k = 0; k < 6; ++k) reals(pres[k], 162 + k);
  // The four CGTOF lines have no heading of their own and follow directly on the presampler block.
  reals(" CGTOF(1) ( Opt. for TOF)        =", 213);
  reals(" CGTOF(2) ( Phi cut )            =", 214);
  reals(" CGTOF(3) ( Theta cut )          =", 215);
  reals(" CGTOF(4) ( Z cut (cm) )         =", 216);
  out(" --- Coefficients for peak energy correction");
  // Longer coefficient sets are printed three to a line, the label giving the element numbers:
  // elements 1 to 3 are words 16 to 18, 4 to 6 are 19 to 21.
  reals(" CGECORPR(1-3) = ", 16, 18);
  reals(" CGECORPR(4-6) = ", 19, 21);
  reals(" CGECORPR(7-9) = ", 22, 24);
  out(" --- Coefficients for peak energy correction");
  reals(" CGECNOPR(1-3) = ", 25, 27);
  reals(" CGECNOPR(4-6) = ", 28, 30);
  out(" --- Error on peak energy correction");
  reals(" CGECOERR(1-3) = ", 99, 101);
  reals(" CGECOERR(4-6) = ", 102, 104);
  reals(" CGECOERR(7) = ", 105);
  out(" --- Coefficients for DST energy correction");
  reals(" CGEDSTPR(1-3) = ", 31, 33);
  reals(" CGEDSTPR(4-6) = ", 34, 36);
  reals(" CGEDSTPR(7-9) = ", 37, 39);
  out(" --- Peak shape parameters");
  reals(" CGPKPAR(1-3) = ", 111, 113);
  reals(" CGPKPAR(4-6) = ", 114, 116);
  // The seventh parameter is printed by itself because the eighth may still change before its line
  // is written.
  reals(" CGPKPAR(7)   = ", 117);
  // A first shape parameter of 99 switches the eighth off.
  if (std::lround(CGFFRD.R(cgffrd::kPeakShape1)) == 99) CGFFRD.R(cgffrd::kPeakShape8) = 0.0f;
  // This has to follow the test above, so that the printout shows the value left in the block.
  // With 98.6 in word 111, which rounds to 99, it prints 0; with 98.4 it prints word 118
  // unchanged. The zero remains in CGFFRD after the call.
  reals(" CGPKPAR(8)   = ", 118);
}

// Prints the histogram and n-tuple choices, then one of two versions of the track cuts, depending
// on the reconstruction option in word 245.
void choices_and_tracks() {
  out(" --- Choice of histogram");
  const char* h[] = {" CGHISTO(1) (pi0)       = ", " CGHISTO(2) (eta)       = ", " CGHISTO(3) (tracks)    = ",
                     " CGHISTO(4) (long vers.)= ", " CGHISTO(5) (MC)        = ", " CGHISTO(6) (photons)   = "};
  for (int k = 0; k < 6; ++k) ints(h[k], 246 + k);
  out(" --- Choice of n-tuple");
  ints(" CGNTUPLE = ", 84);
  out(" --- Choice of xE, xP for histograms");
  reals(" CGXEXP(1) (xE,xEc,xp,xpc)=", 293);
  reals(" CGXEXP(2) (scale)        =", 294);
  // Any option but 9 takes the ordinary labels and leaves at the return below, so the SIGMA+ cuts
  // are not printed.
  if (CGFFRD.I(cgffrd::kRecon) != 9) {
    out(" --- Charged track selection");
    const char* trk[] = {" CGTRKCUT(1) ( Ncj ) =", " CGTRKCUT(2) ( Ncz ) =", " CGTRKCUT(3) ( pT )  =",
                         " CGTRKCUT(4) ( d0 )  =", " CGTRKCUT(5) ( z0 )  =", " CGTRKCUT(6) ( fit ) =",
                         " CGTRKCUT(7) ( Ppi ) =", " CGTRKCUT(8) ( P k ) =", " CGTRKCUT(9) ( P p ) =",
                         " CGTRKCUT(10) (P e ) =", " CGTRKCUT(11) (sD0 ) ="};
    for (int k = 0; k < 11; ++k) reals(trk[k], 73 + k);
    return;
  }
  out(" --- Charged track selection, SIGMA+ VERSION");
  const char* trk[] = {" CGTRKCUT(1) ( NdEdx ) =", " CGTRKCUT(2) (CZ+endp) =", " CGTRKCUT(3) (LambdaV) =",
                       " CGTRKCUT(4) (d0c_MAX) =", " CGTRKCUT(5) (  z0   ) =", " CGTRKCUT(6) (CVs,SIz) =",
                       " CGTRKCUT(7) ( P(pi) ) =", " CGTRKCUT(8) ( P(K)  ) =", " CGTRKCUT(9) ( P(p)  ) =",
                       " CGTRKCUT(10) (D0cMIN) =", " CGTRKCUT(11) (sd0/d0) ="};
  // These are the same words, 73 to 83, as in the ordinary version. Only the labels differ, so
  // what each cut means depends on word 245.
  for (int k = 0; k < 11; ++k) reals(trk[k], 73 + k);
  out(" --- Cuts to select SIGMA + ");
  const char* sp[] = {" CGSPCUT( 1) ( SI kill radius ) =", " CGSPCUT( 2) ( Ecor (peak)    ) =",
                      " CGSPCUT( 3) ( Theta_pk-trk   ) =", " CGSPCUT( 4) ( Ec*thet(trk-pk)) =",
                      " CGSPCUT( 5) ( Residuals/Eraw ) =", " CGSPCUT( 6) ( Slopes         ) =",
                      " CGSPCUT( 7) ( Econversion    ) =", " CGSPCUT( 8) ( Delta Mpi0     ) =",
                      " CGSPCUT( 9) ( Min(N_NEIB)    ) =", " CGSPCUT(10) ( Sum(N_NEIB)    ) =",
                      " CGSPCUT(11) ( Del_E/E-mascons) =", " CGSPCUT(12) ( CHI mass constr) =",
                      " CGSPCUT(13) ( Pi0 Veto       ) =", " CGSPCUT(14) ( PI0 prob       ) =",
                      " CGSPCUT(15) ( E_raw/E_3x3    ) =", " CGSPCUT(16) ( E_raw/E_5x5    ) =",
                      " CGSPCUT(17) ( dlxy           ) =", " CGSPCUT(18) ( dz             ) =",
                      " CGSPCUT(19) ( dlxy - rfh     ) =", " CGSPCUT(20) ( Lifetime prob. ) ="};
  // Words 186 to 205, between the vertex option in 185 and the smearing constants that start at
  // 206.
  for (int k = 0; k < 20; ++k) reals(sp[k], 186 + k);
}

// Prints the part that comes from CGCNTR and closes the frame opened by steering().
void windows_and_bins() {
  out(kRule);
  // The six windows are consecutive pairs of words, 646 to 657, each mass bin followed by its side
  // band.
  window(" Mass bin for pi0 : ", 646);
  window("        Side band : ", 648);
  window(" Mass bin for eta : ", 650);
  window("        Side band : ", 652);
  window(" Mass bin for eta': ", 654);
  window("        Side band : ", 656);
  // Ten bins need eleven edges, words 621 to 631, and each inner edge appears twice, as the end of
  // one bin and the start of the next. Edges 0, 1.5 and 3 give the rows 0.000 1.500 and 1.500
  // 3.000.
  for (int i = 1; i <= 10; ++i)
    out(fortran::format(X(1), " Energy bins", I(5, i), F(8, 3, CGCNTR.R(620 + i)), F(8, 3, CGCNTR.R(621 + i))));
  out(kRule);
  out(" ");
}

}  // namespace

// Runs the sections in the order in which they appear on paper. Only the first call prints, and a
// caller who wants a second printout has to reset word 154.
void ZANDIV() {
  // Any positive value counts as printed; zero or a negative one lets the printout go ahead.
  // Returning here also skips the change to word 118.
  if (CGFFRD.I(cgffrd::kPrinted) > 0) return;
  steering();
  peaks_and_vetoes();
  pair_cuts();
  conversions();
  corrections();
  choices_and_tracks();
  windows_and_bins();
  // Set once all sections have been written. The flag lies in CGFFRD itself, so refilling that
  // block can clear it and allow another printout.
  CGFFRD.I(cgffrd::kPrinted) = 1;
}
