// The CT job statistics: counted per event, printed at the end of the job.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/central/ct/detail/store.hpp"
#include "tracking/central/cz/cz.hpp"

using namespace ct::detail;
namespace f = fortran;

namespace {

int& S(int k) { return CTSTAT.I(k); }
// A count of a damaged event may be anything: the sums stop at the limits.
void add(int k, int64_t v) {
  S(k) = static_cast<int>(std::clamp<int64_t>(int64_t{S(k)} + v, INT32_MIN, INT32_MAX));
}
float& R(int k) { return CTSTAT.R(k); }

void add_sq(int sum, int sq, float v) {
  R(sum) += v;
  R(sq) += v * v;
}

// Mean and deviation of a sum and a sum of squares over n.
void mean_sigma(int sum, int sq, float n, float& mean, float& sigma) {
  mean = R(sum) / n;
  sigma = std::sqrt(std::max(0.f, R(sq) / n - mean * mean));
}

std::string pad(int n) { return std::string(n, ' '); }

}  // namespace

void CTSTAI() { CTSTAT.clear(); }

void CTRKCT(int itrk, int iopt, int& ok) {
  ok = 0;
  const int lct = ct_bank();
  if (lct <= 0 || itrk < 1 || itrk > ns(lct)) return;
  const int l = LQ(lct - itrk);
  if (l <= 0 || nd(l) < ctts::kWords) return;
  const float pt = Q(l + ctts::kPt), tanl = Q(l + 14);
  if (iopt % 2 == 1) {
    if (IQ(l + ctts::kNhit) < 20 || std::abs(Q(l + 13)) > 5.0f || std::abs(Q(l + 15)) > 20.0f || pt < 0.25f ||
        Q(l + ctts::kChiXY) > 100.0f)
      return;
    ok = 1;
  }
  if (iopt & 2) ok = pt >= 0.5f && std::abs(tanl) <= 1.0f ? 1 : 0;
}

