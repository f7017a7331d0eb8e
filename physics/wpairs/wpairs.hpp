// The W-pair package (WW): cards and energy default sets, run set-up and
// quality-cut sets, the selected objects of an event, the per-event
// selection entries, the Monte-Carlo truth classes and the small services
// the object selection, the jets and the fit stand on.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// ---------------------------------------------------------------- cards
// /WWUPN/: 1 the online flag (LOGICAL).
inline fortran::Common<1> WWUPN;
XTAVO_JOB_BLOCK(WWUPN);
// /WWSTAT/: the package's statistics counters.
inline fortran::Common<120> WWSTAT;
XTAVO_JOB_BLOCK(WWSTAT);
// /WWQCDF/: the names of the four quality-cut sets, 8 characters, 1-based.
inline std::string WWQCDF[5];
XTAVO_JOB_VALUE(WWQCDF);
// /WWCHLH/: 11 reference-directory names of 16 characters, 1-based.
inline std::string WWCHLH[12];
XTAVO_JOB_VALUE(WWCHLH);
// /WWRMAT/: normalisations and the 7 x 7 matrix of the relative likelihood.
inline fortran::Common<51> WWRMAT;
XTAVO_JOB_BLOCK(WWRMAT);
// /WWFCTL/: the fit steering, 22 words. Words 1-12 six DOUBLE PRECISION
// copies of card words 15-20; 13-20 the card WWFIT (13 NITMAX, 14 the
// probability cut, 15-20 ALMIN, CHIMAX, DCHIKC, DCHITC, DCHIKT, DCHIK); 21
// 1 after every fit set-up, 22 the momentum-exclusion flag.
inline fortran::Common<22> WWFCTL;
XTAVO_JOB_BLOCK(WWFCTL);
namespace wwfctl {
constexpr int kAlmin = 1, kChimax = 3, kDchikc = 5, kDchitc = 7, kDchikt = 9, kDchik = 11;  // doubles
constexpr int kNitmax = 13, kProbCut = 14, kCard = 15, kSetupFlag = 21, kExclude = 22;
// The card's defaults (as WWINIT sets them) with their double copies, for
// a job that uses the fit without the package's set-up; the copy alone.
void defaults();
void copy_card();
}  // namespace wwfctl

// Per-set quality cuts: tracks (12), ECAL (6), HCAL (1), hit cleaning
// (LOGICAL), FE/FK/SW (3); set 1 general, 2 qqqq, 3 qq l nu, 4 l nu l nu.
inline fortran::Common<12> WWTQU1, WWTQU2, WWTQU3, WWTQU4;
XTAVO_JOB_BLOCK(WWTQU1);
XTAVO_JOB_BLOCK(WWTQU2);
XTAVO_JOB_BLOCK(WWTQU3);
XTAVO_JOB_BLOCK(WWTQU4);
inline fortran::Common<6> WWEQU1, WWEQU2, WWEQU3, WWEQU4;
XTAVO_JOB_BLOCK(WWEQU1);
XTAVO_JOB_BLOCK(WWEQU2);
XTAVO_JOB_BLOCK(WWEQU3);
XTAVO_JOB_BLOCK(WWEQU4);
inline fortran::Common<1> WWHQU1, WWHQU2, WWHQU3, WWHQU4;
XTAVO_JOB_BLOCK(WWHQU1);
XTAVO_JOB_BLOCK(WWHQU2);
XTAVO_JOB_BLOCK(WWHQU3);
XTAVO_JOB_BLOCK(WWHQU4);
inline fortran::Common<1> WWTID1, WWTID2, WWTID3, WWTID4;
XTAVO_JOB_BLOCK(WWTID1);
XTAVO_JOB_BLOCK(WWTID2);
XTAVO_JOB_BLOCK(WWTID3);
XTAVO_JOB_BLOCK(WWTID4);
inline fortran::Common<3> WWFQU1, WWFQU2, WWFQU3, WWFQU4;
XTAVO_JOB_BLOCK(WWFQU1);
XTAVO_JOB_BLOCK(WWFQU2);
XTAVO_JOB_BLOCK(WWFQU3);
XTAVO_JOB_BLOCK(WWFQU4);
// The active copies, value j of set c in word 4 (j - 1) + c.
inline fortran::Common<48> WWTQUA;
XTAVO_JOB_BLOCK(WWTQUA);
inline fortran::Common<24> WWEQUA;
XTAVO_JOB_BLOCK(WWEQUA);
inline fortran::Common<4> WWHQUA;
XTAVO_JOB_BLOCK(WWHQUA);
inline fortran::Common<12> WWFQUA;
XTAVO_JOB_BLOCK(WWFQUA);
inline fortran::Common<4> WWLQUA;
XTAVO_JOB_BLOCK(WWLQUA);

