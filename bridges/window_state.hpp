// Window state of the event picture: the window layout, the 3-D range of the
// event canvas, the canvases the bridges draw into, and the display options.
#pragma once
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

// The 3-D view of the event canvas over the range above (nothing without
// the canvas).
void VIEW3D();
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
