// The event's energy-flow items: accepted tracks with their identification
// and expected calorimeter deposits, and accepted clusters with their
// corrected energies, into /GCEFN1/.
#include <cmath>
#include <string>

#include "calib/su/su.hpp"
#include "dst/blk.hpp"
#include "dst/fixups/qgdx.hpp"
#include "dst/qgpos.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "physics/eflow/eflow.hpp"
#include "physics/pid/pid.hpp"

using fortran::F;
using fortran::I;
namespace gc = gccom;
namespace fn = gcefn1;

namespace {

constexpr const char* kBlockNames[6] = {"", "CTRK", "ECAL", "HCAL", "FDET", "SIW"};

void report(int code, Severity sev, const std::string& text) { REPORT("GCDEFI", code, sev, text); }

void add_run(int c, int q, double e) {
  const int w = gcecom::run(c, q);
  GCECOM.setD(w, GCECOM.D(w) + e);
}

// Item i of class c for DST block b; false when the class overflows.
bool add_item(int c, int b) {
  auto& f = GCEFN1;
  const int i = f.I(fn::items(c)) + 1;
  if (i > fn::kMax) {
    report(2, Severity::error, std::string("Too many items in ") + kGcClass[c] + ", GCE internal buffers overflow");
    f.I(fn::kStatus) = 1;
    return false;
  }
  f.I(fn::items(c)) = i;
  f.I(fn::item_block(c, i)) = b;
  if (b <= fn::kMax) f.I(fn::index(c, b)) = i;  // the index table holds blocks 1..500
  return true;
}

// The expected deposit of a hadron of momentum p at |cos theta| c from the
// table at word w; 0 and a message when no row fits.
float table_deposit(int w, float p, float c, int item) {
  for (int row = 0; row < 10; ++row) {
    const float* r = GCCOM.rat(w + 4 * row);
    if (r[0] > c) {
      const float e = r[1] + r[2] * p + r[3] * p * p;
      return e < 0 ? 0.0f : e > p ? p : e;
    }
  }
  report(4, Severity::error,
         fortran::format("Can not find correction parameters for CT track", I(4, item), "|cos(th)|=", F(4, 3, c)));
  return 0.0f;
}

bool hot(int idet, int b) {
  if (GCCOM.I(gc::kHotOn) == 0) return false;
  int ihot = 0, ierr = 0;
  SUHC96(idet, b, ihot, ierr, GCCOMC.substr(0, 4));
  if (ihot != 1) return false;
  if (GCCOM.I(gc::kDebug) > 2) print_line(fortran::format(" Block", I(6, b), " found as hot"));
  return true;
}

// The debug table of the items of class c (GCDEBUG at least 3).
void item_table(int c) {
  const auto& f = GCEFN1;
  const std::string rule = " +" + std::string(96, '-') + "+";
  print_line(rule);
  static constexpr const char* kHeads[6] = {
      "", "  Item  Block       P Type   E(E+H)  E(EC)   cos(th)    phi0  IECA  IHCA",
      "  Item  Block       E    Ecorr  cos(th)     phi    cos1    cos2    dphi Assoc",
      "  Item  Block       E    Ecorr  cos(th)     phi    cos1    cos2    dphi Assoc", "  Item  Block       E",
      "  Item  Block       E"};
  print_line(fortran::format(" |", kHeads[c], fortran::T(99), "|"));
  qg::Blk b;
  for (int i = 1; i <= f.I(fn::items(c)); ++i) {
    const int blk = f.I(fn::item_block(c, i));
    b.fetch(kBlockNames[c], blk);
    fortran::Line l;
    l << " |" << I(6, i) << I(7, blk);
    if (c == 1) {
      const float p = b.R(QGCRPA.JCP);
      l << F(8, 2, p) << I(5, f.I(fn::id_type(i))) << F(9, 2, f.R(fn::expected_eh(i))) << F(7, 2, f.R(fn::expected_e(i)))
        << F(10, 4, p != 0 ? b.R(QGCRPA.JCPZ) / p : 0.0f) << F(8, 3, b.R(QGCRPA.JCPHI0)) << I(6, b.I(QGCIPA.JCIECA))
        << I(6, b.I(QGCIPA.JCIHCA));
    } else if (c == 2 || c == 3) {
      const bool e = c == 2;
      const float th1 = b.R(e ? QGERPA.JETHE1 : QGHRPA.JHTHE1), th2 = b.R(e ? QGERPA.JETHE2 : QGHRPA.JHTHE2);
      const float ph1 = b.R(e ? QGERPA.JEPHI1 : QGHRPA.JHPHI1), ph2 = b.R(e ? QGERPA.JEPHI2 : QGHRPA.JHPHI2);
      l << F(8, 2, b.R(e ? QGERPA.JEE : QGHRPA.JHE)) << F(9, 2, f.R(e ? fn::ec_energy(i) : fn::hc_energy(i)))
        << F(9, 4, std::cos(b.R(e ? QGERPA.JETHET : QGHRPA.JHTHET))) << F(8, 3, b.R(e ? QGERPA.JEPHI : QGHRPA.JHPHI))
        << F(8, 4, std::cos(th1)) << F(8, 4, std::cos(th2)) << F(8, 3, ph2 - ph1)
        << I(6, e ? b.I(QGEIPA.JEIHCA) : b.I(QGHIPA.JHNECA));
    } else {
      l << F(8, 2, b.R(c == 4 ? QGFRPA.JFE : QGSRPA.JSE));
    }
    l << fortran::T(99) << "|";
    print_line(l.str());
  }
  print_line(rule);
}

void studied(int c, int n) {
  if (GCCOM.I(gc::kDebug) >= 3) item_table(c);
  if (GCCOM.I(gc::kDebug) < 2) return;
  print_line(fortran::format(" ", kBlockNames[c], ":", I(6, n), " blocks studied,", I(6, GCEFN1.I(fn::items(c))),
                             " passed the quality cuts"));
  if (c < 5) print_line(fortran::format(" GCDEFI studies detector ", kBlockNames[c + 1]), 1);
}

void identify(int b, int i, float p) {
  auto& c = GCCOM;
  int type = 0, bits = 0, iflag = 0;
  if (c.I(gc::kIdmu) == 1) {
    IDPART(b, "MU", 0, iflag);
    if (iflag != 0 && p >= c.R(gc::kMinm)) type = 1, ++GCECOM.I(gcecom::kMuons);
    constexpr int kMasks[3][2] = {{1024, 8}, {2048, 16}, {256, 32}};
    for (const auto& m : kMasks) {
      iflag = 0;
      IDPART(b, "MU", m[0], iflag);
      if (iflag != 0) bits += m[1];
    }
  }
  if (c.I(gc::kIdel) == 1) {
    IDELVR.R(50) = 0;
    // The track's variables are filled again: were they the last ones
    // filled (by an earlier identification of this event), the cleared
    // network output would be kept and the electron lost.
    IDELVR.I(47) = 0;
    iflag = 0;
    IDPART(b, "EL", 0, iflag);
    if (iflag != 0) bits += 1;
    if (IDELVR.R(50) >= c.R(gc::kElwn)) {
      bits += 2;
      if (p >= c.R(gc::kMine)) type += 2, ++GCECOM.I(gcecom::kElectrons);
    }
  }
  if (type == 3) {
    report(4, Severity::warning, fortran::format("Cd track", I(3, b), " identified and e AND mu! Assume e"));
    type = 2;
  }
  GCEFN1.I(fn::id_type(i)) = type;
  GCEFN1.I(fn::id_bits(i)) = bits;
}

void expected(int i, int type, float p, float pz) {
  const auto& c = GCCOM;
  float eh, e;
  if (type == 1) {
    eh = c.R(gc::kMuen), e = c.R(gc::kMuen + 1);
  } else if (type == 2) {
    eh = e = p;
  } else if (p >= c.R(gc::kBigp)) {
    eh = p * c.R(gc::kBigr), e = p * c.R(gc::kBigr + 1);
  } else {
    const float cth = p != 0 ? std::fabs(pz) / p : 0.0f;
    eh = table_deposit(gc::kFtr1, p, cth, i);
    e = table_deposit(gc::kFtr2, p, cth, i);
  }
  GCEFN1.R(fn::expected_eh(i)) = eh;
  GCEFN1.R(fn::expected_e(i)) = e;
}

// Tracks; false when the class overflowed.
bool tracks() {
  const int n = qg::count(qg::kCTRK);
  qg::Blk b;
  for (int t = 1; t <= n; ++t) {
    b.fetch(qg::kCTRK, t);
    const float p = b.R(QGCRPA.JCP);
    add_run(1, 0, p);
    if (!GCUTQC(t)) continue;
    if (!add_item(1, t)) return false;
    add_run(1, 1, p);
    const int i = GCEFN1.I(fn::items(1));
    identify(t, i, p);
    expected(i, GCEFN1.I(fn::id_type(i)), p, b.R(QGCRPA.JCPZ));
  }
  GCECOM.I(gcecom::blocks(1)) = n;
  GCECOM.I(gcecom::accepted(1)) = GCEFN1.I(fn::items(1));
  studied(1, n);
  return true;
}

bool ecal() {
  const int n = qg::count(qg::kECAL), nctrk = qg::count(qg::kCTRK), nct = GCEFN1.I(fn::items(1));
  qg::Blk b;
  for (int k = 1; k <= n; ++k) {
    if (hot(1, k)) continue;
    b.fetch(qg::kECAL, k);
    const float e = b.R(QGERPA.JEE);
    add_run(2, 0, e);
    if (!GCUTQE(k)) continue;
    if (!add_item(2, k)) return false;
    float ec = e;
    if (GCCOM.I(gc::kOptC) != 0 && nctrk > 0 && std::fabs(std::cos(b.R(QGERPA.JETHET))) > GCCOM.R(gc::kCtcg))
      ec = e * (1.0f + float(nctrk - nct) / float(nctrk));
    GCEFN1.R(fn::ec_energy(GCEFN1.I(fn::items(2)))) = ec;
    add_run(2, 1, ec);
  }
  GCECOM.I(gcecom::blocks(2)) = n;
  GCECOM.I(gcecom::accepted(2)) = GCEFN1.I(fn::items(2));
  studied(2, n);
  return true;
}

bool hcal() {
  const int n = qg::count(qg::kHCAL);
  qg::Blk b;
  for (int k = 1; k <= n; ++k) {
    GCCOM.R(gc::kHscale) = 1.0f;
    if (hot(2, k)) continue;
    b.fetch(qg::kHCAL, k);
    const float e = b.R(QGHRPA.JHE);
    add_run(3, 0, e);
    if (!GCUTQH(k)) continue;
    if (!add_item(3, k)) return false;
    const float eh = e * GCCOM.R(gc::kHscale);
    GCEFN1.R(fn::hc_energy(GCEFN1.I(fn::items(3)))) = eh;
    add_run(3, 1, eh);
  }
  GCECOM.I(gcecom::blocks(3)) = n;
  GCECOM.I(gcecom::accepted(3)) = GCEFN1.I(fn::items(3));
  studied(3, n);
  return true;
}

// FD (class 4) or SW (class 5) clusters.
bool forward(int c) {
  const char* type = kBlockNames[c];
  const int n = qg::count(type);
  const int first = c == 4 ? fn::kFdCal : fn::kSwForward, last = c == 4 ? fn::kFdGamma + 2 : fn::kSwBackward;
  for (int w = first; w <= last; ++w) GCEFN1.R(w) = 0;
  qg::Blk b;
  for (int k = 1; k <= n; ++k) {
    if (hot(c - 1, k)) continue;
    b.fetch(type, k);
    const float e = b.R(c == 4 ? QGFRPA.JFE : QGSRPA.JSE);
    add_run(c, 0, e);
    if (!(c == 4 ? GCUTQF(k) : GCUTQS(k))) continue;
    if (!add_item(c, k)) return false;
    add_run(c, 1, e);
  }
  GCECOM.I(gcecom::blocks(c)) = n;
  GCECOM.I(gcecom::accepted(c)) = GCEFN1.I(fn::items(c));
  studied(c, n);
  return true;
}

}  // namespace

