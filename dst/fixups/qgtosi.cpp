// The silicon swap of the DST: a second version of the GNRL and CTRK banks
// (and of VRTX and ATRK when the vertices are found again) built from the
// tracks refitted with the silicon hits in the association bank QGCS, kept
// in the block chains behind or in front of the version without silicon.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dst/block_ref.hpp"
#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "dst/fixups/detail/vertex.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/qg.hpp"
#include "dst/qgpos.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "kuip/cmdargs.hpp"
#include "libs/qw.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

using fortran::A;
using fortran::F;
using fortran::I;
using fortran::X;
using zebra::bank::live;

namespace {

// Structural links holding the parked copies while the silicon version is
// built: GNRL, CTRK, VRTX, ATRK.
fortran::Common<4> parked;
bool g_parking_declared = false;
void forget_parking() { g_parking_declared = false; }
XTAVO_JOB_RESET(forget_parking, kDst)

void register_parking() {
  if (g_parking_declared) return;
  MZLINK(ixstor(), "/QGTOSP/", parked.I(1), parked.I(1), parked.I(4));
  g_parking_declared = true;
}

constexpr int kTypes[4] = {qg::kGNRL, qg::kCTRK, qg::kVRTX, qg::kATRK};

// The bank at the head of a block chain (0 when none) and its link word.
int head(int t) {
  const int lqg = qg::header();
  if (lqg <= 0 || IQ(lqg - 3) < t) return 0;
  const int l = LQ(lqg - t);
  return live(l) ? l : 0;
}
int32_t& head_link(int t) { return LQ(qg::header() - t); }
int second(int t) {
  const int l = head(t);
  return l && live(LQ(l)) ? LQ(l) : 0;
}
bool marked(int l) { return l && (IQ(l) & 1); }

// The tracks of a QGCS bank, 0 unless its words hold them all.
int held_tracks(int lcs) {
  if (!live(lcs) || zebra::bank::nd(lcs) < 3) return 0;
  const long n = IQ(lcs + 1), ni = IQ(lcs + 2), nr = IQ(lcs + 3);
  if (n <= 0 || ni < 3 || nr < 0 || ni > 1000 || nr > 1000) return 0;
  return 3 + (ni + nr) * n <= zebra::bank::nd(lcs) ? int(n) : 0;
}

void reverse(int t) {
  if (zebra::bank::chain_length(head(t)) > 1) ZTOPSY(ixstor(), head_link(t));
}

// The chain of type t brought to have its silicon bank (want true) or the
// other at its head.
void order(int t, bool want) {
  if (head(t) && marked(head(t)) != want) reverse(t);
}

void mark(int l, bool rphi_only) {
  if (!l) return;
  IQ(l) |= 1;
  if (rphi_only) IQ(l) |= 2;
  else IQ(l) &= ~2;
}

int32_t ctrk_i(int k, int w) { return fixups::iword(qg::kCTRK, k, w); }

int rphi_hits(int32_t h1, int32_t h2) { return (h1 % 100 > 0) + (h2 % 100 > 0); }
int z_hits(int32_t h1, int32_t h2) { return (h1 > 99999) + (h2 > 99999); }

// The silicon vertex of the QGCS bank: x, y, z and the packed covariance.
struct SiVertex {
  bool found = false;
  float x[3] = {}, cov[6] = {};
};

struct Counts {
  int n = 0, x = 0, xc = 0, z = 0, zc = 0, none = 0, nonec = 0;
};

// Word positions of the CTRK reals a QGCS entry holds, in its order.
std::vector<int32_t> qgcs_real_words() {
  const auto& c = QGCRPA;
  return {c.JCPX,  c.JCPY,   c.JCPZ,  c.JCQ,    c.JCKAPP, c.JCPHI0, c.JCD0,
          c.JCTLAM, c.JCZ0,  c.JCCHIR, c.JCCHI3, c.JCEM11, c.JCEM21, c.JCEM22,
          c.JCEM31, c.JCEM32, c.JCEM33, c.JCEM44, c.JCEM54, c.JCEM55};
}

// Block words set from the QGCS entry of one track; false (reported) when
// the block cannot be read or stored.
bool unpack_track(int lcs, int e, int ntrk, int ni, int nr, bool rphi_only, Counts& n) {
  const int nis = IQ(lcs + 2), nrs = IQ(lcs + 3);
  const int ibase = lcs + 3 + nis * (e - 1), rbase = lcs + 3 + nis * ntrk + nrs * (e - 1);
  const int k = IQ(ibase + 1);
  std::vector<int32_t> iw(std::max(ni, 1));
  std::vector<float> rw(std::max(nr, 1));
  int gi = 0, gr = 0;
  if (k >= 1) QGFBLK("CTRK", k, ni, iw.data(), gi, nr, rw.data(), gr);
  if (k < 1 || gi < ni || gr < nr || ni < 1 || nr < 1) {
    REPORT("QGTOSI", 18, Severity::error,
           fortran::format("QGFBLK error for track", I(4, k), "; NIMOV,NRMOV=", I(4, gi), I(4, gr)));
    return false;
  }
  auto iput = [&](int32_t p, int32_t v) {
    if (p >= 1 && p <= ni) iw[p - 1] = v;
  };
  auto iget = [&](int32_t p) { return p >= 1 && p <= ni ? iw[p - 1] : 0; };
  auto rput = [&](int32_t p, float v) {
    if (p >= 1 && p <= nr) rw[p - 1] = v;
  };
  auto rget = [&](int32_t p) { return p >= 1 && p <= nr ? rw[p - 1] : 0.0f; };
  const auto& ci = QGCIPA;
  const auto& c = QGCRPA;
  int32_t h1 = IQ(ibase + 2), h2 = IQ(ibase + 3);
  if (nis >= 4) {
    const int32_t ftyp = iget(ci.JCFTYP), want = IQ(ibase + 4);
    iput(ci.JCFTYP, ftyp < 0 || want < 0 ? want : (want & ~16) | (ftyp & 16));
  }
  int nx = rphi_hits(h1, h2), nz = z_hits(h1, h2);
  if (rphi_only && nz > 0) {
    if (h1 > 99999) h1 %= 100000;
    if (h2 > 99999) h2 %= 100000;
    nx = rphi_hits(h1, h2), nz = 0;
  }
  iput(ci.JCSIH1, h1);
  iput(ci.JCSIH2, h2);
  // The refitted words the entry holds; the s-z ones only with z hits.
  const std::vector<int32_t> words = qgcs_real_words();
  auto take = [&](int32_t p) {
    for (int j = 0; j < int(words.size()) && j < nrs; ++j)
      if (words[j] == p) return rput(p, Q(rbase + 1 + j));
  };
  for (int32_t p : {c.JCPX, c.JCPY, c.JCQ, c.JCKAPP, c.JCPHI0, c.JCD0, c.JCEM11, c.JCEM21, c.JCEM22, c.JCEM31,
                    c.JCEM32, c.JCEM33})
    take(p);
  if (nz > 0 && !rphi_only)
    for (int32_t p : {c.JCTLAM, c.JCZ0, c.JCEM44, c.JCEM54, c.JCEM55}) take(p);
  const double px = rget(c.JCPX), py = rget(c.JCPY), tlam = rget(c.JCTLAM), kapp = rget(c.JCKAPP);
  const double pt2 = px * px + py * py, pz = std::sqrt(pt2) * tlam, p2 = pt2 + pz * pz;
  double dp2 = kapp != 0 ? p2 / (kapp * kapp) * rget(c.JCEM11) : 0.0;
  if (tlam != 0 && p2 > 0) dp2 += pz * pz * pz * pz / (p2 * tlam * tlam) * rget(c.JCEM44);
  rput(c.JCPZ, float(pz));
  rput(c.JCP, float(std::sqrt(p2)));
  rput(c.JCDP, float(std::sqrt(std::fabs(dp2))));
  int so = 0, sr = 0;
  QGSBLK("CTRK", k, ni, iw.data(), so, nr, rw.data(), sr);
  if (so < ni || sr < nr) {
    REPORT("QGTOSI", 19, Severity::error,
           fortran::format("QGSBLK error for track", I(4, k), "; NIMOV,NRMOV=", I(4, so), I(4, sr)));
    return false;
  }
  const bool con = iget(ci.JCFTYP) >= 0 && (iget(ci.JCFTYP) & 16);
  if (nx > 0) ++n.x, n.xc += con;
  if (nz > 0) ++n.z, n.zc += con;
  if (nx == 0 && nz == 0) ++n.none, n.nonec += con;
  if (nz > 0 && con)
    REPORT("QGTOSI", 21, Severity::error,
           fortran::format("Track", I(3, e), " has", I(2, nz), " SI(z) hits but is constrained to p.vtx in z"));
  return true;
}

void set_gnrl(int32_t p, float v) {
  if (p >= 1) fixups::set_rword("GNRL", 1, p, v);
}

float gr(int32_t p) { return fixups::rword(qg::kGNRL, 1, p); }

// The silicon vertex written into GNRL; the kind of vertex the event then
// has (0 none, 2 x-y, 3 three dimensions).
int take_vertex(const SiVertex& v, bool rphi_only) {
  const auto& g = QGGRPA;
  int kind = 0;
  if (v.found) {
    for (auto [p, x] : {std::pair{g.JGVX, v.x[0]}, {g.JGVY, v.x[1]}, {g.JGVE11, v.cov[0]}, {g.JGVE21, v.cov[1]},
                        {g.JGVE22, v.cov[2]}})
      set_gnrl(p, x);
    kind = 2;
    if (v.x[2] != 0 && !rphi_only) {
      for (auto [p, x] : {std::pair{g.JGVZ, v.x[2]}, {g.JGVE31, v.cov[3]}, {g.JGVE32, v.cov[4]},
                          {g.JGVE33, v.cov[5]}})
        set_gnrl(p, x);
      kind = 3;
    }
  }
  int nblk = 0;
  QGNBLK("CTRK", nblk);
  int status = 0;
  if ((rphi_only || kind < 3) && nblk > 2 && fixups::fit_primary(status)) kind = 3;
  return kind;
}

// Tracks without silicon z hits that can come from the vertex given its z.
void reconstrain(Counts& n) {
  const auto& ci = QGCIPA;
  const auto& c = QGCRPA;
  const auto& g = QGGRPA;
  int nblk = 0;
  QGNBLK("CTRK", nblk);
  for (int k = 1; k <= nblk; ++k) {
    // The track's words are read in place up to its refit below.
    const qg::BlockRef t = qg::block_ref(qg::kCTRK, k);
    const int32_t ftyp = t.I(ci.JCFTYP), h1 = t.I(ci.JCSIH1), h2 = t.I(ci.JCSIH2);
    if (ftyp < 0 || (ftyp & 16) || h1 > 99999 || h2 > 99999) continue;
    if (!fixups::vertex_compatible(k)) continue;
    const auto r = [&](int32_t p) { return t.R(p); };
    const float s = QWCIRB(r(c.JCKAPP), r(c.JCPHI0), r(c.JCD0), gr(g.JGVX), gr(g.JGVY));
    const float sz[2] = {r(c.JCTLAM), r(c.JCZ0)}, csz[3] = {r(c.JCEM44), r(c.JCEM54), r(c.JCEM55)};
    const float ve33 = gr(g.JGVE33);
    float out[2], cout[3], dchi = 0;
    int fail = 0;
    QWTCSZ(sz, csz, s, gr(g.JGVZ), ve33 > 0 ? std::sqrt(ve33) : 0.0f, out, cout, dchi, fail);
    if (fail != 0) continue;
    int err = 0;
    QGCTRE(k, 1, 0, err);
    if (err == 0 && rphi_hits(h1, h2) > 0) ++n.xc, ++n.nonec;
  }
}

float root(float v) { return v > 0 ? std::sqrt(v) : 0.0f; }

void report_vertex(int kind) {
  const auto& g = QGGRPA;
  if (kind == 0)
    return REPORT("QGTOSI", 25, Severity::warning, "No SI primary vertex found:  non-SI vertex will be retained");
  if (kind == 2)
    return REPORT("QGTOSI", 24, Severity::info,
                  fortran::format("Unpacked SI primary vtx (x,y):", F(10, 4, gr(g.JGVX)), F(10, 4, gr(g.JGVY)),
                                  "  +/-", F(10, 4, root(gr(g.JGVE11))), F(10, 4, root(gr(g.JGVE22)))));
  REPORT("QGTOSI", 23, Severity::info,
         fortran::format("Unpacked SI primary vtx (x,y,z):", F(10, 4, gr(g.JGVX)), F(10, 4, gr(g.JGVY)),
                         F(10, 4, gr(g.JGVZ)), "  +/-", F(10, 4, root(gr(g.JGVE11))), F(10, 4, root(gr(g.JGVE22))),
                         F(10, 4, root(gr(g.JGVE33)))));
}

// The parked copies put back behind the heads of their chains; to undo a
// build that failed, in place of the half-converted GNRL and CTRK banks.
void unpark(bool undo = false) {
  for (int j = 0; j < 4; ++j) {
    int32_t& lp = parked.I(j + 1);
    if (!live(lp)) {
      lp = 0;
      continue;
    }
    const int t = kTypes[j];
    int32_t l = head(t);
    if (undo && j < 2 && l) MZDROP(ixstor(), l, "");
    if (head(t)) {
      int32_t h = head(t);
      ZSHUNT(ixstor(), lp, h, 0, 0);
    } else {
      ZSHUNT(ixstor(), lp, head_link(t), 1, 0);
    }
    lp = 0;
  }
  QGFUNS();
}

// The silicon version built in place of the banks at the header, the
// version without silicon parked meanwhile. False (reported) on a failure
// of the block access.
bool build(bool rphi_only, const SiVertex& v, int& ierr) {
  for (int j = 0; j < 2; ++j) {
    int32_t l = head(kTypes[j]);
    MZCOPY(ixevent(), l, ixevent(), parked.I(j + 1), 1, "");
  }
  int oki = 0, okr = 0;
  QGSWRD("GNRL", 1, QGGIPA.JGXXX1, 1, oki, 0, 0.0f, okr);
  if (oki == 0) {
    REPORT("QGTOSI", 17, Severity::error, "QGSWRD error");
    ierr = 2;
    return false;
  }
  mark(head(qg::kGNRL), rphi_only);
  mark(head(qg::kCTRK), rphi_only);
  // The tracks were constrained in z to the CX primary vertex; GNRL holds
  // it only when the vertex blocks were built, else the beam spot. Take the
  // constraint off against the vertex really used.
  if (const int lf = qg::cx_primary_fit())
    for (auto [p, w] : qg::primary_words()) set_gnrl(p, zebra::bank::rword(lf, w));
  int flag = 0;
  QGZUNC(flag);
  QGFUNS();
  const int lcs = zebra::bank::down(head(qg::kGNRL), 1);
  const int ntrk = held_tracks(lcs);
  const int ni = QGSFUN.I(32 + qg::kCTRK), nr = QGSFUN.I(48 + qg::kCTRK);
  Counts n;
  n.n = ntrk;
  for (int e = 1; e <= ntrk; ++e) {
    const int l = zebra::bank::down(head(qg::kGNRL), 1);
    if (!unpack_track(l, e, IQ(l + 1), ni, nr, rphi_only, n)) {
      ierr = 2;
      return false;
    }
  }
  const int kind = take_vertex(v, rphi_only);
  reconstrain(n);
  QGPHYS();
  int nblk = 0;
  QGNBLK("CTRK", nblk);
  REPORT("QGTOSI", 22, Severity::info,
         fortran::format("Unpacked", I(3, n.n), "/", I(3, nblk), " tracks from QGCS bank: ", I(3, n.x), " (",
                         I(2, n.xc), ") SI(x),", I(3, n.z), " (", I(2, n.zc), ") SI(z),", I(3, n.none), " (",
                         I(2, n.nonec), ") non-SI"));
  report_vertex(kind);
  unpark();
  return true;
}

// The vertices found again from the silicon tracks, once a silicon version.
void vertex_again(bool rphi_only) {
  for (int t : {qg::kGNRL, qg::kCTRK}) order(t, true);
  QGFUNS();
  if (fixups::iword(qg::kGNRL, 1, QGGIPA.JGXXX1) == 2) return;
  const auto& g = QGGRPA;
  const int32_t vw[9] = {g.JGVX, g.JGVY, g.JGVZ, g.JGVE11, g.JGVE21, g.JGVE22, g.JGVE31, g.JGVE32, g.JGVE33};
  float saved[9];
  for (int j = 0; j < 9; ++j) saved[j] = gr(vw[j]);
  for (int j = 2; j < 4; ++j) {
    const int t = kTypes[j];
    if (head(t)) {
      parked.I(j + 1) = 0;
      ZSHUNT(ixstor(), head(t), parked.I(j + 1), 1, 1);
    }
  }
  QGFUNS();
  const int cd = RCLINK.I(lk::kCD);
  if (live(cd) && zebra::bank::nl(cd) >= 7 && live(LQ(cd - 7))) {
    int32_t lcx = LQ(cd - 7);
    MZDROP(ixstor(), lcx, "L");
  }
  RCLINK.I(lk::kCX) = 0;
  fixups::vertex_package.track_source() = 0;
  fixups::vertex_package.CXBAT();
  int nblk = 0;
  QGNBLK("CTRK", nblk);
  for (int k = 1; k <= nblk; ++k) fixups::set_iword("CTRK", k, QGCIPA.JCVPAT, 0);
  QGVRTX();
  QGFUNS();
  for (int j = 0; j < 9; ++j) set_gnrl(vw[j], saved[j]);
  mark(head(qg::kVRTX), rphi_only);
  mark(head(qg::kATRK), rphi_only);
  int nv = 0, na = 0;
  QGNBLK("VRTX", nv);
  QGNBLK("ATRK", na);
  int oki = 0, okr = 0;
  QGSWRD("GNRL", 1, QGGIPA.JGNVTX, nv, oki, 0, 0.0f, okr);
  QGSWRD("GNRL", 1, QGGIPA.JGNATR, na, oki, 0, 0.0f, okr);
  QGSWRD("GNRL", 1, QGGIPA.JGXXX1, 2, oki, 0, 0.0f, okr);
  unpark();
  REPORT("QGTOSI", 32, Severity::info, "Vertex finding carried out using SI tracks");
}

// The silicon banks at one place of the four chains (0 the heads, 1 the
// second banks) dropped.
void drop_stale(int place) {
  for (int t : kTypes) {
    int32_t l = place == 0 ? head(t) : second(t);
    if (marked(l)) MZDROP(ixstor(), l, "");
  }
  QGFUNS();
}

bool stale(int l, bool rphi_only) {
  if (!marked(l)) return false;
  const bool only = IQ(l) & 2;
  return only != rphi_only;
}

void swap(const std::string& chswap, const std::string& chvrtx, int& ierr) {
  register_parking();
  ierr = 1;
  QGFUNS();
  const int lg = head(qg::kGNRL);
  if (!lg) return REPORT("QGTOSI", 1, Severity::warning, "No DST information found");
  if (zebra::bank::nl(lg) < 1 || !live(zebra::bank::link(lg, 1)))
    return REPORT("QGTOSI", 2, Severity::warning, "No QGCS bank found");
  ierr = 0;
  if (!head(qg::kCTRK) || QGSFUN.I(16 + qg::kCTRK) < 1)
    return REPORT("QGTOSI", 3, Severity::warning, "No CTRK tracks found");
  if (held_tracks(zebra::bank::link(lg, 1)) < 1) {
    ierr = 1;
    return REPORT("QGTOSI", 4, Severity::warning, "No tracks stored in QGCS bank");
  }
  if (chswap != "SI" && chswap != "si" && chswap != "SX" && chswap != "  ")
    return REPORT("QGTOSI", 5, Severity::error, fortran::format("QGTOSI called with invalid argument ", A(2, chswap)));
  const bool debug = CRO.I(cro::kDebug) > 1;
  const int ngnrl = zebra::bank::chain_length(head(qg::kGNRL));
  if (debug)
    print_line(fortran::format("  QGTOSI- found", I(2, ngnrl), " GNRL and", I(2, zebra::bank::chain_length(head(qg::kCTRK))),
                               " CTRK banks"));
  if (ngnrl == 1 && marked(head(qg::kGNRL)))
    return REPORT("QGTOSI", 11, Severity::error, "Found an SI GNRL bank, but no non-SI GNRL bank");
  if (ngnrl == 2 && marked(head(qg::kGNRL)) == marked(second(qg::kGNRL)))
    return REPORT("QGTOSI", 12, Severity::error, "Found either two SI or two non-SI GNRL banks");
  if (ngnrl >= 3) return REPORT("QGTOSI", 13, Severity::error, "Found three or more GNRL banks");
  const bool silicon = chswap != "  ";
  const bool rphi_only = (chswap == "si" || chswap == "SX") && CRO.I(cro::kExperiment) % 1000 >= 4;
  if (ngnrl == 2 && silicon) {
    const int place = stale(head(qg::kGNRL), rphi_only) ? 0 : stale(second(qg::kGNRL), rphi_only) ? 1 : -1;
    if (place >= 0) {
      REPORT("QGTOSI", 14, Severity::info, "SI(z) hits to be added or removed. Recreating SI track block");
      drop_stale(place);
    }
  }
  SiVertex v;
  {
    const int lcs = zebra::bank::link(head(qg::kGNRL), 1);
    const int n = IQ(lcs + 1), ni = IQ(lcs + 2), nr = IQ(lcs + 3);
    const long full = 12 + (long(ni) + nr) * n;
    if (n > 0 && ni >= 0 && nr >= 0 && zebra::bank::nd(lcs) == full && Q(lcs + full - 8) != 0) {
      v.found = true;
      for (int j = 0; j < 3; ++j) v.x[j] = Q(lcs + full - 8 + j);
      for (int j = 0; j < 6; ++j) v.cov[j] = Q(lcs + full - 5 + j);
    }
  }
  if (debug)
    print_line(v.found ? fortran::format("  QGTOSI- found SI prim vtx at position", F(10, 4, v.x[0]), F(10, 4, v.x[1]),
                                         F(10, 4, v.x[2]))
                       : std::string("  QGTOSI- no SI primary vertex found"));
  if (silicon && zebra::bank::chain_length(head(qg::kGNRL)) == 1) {
    if (!build(rphi_only, v, ierr)) return;
  }
  if (silicon && chvrtx == "CX") vertex_again(rphi_only);
  for (int t : kTypes) order(t, silicon);
  QGFUNS();
  const bool early = CRO.I(cro::kExperiment) % 1000 < 4;
  if (!silicon) return REPORT("QGTOSI", 42, Severity::info, "DST banks now contain non-SI tracks");
  if (early) return REPORT("QGTOSI", 41, Severity::info, "DST banks now contain SI tracks");
  if (chswap == "SI") return REPORT("QGTOSI", 43, Severity::info, "DST banks now contain SI tracks (rphi and z)");
  REPORT("QGTOSI", 44, Severity::info, "DST banks now contain SI tracks (rphi only)");
}

}  // namespace

