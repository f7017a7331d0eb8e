// The MT300 road's records and work blocks, and its steps. The blocks are
// rebuilt at every call of the road; a fresh job finds them zero
// (mt::reset).
#pragma once
#include <cstdint>
#include "fortran/job_state.hpp"

namespace mt300 {
// Buffer sizes: tracks, ECAL and HCAL clusters, FD and SW clusters, list
// entries per track and window, assignments per track.
constexpr int kCt = 300, kEc = 300, kHc = 200, kFw = 30, kList = 50, kTaken = 100;
// The eight candidate windows, in the order of /MTLSC2/.
enum Win { E00, H00, E01, H01, E90, E95, H90, H95, kWins };
// The four windows of one calorimeter, "00", "01", "90", "95".
constexpr Win kEcWins[4] = {E00, E01, E90, E95}, kHcWins[4] = {H00, H01, H90, H95};
// Record words: px, py, pz, E, mass, p.
constexpr int kRec = 6;
}  // namespace mt300

// /MTCTSY/: the staged tracks: their records, charges, DST blocks and the
// DST impact angles and errors at the ECAL and the HCAL (theta, phi,
// dtheta, dphi).
struct MtCtsy {
  int n;
  float rec[mt300::kCt][mt300::kRec];
  float q[mt300::kCt];
  int32_t block[mt300::kCt];
  float ec[mt300::kCt][4], hc[mt300::kCt][4];
};
inline MtCtsy MTCTSY;
XTAVO_JOB_VALUE(MTCTSY);

// /MTTRAC/: the identification words of each track (MTPIDU): muon and
// electron cut groups passed (group g as bit 2^g), the electron network
// outputs of versions 7 and 5, the lepton-pair muon word.
struct MtTrac {
  int32_t mu[mt300::kCt], el[mt300::kCt], llmu[mt300::kCt];
  float nn7[mt300::kCt], nn5[mt300::kCt];
};
inline MtTrac MTTRAC;
XTAVO_JOB_VALUE(MTTRAC);

// /MTECSY/, /MTHCSY/: the staged clusters: source word, centre, energy
// (HCAL: ET times the Monte-Carlo factor of its part), energy error, and
// the extent in theta and phi.
struct MtEcsy {
  int n;
  int32_t sour[mt300::kEc];
  float th[mt300::kEc], ph[mt300::kEc], e[mt300::kEc], de[mt300::kEc];
  float th1[mt300::kEc], th2[mt300::kEc], ph1[mt300::kEc], ph2[mt300::kEc];
};
inline MtEcsy MTECSY;
XTAVO_JOB_VALUE(MTECSY);
struct MtHcsy {
  int n;
  int32_t sour[mt300::kHc], ntow[mt300::kHc];
  float th[mt300::kHc], ph[mt300::kHc], e[mt300::kHc];
  float th1[mt300::kHc], th2[mt300::kHc], ph1[mt300::kHc], ph2[mt300::kHc];
};
inline MtHcsy MTHCSY;
XTAVO_JOB_VALUE(MTHCSY);

// /MTFWSY/: the FD clusters (source words and records) and the SW clusters
// (records); a record is (E sin th cos ph, E sin th sin ph, E cos th, E, 0, E).
struct MtFwsy {
  int nfd;
  int32_t sour[mt300::kFw];
  float fd[mt300::kFw][mt300::kRec];
  int nsw;
  float sw[mt300::kFw][mt300::kRec];
};
inline MtFwsy MTFWSY;
XTAVO_JOB_VALUE(MTFWSY);

// /MTCTKS/: per track the curvature and azimuth of its record, the angles
// and errors it is matched with at the ECAL and the HCAL, and its 90 % and
// 95 % containment half-widths (EC theta, EC phi, HC theta, HC phi).
struct MtCtks {
  float curv[mt300::kCt], azim[mt300::kCt];
  float ec[mt300::kCt][4], hc[mt300::kCt][4];
  float w90[mt300::kCt][4], w95[mt300::kCt][4];
};
inline MtCtks MTCTKS;
XTAVO_JOB_VALUE(MTCTKS);

// /MTECLS/, /MTHCLS/: per cluster the angular centre and half-widths in
// theta and phi it is matched with.
struct MtCls {
  float th[mt300::kEc], ph[mt300::kEc], hth[mt300::kEc], hph[mt300::kEc];
};
inline MtCls MTECLS, MTHCLS;
XTAVO_JOB_VALUE(MTECLS);
XTAVO_JOB_VALUE(MTHCLS);

// /MTLSC2/: per window and track the candidate count, the clusters (from
// 1) and their distances, nearest first once sorted.
struct MtLsc2 {
  int n;
  int32_t count[mt300::kWins][mt300::kCt];
  int32_t list[mt300::kWins][mt300::kCt][mt300::kList];
  float dist[mt300::kWins][mt300::kCt][mt300::kList];
};
inline MtLsc2 MTLSC2;
XTAVO_JOB_VALUE(MTLSC2);

