// The vertex-chamber calibration groups the simulation inverts: the
// built-in defaults and the calibration card file read over them.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

#include "fortran/intrinsics.hpp"
#include "tools/rawsim/rawsim.hpp"

namespace rawsim {

namespace {

constexpr double kDeg = fortran::pi<double> / 180.0;

void make(CvCalib &c, int grp, int type, int np) {
  auto &g = c.g[grp];
  g.type = type;
  g.np = np;
  g.v.assign(static_cast<size_t>(CvCalib::nent(type) * np), 0.0);
}

double &at(CvCalib &c, int grp, int e, int k) { return c.g[grp].v[static_cast<size_t>((e - 1) * c.g[grp].np + k - 1)]; }

}  // namespace

int CvCalib::nent(int type) {
  static const int n[] = {0, 1, 72, 18, 648, 2};
  return type >= 1 && type <= 5 ? n[type] : 0;
}

int CvCalib::entry(int type, int S, int w) {
  switch (type) {
    case 1:
      return 1;
    case 2:
      return S;
    case 3:
      return S <= 36 ? w : 12 + w;
    case 4:
      return S <= 36 ? 12 * (S - 1) + w : 432 + 6 * (S - 37) + w;
    case 5:
      return S <= 36 ? 1 : 2;
    default:
      return 0;
  }
}

double CvCalib::par(int grp, int S, int w, int k) const {
  if (!has(grp)) return 0;
  const Group &x = g[grp];
  if (k < 1 || k > x.np) return 0;
  size_t i = static_cast<size_t>((entry(x.type, S, w) - 1) * x.np + k - 1);
  return i < x.v.size() ? x.v[i] : 0;
}

CvCalib &CvCalib::without_track_angle() {
  if (has(21)) std::fill(g[21].v.begin(), g[21].v.end(), 0.0);
  return *this;
}

CvCalib CvCalib::defaults() {
  CvCalib c;
  c.nlinks = 26;
  c.g.assign(27, {});
  make(c, 1, 3, 2);
  for (int w = 1; w <= 12; ++w) at(c, 1, w, 1) = at(c, 1, w, 2) = 10.3308 + 0.5308 * (w - 1);
  for (int w = 1; w <= 6; ++w) at(c, 1, 12 + w, 1) = at(c, 1, 12 + w, 2) = 19.1 + 0.5 * (w - 1);
  make(c, 2, 1, 2);
  at(c, 2, 1, 1) = -50, at(c, 2, 1, 2) = 50;
  make(c, 3, 2, 2);
  for (int s = 1; s <= 36; ++s) at(c, 3, s, 1) = at(c, 3, s, 2) = (10.0 * (s - 1) + 5) * kDeg;
  for (int s = 37; s <= 72; ++s) {
    at(c, 3, s, 1) = (10.0 * (s - 37) + 20) * kDeg;
    at(c, 3, s, 2) = (10.0 * (s - 37)) * kDeg;
  }
  make(c, 4, 3, 2);
  for (int e = 1; e <= 18; ++e) {
    int w = e <= 12 ? e : e - 12;
    at(c, 4, e, 1) = at(c, 4, e, 2) = (w % 2 == 1) ? -0.004 : 0.004;
  }
  make(c, 5, 1, 6);
  make(c, 6, 5, 9);
  const double res[2][9] = {{1.25, 1.25, 7, 7, 1.7, 1.7, 1.92, 0.55, 1.2}, {1.4, 1.4, 7, 7, 1.7, 1.7, 1.68, 0.55, 1.1}};
  for (int e = 1; e <= 2; ++e)
    for (int k = 1; k <= 9; ++k) at(c, 6, e, k) = res[e - 1][k - 1];
  make(c, 7, 4, 2);
  for (auto &v : c.g[7].v) v = 1.0;
  auto dead = [&](int s, int w) { at(c, 7, entry(4, s, w), 1) = at(c, 7, entry(4, s, w), 2) = 0.0; };
  dead(19, 11);
  for (int w = 9; w <= 12; ++w) dead(28, w);
  dead(39, 4);
  dead(58, 5), dead(58, 6);
  for (int w = 1; w <= 6; ++w) dead(65, w), dead(66, w);
  make(c, 8, 1, 9);
  const double zc[9] = {5, 21, 42, 58.812, -3.7838, 0.18521, -0.006295, 0.000074, 0};
  for (int k = 1; k <= 9; ++k) at(c, 8, 1, k) = zc[k - 1];
  make(c, 9, 3, 1);
  for (int e = 1; e <= 18; ++e) {
    int w = e <= 12 ? e : e - 12;
    double a = e <= 12 ? 0.0025 : 0.0015;
    at(c, 9, e, 1) = (w % 2 == 1) ? -a : a;
  }
  make(c, 10, 1, 2);
  at(c, 10, 1, 1) = 0.6675, at(c, 10, 1, 2) = 0.05;
  make(c, 11, 3, 1);
  const double rt0[18] = {-1, -1, 1, 1, 0, 0, 0, 0, 1, 1, -1, -1, 1.5, 1.5, -3, -3, 1.5, 1.5};
  for (int e = 1; e <= 18; ++e) at(c, 11, e, 1) = rt0[e - 1];
  make(c, 12, 1, 4);
  at(c, 12, 1, 1) = 405, at(c, 12, 1, 4) = 405;
  make(c, 13, 5, 7);
  const double ttd[7] = {0.00395, 1.263, -0.04, -0.037, 0.0128, 0.0145, -30.5};
  for (int k = 1; k <= 7; ++k) at(c, 13, 1, k) = ttd[k - 1];
  at(c, 13, 2, 1) = 0.00425;
  make(c, 14, 5, 1);
  at(c, 14, 1, 1) = 0.0978, at(c, 14, 2, 1) = 0.1265;
  make(c, 15, 2, 1);
  const int cba[36] = {257,  273,  258,  274,  513,  529,  769,  785,  770,  786,  514,  530,
                       1025, 1041, 1026, 1042, 1281, 1297, 1537, 1553, 1538, 1554, 1793, 1809,
                       2049, 2065, 2050, 2066, 1794, 1810, 2305, 2321, 2306, 2322, 2561, 2577};
  for (int s = 1; s <= 36; ++s) at(c, 15, s, 1) = at(c, 15, s + 36, 1) = cba[s - 1];
  make(c, 16, 1, 2);
  at(c, 16, 1, 1) = 405, at(c, 16, 1, 2) = 384;
  make(c, 17, 1, 1);
  make(c, 18, 1, 1);
  make(c, 19, 1, 30);
  const double t2h[30] = {11.4,  1.05, 0.049, 0.0049, -0.000654, 1.49, -12.6, 0.154, -265, 0,   250, 10, 13, 5,  9,
                          0.013, 0,    175,   7,      10,        5,    13,    0.013, 0,    175, 10,  40, 9,  13, 0.035};
  for (int k = 1; k <= 30; ++k) at(c, 19, 1, k) = t2h[k - 1];
  make(c, 20, 1, 7);
  const double dens[7] = {56.86, 58.86, 57.86, 20.9, 24.9, 22.9, 0.651};
  for (int k = 1; k <= 7; ++k) at(c, 20, 1, k) = dens[k - 1];
  make(c, 21, 1, 1);
  at(c, 21, 1, 1) = 0.25;
  return c;
}

namespace {

// The first three unsigned decimal numbers on a line, separated by any
// non-digit characters (missing ones 0); false when a number overflows.
bool header_numbers(const std::string &line, long long out[3]) {
  out[0] = out[1] = out[2] = 0;
  int n = 0;
  size_t i = 0;
  while (i < line.size() && n < 3) {
    if (!std::isdigit(static_cast<unsigned char>(line[i]))) {
      ++i;
      continue;
    }
    long long v = 0;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
      v = v * 10 + (line[i] - '0');
      if (v > 1000000) return false;
      ++i;
    }
    out[n++] = v;
  }
  return true;
}

}  // namespace

