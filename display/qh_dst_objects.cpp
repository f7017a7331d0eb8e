// The DST objects drawn into the picture: one structure per block kind,
// central tracks as helix polylines, the primary vertex with its error
// ellipsoid and the lines to the secondary vertices.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "display/detail/dst_words.hpp"
#include "display/display.hpp"
#include "display/qh_blocks.hpp"
#include "display/qh_bundles.hpp"
#include "display/qh_dispatch.hpp"
#include "display/qh_store.hpp"
#include "bridges/phigs_bridge.hpp"
#include "display/qh_primitives.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "framework/services.hpp"
#include "kernlib/kernlib.hpp"
#include "libs/qw.hpp"
#include "physics/wpairs/wpairs.hpp"
#include "tracking/vertex/vertex.hpp"

namespace qhdst {
bool ww_selected(int n, int selection) {
  WWSLCT();
  const int32_t saved = WWTRKS.I(kWwTypeSelection);
  WWTRKS.I(kWwTypeSelection) = selection;
  // Room for every selected object: five words each, DST block and jet numbers.
  static std::vector<float> p(5 * wwt::kMaxObjects);
  static std::vector<int32_t> idx(wwt::kMaxObjects), jet(wwt::kMaxObjects);
  int m = 0;
  WWGETT(m, p.data(), idx.data(), jet.data());
  WWTRKS.I(kWwTypeSelection) = saved;
  if (m < 0) m = 0;
  if (m > wwt::kMaxObjects) m = wwt::kMaxObjects;
  return IUCOMP(n, idx.data(), m) != 0;
}
}  // namespace qhdst

namespace {
using qhdst::Block;

void line(const char* bundle) {
  int ierr = 0;
  QHSPLT(bundle, ierr);
}
void line(const std::string& bundle) { line(bundle.c_str()); }
void text(const char* bundle) {
  int ierr = 0;
  QHSTXT(bundle, ierr);
}

// Folds z by the advance of one turn, t.
void fold(float& z, float t) {
  if (z > t / 2) z -= t;
  if (z < -t / 2) z += t;
}

struct Kind {
  const char* type;
  int od;
  void (*draw)(int, int, int);
};
}  // namespace

void QHODST(int level) {
  // CTRK ECAL HCAL MUON PRES TOF DTE FDET SIW VRTX
  static const int kTable[5][10] = {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                    {1, 1, 1, 1, 0, 1, 1, 1, 1, 1},
                                    {1, 1, 1, 1, 1, 2, 1, 1, 1, 2},
                                    {2, 2, 2, 2, 1, 2, 1, 2, 2, 2},
                                    {1, 1, 1, 1, 0, 1, 1, 1, 1, 1}};
  static const int kWords[10] = {qhod::kCtrk, qhod::kEcal, qhod::kHcal, qhod::kMuon, qhod::kPres,
                                 qhod::kTof,  qhod::kDte,  qhod::kFdet, qhod::kSiw,  qhod::kVrtx};
  if (level < 0 || level > 4) return;
  auto& od = qhflags::od();
  for (int k = 0; k < 10; ++k) od[kWords[k]] = kTable[level][k];
  if (level >= 1) od[qhod::kColo] = level == 4 ? 1 : 0;
}