void GCCJNS(int& n) { n = 0; }

void GCEBEA(float& ecm) {
  const char* source = "Header block";
  ecm = 0;
  bool tree = false;
  if (CRO.I(cro::kExperiment) > 1000 && qg::count("TREE") >= 2) {
    qg::Blk a, b;
    a.fetch("TREE", 1);
    b.fetch("TREE", 2);
    const float e1 = a.R(4), e2 = b.R(4), m1 = a.R(5), m2 = b.R(5);
    if (std::fabs(e1 - e2) <= 0.01f && std::fabs(m1 - m2) <= 0.00001f && m1 != 0) {
      ecm = e1 + e2, source = "MC tree", tree = true;
    }
  }
  if (!tree) {
    qg::Blk g;
    g.fetch(qg::kGNRL, 1);
    ecm = 2 * g.R(QGGRPA.JGEBEA);
  }
  if (GCCOM.I(gc::kDebug) > 1) print_line(fortran::format(" Ecm from the ", source, " :", F(5, 1, ecm)));
}

void GCDEFI() {
  auto& c = GCCOM;
  auto& f = GCEFN1;
  auto& e = GCECOM;
  ++e.I(gcecom::kBuilds);
  for (int k = fn::index(1, 1); k <= fn::index(5, 500); ++k) f.I(k) = 0;
  for (int k = 1; k <= 5; ++k) f.I(fn::items(k)) = 0;
  float ecm = 0;
  GCEBEA(ecm);
  const float eb = ecm / 2;
  f.R(fn::kEbeam) = eb;
  const float pm = c.R(gc::kCtpm);
  c.R(gc::kPmax) = pm > 0 ? pm : pm == 0 ? 9999.0f : eb * (1 + 6 * std::sqrt(0.0015f * eb * 0.0015f * eb + 0.0004f));
  f.I(fn::kPmaxRejects) = 0;
  GCCJNS(f.I(fn::kSpare));
  e.I(gcecom::kElectrons) = 0;
  e.I(gcecom::kMuons) = 0;
  if (c.I(gc::kIdmu) == 1 || c.I(gc::kIdel) == 1) {
    int ierr = 0;
    QGDXBT(0, 0, 0, ierr);
  }
  f.I(fn::kStatus) = 0;
  if (c.I(gc::kDebug) >= 2) print_line(" GCDEFI studies detector CTRK", 1);
  if (!tracks() || !ecal() || !hcal() || !forward(4) || !forward(5)) {
    c.I(gc::kBuilt) = 0;
    return;
  }
  c.I(gc::kTableMethod) = 0;
  c.I(gc::kBuilt) = 1;
  c.I(gc::kGroupPlain) = 0;
  f.I(fn::kStatus) = 0;
  for (int k = 79; k <= 88; ++k) e.I(k + 10) += e.I(k);
  int total = 0;
  for (int k = 1; k <= 5; ++k) total += f.I(fn::items(k));
  if (total > fn::kMax) {
    report(2, Severity::error, "Too many items! GCE internal overflow");
    f.I(fn::kStatus) = 1;
  }
}