// Selection cuts of the cards.
inline fortran::Common<3> WWJPSE;
XTAVO_JOB_BLOCK(WWJPSE);
inline fortran::Common<13> WW4QSE;
XTAVO_JOB_BLOCK(WW4QSE);
inline fortran::Common<4> WWQLSE;
XTAVO_JOB_BLOCK(WWQLSE);
inline fortran::Common<12> WWQMSE;
XTAVO_JOB_BLOCK(WWQMSE);
inline fortran::Common<14> WWQESE;
XTAVO_JOB_BLOCK(WWQESE);
inline fortran::Common<16> WWQTSE;
XTAVO_JOB_BLOCK(WWQTSE);
inline fortran::Common<13> WWQLTC;
XTAVO_JOB_BLOCK(WWQLTC);
inline fortran::Common<11> WW2QSE;
XTAVO_JOB_BLOCK(WW2QSE);
inline fortran::Common<1> WWEPB;
XTAVO_JOB_BLOCK(WWEPB);
inline fortran::Common<15> WWELSE;
XTAVO_JOB_BLOCK(WWELSE);
inline fortran::Common<10> WWMUSE;
XTAVO_JOB_BLOCK(WWMUSE);
inline fortran::Common<12> WWPHOO;
XTAVO_JOB_BLOCK(WWPHOO);
inline fortran::Common<6> WWSPRC;
XTAVO_JOB_BLOCK(WWSPRC);
inline fortran::Common<12> WWEXCD;
XTAVO_JOB_BLOCK(WWEXCD);
inline fortran::Common<4> QQSTEF;
XTAVO_JOB_BLOCK(QQSTEF);
inline fortran::Common<1> WWFIXC;
XTAVO_JOB_BLOCK(WWFIXC);
// /WWHIST/: 1-13 the WWHIST keys, 14-26 the group switches.
inline fortran::Common<27> WWHIST;
XTAVO_JOB_BLOCK(WWHIST);
// /WWDEFS/: the 80 characters of card WWDEFAULTS.
inline fortran::Common<20> WWDEFS;
XTAVO_JOB_BLOCK(WWDEFS);
// /WWLHCM/: 1 the unit of the reference file, 2-21 its name, 22 NOMECM.
inline fortran::Common<22> WWLHCM;
XTAVO_JOB_BLOCK(WWLHCM);
constexpr int kWwNomEcm = 22;
inline fortran::Common<4> WWJTC2;
XTAVO_JOB_BLOCK(WWJTC2);
// l nu l nu cards.
inline fortran::Common<64> FFSTAT;
XTAVO_JOB_BLOCK(FFSTAT);
inline fortran::Common<172> WWLLCT;
XTAVO_JOB_BLOCK(WWLLCT);
inline fortran::Common<1> WWLLMC;
XTAVO_JOB_BLOCK(WWLLMC);
inline fortran::Common<4> WWLLSE;
XTAVO_JOB_BLOCK(WWLLSE);
inline fortran::Common<2> WWLLWR, WWLLBG, WWLLRA;
XTAVO_JOB_BLOCK(WWLLWR);
XTAVO_JOB_BLOCK(WWLLBG);
XTAVO_JOB_BLOCK(WWLLRA);
// /WW4QIN/: the four-jet reference sets loaded ('L', 'RL', 'PC', 'PA').
inline fortran::Common<4> WW4QIN;
XTAVO_JOB_BLOCK(WW4QIN);

