// The primary-vertex z constraint of DST tracks added and taken away, and
// the primary vertex refitted from the DST tracks.
#include <cmath>
#include <cstdint>
#include <vector>

#include "dst/block_ref.hpp"
#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "dst/fixups/detail/vertex.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/qg.hpp"
#include "dst/qgpos.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"

using fortran::I;

namespace {

struct Vertex {
  float x = 0, y = 0, z = 0, sigz = 0;
};

Vertex gnrl_vertex() {
  const qg::BlockRef g = qg::block_ref(qg::kGNRL, 1);
  const float ve33 = g.R(QGGRPA.JGVE33);
  return {g.R(QGGRPA.JGVX), g.R(QGGRPA.JGVY), g.R(QGGRPA.JGVZ), ve33 > 0 ? std::sqrt(ve33) : 0.0f};
}

// The s-z parameters (TLAM, Z0) and their covariance (EM44, EM54, EM55).
struct Sz {
  float sz[2], c[3];
};
Sz sz_of(const qg::BlockRef& t) {
  return {{t.R(QGCRPA.JCTLAM), t.R(QGCRPA.JCZ0)}, {t.R(QGCRPA.JCEM44), t.R(QGCRPA.JCEM54), t.R(QGCRPA.JCEM55)}};
}

// Straight-line distance in x-y of track t from the GNRL vertex.
bool compatible(const qg::BlockRef& t) {
  const Vertex v = gnrl_vertex();
  const float phi0 = t.R(QGCRPA.JCPHI0);
  const float d = t.R(QGCRPA.JCD0) - std::cos(phi0) * v.y + std::sin(phi0) * v.x;
  const float z0 = t.R(QGCRPA.JCZ0);
  const bool xy = std::fabs(d) <= 0.5f || std::sqrt(d * d / t.R(QGCRPA.JCEM33)) <= 3.0f;
  const bool z = std::fabs(z0) <= 100.0f || std::sqrt(z0 * z0 / t.R(QGCRPA.JCEM55)) <= 10.0f;
  return xy && z;
}

}  // namespace

bool fixups::vertex_compatible(int k) { return compatible(qg::block_ref(qg::kCTRK, k)); }

void QGZCON(int ntrk, const int* list, int& ierr) {
  QGFUNS();
  ierr = -1;
  const Vertex v = gnrl_vertex();
  int nblk = 0;
  QGNBLK("CTRK", nblk);
  if (ntrk != 0 && (ntrk < 1 || ntrk > nblk))
    return REPORT("QGZCON", 1, Severity::error,
                  fortran::format("Illegal number of tracks to constrain: ", I(3, ntrk), " max: ", I(3, nblk)));
  const int n = ntrk == 0 ? nblk : ntrk;
  for (int j = 0; j < n; ++j) {
    const int k = ntrk == 0 || list == nullptr ? j + 1 : list[j];
    if (k < 1 || k > nblk) continue;
    // The track's words are read in place up to its refit below.
    const qg::BlockRef t = qg::block_ref(qg::kCTRK, k);
    if (t.I(QGCIPA.JCFTYP) < 0 || t.I(QGCIPA.JCSIH1) > 99999 || t.I(QGCIPA.JCSIH2) > 99999) continue;
    if (!compatible(t)) continue;
    const float s = QWCIRB(t.R(QGCRPA.JCKAPP), t.R(QGCRPA.JCPHI0), t.R(QGCRPA.JCD0), v.x, v.y);
    const Sz in = sz_of(t);
    Sz con{}, back{};
    float dchi = 0;
    int fail = 0;
    QWTCSZ(in.sz, in.c, s, v.z, v.sigz, con.sz, con.c, dchi, fail);
    if (fail != 0) continue;
    QWUCSZ(con.sz, con.c, s, v.z, v.sigz, back.sz, back.c, dchi, fail);
    if (fail != 0) {
      REPORT("QGZCON", 2, Severity::info,
             fortran::format("New constraint was not be removable...not used. trk: ", I(3, k)));
      continue;
    }
    const float dt = in.sz[0] - back.sz[0], dz = in.sz[1] - back.sz[1];
    if (!(std::sqrt(dt * dt / in.c[0]) <= 0.05f && std::sqrt(dz * dz / in.c[2]) <= 0.05f)) {
      REPORT("QGZCON", 3, Severity::info,
             fortran::format("Wild shift in trk params due to constraint", "...aborted for trk: ", I(3, k)));
      continue;
    }
    int err = 0;
    QGCTRE(k, 1, 0, err);
    if (err != 0)
      REPORT("QGZCON", 4, Severity::info,
             fortran::format("New trk params uncalculable", "...new constraint aborted for trk: ", I(3, k)));
  }
  ierr = 0;
}

