// Window state of the event picture: the window layout, the 3-D range of the
// event canvas, the canvases the bridges draw into, and the display options.
#pragma once
#include <string>

#include "gfx/gfx.hpp"

// ------------------------------------------------------------ window layout
inline int gMainWWidth = 950;
inline int gMainWHeight = gMainWWidth + 24;
inline int gCmdWWidth = 450;
inline int gCmdWHeight = 110;

// 3-D range of the event canvas (cm).
inline double rx0 = -450.0, ry0 = -450.0, rz0 = -450.0;
inline double rx1 = 450.0, ry1 = 450.0, rz1 = 450.0;

inline gfx::CanvasRef gCanvas3D, gCanvasDZ, gCanvasDedx, gCanvasLego;
inline gfx::View3D* gView3D = nullptr;  // the view of gCanvas3D made by VIEW3D

// The zoom of the event picture: kept across new pictures (every view, every
// event) until it is changed again.
inline double gZoom3D = 1.0;
// The display's default zoom (card DSCALE), applied with gZoom3D.
inline double gDisplayScale = 1.0;

// The 3-D view of the event canvas over the range above, zoomed by gZoom3D
// and gDisplayScale (nothing without the canvas).
void VIEW3D();
// Units of the 2-D picture space (-900 to 900 across the event canvas) per
// cm of the 3-D picture as the canvas draws it; 0 when the canvas has no
// plain 3-D view (none, or a fixed projection of the 2-D mode).
double header_units_per_cm();
// The 2-D texts of the event canvas: font and precision, height as a
// fraction of the canvas.
constexpr int kPtxFont = 62;
constexpr float kPtxHeight = 0.015f;
// The factor on that height for the 2-D texts drawn now (the header box
// draws its lines smaller when they would not fit side by side).
inline float gPtxScale = 1.0f;
// The width, in units of the 2-D picture space, of a text that the 2-D text
// routine draws on the event canvas at the height factor scale (0 without
// the canvas).
double header_text_width(const std::string& text, float scale = 1.0f);
// The right edge of the event canvas in the 2-D picture space: 900 on a
// canvas at least as wide as high, less on a taller one (the space maps its
// 1800 units onto the longer side).
double header_right_edge();
// The event canvas ZELM3D and its view, made when it is not there yet.
void open_canvas3d();

// ---------------------------------------------------- display options
inline int gColorTracks = 0;
inline int gBlockEdgesFill = 1;
inline int gBlockEdges = 0;
inline int gBlockFill = 0;
inline int gTransparency = 50;
inline float gThickenGeom = 1.0f;
inline float gThickenQG = 1.0f;