namespace wwc {
// /WWLLCT/ words: 21 cut cards of 8 (card c at 8c + 1), WWOPMX (2), WWECLUS (2)
constexpr int kCuts = 1, kOpmx = 169, kEclus = 171;
// /WWLLWR/ words (cards WWLLOUT, WWLLOSEL)
constexpr int kLlOut = 1, kLlOsel = 2;
// /WWLLBG/ words (cards WWLLDEBUG, WWLLMPDBG)
constexpr int kLlDebug = 1, kLlMpDebug = 2;
// /WWLLRA/ words (cards WWLLBXRSA, WWLLBXPF)
constexpr int kBxRsa = 1, kBxPf = 2;
// /WWLLMC/ words (card WWALLMC)
constexpr int kAllMc = 1;
// /WWFIXC/ words (card WWFIXSMEAR)
constexpr int kFixSmear = 1;
// /WWTID1/ words (card WWTIDY)
constexpr int kTidy = 1;
// /WWTID2/ words (card WWTIDYQQQQ)
constexpr int kTidyQqqq = 1;
// /WWTID3/ words (card WWTIDYQQLN)
constexpr int kTidyQqln = 1;
// /WWTID4/ words (card WWTIDYLNLN)
constexpr int kTidyLnln = 1;
// /WWJPSE/ words (card WWJPSEL)
constexpr int kJpsel = 1;
// /QQSTEF/ words (card WWEVPM)
constexpr int kEvpm = 1;
}  // namespace wwc

// The package's initialisation and its energy default sets.
void WWINIT();
void WWI161();
void WWI175();
void WWI184();
void WWI189();
void WWI200();
void WWI206();
void WWJTIN();
void WWLLIN();
// The W-pair '*' card: irc 0 for a WWDEF card (its energy set applied), 1
// for any other.
void WWKEY(int32_t* key, int& irc);

namespace ww {
// The nominal energy of the default set that a WWDEFAULTS card of the
// centre-of-mass energy ecm (GeV, rounded) loads; 0 where no set has it.
int defaults_for(int ecm);
// Once per job (WWINIT forgets it): a warning when the data's beam energy
// (the event header's, in MeV) lies outside the loaded set's energy, with
// the card that loads the set of the data.
void check_data_energy();
}  // namespace ww

// Run set-up, the quality-cut sets and their printed boxes.
void WWSETR();
void WWQCUT(const std::string& chopt, int& ierr);
void WWQCPR(int iset);
void WWTNSR();

// ---------------------------------------------------------------- objects
// /WWTRKS/: the objects selected by the W-pair selection (7051 words).
inline fortran::Common<7051> WWTRKS;
XTAVO_JOB_BLOCK(WWTRKS);
namespace wwt {
constexpr int kNct = 1, kNec = 2, kNecFree = 3, kNhc = 4, kNgc = 5, kNfd = 6, kNsw = 7;
// Five-vector word 1 of object n of a kind is base + 5 n; block number,
// MT energy, jet number and flag are base + n.
constexpr int kCtP = 3, kCtDst = 1007, kCtMt = 1207;
constexpr int kEcP = 1403, kEcDst = 2407, kEcMt = 2607;
constexpr int kHcP = 2803, kHcDst = 3307, kHcMt = 3407;
constexpr int kGcP = 3503, kGcDst = 3557;
constexpr int kFdP = 3563, kFdDst = 3617;
constexpr int kSwP = 3623, kSwDst = 3677;
constexpr int kCtJet = 3687, kEcJet = 3887, kHcJet = 4087, kGcJet = 4187, kFdJet = 4197, kSwJet = 4207;
constexpr int kMode = 4218, kFilled = 4219, kSetUsed = 4220, kSetNext = 4221;
constexpr int kCtFlag = 4221, kEcFlag = 4421, kHcFlag = 4621, kGcFlag = 4721, kFdFlag = 4731, kSwFlag = 4741;
constexpr int kCtFace = 4748;  // words 4 n + 4748 .. 4 n + 4751
constexpr int kCtOf = 5551, kEcOf = 6051, kHcOf = 6551;  // list place of DST block k
constexpr int kMaxCt = 200, kMaxEc = 200, kMaxHc = 100, kMaxFwd = 10;
constexpr int kMaxObjects = 530;
}  // namespace wwt
constexpr int kWwTypeSelection = wwt::kMode;

// /WWLEPT/: the lepton candidates (321 words). Word 1 is also the
// lepton-type mask of the last qq l nu selection; words 1-5 the candidates'
// type codes, 6 + 20 (n - 1) on the /WWTRKS/ track positions of candidate
// n, 106 + 20 (n - 1) on its ECAL positions, 206 + 20 (n - 1) on its HCAL
// positions, 306 the number of candidates, 307-311, 312-316, 317-321 their
// track, ECAL and HCAL counts.
inline fortran::Common<321> WWLEPT;
XTAVO_JOB_BLOCK(WWLEPT);
namespace wwlept {
constexpr int kTracks = 6, kEcal = 106, kHcal = 206, kCount = 306;
constexpr int kNtracks = 307, kNecal = 312, kNhcal = 317;
}  // namespace wwlept
// /WWJETZ/: word 4 the number of jets, jet j in words 5 j .. 5 j + 4.
inline fortran::Common<104> WWJETZ;
XTAVO_JOB_BLOCK(WWJETZ);

