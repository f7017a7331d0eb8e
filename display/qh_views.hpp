// How the event is looked at: the main view and the axes view (view-plane
// normal, up vector, window, planes, projection point), the standard views,
// the view commands that pan, zoom and turn, the view frame of the axes
// glyph and the thrust axis that orients the side views. The 3-D canvas keeps
// its own camera; these values drive the scale, the glyph and the 2-D mode.
#pragma once
#include <array>
#include <string>

void QHWNDW(float x1, float x2, float y1, float y2, float z1, float z2);
void QHSVWR(int wkid, int mode);
void QHSVRC();
void QHSETV(const std::string& name);
void QHUPDV(int option);
void QHEDSP(int wkid, int id);
void QHTHAX(float& thrust, float& theta, float& phi);

namespace qhview {
// /QHVIEW/ words 1..65 (index 0 unused).
std::array<float, 66>& view();
// Word positions of /QHVIEW/.
constexpr int kVpn = 1, kVup = 4, kWinlim = 7, kFpld = 11, kBpld = 12, kPrp = 13, kVpld = 16, kVplim = 17,
              kDspsiz = 23, kVrp = 29, kPrpax = 32, kVplax = 35, kVpsl1 = 41, kVpsl2 = 47, kVpsl3 = 53, kWinax = 59,
              kBpldax = 63, kFpldax = 64, kThrphi = 65;
// /QHVRCD/ words 1..14: screen x and y directions and the view-plane
// normal (each over its squared length), window centre, half sizes.
std::array<float, 15>& frame();
// /NTDAT/ words 1..12: window and viewport of transformations 3 and 4.
std::array<float, 13>& ntdat();
// The main workstation every post and update goes to.
constexpr int kWorkstation = 1;
}  // namespace qhview
