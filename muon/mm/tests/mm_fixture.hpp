// The MM test fixture: a fresh job with MM initialised once, an empty event
// with MU, MB and ME, and builders of the banks MM reads: barrel and
// end-cap tracks, unused barrel coordinates and unused end-cap clusters,
// hadron-calorimeter candidates.
#pragma once
#include <array>
#include <cmath>
#include <vector>

#include "muon/mb/mb.hpp"
#include "muon/mm/mm.hpp"
#include "testing/job_fixture.hpp"
#include "zebra/bank_reads.hpp"

namespace mmtest {

using xtavo_test::book;
using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;
using zebra::bank::rword;

// A straight track: reference point, direction (normalised here), errors.
struct Line {
  double p[3], d[3];
  double ep[3] = {0.3, 0.3, 2.0}, ed[3] = {0.005, 0.005, 0.005};
};
// A barrel hit (radius, azimuth, z) or an end-cap cluster record.
struct Cluster {
  float u, z, eu, ph;
  int qid;
};

class MmTest : public xtavo_test::JobTest {
 protected:
  // The DST's tables too, for the MUON blocks of the tracks.
  MmTest() : JobTest(xtavo_test::Start::Dst) {}
  void SetUp() override {
    JobTest::SetUp();
    MBINIT();
    MMINIT();
    MMCUTS.clear();
    for (int k = 1; k <= 7; ++k) MMCUTS.R(k) = 0.01f;
    const int lst = RCLINK.I(119);
    for (int k = 1; k <= nd(lst); ++k) IQ(lst + k) = 0;
    new_event();
  }

  // An event with MU (barrel and end cap processed), MB and ME.
  void new_event(bool barrel = true, bool endcap = true) {
    xtavo_test::new_event();
    RCLINK.I(lk::kMU) = book(RCLINK.I(lk::kREV), 7, "MU  ", 3, 2);
    IQ(mu() + 1) = barrel ? 1 : 0;
    IQ(mu() + 2) = endcap ? 2 : 0;
    if (barrel) RCLINK.I(lk::kMB) = book(mu(), 1, "MB  ", 4, 2);
    if (endcap) RCLINK.I(lk::kME) = book(mu(), 2, "ME  ", 3, 0);
    mm_declare_links();  // as MMBAT does, for the steps called alone
  }
  static int mu() { return RCLINK.I(lk::kMU); }
  static int mb() { return link(mu(), 1); }
  static int me() { return link(mu(), 2); }
  static int mm() { return RCLINK.I(lk::kMM); }
  static int mms() { return RCLINK.I(119); }

