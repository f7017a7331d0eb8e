// The identification's helpers shared by the electron and muon parts.
#pragma once

// The processing version of the data (99999 online) and the release code
// of the reconstruction program of a processing version.
int IDRVER();
int IDTAVO(int iver);

namespace id::detail {

// dE/dx of a track under a hypothesis ("EL", "MU"): the corrected dE/dx,
// its error, the normalised dE/dx (electrons; -999 when the dE/dx or its
// error is not positive) and the muon weight.
struct DxResult {
  float dedx = 0, dded = 0, norm = -999.0f, wout = 0;
};
DxResult IDDXFL(const char* hyp, int iexp, float dedx, float dded, float win);
// The end-cap normalised dE/dx (-50 below 1 keV/cm).
float IDDXWC(float dedx, float dded, int iexp);
// The acceptance bits of a track; sets /IDELVR/ word 27.
int IDELAC(int ictrk);
// The largest possible number of dE/dx samples of a track.
float IDNWMX(int ictrk);
// The cone energies around a track and the blocks of the first cone.
void IDECON(int ictrk, bool lclus, float& econe, float& econe2, int& nblk);
// The corrected cluster energy of an end-cap track (-999 elsewhere).
void IDECOR(int ictrk, float& ecorr, int& ierr);
// End-cap presampler blocks near the track at the calorimeter.
void IDPEFD(int ictrk, int& nfound, float& theta, float& phi, float& mult);
// /IDELVR/ words 32-38 after the simulated-event modification.
void IDSESI(int ictrk, int iexp);
// The normalised E(cone)/p of a track (-999 when it cannot be formed); the
// cone energy used (smeared in simulated events of class iclass 1-4) in econe.
float IDELEN(float econe_in, float p, float cost, int nhcj, bool has_cv_or_cz, int nbec, int iclass, bool simulated,
             float& econe);
// Electron network outputs (-1: not available) and the tuned network 5.
float IDNNEL(int ictrk, int inn);
float IDNN5T(float out5, float p, float costh, int idkty, int iexp);
// The decay type of a generated particle.
int BTDKTY(int imct);
// The per-event refresh before the first electron of an event.
void IDEEEX();

}  // namespace id::detail