void QGDREC(const int32_t*, int) {
  static const char* const kNames[10] = {"QG  CTRK", "QG  ECAL", "QG  HCAL", "QG  MUON", "QG  VRTX",
                                         "QG  PRES", "QG  FDET", "QG  SIW ", "QG  TOF ", "QG  DTE "};
  for (const char* name : kNames)
    if (QHSTGI(name) > 0) QHSTDC(name);
  const int wkid = QHDATA.I(qhd::kWkId);
  auto& od = qhflags::od();
  static const Kind kKinds[9] = {{"CTRK", qhod::kCtrk, QHODCT}, {"ECAL", qhod::kEcal, QHODEC},
                                 {"TOF ", qhod::kTof, QHODTB},  {"DTE ", qhod::kDte, QHODTE},
                                 {"HCAL", qhod::kHcal, QHODHC}, {"PRES", qhod::kPres, QHODPS},
                                 {"MUON", qhod::kMuon, QHODMU}, {"FDET", qhod::kFdet, QHODFD},
                                 {"SIW ", qhod::kSiw, QHODSW}};
  for (const Kind& k : kKinds) {
    const int n = qhdst::count(k.type);
    if (n <= 0 || od[k.od] == 0) continue;
    const int id = QHSTNX(std::string("QG  ") + k.type);
    // A full store makes no structure: nothing to draw into.
    if (id < 1) continue;
    PLB(101);
    PSVWI(4);
    QHSNT(4);
    for (int i = 1; i <= n; ++i) k.draw(i, od[k.od], 1);
    line("StandardLine");
    QHSTCL();
    PPOST(wkid, id, 0);
  }
  // The vertex structure is always there, empty when vertices are off.
  const int id = QHSTNX("QG  VRTX");
  if (id < 1) return;
  PLB(101);
  PSVWI(4);
  QHSNT(4);
  if (od[qhod::kVrtx] > 0) {
    int ierr = 0;
    QHSPMT("QGVrtxPmark", ierr);
    QHSFAT("PriVtxFillArea", ierr);
    PSPLCI(qhbundles::applied().mkcoli);
    PSPKID(0);
    const int source = qhflags::odat()[qho::kPrimV];
    if (source == 1) {
      float xyz[3] = {}, width[3] = {}, error[3] = {};
      int iflag = 0;
      services.SUBEAM(xyz, width, error, iflag);
      const float e[6] = {width[0] * width[0], 0, width[1] * width[1], 0, 0, width[2] * width[2]};
      QHELL3(xyz, e);
    } else if (source == 2) {
      const int ntrk = qhdst::count("CTRK");
      std::vector<int32_t> list(ntrk + 2);
      std::vector<float> w1(std::max(ntrk, 2) + 2), w2(ntrk + 2), w3(ntrk + 2);
      for (int i = 0; i < ntrk; ++i) list[i] = i + 1;
      float xyz[3] = {}, err[6] = {};
      int status = 0;
      CXBEAM(ntrk, list.data(), xyz, err, w1.data(), w2.data(), w3.data(), status);
      if (status != 0)
        REPORT("QGDREC", 8, Severity::warning, "CXBEAM fails.");
      else
        QHELL3(xyz, err);
    } else {
      Block g("GNRL", 1, 88, 55);
      const float v[3] = {g.R("VX"), g.R("VY"), g.R("VZ")};
      if (g.has_r("VZ") && !(v[0] == 0 && v[1] == 0 && v[2] == 0) && qhdst::finite({v[0], v[1], v[2]})) {
        PPM3(1, &v[0], &v[1], &v[2]);
        const float e[6] = {g.R("VE11"), g.R("VE21"), g.R("VE22"), g.R("VE31"), g.R("VE32"), g.R("VE33")};
        QHELL3(v, e);
      }
    }
    const int nv = qhdst::count("VRTX");
    for (int i = 1; i <= nv; ++i) QHODVX(i, od[qhod::kVrtx], 1);
  }
  PPOST(wkid, id, 0);
}