// /MTLSE2/, /MTLSH2/: per cluster and window ("00", "01", "90", "95") the
// tracks (from 1) that have it as candidate, nearest first.
struct MtLsx2 {
  int32_t count[mt300::kEc][4];
  int32_t list[mt300::kEc][4][mt300::kList];
};
inline MtLsx2 MTLSE2, MTLSH2;
XTAVO_JOB_VALUE(MTLSE2);
XTAVO_JOB_VALUE(MTLSH2);

// /MTCE00/, /MTCE01/: the expected energies of each track from the tables
// of set C and set S, per kind (1-4) and quantity (60, 66, 75, 80, 85 %,
// mean, r.m.s.).
struct MtCe {
  float e[mt300::kCt][4][7];
};
inline MtCe MTCE00, MTCE01;
XTAVO_JOB_VALUE(MTCE00);
XTAVO_JOB_VALUE(MTCE01);

// /MTINTN/: the sharing's state. Tracks: status, remaining expectation,
// tolerance, identification code, clusters taken per calorimeter and the
// largest numbers allowed. Clusters: sharing code, used flag, remaining
// energy; the ECAL clusters by decreasing energy.
struct MtIntn {
  int32_t status[mt300::kCt], id[mt300::kCt], nec[mt300::kCt], nhc[mt300::kCt], maxec[mt300::kCt],
      maxhc[mt300::kCt];
  float expect[mt300::kCt], tol[mt300::kCt];
  int32_t eccode[mt300::kEc], ecused[mt300::kEc], ecorder[mt300::kEc];
  float ece[mt300::kEc];
  int32_t hccode[mt300::kHc], hcused[mt300::kHc];
  float hce[mt300::kHc];
};
inline MtIntn MTINTN;
XTAVO_JOB_VALUE(MTINTN);

// /MTPOI3/: the clusters each track took (ECAL k as +-k, HCAL k as
// +-10000 k; negative: only part) and the energies.
struct MtPoi3 {
  int32_t n[mt300::kCt];
  int32_t cluster[mt300::kCt][mt300::kTaken];
  float e[mt300::kCt][mt300::kTaken];
};
inline MtPoi3 MTPOI3;
XTAVO_JOB_VALUE(MTPOI3);

// /MTGOUS/: the result: tracks, ECAL clusters (by decreasing energy) and
// HCAL clusters, each with its status and five-vector; and the summed
// five-vectors of all objects, the tracks, the ECAL and the HCAL clusters
// left.
struct MtGous {
  int nct;
  int32_t ctstat[mt300::kCt];
  float ct[mt300::kCt][5];
  int nec;
  int32_t ecindex[mt300::kEc], ecstat[mt300::kEc];
  float ec[mt300::kEc][5];
  int nhc;
  int32_t hcstat[mt300::kHc];
  float hc[mt300::kHc][5];
  float sums[4][5];
};
inline MtGous MTGOUS;
XTAVO_JOB_VALUE(MTGOUS);

// The road's steps (in the order MT300S and MTGO run them).
void MTPUT3(int nct, const int32_t* ict, int nec, const int32_t* iec, int nhc, const int32_t* ihc, int nfd,
            const int32_t* ifd, int nsw, const int32_t* isw);
void MTPUT(float px, float py, float pz, float e, float mass, float p, float* rec);
void MT000C(const int32_t* ict);
void MT000E();
void MT000H();
void MT00FW();
void MTGTTS();
void MTPIDU();
void MTGFDS(int& nfd, int32_t* sour, float (*fd)[mt300::kRec], int& nsw, float (*sw)[mt300::kRec]);
void MTGO();
void MT0001();
void MTCTFL();
void MTECFL();
void MTHCFL();
void MTCTRK(int t);
void MTCTEX(int t, int surface, float* angles);
void MTECAL(int k);
void MTHCAL(int k);
void MTDISX(float t1, float t2, float p1, float p2, float& hth, float& hph);
void MTLIST();
void MTFIND(int t);
void MTLIS2();
float MTDSET(int t, int k);
float MTDSHT(int t, int k);
float MTCLPH(float dphi);
void MTSRT1(int n, int32_t* list, float* key);
void MTENEC();
void MTEXEC(float* ptot, float* pct, float* pec, float* phc);
void MTGETS();
void MTARRG();
int MTPID1(int itrk, int nn5);
// The sharing steps of the execution.
void MTVINT();
void MTMDEF(int kind, float p, int& nec, int& nhc);
void MTISLY();
void MTELRM();
void MTDERM();
void MTEM01();
void MTHM01();
void MTEK00();
void MTEK01();
void MTEK90();
void MTHK00();
void MTHK01();
void MTHK90();
void MTHK95();