void QGTOSI(const std::string& chswap, const std::string& chvrtx, int& ierr) {
  const std::string sw = (chswap + "  ").substr(0, 2), vx = (chvrtx + "  ").substr(0, 2);
  if (CRO.I(cro::kDebug) > 1) print_line("  QGTOSI- called with CHSWAP=" + sw + ", CHVRTX=" + vx);
  int32_t& source = fixups::vertex_package.track_source();
  const int32_t saved = source;
  swap(sw, vx, ierr);
  // A build that failed leaves the version without silicon current.
  if (ierr == 2) unpark(true);
  fixups::vertex_package.track_source() = saved;
}

void QGTOSX() {
  std::string chswap(8, ' '), chvrtx(8, ' ');
  int len = 0;
  KUGETS(chswap, len);
  KUGETC(chvrtx, len);
  int ierr = 0;
  QGTOSI(chswap.substr(0, 2), chvrtx.substr(0, 2), ierr);
}

void QGPTRK() {
  QGFUNS();
  const int lg = head(qg::kGNRL);
  if (!lg) return REPORT("QGPTRK", 1, Severity::warning, "No DST information found");
  static const char* const kState[4] = {"Non-silicon tracks    ", "SI tracks (rphi and z)", "  ****  ERROR  ****   ",
                                        "SI tracks (rphi only) "};
  print_line(fortran::format(X(15), "DST tracks for expt/run/event ", I(4, CRO.I(cro::kExperiment)), "/",
                             I(5, CRO.I(cro::kRun)), "/", I(6, CRO.I(cro::kEvent)), " :  ", kState[IQ(lg) & 3]),
             2, 0);
  print_line(std::string(15, ' ') + std::string(73, '-'), 0, 1);
  const auto& g = QGGRPA;
  print_line(fortran::format(X(15), "primary vertex:   ", F(9, 4, gr(g.JGVX)), F(9, 4, gr(g.JGVY)), F(9, 4, gr(g.JGVZ)),
                             " +/- ", F(9, 4, root(gr(g.JGVE11))), F(9, 4, root(gr(g.JGVE22))),
                             F(9, 4, root(gr(g.JGVE33)))),
             0, 1);
  print_line(fortran::format(X(1), "trk", X(1), "fit", X(2), "SI", X(2), "CV", X(1), "CW", X(2), "CJ", X(1), "CZ", X(6),
                             "p", X(6), "phi0", X(6), "d0", X(5), "tanl", X(7), "z0", X(8), "dp", X(4), "dphi0", X(6),
                             "dd0", X(4), "dtanl", X(6), "dz0"));
  const auto& ci = QGCIPA;
  const auto& c = QGCRPA;
  int nblk = 0;
  QGNBLK("CTRK", nblk);
  for (int k = 1; k <= nblk; ++k) {
    const int32_t h1 = ctrk_i(k, ci.JCSIH1), h2 = ctrk_i(k, ci.JCSIH2), nhcv = ctrk_i(k, ci.JCNHCV);
    const auto r = [&](int32_t p) { return fixups::rword(qg::kCTRK, k, p); };
    print_line(fortran::format(X(1), I(3, k), I(4, ctrk_i(k, ci.JCFTYP)), I(3, rphi_hits(h1, h2)), I(1, z_hits(h1, h2)),
                               I(4, nhcv % 100), I(3, nhcv / 100), I(4, ctrk_i(k, ci.JCNHCJ)), I(3, ctrk_i(k, ci.JCNHCZ)),
                               F(9, 3, r(c.JCP)), F(9, 4, r(c.JCPHI0)), F(9, 4, r(c.JCD0)), F(9, 4, r(c.JCTLAM)),
                               F(9, 4, r(c.JCZ0)), F(9, 3, r(c.JCDP)), F(9, 4, root(r(c.JCEM22))),
                               F(9, 4, root(r(c.JCEM33))), F(9, 4, root(r(c.JCEM44))), F(9, 4, root(r(c.JCEM55)))));
  }
  print_line("");
}
