// The refit of DST tracks with one more measured point, the presampler
// point of a track, and the DST's silicon hits of a track read and printed.
#pragma once

// Refits CTRK block itrack in place (0 all, -1 those of the primary vertex,
// -2 the good ones): ioptz bit 1 the z-vertex, 2 the CJ end-point and 4 the
// presampler constraint (256: the s-z line through vertex and outer point),
// odd ioptxy the x-y vertex constraint; ierr 0 on success, -100 for a bad
// itrack, -k when asked again for track k, +k when a fit of track k failed.
void QGCTRE(int itrack, int ioptz, int ioptxy, int& ierr);
namespace qgctre {
// The job's first-use notes forgotten (for tests).
void forget();
}  // namespace qgctre
// The presampler point (x, y, z) of CTRK track itrk and its errors (err[2]
// the z error) from its PRES cluster; found 1 when there is one.
void QGCTPB(int itrk, int& found, float point[3], float err[3]);
// Silicon hits of a CTRK track decoded from its SIH1 and SIH2 words.
void QGSIHI(int itrk, int& nrphi, int& nz, int& irphi1, int& irphi2, int& iz1, int& iz2);
// The hit codes of barrel ilayer of track itrk from QGCS, the hit's local
// coordinates (x, 0, z) and its global position (0 when not known).
void QGCSHI(int itrk, int ilayer, int& irphi, int& iz, float* xloc, float* xglob);
// The DST's silicon associations and silicon clusters printed.
void QGCSPR();
void QGSIPR();
