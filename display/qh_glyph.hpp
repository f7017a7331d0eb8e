// The axes glyph (three arrows labelled X, Y, Z showing the orientation of
// the view) with the length-scale structure beside it, and the schematic
// detector drawn behind the event in the end and side views.
#pragma once
#include <array>
#include <string>

// Fills the glyph table once.
void QHSTAX();
// Makes the structures "Axes    " and "Scale   " and fills them as the
// switches say; the caller deletes old ones of these names first.
void QHAXES();
void QHAXIS(const float* v);
void QHARRW(const std::string& axis, float va);
void QHFCET(int k);
void QHLABL(const std::string& text, float x, float y, float z);
// "XY" end view, "SI" side view (cut at the thrust azimuth); others nothing.
void QHBACK(const std::string& view);
void QHB2D(float r1, float r2, float a1, float a2, float b, const std::string& kind);

namespace qhglyph {
// /QHAXEC/ words 1..111 (index 0 unused).
std::array<float, 112>& table();
}  // namespace qhglyph

