// The plotting calls of the end-cap pictures recorded in place of the
// display's, and the stored pictures of the tests.
#pragma once
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "hbook/hbook.hpp"
#include "muon/me/meplot.hpp"
#include "testing/paths.hpp"

namespace metest {

// The plotting calls of the pictures, one line each; a plot names its
// histogram (numbered as the end-cap numbers it), pane title, binning and
// the non-empty bins as centre:content.
struct Recorder {
  std::vector<std::string> calls;
  std::string pane;

  Recorder() {
    me::Graphics& g = me::graphics();
    g = {};
    g.window = [this](const std::string& o) { calls.push_back("window " + o); };
    g.zones = [this](int nx, int ny, int first, const std::string&) {
      calls.push_back("zones " + std::to_string(nx) + " " + std::to_string(ny) + " " + std::to_string(first));
    };
    g.options = [this](const std::string& o) { calls.push_back("option " + o); };
    g.pane_title = [this](const std::string& t) { pane = t; };
    g.plot = [this](int id) { calls.push_back(plot(id)); };
    g.text = [this](float x, float y, const std::string& t) { calls.push_back("text " + num(x) + " " + num(y) + " " + t); };
    g.request = [this] { calls.push_back("request"); };
    g.clear = [this] { calls.push_back("clear"); };
    g.redraw = [this](const std::string& c) { calls.push_back("redraw " + c); };
  }
  ~Recorder() { me::graphics() = {}; }

  static std::string num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.4g", v);
    return b;
  }
  std::string plot(int id) const {
    hbook::Hist* h = hbook::bridge_find(id);
    std::string s = "plot " + std::to_string(id - me::kPictureIds) + " '" + pane + "'";
    if (!h) return s + " missing";
    s += " " + std::to_string(h->nx) + " " + num(h->xmin) + " " + num(h->xmax);
    const double w = (h->xmax - h->xmin) / h->nx;
    for (int i = 1; i <= h->nx; ++i)
      if (h->c1(i) != 0) s += " " + num(h->xmin + (i - 0.5) * w) + ":" + num(h->c1(i));
    return s;
  }
  // The plot lines only.
  std::vector<std::string> plots() const {
    std::vector<std::string> p;
    for (const std::string& c : calls)
      if (c.rfind("plot ", 0) == 0) p.push_back(c);
    return p;
  }
};

inline std::vector<std::string> stored(const std::string& name) {
  std::ifstream in(xtavo_paths::test_data(XTAVO_TEST_FOLDER) + "/" + name);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

}  // namespace metest