// Fills /WWTRKS/ with the objects of the current event that pass the
// quality cuts of the next cut set (at most once per event and set).
void WWSLCT();
void WWTIDY();
// Switches objects of a kind ("CT", "EC", "HC", "FE", "FK", "SW") on ("S")
// or off ("D"), index 0 for all, chasso "A..." with their associates.
void WWSELT(const std::string& chdet, int index, const std::string& chsel, const std::string& chasso);
// The selected objects of the kinds of the object-mode word: five-vectors
// p (5 x n), DST block numbers idst, jet numbers ijet, the number of tracks
// (first) ntrk; chopt with "MT" the matched energies. The arrays must hold
// wwt::kMaxObjects objects.
void WWMGET(const std::string& chopt, int& nobj, float* p, int32_t* idst, int32_t* ijet, int& ntrk, int& ierr);
void WWGET(const std::string& chopt, int& nobj, float* p, int32_t* idst, int32_t* ijet, int& ierr);
void WWGETT(int& nobj, float* p, int32_t* idst, int32_t* ijet);
// The generator partons of a simulated event (JETS view), five words each.
void WWGETP(const std::string& chopt, int& np, float* p, int32_t* ityp);

// Services of the objects, jets and fit.
void WWADMT(int& ierr);
void WWAECH(int iec, float* p, int& iok);
// 1 when the symmetric n x n matrix a (leading dimension idim, column by
// column; overwritten) has every pivot above 1e-15, else 0; n itself when
// n <= 0 or idim < n.
int WWCDET(int n, double* a, int idim);
// The fit parameters (E', cot theta, phi) of a jet five-vector PJ and their
// error matrix V (3x3, only the diagonal written).
void WWJECP(const float* PJ, float* PAR, float* V);
void WWCONE(int njw, int ntrak, int itkdm, const float* ptrak, float& r, float& eps, int mxjet, int& njet,
            float* pjet, int* ipass, int* ijmul, int& ierr);
// The /WWLEPT/ candidate the object index of kind ("CTRK", "ECAL", "HCAL")
// belongs to, 0 when none.
int WWILEP(const std::string& kind, int index);

// ---------------------------------------------------------------- energy flow, isolation, photons
// The energy flow P (px, py, pz, E, signed mass) of the objects of the
// object-mode word, of jet ijet only when ijet > 0: mode 0 (-1 also asks
// the dropped option Q) through the energy-flow package, modes 1-4 the
// vector of that number of GCECOR; ierr 0 when P was computed.
void WWGCE(int mode, int ijet, float* P, int& ierr);
// Activity within the half-angle cone (radians) of a DST track ("CTRK"),
// ECAL cluster ("ECAL"), muon ("MUON") or /WWJETZ/ jet ("AJET"): the summed
// and clusters inside (null lists: the counts alone); ierr 0 on success, 1
// otherwise.
void WWISO(const std::string& chtype, int index, float cone, float& esum, int& ntrk, int& nclu, int32_t* itrk,
           int32_t* iclu, int& ierr);
void WWISOL(const std::string& chtype, int index, float cone, float& esum);
// The most energetic photon-like selected ECAL cluster without track
// (WWNEUT; iso 1 asks for isolation) or with (WWPHOT: units digit 1
// isolation, tens digit the electron veto), its energy and DST block; WWPHOT
// lists the candidates above 10 GeV in /WWPHO/.
void WWNEUT(int iso, float& emax, int& ibest);
void WWPHOT(int iopt, float& emax, int& ibest);
// /WWPHO/: word 1 the number of hard photon candidates, 2-21 their /WWTRKS/
// ECAL places.
inline fortran::Common<21> WWPHO;
XTAVO_JOB_BLOCK(WWPHO);
constexpr int kWwPhoMax = 20;
// /WWPHAD/: the hadronic four-momentum of the last WWSPR.
inline fortran::Common<4> WWPHAD;
XTAVO_JOB_BLOCK(WWPHAD);

// Track-cluster energy-flow correction: ntrk objects of itkdm words
// (px, py, pz, E, ...), one energy each (ECAL: the raw energy), type word 1
// (1 track, 2 ECAL, 3 HCAL, other forward), jet numbers selected by jetsel
// (0 all); pvec (itkdm x 4) the four visible vectors; ierr 0, -1 refused.
void GCECOR(int ntrk, int itkdm, const float* ptrak, const float* eval, const int32_t* itype, int jetsel,
            const int32_t* ijet, float* pvec, int& ierr);
