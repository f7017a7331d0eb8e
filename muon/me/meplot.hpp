// The end-cap diagnostic commands (/MU/ME) and their pictures: the raw-data
// dump, the strip pulse heights per chamber plane, the angles of the blocks
// associated with a central track, and a muon's direction in the central
// and the muon detectors.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

// Defines the /MU/ME menu (the end-cap processor's display commands).
void MEGIKU();
// Action of the /MU/ME commands: the command's integer arguments handed to
// the routine of its name.
void MEKUGO();

// MERA unpacked: per stored strip its region, plane, strip and signed pulse
// height (arrays of 4000). N ends one above the count stored (the 4000th
// slot reused). MODE -1 prints nothing; MODE 1 keeps the -Z planes, 2 the
// +Z planes; IQSEL non-zero keeps that region only.
void MEUNRA(int MODE, int IQSEL, int& N, int32_t* IQ, int32_t* IPL, int32_t* IST, int32_t* IPH);

// Polar angle and azimuth of P1 (TH1, PH1) and of P1 - P2 (TH2, PH2); a
// polar angle is left as it was when its vector is null.
void METHPH(float X1, float Y1, float Z1, float X2, float Y2, float Z2, float& TH1, float& PH1, float& TH2,
            float& PH2);

// The pictures. TRKNUM 0 takes every CTRK block.
void MEMATC(int TRKNUM);
void MEDIR(int TRKNUM);
// IEND 1 -Z, 2 +Z, 0 both; IQUAD 1-6, 0 all.
void MEPLOT(int IEND, int IQUAD);

namespace me {
// The histogram plotting the pictures draw with; the program sets it to the
// display's. Unset members do nothing.
struct Graphics {
  std::function<void(const std::string& option)> window;  // "Open" or "Close"
  std::function<void(int nx, int ny, int first, const std::string& opt)> zones;
  std::function<void(const std::string& chopt)> options;
  std::function<void(const std::string& title)> pane_title;  // of the next plot
  std::function<void(int id)> plot;
  // Text on the whole window, in cm from its lower left corner.
  std::function<void(float x, float y, const std::string& text)> text;
  // The user's go-ahead, then a clear workstation.
  std::function<void()> request, clear;
  // The command that redraws the picture (for a metafile).
  std::function<void(const std::string& command)> redraw;
  // Writes the view on show to a metafile.
  std::function<void()> metafile;
};
Graphics& graphics();

// The pictures' histograms: the end-cap histogram numbers 1-96 moved to a
// range of their own (one histogram id space for the whole program).
constexpr int kPictureIds = 94000;
}  // namespace me
