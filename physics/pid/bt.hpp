// The b-tagging library (BT): run-condition gate, event and track
// selection, primary vertex with the beam spot, impact parameters, decay
// lengths and their significances. User code calls per event BTHEAD,
// BTEVSL, BTPRFD, then the jet and secondary-vertex stages.
//
// Track lists hold CTRK block numbers (positive: z constraint removed,
// negative: the DST's parameters) or the beam-spot pseudo-tracks 1001 (a
// line along x) and 1002 (along y). Points carry packed covariances xx, xy,
// yy, xz, yz, zz; helices are (KAPPA, PHI0, D0, TANL, Z0) with 15 packed
// covariance words.
#pragma once
#include <cstdint>
#include <string>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// ------------------------------------------------------------------ cards
// /BTFFDI/: the integer cards.
inline fortran::Common<22> BTFFDI;
XTAVO_JOB_BLOCK(BTFFDI);
namespace btdi {
constexpr int kJtop = 1, kJuse = 2, kJxmn = 3, kRakmin = 4, kDets = 5, kPrch = 20, kMarsk = 21, kNjet = 22;
}
// /BTFFDR/: 1 BTYCUT, 2-3 BTCONE, 4 BTTHCOS, 5-7 BTPRCUT.
inline fortran::Common<7> BTFFDR;
XTAVO_JOB_BLOCK(BTFFDR);
namespace btdr {
constexpr int kYcut = 1, kCone = 2, kThcos = 4, kPrcut = 5;
}
// /BTFFCX/: BTTQUAL, the good-track cuts.
inline fortran::Common<14> BTFFCX;
XTAVO_JOB_BLOCK(BTFFCX);
// /BTFFEC/: BTEQUAL, the good-cluster cuts.
inline fortran::Common<3> BTFFEC;
XTAVO_JOB_BLOCK(BTFFEC);
// /BT3DBG/: BT3DEBUG.
inline fortran::Common<1> BT3DBG;
XTAVO_JOB_BLOCK(BT3DBG);
// /BT2D3D/: 1 BT2D3D (0 or 2 two-dimensional vertexing), 2 BTSEPH.
inline fortran::Common<2> BT2D3D;
XTAVO_JOB_BLOCK(BT2D3D);
namespace bt23 {
constexpr int kMode = 1, kSeph = 2;
}
inline fortran::Common<3> BTFMUR;  // /BTFMUR/: BTFMULT
XTAVO_JOB_BLOCK(BTFMUR);
inline fortran::Common<3> BTZMUR;  // /BTZMUR/: BTZMULT
XTAVO_JOB_BLOCK(BTZMUR);
inline fortran::Common<13> BTSVTC; // /BTSVTC/: 1-10 BTSVTX, 11-13 BTSVTG
XTAVO_JOB_BLOCK(BTSVTC);
inline fortran::Common<1> BTGVFC;  // /BTGVFC/: BTGVFT
XTAVO_JOB_BLOCK(BTGVFC);
inline fortran::Common<2> BTVXCI;  // /BTVXCI/: BTVXTF
XTAVO_JOB_BLOCK(BTVXCI);
inline fortran::Common<10> BTVXCT; // /BTVXCT/: BTVXTK
XTAVO_JOB_BLOCK(BTVXCT);
inline fortran::Common<5> BTPDEF;  // /BTPDEF/: BTPETE
XTAVO_JOB_BLOCK(BTPDEF);
inline fortran::Common<1> BTVNET;  // /BTVNET/: BTVNET
XTAVO_JOB_BLOCK(BTVNET);
inline fortran::Common<3> BTRFFR;  // /BTRFFR/: BTRMOD, BTRCUT, BTMCUT
XTAVO_JOB_BLOCK(BTRFFR);
inline fortran::Common<4> BTJPFF;  // /BTJPFF/: BTJPFF
XTAVO_JOB_BLOCK(BTJPFF);
inline fortran::Common<8> BTJPRF;  // /BTJPRF/: BTJPRF
XTAVO_JOB_BLOCK(BTJPRF);
// /BTNT1/ ... /BTNT9/: the network descriptors; word 2 is the network's
// own number.
inline fortran::Common<2> BTNT1, BTNT2, BTNT3, BTNT4, BTNT5, BTNT6, BTNT7, BTNT8, BTNT9;
XTAVO_JOB_BLOCK(BTNT1);
XTAVO_JOB_BLOCK(BTNT2);
XTAVO_JOB_BLOCK(BTNT3);
XTAVO_JOB_BLOCK(BTNT4);
XTAVO_JOB_BLOCK(BTNT5);
XTAVO_JOB_BLOCK(BTNT6);
XTAVO_JOB_BLOCK(BTNT7);
XTAVO_JOB_BLOCK(BTNT8);
XTAVO_JOB_BLOCK(BTNT9);

