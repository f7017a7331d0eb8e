// The association processor (CA): central tracks matched with the
// time-of-flight hits, calorimeter clusters and towers and muon tracks
// along their extrapolation points.
#pragma once
#include <cstdint>

// Event entry.
void CABAT();

// Associations of the tracks of the set in /CELINK/ word 1.
void CATOF();
void CAECAL();
void CAHCAL();
void CAMUON();
// Weight of an association bank LASS of track LTRK at point LPNT.
void CAXXWT(int LTRK, int LPNT, int LASS, double SIGTH, double SIGPH, double& W);
// Weight of MM track LMM against point LPNT; MODE 1 barrel, 2 end cap.
void CAMMWT(int MODE, int LMM, int LPNT, const float* TRK, double& W, double& CHI2, int& IERR);
// Intersections of the line y = S x + C with the circle of radius R.
void CALTOC(float P, float S, float C, float R, float* X1, float* X2);
// The five digits of an MM track code.
void CAMUCO(int CODE, int& U, int& T, int& H, int& TH, int& TT);
// Merges the MM tracks one central track collected; drops the merged ones.
void CAMMHM();
void CAMTID();

namespace ca {
// The muon matching's routines that the CA event routine (the /MMLINK/
// declaration) and the muon association (MMTOHM, MMSTHI) run. The muon
// matching sits above, so the program sets them; unset, they are not run.
inline void (*mm_links)() = nullptr;
inline void (*mmtohm)() = nullptr;
inline void (*mmsthi)() = nullptr;
}  // namespace ca