void QGZUNC(int& flag) {
  QGFUNS();
  QGUCTK.I(1) = 0;
  flag = 0;
  const int ni = QGSFUN.I(32 + qg::kCTRK), nr = QGSFUN.I(48 + qg::kCTRK);
  int nblk = 0;
  QGNBLK("CTRK", nblk);
  std::vector<int32_t> iw(ni + 1), iwo(ni + 1);
  std::vector<float> rw(nr + 1), rwo(nr + 1);
  for (int k = 1; k <= nblk; ++k) {
    int gi = 0, gr = 0;
    QGFBLK("CTRK", k, ni, iw.data(), gi, nr, rw.data(), gr);
    // A block of a version without the fit-type word is no constrained track.
    if (gi < ni || gr < nr || QGCIPA.JCFTYP < 1 || QGCIPA.JCFTYP > ni) continue;
    const int32_t ftyp = iw[QGCIPA.JCFTYP - 1];
    if (std::abs(ftyp % 32) < 16) continue;
    int code = 0;
    fixups::vertex_package.CXUNCZ(ni, nr, iw.data(), rw.data(), iwo.data(), rwo.data(), code);
    if (code != 0) {
      REPORT("QGZUNC", 1, Severity::warning,
             fortran::format("Unable to unconstrain track ", I(5, k), " from vertex. ", "IERR = ", I(3, code)));
      continue;
    }
    flag = 1;
    int so = 0, sr = 0;
    QGSBLK("CTRK", k, ni, iwo.data(), so, nr, rwo.data(), sr);
    const int count = ++QGUCTK.I(1);
    if (count <= 200)
      QGUCTK.I(1 + count) = k;
    else
      REPORT("QGZUNC", 2, Severity::info, "Too many tracks unconstrained!");
  }
}

void QGUNCZ(int itrk, float& z0) {
  const qg::BlockRef t = qg::block_ref(qg::kCTRK, itrk);
  z0 = t.R(QGCRPA.JCZ0);
  if ((t.I(QGCIPA.JCFTYP) & 16) == 0) return;
  const Vertex v = gnrl_vertex();
  const float s = QWCIRB(t.R(QGCRPA.JCKAPP), t.R(QGCRPA.JCPHI0), t.R(QGCRPA.JCD0), v.x, v.y);
  const Sz in = sz_of(t);
  Sz out{};
  float dchi = 0;
  int fail = 0;
  QWUCSZ(in.sz, in.c, s, v.z, v.sigz, out.sz, out.c, dchi, fail);
  if (fail != 0)
    return REPORT("QGUNCZ", 1, Severity::info, fortran::format("Unconstraining fails with code", I(5, fail)));
  z0 = out.sz[1];
}

void QGFPRI(int& ierr) {
  int status = 0;
  ierr = 0;
  if (fixups::fit_primary(status)) return;
  // A fit of two tracks or fewer is no vertex, whatever its status.
  ierr = status != 0 ? status : -1;
  REPORT("QGFPRI", 1, Severity::error, fortran::format("Error from CXFPRI after smearing: ", I(4, status)));
}

bool fixups::fit_primary(int& status) {
  QGFUNS();
  int32_t& source = fixups::vertex_package.track_source();
  const int32_t saved = source;
  source = 0;
  int ntrk = 0;
  status = 0;
  int32_t used[200] = {};
  float xyz[3] = {}, cov[6] = {}, chi[4] = {}, work1[200] = {}, work2[200] = {};
  fixups::vertex_package.CXFPRI(ntrk, used, xyz, cov, chi, work1, work2, status);
  source = saved;
  if (status != 0 || ntrk <= 2) return false;
  const int ni = QGSFUN.I(32 + qg::kGNRL), nr = QGSFUN.I(48 + qg::kGNRL);
  std::vector<int32_t> iw(ni + 1);
  std::vector<float> rw(nr + 1);
  int gi = 0, gr = 0;
  QGFBLK("GNRL", 1, ni, iw.data(), gi, nr, rw.data(), gr);
  if (gi < ni || gr < nr) return true;
  const auto& g = QGGRPA;
  const int32_t pos[] = {g.JGVX, g.JGVY, g.JGVZ, g.JGVE11, g.JGVE21, g.JGVE22, g.JGVE31, g.JGVE32, g.JGVE33};
  const float val[] = {xyz[0], xyz[1], xyz[2], cov[0], cov[1], cov[2], cov[3], cov[4], cov[5]};
  auto put = [&](int32_t p, float x) {
    if (p >= 1 && p <= nr) rw[p - 1] = x;
  };
  for (int j = 0; j < 9; ++j) put(pos[j], val[j]);
  put(g.JGVWXY, chi[1]);
  put(g.JGVW3D, chi[3]);
  int so = 0, sr = 0;
  QGSBLK("GNRL", 1, ni, iw.data(), so, nr, rw.data(), sr);
  int nblk = 0;
  QGNBLK("CTRK", nblk);
  for (int k = 1; k <= nblk; ++k) {
    bool in = false;
    for (int j = 0; j < ntrk && j < 200; ++j) in = in || used[j] == k;
    const int32_t vpat = fixups::iword(qg::kCTRK, k, QGCIPA.JCVPAT);
    fixups::set_iword("CTRK", k, QGCIPA.JCVPAT, in ? (vpat | 1) : (vpat & ~1));
  }
  return true;
}
