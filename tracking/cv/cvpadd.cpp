// Hit adding: axial tracks are extended with free hits close to their
// circle in their own and the neighbouring sectors, then refitted; and the
// copy of a hit pair for a track when another track already uses it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "geant/geant.hpp"
#include "libs/qw.hpp"
#include "tracking/cv/detail/cvtrack.hpp"

namespace {

using namespace cv::detail;

constexpr int kMaxCand = 250, kMaxList = 20;

struct Cand {
  int wire = 0;
  int32_t lhit = 0;
  float x = 0, y = 0, res = 0;
};

}  // namespace

int cv::detail::neighbour(int s, float x, float y) {
  const int lcs = L(cvl::LCVCS), nsect = IQ(L(cvl::LCVCT) + 1);
  float phi = std::atan2(y, x);
  if (phi < 0) phi += GCONST.TWOPI;
  float d = phi - Q(lcs + 3 + IQ(lcs + 2) * (s - 1));
  d = static_cast<float>(fortran::fold_angle(d));
  const int t = sector_type(s);
  if (d >= 0) {
    if (s + 1 <= nsect && sector_type(s + 1) == t) return s + 1;
    for (int k = 1; k <= nsect; ++k)
      if (sector_type(k) == t) return k;
  } else {
    if (s - 1 >= 1 && sector_type(s - 1) == t) return s - 1;
    for (int k = nsect; k >= 1; --k)
      if (sector_type(k) == t) return k;
  }
  return s;
}

namespace {

// The surviving candidates of one pass: wire range [w1, w2] of sector s.
std::vector<Cand> collect(int s, int w1, int w2, const std::vector<int>& skip, float window, const float* helix) {
  std::vector<Cand> c;
  const int lhs = sector_bank(s);
  if (!live(lhs)) return c;
  const int nw = IQ(lhs + 1);
  bool full = false;
  for (int w = std::max(w1, 1); w <= std::min(w2, nw) && !full; ++w) {
    if (std::find(skip.begin(), skip.end(), w) != skip.end()) continue;
    for (int h = 1; h <= IQ(lhs + 3 + w) && !full; ++h) {
      const int l1 = link(lhs, IQ(lhs + 3 + nw + w) + h - 1);
      if (!live(l1) || IQ(l1 + 1) <= 0 || IQ(l1 + 5) > 0 || !live(LQ(l1))) continue;
      for (int l : {l1, static_cast<int>(LQ(l1))}) {
        if (static_cast<int>(c.size()) == kMaxCand) {
          report("CVPADD", 3, Severity::warning, fortran::format("Too many hits found =", fortran::I(5, kMaxCand)));
          full = true;
          break;
        }
        c.push_back({w, l, Q(l + 6), Q(l + 7), 0});
      }
    }
  }
  if (c.empty()) return c;
  std::vector<float> x, y, r(c.size());
  for (const auto& k : c) x.push_back(k.x), y.push_back(k.y);
  QWRESR(helix[0], helix[1], helix[2], x.data(), y.data(), static_cast<int>(c.size()), r.data());
  std::vector<Cand> kept;
  for (size_t i = 0; i < c.size(); ++i) {
    c[i].res = r[i];
    if (std::fabs(r[i]) > window) continue;
    if (!kept.empty() && kept.back().wire == c[i].wire) {
      if (std::fabs(c[i].res) < std::fabs(kept.back().res)) kept.back() = c[i];
      continue;
    }
    kept.push_back(c[i]);
  }
  return kept;
}

// Extend one stored track (the list link or its alternative); true when it was refitted.
bool extend(int n, bool alternative, const float* p) {
  const int la = L(cvl::LCVTA);
  int l = LQ(la - n);
  if (alternative && live(l)) l = LQ(l);
  if (!live(l) || IQ(l + 1) != 1) return false;
  const int lth = link(l, 1), nh = IQ(l + 4);
  if (!live(lth) || nh < 1) return false;
  const int first = LQ(lth - 1), last = LQ(lth - nh);
  const int s1 = IQ(first + 3) / 10000, wf = (IQ(first + 3) / 100) % 100;
  const int s2 = IQ(last + 3) / 10000, wl = (IQ(last + 3) / 100) % 100;
  if (nh == sector_wires(s2)) return false;
  const float helix[3] = {Q(l + 11), Q(l + 12), Q(l + 13)};
  std::vector<int32_t> own, list;
  std::vector<int> own_wires;
  for (int k = 1; k <= nh; ++k) {
    own.push_back(LQ(lth - k));
    own_wires.push_back((IQ(LQ(lth - k) + 3) / 100) % 100);
  }
  auto add = [&](int32_t h, int ncand) {
    if (static_cast<int>(list.size()) >= kMaxList) {
      report("CVPADD", 5, Severity::warning, fortran::format("Too many hits for track =", fortran::I(5, ncand)));
      return;
    }
    list.push_back(h);
  };
  if (wf != 1) {
    const auto c = collect(neighbour(s1, Q(first + 6), Q(first + 7)), 1, wf - 1, {}, p[2], helix);
    for (auto k : c) CVPCOP(k.lhit), add(k.lhit, static_cast<int>(c.size()));
  }
  {
    const auto c = collect(s1, 1, sector_wires(s1), own_wires, p[1], helix);
    std::vector<bool> placed(c.size(), false);
    for (int k = 0; k < nh; ++k) {
      for (size_t i = 0; i < c.size(); ++i)
        if (!placed[i] && c[i].wire <= own_wires[k]) {
          placed[i] = true;
          int32_t h = c[i].lhit;
          CVPCOP(h);
          add(h, static_cast<int>(c.size()));
        }
      add(own[k], static_cast<int>(c.size()));
    }
    for (size_t i = 0; i < c.size(); ++i)
      if (!placed[i]) {
        int32_t h = c[i].lhit;
        CVPCOP(h);
        add(h, static_cast<int>(c.size()));
      }
  }
  if (wl != sector_wires(s2)) {
    const auto c = collect(neighbour(s2, Q(last + 6), Q(last + 7)), wl + 1, sector_wires(s2), {}, p[2], helix);
    for (auto k : c) CVPCOP(k.lhit), add(k.lhit, static_cast<int>(c.size()));
  }
  if (static_cast<int>(list.size()) - nh < static_cast<int>(p[3])) return false;
  int slot = alternative ? -n : n;
  CVPFIT(slot, static_cast<int>(list.size()), list.data(), nullptr, 0, 0.0f);
  return true;
}

}  // namespace