bool read_cv_cards(std::istream &in, CvCalib &cal, std::vector<std::string> &messages) {
  std::string line;
  // Values still owed to the group being read.
  int grp = 0;
  size_t want = 0, got = 0;
  int lineno = 0;
  auto fail = [&](const std::string &m) {
    messages.push_back("line " + std::to_string(lineno) + ": " + m);
    return false;
  };
  while (std::getline(in, line)) {
    ++lineno;
    if (line.size() > 80) line.resize(80);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '*') continue;
    if (got < want) {
      std::istringstream is(line);
      std::string tok;
      while (got < want && is >> tok) {
        // Free format: a D exponent as well as an E.
        for (char &ch : tok)
          if (ch == 'd' || ch == 'D') ch = 'E';
        char *end = nullptr;
        double v = std::strtod(tok.c_str(), &end);
        if (end == tok.c_str() || *end != '\0' || !std::isfinite(v))
          return fail("bad value \"" + tok + "\" in group " + std::to_string(grp));
        cal.g[static_cast<size_t>(grp)].v[got++] = v;
      }
      continue;
    }
    long long h[3];
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    if (!header_numbers(line, h)) return fail("number too large on a group header");
    int g = static_cast<int>(h[0]), t = static_cast<int>(h[1]), p = static_cast<int>(h[2]);
    if (t < 1 || t > 5) return fail("Type " + std::to_string(t) + " not recognised");
    if (g < 1 || g > 99) return fail("Group " + std::to_string(g) + " not allowed");
    if (p < 1 || p > 200)
      return fail("Group" + std::to_string(g) + ": parameter count " + std::to_string(p) + " not allowed");
    if (g > cal.nlinks) cal.nlinks = g;
    if (static_cast<int>(cal.g.size()) <= g) cal.g.resize(static_cast<size_t>(g) + 1);
    auto &x = cal.g[static_cast<size_t>(g)];
    size_t size = static_cast<size_t>(CvCalib::nent(t) * p);
    if (x.valid() && x.type == t && x.np == p && x.v.size() != size)
      return fail("Group" + std::to_string(g) + "  size changed");
    if (!(x.valid() && x.type == t && x.np == p)) x.v.assign(size, 0.0);
    x.type = t;
    x.np = p;
    grp = g;
    want = size;
    got = 0;
  }
  if (got < want)
    messages.push_back("group " + std::to_string(grp) + ": the file ends after " + std::to_string(got) + " of " +
                       std::to_string(want) + " values");
  return true;
}

}  // namespace rawsim
