// The graphics layer: canvases by name, 3-D views, display-list items with
// pick identity, text, colours, histograms and their plots, picture files and
// the statement reader that drives the command table.
#pragma once
#include "app.hpp"
#include "canvas.hpp"
#include "color.hpp"
#include "items.hpp"
#include "out.hpp"
#include "output.hpp"
#include "plot.hpp"
#include "reader.hpp"
#include "signal.hpp"
#include "text.hpp"
#include "view3d.hpp"
#include "window.hpp"