void CTSTAF() {
  S(20) += 1;
  const int st = CRO.I(cro::header(hword::kDets)) % 64;
  const int cv = st % 4, cj = (st / 4) % 4, cz = (st / 16) % 4;
  if (cv == 2) ++S(21);
  if (cv == 3) ++S(22);
  if (cj == 2) ++S(23);
  if (cj == 3) ++S(24);
  if (cz == 2) ++S(25);
  if (cz == 3) ++S(26);
  const int lct = ct_bank();
  if (lct <= 0 || nd(lct) < 1 || IQ(lct + 1) <= 0) return;
  const int n = std::min(IQ(lct + 1), ns(lct));
  add(5, n);
  const int lcv = RCLINK.I(lk::kCV);
  const int lvh = lq(lcv, 2);
  if (lvh > 0 && nd(lvh) >= 3) {
    add(1, IQ(lvh + 2));
    add(2, IQ(lvh + 3));
    const int lht = lq(lcv, 1);
    for (int s = 1; s <= 72; ++s) {
      const int l = lq(lht, s);
      if (l <= 0 || nd(l) < 2) continue;
      add(s <= 36 ? 27 : 28, IQ(l + 2));
      add(s <= 36 ? 31 : 32, IQ(l + 2));
    }
  }
  if (cj_header() > 0) {
    add(3, cj_count());
    const int lev = lq(lq(RCLINK.I(lk::kDA), 2), 3);
    for (int s = 1; s <= 24; ++s) {
      const int l = lq(lev, s);
      if (l <= 0 || nd(l) < 1) continue;
      add(29, IQ(l + 1));
      add(33, IQ(l + 1));
    }
  }
  if (RCLINK.I(lk::kCZ) > 0) {
    int nseg = 0;
    CZGSNO(nseg);
    add(4, nseg);
    for (int i = 1; i <= nseg; ++i) {
      int nz = 0, ok = 0;
      CZGSNZ(i, 1, nz, ok);
      if (ok) add(30, nz), add(34, nz);
    }
  }
  for (int i = 1; i <= n; ++i) {
    const int l = LQ(ct_bank() - i);
    if (l <= 0 || nd(l) < ctts::kWords) continue;
    const int w5 = IQ(l + ctts::kNcv);
    add(28, -(w5 / 100));
    add(29, -int64_t{IQ(l + ctts::kNcj)});
    add(27, -(w5 % 100));
    add(30, -int64_t{IQ(l + ctts::kNcz)});
    int ok = 0;
    CTRKCT(i, 1, ok);
    if (!ok) continue;
    ++S(37);
    if (IQ(l + ctts::kFit) & 16) ++S(35);
    if (IQ(l + ctts::kFit) & 32) ++S(36);
    CTRKCT(i, 3, ok);
    if (!ok) continue;
    float pt6[6];
    int ist = 0;
    QWEXRD(CTMCUT.R(ctmcut::kRadzj) * CTMCUT.R(ctmcut::kRadzj), CTMCUT.R(ctmcut::kZmaxzj), rw(l, ctts::kHelix), pt6,
           ist);
    if (ist != 1) continue;
    ++S(16);
    add_sq(38, 40, Q(l + 13));
    add_sq(39, 41, Q(l + 15));
    for (int j = 0; j < 3; ++j) add_sq(42 + j, 45 + j, Q(l + 31 + j));
    const bool a = w5 % 100 != 0, w = w5 > 99, z = IQ(l + ctts::kNcz) > 0;
    const int rv = lq(CTLTMP.I(ct::kJVML), i), rw_ = lq(CTLTMP.I(ct::kJWML), i), rz = lq(CTLTMP.I(ct::kJZML), i);
    bool stereo_test = true;
    if (a) {
      if (rv > 0 && nd(rv) >= 3) {
        const int s = IQ(rv + 2);
        if (s >= 1) {
          ++S(13), ++S(6);
          add_sq(48, 51, Q(rv + 3));
          if (s == 1) ++S(17);
        } else if (w5 > 5) {
          ++S(15), ++S(6);
        }
      } else {
        stereo_test = false;
      }
    }
    if (w && stereo_test && rw_ > 0 && nd(rw_) >= 3) {
      ++S(14), ++S(7);
      add_sq(49, 52, Q(rw_ + 3));
      if (IQ(rw_ + 2) == 1) ++S(18);
    }
    if (z && rz > 0 && nd(rz) >= 3) {
      ++S(8);
      add_sq(50, 53, Q(rz + 3));
      if (IQ(rz + 2) == 1) ++S(19);
    }
    if (a && w) ++S(9);
    if (a && z) ++S(10);
    if (w && z) ++S(11);
    if (a && w && z) ++S(12);
  }
}

