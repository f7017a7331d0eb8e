// EM: the merging processor of the electromagnetic calorimetry. It joins
// the barrel lead-glass (EBCL), presampler (PBGC) and end-cap (EECL)
// clusters of an event into EMCL banks under the EM header at link 6 of EC,
// corrects each by its class and orders them by corrected energy.
#pragma once
#include <cstdint>
#include <string>

#include "calorimetry/em/em.hpp"
#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// ---------------------------------------------------------------- blocks

// /EMCPAR/ (calorimetry/em/em.hpp): the cluster-kind table.
namespace emk {
constexpr int kKinds = 7;
constexpr int kEB = 1, kPB = 2, kEE = 3, kPE = 4, kF1 = 5, kF2 = 6, kF3 = 7;
constexpr int kSource = 0, kAssoc = 7, kRef = 14, kName = 21, kNumber = 28;  // + kind
}  // namespace emk
// Source bank name, EMCL link of the sub-bank, back-reference link of the
// source cluster and sub-bank name of kind k (1-7).
inline int32_t em_source_name(int k) { return EMCPAR.I(emk::kSource + k); }
inline int em_assoc_link(int k) { return EMCPAR.I(emk::kAssoc + k); }
inline int em_ref_link(int k) { return EMCPAR.I(emk::kRef + k); }
inline int32_t em_kind_name(int k) { return EMCPAR.I(emk::kName + k); }

// /EMCBKD/: the lift descriptions of EMCL (1-5) and of a kind sub-bank (6-10).
inline fortran::Common<10> EMCBKD;
XTAVO_JOB_BLOCK(EMCBKD);

// /EMC1/: the card EMBA, 20 four-character process names.
inline fortran::Common<20> EMC1;
XTAVO_JOB_BLOCK(EMC1);

namespace emc {
// /EMC1/ words (card EMBA): the 20 process names
constexpr int kBa = 1;
}  // namespace emc

// /EMCLNT/: words 1-2 the area's control words, 3-93 reference links.
inline fortran::Common<93> EMCLNT;
XTAVO_JOB_BLOCK(EMCLNT);
namespace emlt {
constexpr int kSource = 3;     // the current source cluster
constexpr int kCluster = 4;    // the current EMCL
constexpr int kList = 5;       // 5-36: up to 32 source clusters of one lift
constexpr int kDistinct = 37;  // 37-68: up to 32 distinct EMCL banks
constexpr int kMerge = 69;     // 69-86: up to 18 clusters of a merge
constexpr int kNew = 87;       // the EMCL a merge makes
constexpr int kSub = 88;       // the sub-bank being filled
constexpr int kWalk = 89;      // 89-93: banks a process walks
constexpr int kLast = 93;
}  // namespace emlt
constexpr int kEmLiftMax = 32, kEmMergeMax = 18;

// /TBLINT/: the time-of-flight chain's link area; word 4 the current cluster.
inline fortran::Common<4> TBLINT;
XTAVO_JOB_BLOCK(TBLINT);

// EMCL words, bits and sizes.
namespace emcl {
constexpr int kLinks = 8, kWords = 52;
constexpr int kBitEB = 128, kBitEE = 256, kBitPB = 16;
constexpr int kClasses = 13;
}  // namespace emcl

// ---------------------------------------------------------------- frame

void EMINIT();
void EMSETR();
void EMBAT();
void EMFIN();
void EMZERO();
void EMADDC();
void EMTIDY();
void EMCHEK();
// Prints cluster icl (all when 0 or less) of the current event; "FULL"
// with the source clusters of each.
void EMPRNT(int icl, const std::string& opt);

// ---------------------------------------------------------------- merging

// Makes or extends the EMCL of the n source clusters in list (addresses,
// best kept in /EMCLNT/): lemcl the EMCL, iflag -1 failure, 0 new, 1
// joined, 2 several merged.
void EMLIFT(int n, int32_t* list, int32_t& lemcl, int& iflag);
// Merges the n EMCL banks of list into a new one (iflag 0) or fails (-1).
void EMMERG(int n, int32_t* list, int32_t& lnew, int& iflag);
void EMPBEB();
void EMPEEE();
void EMEBEE();
void EMEEFD();
void EMTBEB();
void EMTBAS();
void EMTBAZ(int l, float phi, float* out);
void EMTBSP(int l, float phi, float theta, float* out);
void EMTBFL();
// Theta and phi range of barrel block iblk (phi in (-pi, pi]).
void EMEBTP(int iblk, float& thmin, float& thmax, float& phmin, float& phmax);
// The end-cap blocks crossed by a straight line from the origin at
// (theta, phi): their number, codes and path lengths in the glass (at most
// 100 each), and the transverse radii where the line enters and leaves.
void EETRAJ(float theta, float phi, int& nblk, int32_t* codes, float* paths, float& rin, float& rout);

// ---------------------------------------------------------------- corrections

void EMECOR();
void EMEC01(int l);
void EMEC02(int l);
void EMEC03(int l);
void EMEC04(int l);
void EMEC05(int l);
void EMEC06(int l);
void EMEC07(int l);
void EMEC08(int l);
void EMEC09(int l);
void EMEC10(int l);
void EMEC11(int l);
void EMEC12(int l);
void EMEC13(int l);
void EMMELG(int l);
// Energy lost between barrel and end cap for the two raw energies.
float EBEEDE(float theta, float eb, float ee);
void ECNOPB(int mode, float e, float theta, float& ecor, float& sige, int& ierr);
void ECORPB(int mode, float e, float x, float theta, float& ecor, float& sige, int& ierr);
void EMPBCL(int l, int n, const int32_t* links);
void EMPECL(int l, int n, const int32_t* links);
void EMCLSH(int l);

namespace em {
// The class of a cluster from its kind counts (EB, PB, EE, PE, three FD);
// 0 for none.
int cluster_class(const int* counts);
// The count word of kind k's sub-bank of EMCL l, 0 without one.
int kind_count(int l, int k);
// The sub-bank of kind k of EMCL l, 0 without one.
int kind_bank(int l, int k);
// The source chain of EB, PB, EE, PE or TB clusters (0 when absent).
int eb_chain();
int pb_chain();
int ee_chain();
int pe_chain();
int tb_chain();
// The EMCL a source cluster of kind k belongs to: 0 when it names none or
// a dropped bank.
int owner(int lsrc, int k);
// /EMCLNT/ declared and released (EMBAT's steps 2 and 5).
void declare_links();
void release_links();
}  // namespace em