// ---------------------------------------------------------- event results
// /BTTRAK/: the good tracks and ECAL clusters of the event.
inline fortran::Common<603> BTTRAK;
XTAVO_JOB_BLOCK(BTTRAK);
namespace bttk {
constexpr int kTracks = 0, kNTracks = 201, kClusters = 201, kNClusters = 402, kUnass = 402, kNUnass = 603;
constexpr int kMax = 200;
}
// /BTTRAC/: the z-unconstrained TANL (word t), Z0 (200+t) and V44, V54,
// V55 (398+3t ... 400+3t) of track t.
inline fortran::Common<1000> BTTRAC;
XTAVO_JOB_BLOCK(BTTRAC);
namespace bttc {
constexpr int kTanl = 0, kZ0 = 200, kCov = 397;
constexpr int v44(int t) { return kCov + 3 * t + 1; }
constexpr int v54(int t) { return kCov + 3 * t + 2; }
constexpr int v55(int t) { return kCov + 3 * t + 3; }
}  // namespace bttc
// /BTPRII/: the track lists of the primary-vertex fits, a count followed by
// up to 200 entries each.
inline fortran::Common<2010> BTPRII;
XTAVO_JOB_BLOCK(BTPRII);
namespace btpi {
constexpr int kChosenXY = 1, kFreeXY = 202, kBeamXY = 403, kChosenZ = 604, kFreeZ = 805, kBeamZ = 1006;
constexpr int kHemiXYCount = 1206, kHemiXY = 1208, kHemiZCount = 1608, kHemiZ = 1610;
}
// /BTPRIM/: primary vertices and the per-track impact parameters.
inline fortran::Common<6073> BTPRIM;
XTAVO_JOB_BLOCK(BTPRIM);
namespace btpm {
// Positions (x, y, z) and covariances (6 words) start one word after these.
constexpr int kChosen = 0, kFree = 3, kBeam = 6, kSpot = 9;
constexpr int kChosenCov = 15, kFreeCov = 21, kBeamCov = 27, kSpotCov = 33;
// Per-track arrays of 200 words, track t at base + t.
constexpr int kChosenD0Sq = 45, kChosenZSq = 245, kFreeD0Sq = 447, kFreeZSq = 647, kBeamD0Sq = 849, kBeamZSq = 1049;
constexpr int kChosenChi = 446, kFreeChi = 848, kBeamChi = 1250;  // x-y, then z
// Significance array base; the impact parameters follow 200 words on.
constexpr int kD0Sig = 1251, kZSig = 2851, k3Sig = 4451;  // reference r (0 chosen, 1 free, 2 beam, 3 spot) at + 400 r
constexpr int kHemi = 6051, kHemiCov = 6057, kHemiChiXY = 6069, kHemiChiZ = 6071;
}  // namespace btpm
// /BTJETR/: the jets (px, py, pz, E, mass at 5(j-1)+1), the thrust and the
// visible energy.
inline fortran::Common<84> BTJETR;
XTAVO_JOB_BLOCK(BTJETR);
namespace btjr {
constexpr int kThrust = 76, kAxis = 77, kEvis = 80, kYrange = 83;
}
// /BTJETI/: tracks and clusters of the jets, hemispheres and truth.
inline fortran::Common<18891> BTJETI;
XTAVO_JOB_BLOCK(BTJETI);
namespace btji {
constexpr int kTrk = 0, kClu = 3000, kPvTrk = 6000, kNTrk = 9000, kNClu = 9015, kNPvTrk = 9030;
constexpr int kJetOfTrack = 9045, kJetOfClus = 9245, kHemiOfTrack = 9445, kHemiOfClus = 9645, kNJets = 9846;
constexpr int kTrkLong = 9846, kCluLong = 12846, kPvTrkLong = 15846, kFlavour = 18846, kBHadron = 18861,
              kHemiOfJet = 18876;
}  // namespace btji
// /BTVTXI/: the secondary vertices, integer words.
inline fortran::Common<24411> BTVTXI;
XTAVO_JOB_BLOCK(BTVTXI);
namespace btvi {
constexpr int kNvxtot = 1;
}
// /BTVTXR/: the secondary vertices, real words.
inline fortran::Common<18780> BTVTXR;
XTAVO_JOB_BLOCK(BTVTXR);
namespace btvr {
constexpr int kSigvx = 570;  // SIGVX(t, v) at 570 + t + 200 (v - 1)
constexpr int kDl3d = 12570, kDl3der = 12600;
}

// ------------------------------------------------------------- set-up
void BTINIT();
void BTSETR();
int BTHEAD();