  static void put_line(int l, const Line& t) {
    const double n = std::sqrt(t.d[0] * t.d[0] + t.d[1] * t.d[1] + t.d[2] * t.d[2]);
    for (int i = 0; i < 3; ++i) {
      Q(l + 14 + i) = static_cast<float>(t.p[i]);
      Q(l + 17 + i) = static_cast<float>(t.d[i] / n);
      Q(l + 20 + i) = static_cast<float>(t.ep[i]);
      Q(l + 23 + i) = static_cast<float>(t.ed[i]);
    }
    Q(l + 27) = 1e-4f, Q(l + 29) = 1e-4f;
  }
  // A barrel track with nb hit records (numbered 100 + k in MBTH), booked
  // at the head of the MB chain.
  static int barrel_track(const Line& t, int nb = 3) {
    const int l = book(mb(), 3, "MBTR", 1, 30 + 4 * nb, {.ns = 1, .iod = 3});
    IQ(l + 2) = nb;
    put_line(l, t);
    for (int k = 1; k <= nb; ++k) Q(l + 26 + 4 * k + 1) = static_cast<float>(k);
    const int lh = book(l, 1, "MBTH", 0, nb);
    for (int k = 1; k <= nb; ++k) IQ(lh + k) = 100 + k;
    ++IQ(mb() + 1);
    return l;
  }
  // End-cap tracks as METR with one METP per line, nxz and nyz records each.
  static void endcap_tracks(const std::vector<Line>& lines, int nxz = 2, int nyz = 2) {
    const int n = static_cast<int>(lines.size());
    const int ltr = book(me(), 3, "METR", n, 1);
    IQ(ltr + 1) = n;
    for (int k = 1; k <= n; ++k) {
      const int lp = book(link(me(), 3), k, "METP", 1, 30 + 4 * (nxz + nyz), {.ns = 0, .iod = 3});
      IQ(lp + 5) = nxz, IQ(lp + 6) = nyz;
      put_line(lp, lines[static_cast<size_t>(k - 1)]);
      for (int r = 0; r < nxz + nyz; ++r) Q(lp + 31 + 4 * r) = static_cast<float>(1000 * k + r);
    }
  }
  static int metp(int k) { return link(link(me(), 3), k); }
  // The unused clusters of projection p: MEUN with the listed planes.
  static int unused_clusters(int p, const std::vector<int>& planes, const std::vector<int>& per_plane,
                             const std::vector<Cluster>& recs) {
    if (!live(link(me(), 2))) book(me(), 2, "MEMC", 4, 4);
    const int lid = book(link(me(), 2), p, "MEID", 3, 25, {.ns = 2});
    const int n = static_cast<int>(recs.size());
    const int lun = book(lid, 1, "MEUN", 1, 17 + 5 * n, {.ns = 0});
    IQ(lun + 1) = n;
    for (size_t k = 0; k < planes.size(); ++k) {
      IQ(lun + 10 + static_cast<int>(k)) = planes[k];
      IQ(lun + 2 + static_cast<int>(k)) = per_plane[k];
    }
    for (int k = 0; k < n; ++k) {
      const Cluster& c = recs[static_cast<size_t>(k)];
      const int r = lun + 18 + 5 * k;
      Q(r) = c.u, Q(r + 1) = c.z, Q(r + 2) = c.eu, Q(r + 3) = c.ph, Q(r + 4) = static_cast<float>(c.qid);
    }
    return lun;
  }
  static int meun(int p) { return link(link(link(me(), 2), p), 1); }
  // Unused barrel hits: MBMC with one coordinate per (R, phi, z) and MBUN
  // naming them all, two entries (a hit and its mirror) per pair given.
  static void unused_hits(const std::vector<std::array<double, 3>>& coords) {
    const int n = static_cast<int>(coords.size());
    const int lmc = book(mb(), 2, "MBMC", 0, 4 + 11 * n);
    IQ(lmc + 1) = n, IQ(lmc + 2) = 11;
    for (int k = 0; k < n; ++k) {
      const int c = lmc + 4 + 11 * k;
      IQ(c + 1) = k + 1;
      IQ(c + 2) = static_cast<int32_t>(coords[static_cast<size_t>(k)][0] * 1e4);
      IQ(c + 3) = static_cast<int32_t>(coords[static_cast<size_t>(k)][1] * 1e6);
      IQ(c + 4) = static_cast<int32_t>(coords[static_cast<size_t>(k)][2] * 1e4);
    }
    const int lun = book(mb(), 4, "MBUN", 0, n);
    for (int k = 1; k <= n; ++k) IQ(lun + k) = k;
    IQ(mb() + 2) = n;
  }
  static std::vector<int> mbun() {
    std::vector<int> v;
    for (int k = 1; k <= iword(mb(), 2); ++k) v.push_back(IQ(link(mb(), 4) + k));
    return v;
  }
  // The MM tracks, oldest first.
  static std::vector<int> tracks() {
    std::vector<int> v;
    for (int l = link(mm(), 1); live(l); l = LQ(l)) v.insert(v.begin(), l);
    return v;
  }
  static std::vector<int> codes() {
    std::vector<int> v;
    for (int l : tracks()) v.push_back(IQ(l + 1));
    return v;
  }
};

}  // namespace mmtest
