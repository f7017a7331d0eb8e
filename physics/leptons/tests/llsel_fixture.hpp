// Hand-made events for the LL classes: tracks and clusters put as DST
// blocks by their directions, the arrays filled by LLFILL, and the rows of
// the LL ntuples read back.
#pragma once
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "kernlib/kernlib.hpp"
#include "physics/leptons/llsel.hpp"
#include "physics/leptons/tests/ll_fixture.hpp"

namespace lltest {

constexpr float kPi = std::numbers::pi_v<float>;

class LlSel : public LlTest {
 protected:
  void SetUp() override {
    LlTest::SetUp();
    beam_spot(0.0f, 0.0f, 0.0f);
    LLCTBH.clear();
    LLCTEP.clear();
    LLNCEP.clear();
    LLCCBH.clear();
    LLNVET.clear();
  }
  struct Trk {
    float p = 10, theta = kPi / 2, phi = 1.0f, q = 1, d0 = 0, z0 = 0;
    int ieca = 0, mmsk = 0, nhcj = 40, nhcv = 0;
    float phec = -99, thec = -99;  // the track at the calorimeter (default: its direction)
  };
  static void track(int n, const Trk& t) {
    const float pt = t.p * std::sin(t.theta);
    put("CTRK", n, {{"NHCJ", t.nhcj}, {"NHCV", t.nhcv}, {"IECA", t.ieca}, {"MMSK", t.mmsk}},
        {{"PX", pt * std::cos(t.phi)}, {"PY", pt * std::sin(t.phi)}, {"PZ", t.p * std::cos(t.theta)}, {"Q", t.q},
         {"D0", t.d0}, {"Z0UC", t.z0}, {"Z0", t.z0}, {"R1", 30}, {"R2", 180},
         {"PHEC", t.phec > -98 ? t.phec : t.phi}, {"THEC", t.thec > -98 ? t.thec : t.theta},
         {"TLUC", 1.0 / std::tan(double(t.theta))}});
  }
  // A barrel (SOUR bit 8) or end-cap (bit 9) cluster.
  static void cluster(int n, float e, float theta, float phi, bool endcap = false) {
    put("ECAL", n, {{"SOUR", endcap ? 0x100 : 0x80}, {"NBLO", 5}, {"NPRE", 1}},
        {{"E", e}, {"ERAW", e}, {"THET", theta}, {"PHI", phi}, {"FRMX", 0.5}});
  }
  // The generated particles (TREE view under MC/GENE): pid, SFLG, momentum.
  struct Gen {
    int pid, sflg;
    float px, py, pz;
  };
  static void tree(const std::vector<Gen>& parts) {
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -9, "MC", 4, 4, 1, 2, 0);
    RCLINK.I(lk::kMC) = LQ(RCLINK.I(lk::kREV) - 9);
    MZBOOK(ixevent(), l, RCLINK.I(lk::kMC), -1, "GENE", 3, 3, 6, 2, 0);
    const int lg = LQ(RCLINK.I(lk::kMC) - 1);
    IQ(lg + 1) = int(parts.size());
    IQ(lg + 2) = int(parts.size());
    IQ(lg + 5) = 22;
    IQ(lg + 6) = 8;
    MZBOOK(ixevent(), l, LQ(RCLINK.I(lk::kMC) - 1), -1, "TREE", 0, 0, 22 * int(parts.size()), 2, 0);
    const int lt = LQ(LQ(RCLINK.I(lk::kMC) - 1) - 1);
    for (size_t i = 0; i < parts.size(); ++i) {
      const int b = lt + 22 * int(i);
      IQ(b + 1) = parts[i].pid;
      IQ(b + 9) = parts[i].sflg;
      Q(b + 11) = parts[i].px;
      Q(b + 12) = parts[i].py;
      Q(b + 13) = parts[i].pz;
      Q(b + 14) = std::sqrt(parts[i].px * parts[i].px + parts[i].py * parts[i].py + parts[i].pz * parts[i].pz);
    }
    QGFUNS();
  }
  // theta of |cos| = c, forward.
  static float theta_of(float c) { return std::acos(c); }
  // The arrays of the event built.
  static void fill() {
    LLCODE() = 0;
    LLFILL();
  }
  // Row k (1-based) of row-wise ntuple id in //PAWC/LL.
  static std::vector<float> row(int id, int k, int nvar) {
    HCDIR("//PAWC/LL", " ");
    std::vector<float> x(size_t(nvar), -1.0f);
    int ierr = 0;
    HGNF(id, k, x.data(), ierr);
    EXPECT_EQ(ierr, 0) << id << " row " << k;
    return x;
  }
  static int rows(int id) {
    HCDIR("//PAWC/LL", " ");
    int n = 0;
    HNOENT(id, n);
    return n;
  }
  static float hist(int id, int bin) {
    HCDIR("//PAWC/LL", " ");
    return HI(id, bin);
  }
};

}  // namespace lltest
