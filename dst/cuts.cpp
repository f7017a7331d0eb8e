// Good-object tests of tracks and clusters, the first measured radius of a
// track, and the unpacking of the packed lead-glass lists; all read blocks
// through /QGSFUN/.
#include <cmath>

#include "framework/blocks.hpp"
#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "dst/qg.hpp"
#include "framework/services.hpp"
#include "zebra/zebra.hpp"

bool QGGBLK(const std::string& name, int n);
bool QGGBLH(const std::string& name, int n);
float QGRAD1(int itrk);
float QGR1SI(int itrk);

namespace {

// Word of block n of type t through /QGSFUN/, 0 when outside the block.
int32_t iw(int t, int n, int pos) {
  int l = QGSFUN.I(t), nb = QGSFUN.I(16 + t), ni = QGSFUN.I(32 + t);
  if (l <= 0 || n < 1 || n > nb || pos < 1 || pos > ni) return 0;
  return IQ(l + 1 + (n - 1) * ni + pos);
}
float rw(int t, int n, int pos) {
  int l = QGSFUN.I(t), nb = QGSFUN.I(16 + t), ni = QGSFUN.I(32 + t), nr = QGSFUN.I(48 + t);
  if (l <= 0 || n < 1 || n > nb || pos < 1 || pos > nr) return 0.0f;
  return Q(l + 1 + nb * ni + (n - 1) * nr + pos);
}

float cut(int k) { return QGCUTS.R(k); }

const float kRadius[18] = {10.3308f, 10.8616f, 11.3924f, 11.9232f, 12.454f, 12.9848f,
                           13.5156f, 14.0464f, 14.5772f, 15.108f,  15.6388f, 16.1696f,
                           19.1f,    19.6f,    20.1f,    20.6f,    21.1f,    21.6f};

// Radius of the first measured point from the CV hit pattern, or R1; false
// when the track number is out of range.
bool first_radius(const char* routine, int itrk, float& r, bool& from_cv) {
  int ntrk = QGSFUN.I(18);
  from_cv = false;
  if (itrk < 1 || itrk > ntrk) {
    set_rcrep("Track number " + fortran::field(fortran::I(5, itrk)) + " out of range 1 to " +
              fortran::field(fortran::I(5, ntrk)));
    REPORT(routine, 1, Severity::error);
    r = -1.0f;
    return false;
  }
  r = rw(qg::kCTRK, itrk, QGCRPA.JCR1);
  if (iw(qg::kCTRK, itrk, QGCIPA.JCNHCV) > 0) {
    uint32_t cvht = static_cast<uint32_t>(iw(qg::kCTRK, itrk, QGCIPA.JCCVHT));
    for (int b = 0; b < 18; ++b)
      if (cvht & (1u << b)) {
        r = kRadius[b];
        from_cv = true;
        break;
      }
  }
  return true;
}

}  // namespace

bool QGGBLK(const std::string& name, int n) {
  int t = qg::type_index(name);
  if (t == qg::kCTRK) {
    float px = rw(t, n, QGCRPA.JCPX), py = rw(t, n, QGCRPA.JCPY), pz = rw(t, n, QGCRPA.JCPZ);
    float pt = std::sqrt(px * px + py * py);
    float p = std::sqrt(pz * pz + pt * pt);
    return pt >= cut(qgcut::PT) && p > 0.0f && std::fabs(pz) / p <= cut(qgcut::CST) &&
           std::fabs(rw(t, n, QGCRPA.JCD0)) <= cut(qgcut::D0) && std::fabs(rw(t, n, QGCRPA.JCZ0)) <= cut(qgcut::Z0) &&
           iw(t, n, QGCIPA.JCNHCJ) >= static_cast<int>(cut(qgcut::NHIT)) && rw(t, n, QGCRPA.JCCHIR) <= cut(qgcut::CH2);
  }
  if (t == qg::kECAL) {
    if (iw(t, n, QGEIPA.JENCTR) >= 1 || rw(t, n, QGERPA.JEERAW) < cut(qgcut::ERW)) return false;
    float e = rw(t, n, QGERPA.JEE);
    if (iw(t, n, QGEIPA.JESOUR) & 128) return e >= cut(qgcut::EEB);
    return e >= cut(qgcut::EEE) && iw(t, n, QGEIPA.JENBLO) > 1;
  }
  if (t == qg::kHCAL) return iw(t, n, QGHIPA.JHNCTR) < 1 && rw(t, n, QGHRPA.JHE) >= cut(qgcut::EHC);
  return false;
}

