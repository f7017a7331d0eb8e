// The selections of the event-type classification: integer flags
// (non-zero true) from the DST blocks and header words of the event.
#pragma once
#include <cstdint>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// Forward-detector luminosity flags (the first FDET cluster's source bits).
void RBABFD(int& luet, int& luem, int& lucu);
// A validated forward-detector trigger.
void RTRGFD(int& fdtr);
// Special triggers: the random trigger, or the test trigger where it
// triggers alone.
void RTRIGS(int& trig);
// A prescaled sample of events with both tile end-cap signals.
void RTETRG(int& tetr);

// Conversion-photon preselection: the busy and cosmic-like vetoes, then the
// pair finder.
void RPHCON(int& gcon);
// An oppositely charged track pair whose circles touch (imode 0: stop at the
// first); beam the transverse beam position.
void RPHGCV(int imode, const float beam[2], int& found);
// The points of two helices (circle form) on the line of their centres:
// p[3 * k + c], track k = 0, 1, coordinate c = x, y, z.
void RPHTNG(const float z0s[2], const float tanls[2], const float kap[2], const float bet[2], const float gam[2],
            const float aa[2], float p[6]);
// Single-photon preselection, the single-photon trigger, electromagnetic
// energy with time of flight and tracks, one energetic cluster, and the
// photon confirmation.
void RGAM(int& gam, int& gcon, int& gvmu, int& gvbw);
void RSPTRG(int& gstr, int gvmu);
void RGTOEM(int& gtoe, int& ggt0, int& ggtr);
void RGEM(int& gem);
bool QVPHOT();

// Heavy leptons: missing transverse momentum, an isolated track, the
// close-mass flag; and many well-measured tracks (Higgs).
void RHLSEL(int& hlpt, int& hlis, int& hlcm);
void RHLSET();
void RHSEL(int& higs);

// Multihadrons: the standard selection and the one of the higher collider
// energies (w unused), and the non-radiative tests of either.
bool RMHSEL(int w);
bool RL2MHS(int w);
void QVNRMH(int& nrh1, int& nrh2);
// Two photons: a tagged event, an untagged exclusive final state (QVFUGG
// asked when QVGGSE fails), an untagged inclusive event.
void RTWOPH(int& twop);
bool QVGGSE();
bool QVFUGG();
bool QVUTGG();

// /RPHCCM/: pairs accepted, separation and pt sum of the first, smallest
// separation, largest pt sum.
inline fortran::Common<5> RPHCCM;
XTAVO_JOB_BLOCK(RPHCCM);
// /RGAMCM/: the single-photon preselection's record of the event.
inline fortran::Common<11> RGAMCM;
XTAVO_JOB_BLOCK(RGAMCM);
// /RGEMCM/: the largest raw energy of the clusters RGEM accepts.
inline fortran::Common<1> RGEMCM;
XTAVO_JOB_BLOCK(RGEMCM);

namespace qg {
struct Blk;
}

namespace selection {
constexpr float kPi = 3.1415927f;
// Azimuthal difference folded into 0..pi.
float dphi(float a, float b);
// Opening angle of two directions (polar, azimuth).
float opening(float t1, float p1, float t2, float p2);
// A CTRK block whose fit was z-constrained, unconstrained in place; false
// when the constraint cannot be removed. Unconstrained fits are left.
bool unconstrained(qg::Blk& b);
// An ECAL cluster the hadronic selections count: an end-cap cluster of at
// least 0.2 GeV and two blocks, any other of 0.1 GeV and a block.
bool counted_cluster(const qg::Blk& b);
// The multihadron cut boxes printed again at the next call (tests).
void reset_multihadron_boxes();
// Transverse momentum of a fetched CTRK block.
float pt(const qg::Blk& b);
// The header's trigger words (/CRO/ 23-26) and pre-trigger words (70-72).
constexpr int kTriggerWords = 23, kPretriggerWords = 70;
constexpr int kBeamEnergy = 38;  // MeV
constexpr int kFilterWord = 27;  // FITY
// Trigger signal s of the event: 1 fired, 0 not, -1 undefined in the loaded
// definition. An undefined signal is reported under routine with code and
// text (empty text: not reported).
int trigger(int s);
int pretrigger(int s);
bool fired(int s, const char* routine, int code, const char* text);
}  // namespace selection