void CTSTAP() {
  print_line(pad(20) + "**********" + " Statistical summary of the output from" + " the CT processor " + "**********",
             2, 1);
  if (S(20) == 0) return;
  const float ev = static_cast<float>(S(20));
  for (int st : {3, 2}) {
    const int w = st == 3 ? 22 : 21;
    print_line(f::format(f::X(10), "The fraction of events with status(CV,CJ,CZ)=", f::I(1, st), " was",
                         f::F(6, 3, S(w) / ev), f::F(6, 3, S(w + 2) / ev), f::F(6, 3, S(w + 4) / ev)),
               0, st == 2 ? 1 : 0);
  }
  print_line(f::format(f::X(10), "A total of", f::I(8, S(1)), " CV,", f::I(8, S(2)), " CW,", f::I(8, S(3)), " CJ, and ",
                       f::I(8, S(4)), " CZ tracks were analysed, giving a total of ", f::I(8, S(5)), " CT tracks"),
             0, 1);
  print_line(f::format(f::X(10), "After acceptance and the \"standard\" ZELM track", " cuts, a total of",
                       f::I(8, S(16)), " CT tracks were found."));
  if (S(16) <= 50) return;
  const float n = static_cast<float>(S(16));
  print_line(f::format(f::X(10), "Of these, ", f::F(5, 1, 100 * S(6) / n), " % had a J-V match;",
                       f::F(5, 1, 100 * S(7) / n), " % had a J-W match;", f::F(5, 1, 100 * S(8) / n),
                       " % had a J-Z match"));
  print_line(
      f::format(f::X(10), "Of these, ", f::F(5, 1, 100 * S(9) / n), " % had a JVW match;", f::F(5, 1, 100 * S(10) / n),
                " % had a JVZ match;", f::F(5, 1, 100 * S(11) / n), " % had a JWZ match"),
      0, 1);
  if (S(37) > 0) {
    print_line(f::format(f::X(10), f::F(5, 1, 100.f * S(35) / S(37)), " % were constrained to the vertex in Z"));
    print_line(f::format(f::X(10), f::F(5, 1, 100.f * S(36) / S(37)), " % were constrained to the CJ endpoint in Z"), 0,
               1);
  }
  float m1, s1, m2, s2;
  mean_sigma(38, 40, n, m1, s1);
  mean_sigma(39, 41, n, m2, s2);
  print_line(f::format(f::X(10), "<d0> =", f::F(8, 4, m1), ",  sigma-d0 =", f::F(8, 4, s1), "cms;  ",
                       "<z0> =", f::F(8, 4, m2), ",  sigma-z0 =", f::F(8, 4, s2)));
  static const char* kChi[3] = {"<chi2-xy> =", "<chi2-sz> =", "<chi2-3D> ="};
  for (int j = 0; j < 3; ++j) {
    mean_sigma(42 + j, 45 + j, n, m1, s1);
    print_line(f::format(f::X(10), kChi[j], f::F(8, 4, m1), ",  sigma =", f::F(8, 4, s1)));
  }
  auto matches = [&](const char* view, const char* det, int count, int sum, int sq, int pref) {
    const float c = static_cast<float>(S(count));
    mean_sigma(sum, sq, c, m1, s1);
    print_line(f::format(f::X(10), "For the Jet-CV", f::A(view), " matches, ", "<log-likelihood-JV> =", f::F(8, 4, m1),
                         " sigma =", f::F(8, 4, s1)),
               1);
    const float fr = S(pref) / c, er = std::sqrt(std::max(0.f, fr * (1 - fr) / c));
    print_line(f::format(f::X(10), f::F(5, 1, 100 * fr), " +-", f::F(5, 1, 100 * er), " % of matches were to ",
                         f::A(det), "-preferred ambiguity"));
  };
  if (S(1) > 0) {
    if (S(13) > 0) matches("axial ", "CV", 13, 48, 51, 17);
    // Tracks given single CV hits count here even without CV track matches.
    if (S(6) > 0)
      print_line(f::format(f::X(10), f::F(5, 1, 100.f * S(13) / S(6)), "% of matches from CTMJV;",
                           f::F(5, 1, 100.f * S(15) / S(6)), "% from CTVADD."));
  }
  if (S(2) > 0 && S(7) > 0) matches("stereo", "CW", 7, 49, 52, 18);
  if (S(8) > 0) {
    const float c = static_cast<float>(S(8));
    mean_sigma(50, 53, c, m1, s1);
    print_line(f::format(f::X(10), "For the Jet-Zed matches,      ", "<log-likelihood-JZ> =", f::F(8, 4, m1),
                         " sigma =", f::F(8, 4, s1)),
               1);
    const float fr = S(19) / c, er = std::sqrt(std::max(0.f, fr * (1 - fr) / c));
    print_line(f::format(f::X(10), f::F(5, 1, 100 * fr), " +-", f::F(5, 1, 100 * er), " % of matches were to ", "CZ",
                         "-preferred ambiguity"));
  }
  if (R(55) > 0) {
    const float fr = R(54) / R(55), er = std::sqrt(std::max(0.f, fr * (1 - fr) / R(55)));
    print_line(f::format(f::X(10), f::F(5, 1, 100 * fr), " +-", f::F(5, 1, 100 * er), "% of CJ hits had usable Z"), 1);
  }
  std::string used = f::format(f::X(10), "The fractions of hits used in CV,CW,CJ,CZ were");
  for (int j = 0; j < 4; ++j) {
    const float tot = static_cast<float>(S(31 + j)), diff = static_cast<float>(int64_t{S(31 + j)} - S(27 + j));
    used += f::field(f::F(7, 2, tot > 0 ? diff / tot : diff));
  }
  print_line(used, 1);
  std::string close = pad(30);
  for (int j = 0; j < 8; ++j) close += "*    ";
  print_line(close, 1, 2);
}