// ------------------------------------------------------- the road
// /BTEVCD/: the card BTEVENT, the b-tagging of every processed event: 0
// off, 1 to 3 the secondary-vertex finder (BTVXFD's mode) whose jets are
// tagged. Then, for the job: 2 events tagged, 3 of them selected, 4 jets,
// 5 b-tagged jets.
inline fortran::Common<5> BTEVCD;
XTAVO_JOB_BLOCK(BTEVCD);
namespace btev {
constexpr int kFinder = 1, kEvents = 2, kSelected = 3, kJets = 4, kTagged = 5;
}
// /BTEVRS/: the event's b-tag: 1 the event passed BTHEAD and BTEVSL, 2 its
// number of jets, 3 the number of b-tagged jets, 4-18 the tag of jet j
// (word 3 + j: 1 when BTSVTG holds for it), 19-33 the largest vertex
// network output of jet j's vertices (-99 for none).
inline fortran::Common<33> BTEVRS;
XTAVO_JOB_BLOCK(BTEVRS);
namespace btrs {
constexpr int kSelected = 1, kJets = 2, kTagged = 3, kJetTag = 3, kJetNet = 18;
}
// The b-tagging of the current event at the end of its DST stage, before
// the user hook sees it, when the card BTEVENT asks for it: BTHEAD, BTEVSL,
// BTJTFD, BTPRFD and the finder, the tags of the jets into /BTEVRS/.
void BTEVNT();

// ------------------------------------------------------- selection
bool BTEVSL();
void BTTRCT(int ictrk, int& iok);
bool BTECOK(int iclus);
void BTUNCZ(int ictrk, float& tanl, float& z0, float* covz, int& ifail);
void BTUFIL(int n, const int* itrk, float* helix, float* cov, int& ifail);

// -------------------------------------------- impact parameters, lengths
void BTDSIG(int ictrk, const float* x, const float* v, int ifit, float& b, float& sb, int& ierr);
void BTZSIG(int ictrk, const float* x, const float* v, int ifit, float& bz, float& sbz, int& ierr);
void BT3SIG(int ictrk, const float* x, const float* v, int ifit, float& b, float& sb, int& ierr);
void BT3SI2(int ictrk, const float* par, const float* cov, const double* x, const double* v, int ifit, double* d,
            double* e, double& chi2, int& ierr);
void BTDECL(const float* xp, const float* xs, const float* vp, const float* vs, const float* axis, float& dl,
            float& dlerr, float& chioff, int& ierr);
void BTDEC3(const float* xp, const float* xs, const float* vp, const float* vs, const float* axis, float& dl,
            float& dlerr, float& chioff, int& ierr);
void BTDLEN(const float* xp, const float* xd, const float* vp, const float* vd, const float* dir, float& dl,
            float& dlerr, float& phi, float& phierr, int& ierr);
float BTCSD0(int ictrk, int& ierr);
void BTFMUL(const float* x, const float* v, int nexcl, const int* iexcl, int& npos, int& nneg);
// Signed transverse distance between the first secondary vertices of jets
// 1 and 2 (positive when each lies ahead of its jet, negative when both lie
// behind), projected on jet 1; ierr 0, or 1 with dist -99.0.
void BTDPFD(float& dist, int& ierr);

// ------------------------------------------------------- primary vertex
void BTKAV2(int n, const float* helix, const float* cov, const int* irej, float* xyz, float* vcov, float& chi2,
            float* chit, int& ierr, int& nused);
void BTZFND(int n, const float* helix, const float* cov, const int* irej, float* xyz, float* vcov, float& chi2,
            float* chit, int& ierr, int& nused);
void BTBEAM(int mode, int& nused, int* itrk, int& nusedz, int* itrkz, float* xyz, float* cov, float* chi,
            float* chit, float* chitz, int& ierr);
void BTBEAH(int mode, int ihemi, int& nused, int* itrk, int& nusedz, int* itrkz, float* xyz, float* cov,
            float* chi, float* chit, float* chitz, int& ierr);
void BTPRFD(int& ierr);
// The beam-constrained vertex of the good tracks but the n listed ones.
void BTBEEX(int n, const int* list, int& nused, int* itrk, int& nusedz, int* itrkz, float* xyz, float* cov,
            int& ierr);
// out(k) = xyz(k) + (v(k) - xyz(k)) (1 - f(k)), v the generated vertex.
void BTBSMC(const float* xyz, const float* f, float* out);
float BTCOD0(int ictrk);
void BTHPVX(int ijet, float* xyz, float* cov);
void BTFPRI();
void BTVXTK();

// ---------------------------------------------------------- vertex fits
// ntrk above 200 is cut to 200 for the caller.
void BTFIT3(int& ntrk, const int* list, float* x, float* v, float* chi, float* chit, int& ierr);
void BTFITT(int& ntrk, const int* list, float* x, float* v, float* chi, float* chit, float* chitz, int& ierr);

