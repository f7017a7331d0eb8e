// The silicon hits the DST keeps per track in the association bank QGCS
// below GNRL.
#pragma once

// The silicon hits stored on the DST for track itrk in barrel ibar: ladder,
// wafer, r-phi and z hit codes (0 when none, all 0 without the track).
void QGCSLD(int itrk, int ibar, int& ladder, int& idet, int& ihitxy, int& ihitz);
namespace qgcs {
// A packed hit word Z*100000 + L*1000 + D*100 + R read.
struct Hits {
  int ladder = 0, det = 0, rphi = 0, z = 0;
};
Hits decode(int h);
// The QGCS bank below GNRL (0 when none), the tracks it holds in full, and
// word j (1 track number, 2 and 3 the barrels) of its track k.
int bank();
// The same of the GNRL bank without silicon ("Strange, no non-SI GNRL
// bank" when a swapped GNRL has none after it).
int bank_without_silicon();
int tracks(int l);
int word(int l, int k, int j);
}  // namespace qgcs