// The expected hadron-calorimeter energy of a charged pion of momentum p.
float GCEMHD(float px, float py, float pz);
// The ECAL threshold (GeV) at polar angle theta (degrees).
float GCECUT(float theta);
// /GCERAW/: uncorrected sums of the last GCECOR (tracks 1-4, ECAL 5-8,
// HCAL 9-12, their summed energies 13-14); /GCEVEC/, /GCEMIS/: the four
// visible and missing vectors, ten words each.
inline fortran::Common<14> GCERAW;
XTAVO_JOB_BLOCK(GCERAW);
inline fortran::Common<40> GCEVEC;
XTAVO_JOB_BLOCK(GCEVEC);
inline fortran::Common<40> GCEMIS;
XTAVO_JOB_BLOCK(GCEMIS);

namespace wwobj {
// One object handed out under the object-mode word: kind 1 track, 2 ECAL,
// 3 HCAL, 4 gamma catcher, 5 FD, 6 SiW; its /WWTRKS/ place, DST block and
// the /WWTRKS/ word of its jet number.
struct Object {
  int kind, n, dst, jet_word;
};
// The objects in the order and with the acceptance of WWGETT (energy
// true: only those WWGETT returns; false: every flagged one).
void walk(bool energy, const std::function<void(const Object&)>& each);
// Photon class of an ECAL cluster: 0 good barrel, 1 poor barrel, 2
// overlap, 3 end-cap.
int photon_class(int sour, float theta);
}  // namespace wwobj

// ---------------------------------------------------------------- entries
// The W-pair selections the event classification asks (option 'C' online,
// blank otherwise): isel above 0 for an event that passes, xlik the
// likelihood of the method; WWQQLN's lepton-type mask 1 electron, 2 muon,
// 4 tau; ierr non-zero for an error.
void WWQQQQ(const std::string& opt, int& isel, float& xlik, int& ierr);
void WWQQLN(const std::string& opt, int& isel, float& xlik, int& ilept, int& ierr);
void WWQQTN(const std::string& opt, int& isel, int& ierr);
void WWLNLN(int& isel, int& ierr);
void WWHEAD(int& iflag);
// Monte-Carlo truth: boson-pair class 0-8, four-fermion state, boson info.
void WWTYPE(int& itype);
void WW4FTY(int& n4f, int32_t* ifl, int32_t* idx, int& iclass, int& iww);
void WWINFO(int& itype, float* xmas, int32_t* idec, float* psum);

// The selections of the later issues (the least their callers ask).
void WWCU4Q(int& isel, int& ierr);
void WWLS4Q(int& isel, float& xlik, int& ierr);
void WWRL4Q(int& isel, float& xlik, int& ierr);
void WW4QPC(int& isel, float& xlik, int& ierr);
void WW4QPA(int& isel, float& xlik, int& ierr);
void WWQQEM(int& isel, int& ierr);
void WWQLTV(int& isel, int& ierr);
void WWQLLK(int& isel, float& xlik, int& ierr, int i4f);
void WWTTAU(int& isel, int& ierr);
void WWLTAU(int& isel, int& ierr);
// The l nu l nu selection: isel, the multiplicity mask, the topology
// preselection, the two-, three- and one-jet failure masks (wwll.hpp).
void WWLVLV(int& isel, int& iway, int& ipres, int32_t* m2j, int& m3j, int32_t* m1j, int& ierr);
void WW4FCO(int iopt, int32_t* ifl, int& iclass);
void WW4FWW(int& iflag, int32_t* ifl, int32_t* idx, float& xm1, float& xm2);
void WWLHFI(const std::string& opt, int& ierr);
void WWLHIN(int& ierr);
void WWBOOK();
namespace wwbook {
// A new job: the top histogram directories are to be made again.
void reset();
}  // namespace wwbook
void WWLLSR();
void WWLNSR();
void WWLVSR();
// The histograms of the four-fermion background studies of the likelihood
// qq l nu selection, in the current directory.
void WWBK4F();
void WW4QSR();
void WWJLSR();

// The effective centre-of-mass energy sqrt(s') SQSP of the event, with the
// isolated and beam photon energies, the fit probability and an error
// status; and the second reconstruction with an option string.
void WWSPRI(float& sqsp, float& egam, float& eisr, float& prob, int& ierr);
void WWSPR(const std::string& opt, float& sqsp, float& prob, int& icat, int& ierr);