void QHODCT(int itrk, int level, int isetb) {
  QGFUNS();
  Block g("GNRL", 1, 88, 55);
  const float vx = g.R("VX"), vy = g.R("VY"), vz = g.R("VZ");
  // A vertex word that is no number counts as no vertex.
  const bool vertex = !(vx == 0 && vy == 0 && vz == 0) && qhdst::finite({vx, vy, vz});
  Block c("CTRK", itrk, 22, 79);
  if (!c.has_r("R2")) return;
  const float kapp = c.R("KAPP");
  const float tlam = c.R("TLAM"), d0 = c.R("D0"), z0 = c.R("Z0"), phi0 = c.R("PHI0");
  if (kapp == 0 || !qhdst::finite({kapp, tlam, d0, z0, phi0, c.R("R2"), c.R("R1")})) return;
  if (tlam == 0) {
    set_rcrep(fortran::format(" Track", fortran::I(3, itrk), " has tan(lambda)=0 ???"));
    REPORT("QHODCT", 1, Severity::warning);
  }
  const float theta = qhdst::theta_of(tlam);
  // Selection.
  if (QHCUTS.I(qhc::kThOpt) == 0 && (theta < QHCUTS.R(qhc::kThCut1) || theta > QHCUTS.R(qhc::kThCut2))) return;
  const float px = c.R("PX"), py = c.R("PY"), pz = c.R("PZ");
  const float p = std::sqrt(px * px + py * py + pz * pz);
  if (QHCUTS.I(qhc::kPOpt) == 0 && p < QHCUTS.R(qhc::kPCut)) return;
  if (std::fabs(d0) > QHCUTS.R(qhc::kD0Cut) || std::fabs(z0) > QHCUTS.R(qhc::kZ0Cut)) return;
  if (c.I("NHCJ") < QHCUTS.I(qhc::kNhcj)) return;
  if (QHCUTS.I(qhc::kWwCut) != 0 && !qhdst::ww_selected(itrk, 1)) return;

  float h[5] = {kapp, phi0, d0, tlam, z0};
  float s[3] = {-d0 * std::sin(phi0), d0 * std::cos(phi0), z0};
  bool errors = std::fabs(d0) < 1.0f;
  const auto& od = qhflags::od();
  auto turn = [&] { return std::fabs(h[3] * fortran::pi<float> / h[0]); };
  if (c.I("VPAT") == 1) {
    bool go_on = true;
    if (od[qhod::kTcsz] == 1) {
      if (!vertex) {
        go_on = false;
      } else {
        float sarc = 0;
        int one = 1;
        QWARCL(h[0], h[1], h[2], &s[0], &s[1], one, &sarc);
        const float sz[2] = {h[3], h[4]};
        const float csz[3] = {c.R("EM44"), c.R("EM54"), c.R("EM55")};
        float szo[2] = {}, cszo[3] = {}, dchi2 = 0;
        int ierr = 0;
        QWTCSZ(sz, csz, sarc, vz, std::sqrt(std::fabs(g.R("VE33"))), szo, cszo, dchi2, ierr);
        errors = false;
        if (ierr == 0) h[3] = szo[0], h[4] = szo[1];
      }
    }
    if (go_on && vertex) {
      if (od[qhod::kTcxy] == 1) {
        const float cov[6] = {c.R("EM11"), c.R("EM21"), c.R("EM22"), c.R("EM31"), c.R("EM32"), c.R("EM33")};
        const float v[2] = {vx, vy};
        const float cv[3] = {g.R("VE11"), g.R("VE21"), g.R("VE22")};
        float ho[3] = {}, co[6] = {}, chi2 = 0;
        int ierr = 0;
        QWTCXY(h, cov, v, cv, ho, co, chi2, ierr);
        errors = false;
        if (ierr == 0) h[0] = ho[0], h[1] = ho[1], h[2] = ho[2];
      }
      const float v[3] = {vx, vy, vz};
      float xo[3] = {}, dir[3] = {}, slen = 0;
      QWSWIM(h[0], h[1], h[2], h[3], h[4], 1, v, xo, dir, &slen);
      s[0] = xo[0], s[1] = xo[1], s[2] = xo[2];
      fold(s[2], turn());
    }
  } else {
    float r1 = c.R("R1");
    if (g.I("PVER") > 813) r1 = QGRAD1(itrk);
    if (c.has_i("SIH2") && c.I("SIH2") > 0) r1 = 6.5f;
    if (c.has_i("SIH1") && c.I("SIH1") > 0) r1 = 5.5f;
    const float ad0 = 1.05f * std::fabs(d0);
    const float r0 = (r1 > ad0 && r1 > 8.0f) ? r1 : std::max(ad0, 8.0f);
    bool cylinder = false;
    const int ivt1 = c.I("IVT1");
    if (ivt1 >= 1) {
      errors = false;
      Block a("ATRK", ivt1, 3, 23);
      if (a.has_r("VZ")) {
        const float ap[3] = {a.R("VX"), a.R("VY"), a.R("VZ")};
        if (std::sqrt(ap[0] * ap[0] + ap[1] * ap[1]) <= r1) {
          float xo[3] = {}, dir[3] = {}, sl = 0;
          QWEXPO(h[0], h[1], h[2], h[3], h[4], ap, xo, dir, sl);
          s[0] = xo[0], s[1] = xo[1], s[2] = xo[2];
          fold(s[2], turn());
        } else {
          cylinder = true;
        }
      }
    } else if (std::fabs(d0) > 1.0f) {
      errors = false;
      cylinder = true;
    }
    if (cylinder) {
      float xd[6] = {};
      int icode = 0;
      QWXCYL(h, 300.0f, r0, 180.0f, xd, icode);
      if (icode == 0) {
        print_line(fortran::format(" Error from QWXCYL (b) - CTRK", fortran::I(4, itrk), " not drawn"));
        return;
      }
      s[0] = xd[0], s[1] = xd[1], s[2] = xd[2];
    }
  }
  // End point.
  float f[6] = {};
  int icode = 0;
  const float r2 = c.R("R2");
  if (r2 != 0) {
    if (c.I("NHCZ") < 1) {
      QWXCYL(h, 300.0f, r2, 196.0f, f, icode);
      if (icode == 0) QWXCYL(h, 300.0f, 0.95f * r2, 196.0f, f, icode);
    } else {
      QWXCYL(h, 300.0f, 191.0f, 196.0f, f, icode);
    }
  } else {
    print_line(fortran::format(" Warning - R2=0 for track", fortran::I(4, itrk)));
    QWXCYL(h, 300.0f, 183.5f, 196.0f, f, icode);
  }
  if (icode == 0) {
    print_line(fortran::format(" Error from QWHELX (e) - CTRK", fortran::I(4, itrk), " not drawn"));
    return;
  }
  float x[60], y[60], z[60];
  int n = 0;
  QWPOLY(h[0], h[1], h[2], h[3], h[4], s, f, 5.0f, 60, n, x, y, z);
  if (isetb != 0) {
    const float chir = c.R("CHIR");
    if (od[qhod::kColo] == 1) {
      line(qhdst::class_bundle(p));
    } else if (chir < 10) {
      line("QGCTGoodChiLine");
    } else if (chir <= 200) {
      line("QGCTMediChiLine");
      QWPOLY(h[0], h[1], h[2], h[3], h[4], s, f, 15.0f, 60, n, x, y, z);
    } else {
      line("QGCTBadChiLine");
    }
  }
  if (n < 1) return;
  PSPKID(itrk);
  qhprim::pl3(n, x, y, z);
  if (level == 2 || level == 4) {
    if (isetb != 0) {
      text("QGCTrkText");
      PSTXAL(2, 3);
    }
    qhprim::tx3(x[n - 1], y[n - 1], z[n - 1], qhdst::kTdx, qhdst::kTdy, qhdst::kTdz, qhdst::label_i3(itrk));
  }
  if (level >= 3) {
    if (errors) {
      const float sg = std::sqrt(std::fabs(c.R("EM33")));
      const float sn = std::sin(phi0), cs = std::cos(phi0);
      const float ax[2] = {-(d0 + sg) * sn, -(d0 - sg) * sn}, ay[2] = {(d0 + sg) * cs, (d0 - sg) * cs};
      const float az[2] = {z0, z0};
      qhprim::pl3(2, ax, ay, az);
      const float sz = std::sqrt(std::fabs(c.R("EM55")));
      const float bx[2] = {-d0 * sn, -d0 * sn}, by[2] = {d0 * cs, d0 * cs}, bz[2] = {z0 + sz, z0 - sz};
      qhprim::pl3(2, bx, by, bz);
    }
    struct Assoc {
      const char *index, *r, *th, *ph, *dth, *dph, *dirth, *dirph;
    };
    static const Assoc kAssoc[3] = {{"IECA", "RECA", "THEC", "PHEC", "DTHE", "DPHE", "THEC", "PHEC"},
                                    {"IHCA", "RHCA", "THHC", "PHHC", "DTHH", "DPHH", "THHC", "PHHC"},
                                    {"IMUO", "RMUO", "THMU", "PHMU", "DTHM", "DPHM", "THDM", "PHDM"}};
    for (const Assoc& a : kAssoc) {
      if (c.I(a.index) < 0) continue;
      const float th = c.R(a.th), r = c.R(a.r);
      if (!qhdst::finite({th, r, c.R(a.ph), c.R(a.dirth), c.R(a.dirph), c.R(a.dth), c.R(a.dph), c.R("P")})) continue;
      const auto u = qhdst::unit(th, c.R(a.ph));
      const auto d = qhdst::unit(c.R(a.dirth), c.R(a.dirph));
      const float tail[3] = {r * u[0], r * u[1], r * u[2]};
      QHARRO(tail, d.data(), 25.0f * std::sqrt(std::fabs(c.R("P"))));
      QHCROS(tail, c.R(a.dth), c.R(a.dph), std::fabs(std::cos(th)) < 0.8f ? "RXY" : "Z");
    }
  }
}

