// The PC tests: a fresh job with standard output captured, a fresh HBOOK
// store, and small reference files written by the tests themselves (a
// definition row in block LICCRF, reference and correlation histograms).
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fortran/common.hpp"
#include "framework/blocks.hpp"
#include "hbook/hbook.hpp"
#include "physics/wpairs/pc/pc.hpp"
#include "testing/job_fixture.hpp"
#include "testing/scratch.hpp"

namespace pctest {

// Inverse error function in double precision (Newton steps on std::erf).
inline double erfinv(double p) {
  double y = 0;
  for (int k = 0; k < 100; ++k) {
    const double d = (std::erf(y) - p) / (1.1283791670955126 * std::exp(-y * y));
    y -= d;
    if (std::fabs(d) < 1e-15) break;
  }
  return y;
}

// A name slot of 32 characters; flag goes into character 32.
inline std::string slot(const std::string& name, char flag = ' ') {
  std::string s = name;
  s.resize(31, ' ');
  return s + flag;
}

// A definition row as the layer reads it, in either layout.
struct Definition {
  int version = 2500;
  int nfilmx = 20, ncutmx = 50, nlikmx = 50, nsplmx = 5, ndivmx = 5;   // current layout only
  int idhoff = 10000, idhstp = 100, ipmode = 1;
  int nfil = 1, ncut = 0, nlik = 0, nspl = 0, nreg = 1;
  std::vector<int> ifcls{1};
  std::vector<float> cutlo, cuthi;
  std::vector<std::string> cutnam, liknam, splnam;   // 32-character slots
  std::vector<int> ndivs;
  std::vector<std::vector<float>> divbnd;            // per split
  std::vector<float> regcut{0.5f}, regscl{1.0f};
  std::vector<int> irefil{1};
  std::vector<float> weights{1.0f};
  int nw = -1;                                       // -1: weights.size()

  void dims_old() { nfilmx = 10, ncutmx = 50, nlikmx = 50, nsplmx = 5, ndivmx = 5; }

  std::vector<int32_t> words() const {
    std::vector<int32_t> w;
    const bool cur = version >= 2500;
    w.push_back(version);
    if (cur) w.insert(w.end(), {nfilmx, ncutmx, nlikmx, nsplmx, ndivmx});
    w.insert(w.end(), {idhoff, idhstp, ipmode, nfil, ncut, 0, nlik, nspl, 0, nreg});
    auto ints = [&](const std::vector<int>& v, int n) {
      for (int k = 0; k < n; ++k) w.push_back(k < int(v.size()) ? v[size_t(k)] : 0);
    };
    auto reals = [&](const std::vector<float>& v, int n) {
      for (int k = 0; k < n; ++k) w.push_back(fortran::as_int(k < int(v.size()) ? v[size_t(k)] : 0.0f));
    };
    ints(ifcls, nfilmx);
    reals(cutlo, ncutmx);
    reals(cuthi, ncutmx);
    ints(ndivs, nsplmx);
    for (int r = 0; r < ndivmx; ++r)
      for (int s = 0; s < nsplmx; ++s)
        w.push_back(fortran::as_int(s < int(divbnd.size()) && r < int(divbnd[size_t(s)].size())
                                        ? divbnd[size_t(s)][size_t(r)]
                                        : 0.0f));
    const int slots = nsplmx * ndivmx;
    reals(regcut, slots);
    ints(irefil, slots);
    reals(regscl, slots);
    const int n = nw >= 0 ? nw : int(weights.size());
    w.push_back(n);
    reals(weights, int(weights.size()));
    return w;
  }
  std::string names() const {
    std::string t;
    auto put = [&](const std::vector<std::string>& v, int n) {
      for (int k = 0; k < n; ++k) t += k < int(v.size()) ? v[size_t(k)] : slot("undefined");
    };
    put(cutnam, ncutmx);
    put(liknam, nlikmx);
    put(splnam, nsplmx);
    return t;
  }
};

class PcTest : public xtavo_test::JobTest {
 protected:
  PcTest() : JobTest(xtavo_test::Start::Stores) {}
  void SetUp() override {
    JobTest::SetUp();
    for (int k = 1; k <= 6; ++k) RECNTL.I(k) = 100000;   // no message suppressed
    hbook::reset_all();
    HLIMIT(-200000);
    int e = 0;
    PCINIT(25000, e);
    PCLICM.NPCLI = 0;
  }
  void TearDown() override {
    HREND("PCREF");
    hbook::reset_all();
    JobTest::TearDown();
  }

  // A 1-D histogram in memory with the given channel contents.
  static void hist(int id, int nx, float lo, float hi, const std::vector<float>& c) {
    hbook::book1(id, "ref", nx, lo, hi, 0.0f);
    HPAK(id, c.data());
  }

  // Writes the definition row as ntuple idcwn and what histograms() books,
  // into a new file; then opens it again and makes its top current.
  void write_file(const Definition& d, int idcwn, const std::function<void()>& histograms,
                  const std::string& title = "PC reference") {
    HREND("PCREF");
    const std::string path = dir.path("pcref" + std::to_string(files_++) + ".rzhist");
    int lrecl = 1024, istat = 0;
    HROPEN(31, "PCREF", path, "N", lrecl, istat);
    ASSERT_EQ(istat, 0);
    std::vector<int32_t> w = d.words();
    std::string nm = d.names();
    HBNT(idcwn, title, " ");
    HBNAME(idcwn, "LICCRF", w.data(), "W(" + std::to_string(w.size()) + "):I");
    if (!nm.empty()) HBNAMC(idcwn, "LICCRF", nm.data(), "NAMES(" + std::to_string(nm.size() / 32) + "):C*32");
    HFNT(idcwn);
    if (histograms) histograms();
    int icycle = 0;
    HROUT(0, icycle, " ");
    HREND("PCREF");
    hbook::reset_all();
    HLIMIT(-200000);
    lrecl = 0;
    HROPEN(31, "PCREF", path, " ", lrecl, istat);
    ASSERT_EQ(istat, 0);
  }

  // The reference histograms of a definition from a function of (PDF,
  // variable) giving the channel contents, nbin channels on [lo, hi), and
  // the correlation histograms from one of PDF giving the full NLIK x NLIK
  // matrix (first index fastest).
  static void reference(const Definition& d, int nbin, float lo, float hi,
                        const std::function<std::vector<float>(int p, int i)>& cont,
                        const std::function<std::vector<float>(int p)>& corr) {
    for (int f = 1; f <= d.nfil; ++f)
      for (int g = 1; g <= d.nreg; ++g) {
        const int p = (g - 1) * d.nfil + f;
        for (int i = 1; i <= d.nlik; ++i) hist(d.idhoff + d.idhstp * p + i, nbin, lo, hi, cont(p, i));
        const std::vector<float> m = corr(p);
        std::vector<float> tri;
        for (int i = 0; i < d.nlik; ++i)
          for (int j = i; j < d.nlik; ++j) tri.push_back(m[size_t(i + j * d.nlik)]);
        hist(d.idhoff + p, int(tri.size()), 0.0f, float(tri.size()), tri);
      }
  }

  // Unit matrix of n.
  static std::vector<float> unit(int n) {
    std::vector<float> m(size_t(n * n), 0.0f);
    for (int i = 0; i < n; ++i) m[size_t(i + i * n)] = 1.0f;
    return m;
  }

  xtavo_test::ScratchDir dir;
  int files_ = 0;
};

}  // namespace pctest