// ------------------------------------- qq l nu, qq tau nu, four fermions
// The partner track IBEST of lepton track ILEP whose pair mass ZMASS lies
// nearest the Z mass (999 when none); IZ 1 within 10 GeV of it.
void WWZF(int ilep, int& ibest, float& zmass, int& iz);
// /WWLHVR/: the ten 4-character labels of the qq tau nu likelihood.
inline std::string WWLHVR[11];
XTAVO_JOB_VALUE(WWLHVR);
// The tau-jet likelihood of jet ijet against the missing momentum pmiss
// (px, py, pz, |p|); the reference probabilities of a variable and its bin.
void WWGTLH(int ijet, const float* pmiss, float& lh, int& ierr);
void WWGTPB(const std::string& label, float& x, float& psig, float& pbkg, int& ierr);
void WWGTBN(const std::string& label, float& x, int& ibin, int& ierr);
// Mass hypotheses of the selected tracks (200 entries, negative for a
// conversion electron).
void WWTKID(float* tkid);
// Sorts four fermion codes into the class code's order (leptons first).
void WW4FSO(int32_t* ifl);
// The HCAL cluster matched to a track, of the qq l nu likelihood.
void WWHCTW(int itrk, int& ihcal);

namespace wwsel {
// Set answers of the selections, and their calls: the four-jet (qqqq),
// qq l nu (qqln), qq tau nu (qqtn) and l nu l nu (lnln) methods, and
// sqrt(s'). With answering() on, the entries return these instead of
// selecting (the callers' tests); otherwise they decode their options and
// run the method chosen (the qq l nu likelihood still records its calls
// and mode here).
struct Answer {
  int result = 0, result2 = 0, leptons = 0, ierr = 0;
  float sqsp = 0;  // sqrt(s') of WWSPRI and WWSPR
  int calls = 0;
  std::string option;
};
struct Answers {
  Answer qqqq, qqln, qqtn, lnln, spri, spr;
};
Answers& answers();
bool& answering();
}  // namespace wwsel

// ---------------------------------------------------------------- jets, lepton identification
// Jets of the selected objects into /WWJETZ/ (scheme by the letters of
// chopt: E0, P0, P, E, KT or D, G, C; MT the matched energies): njreq 0
// to the resolution ycut (cone: half-angle ycut, least energy y2), else
// that many jets with the resolution range (y2, ycut) or the cone used;
// ierr 0, 1 on failure. The jet number of every object goes to /WWTRKS/.
void WWJET(int njreq, const std::string& chopt, float& ycut, float& y2, int& ierr);
void WWJETS(int njreq, const std::string& chopt, float& ycut, float& y2);
// Momentum-weighted jet charges of the tracks of njet jets pj(3, njet).
void WWJCHG(const float* pj, int njet, float* qjet, float* qsum, float* wsum);
// Fit parameters of a five-vector in the parameterisation iopt = 100 ip +
// 10 it + iphi (0: 711) with their variances; ierr 1-3 a bad digit.
void WWJEYI(const float* pj, int iopt, float* par, float* v, int& ierr);
void WWJPRT();
namespace wwjet {
// The scheme code 1-7 of an option text, 0 for none.
int scheme_of(const std::string& chopt);
}  // namespace wwjet

// /WWMUVR/: the variables of the last level-0 muon test (counts of the
// hadron, barrel and end-cap muon layers, strips per HCAL layer, ECAL
// energy, the decision word).
inline fortran::Common<6> WWMUVR;
XTAVO_JOB_BLOCK(WWMUVR);
// Electron and muon identification of CTRK block itrk at the card's level.
void WWELID(int itrk, int& iel);
void WWMUID(int itrk, int& imu);
// The five-vector of the objects of jet jetno (0: the event) without
// counting an electron twice and with the track momenta out of the
// clusters they hit.
void WWNSUM(int jetno, float* p, int& ierr);
// True when the track points into the angular extent of ECAL block iecal.
bool WWOMBR(int itrk, int iecal);

// The MT-energy five-vector of the objects of jet ijet (0: all).
void WWMT(int ijet, float* p, int& ierr);
// /WWMFPH/: words 635 (the source of the hadronic jets of the tau estimate)
// and 638 (its energy-variance switch) are read; nothing writes them.
inline fortran::Common<638> WWMFPH;
XTAVO_JOB_BLOCK(WWMFPH);