void CVPCOP(int32_t& lhit) {
  int lhs = 0;
  const int code = IQ(lhit + 3);
  const int s = code / 10000, w = (code / 100) % 100, h = code % 100;
  lhs = sector_bank(s);
  if (!live(lhs) || w < 1 || w > IQ(lhs + 1)) return;
  const int j = IQ(lhs + 3 + IQ(lhs + 1) + w) + h - 1;
  const int head = link(lhs, j);
  if (!live(head)) return;
  const bool first = lhit == head;
  int lastb = head, before = 0;
  while (live(LQ(lastb))) before = lastb, lastb = LQ(lastb);
  int p1 = before, p2 = lastb;
  if (usage(lhs, j) > 0) {
    const int l2 = LQ(head);
    int32_t c1 = 0, c2 = 0;
    MZBOOK(ixevent(), c1, lastb, 0, "CVHD", 0, 0, 26, CVZBIO.I(4), 0);
    for (int k = 1; k <= 26; ++k) IQ(c1 + k) = IQ(head + k);
    MZBOOK(ixevent(), c2, c1, 0, "CVHD", 0, 0, 26, CVZBIO.I(4), 0);
    for (int k = 1; k <= 26; ++k) IQ(c2 + k) = live(l2) ? IQ(l2 + k) : IQ(head + k);
    p1 = c1, p2 = c2;
  }
  if (!live(p1)) p1 = head;
  lhit = first ? p1 : p2;
  IQ((first ? p2 : p1) + 5) = 0;
}

void CVPADD() {
  if (!live(LCV()) || !live(list_bank(1))) return;
  L(cvl::LCVTA) = list_bank(1);
  if (!live(L(cvl::LCVCT)) && !live(cvct())) {
    report("CVPADD", 1, Severity::error, "Calibration structure does not exist");
    CVKILL(2);
    return;
  }
  if (!live(L(cvl::LCVCT))) L(cvl::LCVCT) = cvct();
  if (!live(L(cvl::LCVCS))) {
    report("CVPADD", 2, Severity::error, "Derived constant bank missing");
    CVKILL(2);
    return;
  }
  const int lpadd = fit_options(3);
  if (!live(LCVC()) || !live(options(2)) || !live(lpadd)) {
    report("CVPADD", 4, Severity::error, "Options structure screwed up");
    CVKILL(2);
    return;
  }
  float p[13] = {};
  for (int k = 1; k <= std::min(12, nd(lpadd)); ++k) p[k] = Q(lpadd + k);
  const int ntrk = IQ(L(cvl::LCVTA) + 1);
  for (int n = 1; n <= ntrk; ++n) {
    L(cvl::LCVTA) = list_bank(1);
    const int l = LQ(L(cvl::LCVTA) - n);
    if (!live(l) || IQ(l + 1) != 1) continue;
    const int lth = link(l, 1), nh = IQ(l + 4);
    if (!live(lth) || nh < 1 || nh == sector_wires(IQ(LQ(lth - nh) + 3) / 10000)) continue;
    if (!extend(n, false, p)) continue;
    L(cvl::LCVTA) = list_bank(1);
    extend(n, true, p);
  }
}
