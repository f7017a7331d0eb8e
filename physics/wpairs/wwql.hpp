// The qq l nu likelihood selection: its per-event work blocks, the lepton
// Monte-Carlo truth, blobs and class probabilities, the likelihood
// variables and the class likelihoods.
#pragma once
#include <cstdint>
#include <string>

#include "fortran/common.hpp"
#include "physics/wpairs/wpairs.hpp"
#include "physics/wpairs/wwref.hpp"
#include "fortran/job_state.hpp"

// /WWQQLV/: the status and the lepton class of the event.
inline fortran::Common<2> WWQQLV;
XTAVO_JOB_BLOCK(WWQQLV);
namespace wwqqlv {
constexpr int kStatus = 1, kClass = 2;
}  // namespace wwqqlv

// /BESTE/, /BESTM/, /BESTT/: the best electron, muon and tau candidates.
inline fortran::Common<540> BESTE;
XTAVO_JOB_BLOCK(BESTE);
inline fortran::Common<537> BESTM;
XTAVO_JOB_BLOCK(BESTM);
inline fortran::Common<1642> BESTT;
XTAVO_JOB_BLOCK(BESTT);
// /SECBES/: the second-best electron and muon.
inline fortran::Common<8> SECBES;
XTAVO_JOB_BLOCK(SECBES);
// /WWLKCM/: cone energies and identification log-likelihoods per track.
inline fortran::Common<7000> WWLKCM;
XTAVO_JOB_BLOCK(WWLKCM);
// /IN3JET/: the forced three-jet clustering.
inline fortran::Common<465> IN3JET;
XTAVO_JOB_BLOCK(IN3JET);
namespace in3jet {
constexpr int kMinTracks = 405;
}  // namespace in3jet
// /WBLOBS/: flag, track and ECAL block per blob type, then the summary.
inline fortran::Common<35> WBLOBS;
XTAVO_JOB_BLOCK(WBLOBS);
namespace wblobs {
constexpr int kTrack = 10, kEcal = 20;  // word base + type
constexpr int kAny = 31, kMuon = 32, kElectron = 33, kMuonType = 34, kElectronType = 35;
}  // namespace wblobs
// /WIBBLE/: c the lepton-antidijet cosine of class c, 10 + c its Eexp.
inline fortran::Common<20> WIBBLE;
XTAVO_JOB_BLOCK(WIBBLE);
// /WWLPID/: identification variables per selected track.
inline fortran::Common<2500> WWLPID;
XTAVO_JOB_BLOCK(WWLPID);

// /TRUELP/: the true lepton of a simulated event.
inline fortran::Common<15> TRUELP;
XTAVO_JOB_BLOCK(TRUELP);
namespace truelp {
constexpr int kTrack = 1, kCluster = 2, kClass = 3, kCosTrack = 4, kCosCluster = 5, kCosCopy = 6;
constexpr int kClusterE = 7, kTrackP = 8, kP4 = 9, kRatio = 13, kDecay1 = 14, kDecay2 = 15;
}  // namespace truelp

// /EVVARS/: the class-independent event quantities.
inline fortran::Common<7> EVVARS;
XTAVO_JOB_BLOCK(EVVARS);
namespace evvars {
constexpr int kEcm = 1, kY23 = 2, kY34 = 3, kPhoton = 4, kSmallAngle = 5, kEcalSum = 6, kAngles = 7;
}  // namespace evvars
// /WEVSTU/: the 14 variables of the single-W veto.
inline fortran::Common<14> WEVSTU;
XTAVO_JOB_BLOCK(WEVSTU);

// /WWLKS/: per class and hypothesis the 29 variable probabilities and their
// product (word 30 of each array), the class likelihoods LIKE(1..10) in
// words 181-190.
inline fortran::Common<2410> WWLKS;
XTAVO_JOB_BLOCK(WWLKS);
namespace wwlks {
constexpr int kLike = 180;  // LIKE(c) in word 180 + c
}  // namespace wwlks
// /OPTO/: OPTO(c, i), the likelihood of class c with variable i toggled.
inline fortran::Common<300> OPTO;
XTAVO_JOB_BLOCK(OPTO);
// /SPEEDY/: sqrt(s') and its fit probability, once per event.
inline fortran::Common<3> SPEEDY;
XTAVO_JOB_BLOCK(SPEEDY);
namespace speedy {
constexpr int kSprime = 1, kProb = 2, kDone = 3;
}  // namespace speedy

// Lepton truth: /TRUELP/ for the event; the generator lepton of a W (iok
// 1 when matched to a track); the most energetic track and cluster; the
// tau decay class icl (3, 4, 6, 7 or 0) with its visible daughter idau.
void WWQLIN();
void WWGLP2(int& iok);
void WWGLP1(int& iok);
void WWTAU(int& icl, int& idau);

// Blobs, the single-W-like check, class probabilities, HCAL matching.
void WWBLOB();
void WWOBLO();
void WWCATL(int iclass);

