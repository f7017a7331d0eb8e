// The residuals of the silicon hits an association algorithm gave a track,
// as the residual sets histogram them.
#pragma once

namespace csmon {

// The residual of hit ihit from track itrk and its significance signed
// like it; zeros for no hit (ihit <= 0).
void residual(int itrk, int ihit, float& d, float& n);
// Word of the SIHI bank of hit ihit (0 when there is none).
float hit_word(int ihit, int word);
// The barrel-1 minus barrel-2 residual over its error: the barrel-1 hit's
// error sigma for both hits and the lever-arm term.
float difference(float d1, float d2, float sigma, float lever);

// The radii of barrels 1 and 2; false unless the geometry has two barrels.
bool barrel_radii(float& r1, float& r2);

struct Residuals {
  int ihs[2] = {}, ihz[2] = {};            // hit codes per barrel, r-phi and z (0 none)
  float ds[2] = {}, ns[2] = {};            // r-phi residual (cm) and signed significance
  float dz[2] = {}, nz[2] = {};            // the same in z
  float ns12 = kNone, nz12 = kNone;        // barrel-1 minus barrel-2 over its error
  int m = 0;                               // r-phi combination: 0 CJ, 1 CVCJ
  int a = 0;                               // z combination: 0 CJ, 1 CWCJ, 2 CJCZ, 3 CWCJCZ
  static constexpr float kNone = 9999.0f;
};

// Track ct's hits from algorithm isi with their residuals. The lever-arm
// error of the differences comes from the barrel-1 detector record xt1
// (none: 0). With need_cylinder a barrel whose cylinder extrapolation the
// fit lacks keeps zeros.
Residuals residuals(int isi, int ct, float r1, float r2, const float* xt1, bool need_cylinder);

}  // namespace csmon
