// The graphics layer: canvases by name, 3-D views, display-list items with
// pick identity, text, colours, histograms and their plots, picture files and
// the statement reader that drives the command table.
//
//   gfx::App::instance()                 the application (offscreen when headless)
//   gfx::canvases().open(name, title, {x, y, w, h}) / find / get / current
//   Canvas: createView, add(item), clear, update, draw, render, image, pick,
//           mouseEvent, waitForPoint, realSize, range, margins, log flags
//   items:  Polyline2D, FillArea2D, Text2D, Button, Polyline3D, Markers3D,
//           Shape3D (fill a Mesh), Block3D
//   plots:  Hist1, Hist2, Stack, Curve, PlotItem(options "", LEGO, LEGO1,
//           LEGO2, C, A)
//   files:  saveAs(canvas, "x.png|.pdf|.svg|.ps|.eps")
//   reader: CommandTable, Reader (resolve, action, runMacroFile, promptLine)
#pragma once
#include "app.hpp"
#include "canvas.hpp"
#include "dialogs.hpp"
#include "color.hpp"
#include "items.hpp"
#include "out.hpp"
#include "output.hpp"
#include "plot.hpp"
#include "reader.hpp"
#include "scene.hpp"
#include "signal.hpp"
#include "text.hpp"
#include "view3d.hpp"
#include "window.hpp"