// Likelihood variables: event quantities, the 29 variables of a class for
// candidate ibest, the single-W variables.
void WWEVAR();
void WWLKVR(int iclass, int ibest, int& ierr);
void WWWEVR();

// Class likelihood, preselection, single-W probabilities.
void WWLIKE(int iclass);
void WWLKPR(int iclass);
void WEVLIK(int& iclass, float& prob);
void WENLIK(float& prob);
void WWEVLK(float& prob);

namespace wwql {
// The likelihood of class c, and whether the class passed its
// preselection and its likelihood cut.
inline float& like(int c) { return WWLKS.R(wwlks::kLike + c); }
inline bool passes(int c) { return WWREF.preok(c) != 0 && like(c) > WWREF.refcut(c); }
// A monitoring histogram of the selection, filled once booked (the sets of
// switched-off groups are never booked); word w of /WWHIST/ set.
void fill(int id, float x);
void fill2(int id, float x, float y);
inline bool key(int w) { return WWHIST.I(w) != 0; }
// The candidate track of tau class c (none for three prongs, class 7).
inline int tau_track(int c) { return c == 3 ? BESTT.I(7) : c == 4 ? BESTT.I(8) : c == 6 ? BESTT.I(9) : 0; }
// Bin of x in [low, high) split into n - 2 bins, 1 below, n at or above.
int bin(float x, float low, float high, int n);
// Bin of likelihood variable j (1..29).
int lk_bin(int j, float x);
// First word (minus 1) of the /WWLKS/ array of class c under hypothesis h,
// -1 when the class does not store that hypothesis.
int lks_base(int c, int h);
// The W-pair signal and Z/gamma background cross-sections (pb) at ecm
// before the CROSSX efficiencies.
void cross_sections(float ecm, float& background, float& signal);
// The two-jet acoplanarity (degrees) of transverse momenta; -1 when either
// jet has no energy.
float acoplanarity(const float* p1, const float* p2);
// The class of the electron and muon likelihoods with their pairwise
// probabilities (a one-prong tau when these say so), 0 when neither passes.
int electron_muon_class();
// The pairwise decisions between the tau classes that pass, from class cls.
int tau_class(int cls);
// The fit code (10 x parameterisation + W) and the mass of lepton
// candidate 1 of type word type, with or without a track or a
// minimum-ionising measurement.
int lepton_code(int type, bool track, bool mip);
float lepton_mass(int type);
// The fit of two Durham jets without the lepton objects, a lepton of
// parameters lpar, errors lv (3 x 3), mass and code, and a neutrino of
// code nucode; constraint masses wmass_in for type 6.
void two_jet_fit(const float* lpar, const float* lv, float lmass, int lcode, int nucode, int itype,
                 const float* wmass_in, int& ierr, float& prob, float* wmass, float* wmerr, float* pmass, float* pfit);
}  // namespace wwql

// /WWMUVR/ (wpairs.hpp): words 2-4 also hold NMUL's two bit counts and SPL
// of the last track the lepton-candidate choice scored.

// The lepton-candidate choice and the isolation of a three-prong candidate
// p4 (px, py, pz, |p|) of DST tracks itrk[3].
void WWBEST();
void WWA1IS(const float* p4, const int32_t* itrk, float cone, float& eiso, float& etrk, int& ierr);

// /MIPBAG/: a minimum-ionising lepton measurement: flag, two angles.
inline fortran::Common<3> MIPBAG;
XTAVO_JOB_BLOCK(MIPBAG);

// The semileptonic kinematic fit of two jets, lepton candidate 1 and a
// neutrino: constraint type itype; the probability, fitted W masses
// wmass[2] (input constraint masses for type 6) with errors wmerr[4], the
// masses pmass[4] and fitted parameters pfit[12].
void WWQLFT(int itype, int& ierr, float& prob, float* wmass, float* wmerr, float* pmass, float* pfit);
// Lepton pairs and the rejections of the selection: the pair of /WWTRKS/
// tracks i1, i2 of types t1, t2 as the candidates with the dijet, pair
// and recoil masses; qq l l; a second lepton or a blob along the missing
// momentum; the electron fit.
void WWFILL(int i1, int i2, int t1, int t2, int iso, float& mjj, float& mll, float& mrec);
void WWQQLL();
void WWZZRJ();
void WWZEER();

// The fall-back selection of a calorimeter-blob lepton (isel 1 electron-
// like, 2 muon-like; itrk its most energetic DST track, iclu the /WWTRKS/
// place of its cluster) and the sweep of the lepton's nearby objects into
// candidate 1 for lepton class iclass.
void WWNUTS(int& isel, int& itrk, int& iclu);
void WWSWEE(int iclass);

// The selection-efficiency monitor, the histograms of the finished event
// of the qq l nu likelihood selection (isel its result) and the
// variable-optimisation counts.
void WWSMON();
void WWLVHS(int isel);
void WWOPTO();

