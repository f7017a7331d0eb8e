// Detector drawing: geometry, hits and reconstructed objects of the central
// chambers, each routine called as routine(list, n) inside the open
// structure of its detector and kind; the chamber workers below them.
#pragma once
#include <cstdint>

#include "display/qh_primitives.hpp"

// Vertex drift chamber.
void CVDGEO(const int32_t* list, int n);
void CVDHIT(const int32_t* list, int n);
void CVDREC(const int32_t* list, int n);

// Jet chamber and its workers.
void CJDGEO(const int32_t* list, int n);
void CJDHIT(const int32_t* list, int n);
void CJDREC(const int32_t* list, int n);
void CJPLBO(int sector, int a, int b);
void CJPLP3(int sector, int raw);
void CJPLU3(int sector, int& n);
void CJPLAH(int track, int mode);
void CJPLT3(int track, int label, int mode);

// Z chambers and their workers.
void CZDGEO(const int32_t* list, int n);
void CZDHIT(const int32_t* list, int n);
void CZDREC(const int32_t* list, int n);
void CZPLGE(int chamber, int flag);
void CZDR3H(int chamber);
void CZDR3R(int chamber);
void CZGRD();

// Central tracks, vertices, extrapolations; the silicon-association hook.
void CTDHIT(const int32_t* list, int n);
void CTDREC(const int32_t* list, int n);
void CXDREC(const int32_t* list, int n);
void CEDREC(const int32_t* list, int n);
void CSDREC(const int32_t* list, int n);

// Lead-glass barrel and end caps, merged clusters, forward clusters.
void EBDGEO(const int32_t* list, int n);
void EBDHIT(const int32_t* list, int n);
void EEDGEO(const int32_t* list, int n);
void EEDHIT(const int32_t* list, int n);
void EMDREC(const int32_t* list, int n);
void FDDREC(const int32_t* list, int n);

// Hadron calorimeter: barrel and end-cap strips, towers, DST clusters.
void HBDGEO(const int32_t* list, int n);
void HBDGE2(int wedge, int layer, int strip);
void HBDHIT(const int32_t* list, int n);
void HBDSTR();
void HEDGEO(const int32_t* list, int n);
void HEDGE2(int end, int quadrant, int layer, int strip, int code);
void HEDHIT(const int32_t* list, int n);
void HEDSTR();
void HMDREC(const int32_t* list, int n);
void HPDHIT(const int32_t* list, int n);
void HPDSTR();
void HPDREC(const int32_t* list, int n);

// Presampler and barrel time of flight.
void PBDGEO(const int32_t* list, int n);
void PBDHIT(const int32_t* list, int n);
void PBDREC(const int32_t* list, int n);
void TBDHIT(const int32_t* list, int n);

// Muon chamber outlines: barrel and end caps and their workers.
void MBDGEO(const int32_t* list, int n);
void MBSLIM();
void MBSIMP(int iopt);
void MUARCD(float x0, float y0, float z, float r, float a1, float a2);
void MFLAT(float x1, float x2, float y1, float y2, float z, int iopt);
void MEDGE(float x1, float x2, float y1, float y2, float z);
void MEDGEO(const int32_t* list, int n);
void MESLIM();
void MESIMP(int iopt);
void MESURF(float x1, float x2, float y1, float y2, float za, float zb);
void MEQUPA(int iflag);
void MEFICO(int iq, int ipl, int istr, float& pos, int& ixy, float& z);
void MERECT(float x1, float x2, float y1, float y2, float z);

// Muon hits and tracks.
void MBDHIT(const int32_t* list, int n);
void MBHGET(int is, int it, int& n, int nmax, float* x, float* y, float* z);
void MBCHEA();
void MECHEA();
void MEDRMC();
void MEDHIT(const int32_t* list, int n);
void MESTRP();
void MMARRL(int icode, int& ncomp);
void MUHADS();
void MMDREC(const int32_t* list, int n);

// Silicon micro-vertex detector: geometry from the SICT chain or built in,
// raw clusters, reconstructed hits; the bank walks and the ladder table.
void SIDGEO(const int32_t* list, int n);
void SIDHIT(const int32_t* list, int n);
void SIDREC(const int32_t* list, int n);
void SIBADR(const int32_t* list);
void SILADR();
void SIDEDR();
int SIBKGT(const char* name);
int SIBLNX();
int SILANX();
int SIDENX();
void SILADD(float& a, float& b, float& c);
void SIDETD(float& a, float& b, float& c);
void SIGLPS(float* x, float* y, float* z, float* th, float* ph, float* pitch, float* depth, float* len);

namespace qhdet {
// The pick id of what is drawn next.
inline void pick(int id) { qhprim::attr("PSPKID", {float(id)}); }
// Back to the kept vertex-chamber geometry of a fresh job (tests).
void reset_cv_geometry();
// The barrel muon chamber table read again on its next use (tests).
void reset_muon_geometry();
}  // namespace qhdet
