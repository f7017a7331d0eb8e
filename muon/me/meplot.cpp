// The strip pulse heights of the end-cap chamber planes, a picture per
// quadrant and end, each plane pair shown around its peak strips; and the
// picture frame the diagnostics share.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "hbook/hbook.hpp"
#include "muon/me/detail/meutil.hpp"
#include "muon/me/meplot.hpp"

using namespace me::detail;

namespace me {
Graphics& graphics() {
  static Graphics g;
  return g;
}
}  // namespace me

namespace {
using fortran::I;

template <class F, class... A>
void call(const F& f, A&&... a) {
  if (f) f(std::forward<A>(a)...);
}
}  // namespace

namespace me::detail {

Picture::Picture(const std::string& command) {
  dir_.assign(80, ' ');
  HCDIR(dir_, "R");
  HCDIR("//PAWC", " ");
  call(graphics().window, "Open");
  call(graphics().redraw, command);
}

Picture::~Picture() {
  for (int id : booked_) hbook::remove(kPictureIds + id);
  call(graphics().window, "Close");
  const auto end = dir_.find_last_not_of(' ');
  if (end != std::string::npos) HCDIR(dir_.substr(0, end + 1), " ");
}

int Picture::book(int id, int nx, float xmin, float xmax) {
  hbook::remove(kPictureIds + id);
  HBOOK1(kPictureIds + id, " ", nx, xmin, xmax, 0);
  if (std::find(booked_.begin(), booked_.end(), id) == booked_.end()) booked_.push_back(id);
  return kPictureIds + id;
}

void Picture::plot(int id, const std::string& title) {
  call(graphics().pane_title, title);
  call(graphics().plot, kPictureIds + id);
}

void Picture::zones(int nx, int ny) { call(graphics().zones, nx, ny, 1, " "); }
void Picture::text(float x, float y, const std::string& t) { call(graphics().text, x, y, t); }

void Picture::next() {
  call(graphics().request);
  call(graphics().clear);
}

}  // namespace me::detail

namespace {

constexpr int kStrips = 576;

// Two planes shown over one window of strips.
struct Pair {
  int a, b, strips;
};
constexpr Pair kPairs[2][4] = {{{7, 5, 512}, {4, 2, 512}, {8, 6, 576}, {3, 1, 576}},
                               {{10, 12, 512}, {13, 15, 512}, {9, 11, 576}, {14, 16, 576}}};
// Planes in zone order, two a row.
constexpr int kOrder[2][8] = {{7, 8, 5, 6, 4, 3, 2, 1}, {10, 9, 12, 11, 13, 14, 15, 16}};

// Pulse heights by quadrant, plane and strip.
struct Table {
  std::vector<int> ph = std::vector<int>(6 * 16 * (kStrips + 1));
  int& at(int q, int p, int s) { return ph[((q - 1) * 16 + (p - 1)) * (kStrips + 1) + s]; }
};

// The first strip of the plane's largest pulse height; 0 when none is
// above 0.
int peak(Table& t, int q, int p) {
  int best = 0, strip = 0;
  for (int s = 1; s <= kStrips; ++s)
    if (t.at(q, p, s) > best) best = t.at(q, p, s), strip = s;
  return strip;
}

// The first strip of the window around a pair's peaks (51 strips).
int window(int s1, int s2, int strips) {
  const int centre = std::abs(s1 - s2) <= 20 ? (s1 + s2) / 2 : std::max(s1, s2);
  if (centre < 26) return 0;
  if (centre > strips - 25) return strips - 50;
  return centre - 25;
}

std::string heading(int q, int end) {
  return "X-EDGE" + std::string(15, ' ') + "QUADRANT " + std::to_string(q) + (end == 0 ? " at -Z END" : " at +Z END") +
         std::string(15, ' ') + "Y-EDGE.";
}

}  // namespace

void MEPLOT(int IEND, int IQUAD) {
  Picture pic("MEPLOT");
  Table t;
  {
    std::vector<int32_t> q(4000), p(4000), s(4000), ph(4000);
    int n = 0;
    MEUNRA(-1, 0, n, q.data(), p.data(), s.data(), ph.data());
    for (int k = 0; k < n - 1; ++k)
      if (q[k] >= 1 && q[k] <= 6 && p[k] >= 1 && p[k] <= 16 && s[k] >= 1 && s[k] <= kStrips)
        t.at(q[k], p[k], s[k]) = ph[k];
  }
  pic.zones(2, 4);
  for (int q = 1; q <= 6; ++q) {
    if (IQUAD != 0 && IQUAD != q) continue;
    for (int end = 0; end < 2; ++end) {
      if (IEND != 0 && IEND != end + 1) continue;
      bool any = false;
      std::array<int, 17> first{};  // window start by plane
      for (const Pair& pr : kPairs[end]) {
        const int sa = peak(t, q, pr.a), sb = peak(t, q, pr.b);
        any = any || sa != 0 || sb != 0;
        first[pr.a] = first[pr.b] = window(sa, sb, pr.strips);
      }
      if (!any) {
        print_line(fortran::format(" >>> No data in Quadrant ", I(2, q), end == 0 ? "  at -Z End" : "  at +Z End"));
        continue;
      }
      for (int k = 0; k < 8; ++k) {
        const int p = kOrder[end][k], lo = first[p];
        const int id = pic.book(16 * (q - 1) + p, 51, lo - 0.5f, lo + 50.5f);
        for (int s = std::max(lo, 1); s <= lo + 50; ++s)
          if (t.at(q, p, s) != 0) HFILL(id, float(s), 0.0f, float(t.at(q, p, s)));
      }
      for (int k = 0; k < 8; ++k) {
        const int p = kOrder[end][k];
        pic.plot(16 * (q - 1) + p, "Plane " + std::to_string(p));
      }
      pic.text(1.0f, 19.6f, heading(q, end));
      pic.next();
    }
  }
}