// ------------------------------------------------------------------ jets
void BTJTFD(int& ierr);
void BTJT4Y(const char* cmode, int& ntrak, int itkdm, const float* ptrak, float ycut, int mxjet, int& njet,
            float* pjet, int* ipass, int* ijmul, float& ylow, float& yhigh, int& ierr);

// ---------------------------------------------------- secondary vertices
// Empties /BTVTXI/ and /BTVTXR/ (SIGVX to 1.0E6, every other word 0).
void BTCLVX();
// Runs a finder after BTCLVX: MODE 1 BTGVFT, 2 BT3TFT (IOPT 0), 3 BTSVTX
// with IOPT its option word and status; any other MODE sets IOPT 99.
void BTVXFD(int mode, int& iopt);
// Seed-and-grow search per jet; IOPT in: options, out: -1 (at most one
// good track) or 0.
void BTSVTX(int& iopt);
// The jet carries a vertex that passes the BTSVTG cuts.
bool BTSVTG(int ijet);
// Global fit per jet dropping the worst track; best charge-one triple.
void BTGVFT();
void BT3TFT();
// The per-jet status of the last BTGVFT or BT3TFT (jets 1-15).
inline fortran::Common<15> BTVXST;
XTAVO_JOB_BLOCK(BTVXST);

// -------------------------------------------------------------- networks
// The vertex network of vertex IV: ITYPE 1 global-fit vertices, 2
// seed-and-grow ones.
void BTJNN(int itype, int iv, float& out);
void BTJNO(int itype, const float* x, float& out);
float BTJNSG(float a);
void BTJNN3(int itype, int iv, int inet, float& out);
// The table-driven evaluators: network K on inputs X.
void BTJNO3(int k, const float* x, float& out);
void BTQVTN(int k, const float* x, float& out);
// Track networks of set IQ for the tracks of vertex IV's jet, the charge.
void BTQVTX(int iv, int iq);
float BTVMCR(int iv, int iq);

// ---------------------------------------------------- Monte-Carlo truth
// (BTMAMA, the mother of a TREE particle, is declared with the library's
// services in pid.hpp.)
int BTINTR(int itree, int n, const int* list);
int BTQAQ(int itree);
void BTPDGL(const std::string& name, int& n, int* list);
int BTMTTY(int itree);
int BTMCTY(int ictrk);
void BTJTHF(int n, const int* list, int& nhf, int* ihf, int* counts);
int BTDKTY(int itree);

namespace bt {
// The once-per-job notices forgotten, as in a fresh job (tests).
void reset();
// The production point of the first generated particle (the simulated
// interaction point); false, and zeros, when the event has none.
bool generated_vertex(float* v);
}  // namespace bt

// The card words of the blocks of the cards section.
namespace btc {
// /BTFFCX/ words, the good-track cuts of BTTQUAL
constexpr int kMinHits = 1, kMinPt = 2, kMaxTanl = 3, kMaxZ0 = 4, kMaxP = 5, kMinCvAxial = 6, kMinCvStereo = 7;
constexpr int kMinCj = 8, kMinCz = 9, kMaxD0 = 10, kMaxChiXy = 11, kMinSiXy = 12, kMaxChiRz = 13, kMinSiRz = 14;
// /BTFFEC/ words, the good-cluster cuts of BTEQUAL
constexpr int kMinRawE = 1, kMinEBarrel = 2, kMinEEndcap = 3;
// /BT3DBG/ words (card BT3DEBUG)
constexpr int kDebug3d = 1;
// /BTFMUR/ words (card BTFMULT)
constexpr int kFmult = 1;
// /BTZMUR/ words (card BTZMULT)
constexpr int kZmult = 1;
// /BTSVTC/ words: BTSVTX (1-10), BTSVTG (11-13)
constexpr int kSvtx = 1, kSvtg = 11;
// /BTGVFC/ words (card BTGVFT)
constexpr int kGvft = 1;
// /BTVXCI/ words (card BTVXTF)
constexpr int kVxtf = 1;
// /BTVXCT/ words (card BTVXTK)
constexpr int kVxtk = 1;
// /BTPDEF/ words (card BTPETE)
constexpr int kPete = 1;
// /BTVNET/ words (card BTVNET)
constexpr int kVnet = 1;
// /BTRFFR/ words (cards BTRMOD, BTRCUT, BTMCUT)
constexpr int kRmod = 1, kRcut = 2, kMcut = 3;
// /BTJPFF/ words (card BTJPFF)
constexpr int kJpff = 1;
// /BTJPRF/ words (card BTJPRF)
constexpr int kJprf = 1;
}  // namespace btc