bool QGGBLH(const std::string& name, int n) {
  int t = qg::type_index(name);
  if (t == qg::kCTRK) {
    float px = rw(t, n, QGCRPA.JCPX), py = rw(t, n, QGCRPA.JCPY), pz = rw(t, n, QGCRPA.JCPZ);
    float p = rw(t, n, QGCRPA.JCP);
    float tl = std::fabs(rw(t, n, QGCRPA.JCTLAM));
    int need = 79;
    if (tl >= 1.0f) {  // a word that is no number needs the full count
      float x = 1.0f / tl;
      int k = static_cast<int>((155.2f * x - 25.0f) / (1.0f - 0.2679f * x) - 0.5f);
      need = k > 159 ? 79 : k / 2;
    }
    int nhth = static_cast<int>(cut(qgcut::NHTH));
    if (need < nhth) need = nhth;
    return std::sqrt(px * px + py * py) >= cut(qgcut::PTH) && p > 0.0f && std::fabs(pz / p) <= cut(qgcut::CSTH) &&
           std::fabs(rw(t, n, QGCRPA.JCD0)) <= cut(qgcut::D0H) && std::fabs(rw(t, n, QGCRPA.JCZ0)) <= cut(qgcut::Z0H) &&
           iw(t, n, QGCIPA.JCNHCJ) >= need;
  }
  if (t == qg::kECAL)
    return rw(t, n, QGERPA.JEERAW) >= ((iw(t, n, QGEIPA.JESOUR) & 128) ? cut(qgcut::EBH) : cut(qgcut::EEH));
  if (t == qg::kHCAL)
    return rw(t, n, QGHRPA.JHEUNC) >= ((iw(t, n, QGHIPA.JHSOUR) & (512 | 1024)) ? cut(qgcut::HTH) : cut(qgcut::HPH));
  return false;
}

float QGRAD1(int itrk) {
  float r;
  bool cv;
  first_radius("QGRAD1", itrk, r, cv);
  return r;
}

float QGR1SI(int itrk) {
  float r;
  bool cv;
  if (!first_radius("QGR1SI", itrk, r, cv) || cv) return r;
  int nrphi, nz, ir1, ir2, iz1, iz2;
  services.QGSIHI(itrk, nrphi, nz, ir1, ir2, iz1, iz2);
  if (ir1 != 0) return 6.1f;
  if (ir2 != 0) return 7.5f;
  return r;
}

void QGUPNG() {
  QGFUNS();
  int lg = QGSFUN.I(qg::kGNRL);
  if (lg <= 0) {
    set_rcrep("No QG structure. No blocks unpacked");
    REPORT("QGUPNG", 1, Severity::warning);
    return;
  }
  if (IQ(lg - 3) < 2 || LQ(lg - 2) <= 0) {
    set_rcrep("No packed blocks exist");
    REPORT("QGUPNG", 2, Severity::info);
    return;
  }
  int lce = LQ(lg - 2);
  uint32_t code = IQ(lce - 1) >= 1 ? static_cast<uint32_t>(IQ(lce + 1)) : 0;
  if (code > 1) {
    set_rcrep("Unknown packing code " + fortran::field(fortran::I(6, static_cast<int32_t>(code))));
    REPORT("QGUPNG", 3, Severity::error);
    return;
  }
  if (IQ(lce - 1) >= 2 && IQ(lce + 2) > 0) QGEBUP();
  if (IQ(LQ(QGSFUN.I(qg::kGNRL) - 2) - 1) >= 3 && IQ(LQ(QGSFUN.I(qg::kGNRL) - 2) + 3) > 0) QGEEUP();
}