void QHODVX(int ivx, int level, int isetb) {
  if (level <= 1) return;
  Block g("GNRL", 1, 88, 55);
  Block v("VRTX", ivx, 3, 12);
  const int na = qhdst::count("ATRK");
  if (!v.has_r("FLEN") || na <= 0) return;
  PSPKID(ivx);
  bool drawn = false;
  float last[3] = {};
  for (int i = 1; i <= na; ++i) {
    Block a("ATRK", i, 3, 23);
    if (!a.has_r("VZ") || !a.has_i("IVT2") || a.I("IVT2") != ivx) continue;
    const float th = qhdst::theta_of(a.R("TLAM"));
    if (th < QHCUTS.R(qhc::kThCut1) || th > QHCUTS.R(qhc::kThCut2)) continue;
    if (isetb != 0) line(QHDATA.I(qhd::kColour) == 0 ? "QGSecVrtxBWLine" : "QGSecVrtxCoLine");
    const float x[2] = {g.R("VX"), a.R("VX")}, y[2] = {g.R("VY"), a.R("VY")}, z[2] = {g.R("VZ"), a.R("VZ")};
    qhprim::pl3(2, x, y, z);
    last[0] = x[1], last[1] = y[1], last[2] = z[1];
    drawn = true;
  }
  // Without a line the label has nowhere to go.
  if (level >= 3 && drawn) {
    if (isetb != 0) {
      text("QGCTrkText");
      PSTXAL(2, 3);
    }
    qhprim::tx3(last[0], last[1], last[2], qhdst::kTdx, qhdst::kTdy, qhdst::kTdz, qhdst::label_i3(ivx));
  }
}
