// Merging of track pieces across sectors: segments that leave their sector
// are joined, segment to segment, with the pieces they meet in the
// neighbouring sector; every track and every segment that stays alone then
// goes to the final fit.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "tracking/jet/cj/cj.hpp"
#include "tracking/jet/jc/banks.hpp"

namespace {

using jc::link;

constexpr int kMaxSegments = 250, kMaxList = 50;

int nsect() { return CJSECT.I(1) > 0 ? CJSECT.I(1) : 24; }
int wrap(int s) { return s < 1 ? s + nsect() : (s > nsect() ? s - nsect() : s); }
float mod2pi(float a) {
  a = qw::fmod(a, 2 * fortran::pi<float>);
  return a < 0 ? a + 2 * fortran::pi<float> : a;
}

// The cuts of pass p, criterion j.
bool on(int p, int j) { return CJMCHC.R(10 * p + j) != 0; }
float scale(int p, int j) { return CJMCHC.R(50 + 10 * p + j); }
float mult(int p, int j) { return CJMCHC.R(100 + 10 * p + j); }

// A point moved onto the circle (kappa, phi0, d0): foot, arc length, direction.
void onto(float kappa, float phi0, float d0, float x, float y, float& xf, float& yf, float& s, float& dir) {
  float dx = 0, dy = 0;
  CJSWIM(kappa, phi0, d0, 1, &x, &y, &xf, &yf, &s, &dx, &dy);
  dir = QWATG2(dy, dx);
}

}  // namespace

void CJCURT(int n, const int32_t* /*list*/, const int32_t* codes, float* par, int mode, const float* par2,
            int& ierr) {
  ierr = 0;
  if (mode == 0) {
    const int code = codes[n - 1];
    const int s = code / 10000, p = code % 10000;
    CJFPBP(s);
    const int h = link(link(CJLBKS.I(cjl::k2S), s), p);
    const int pb = link(h, 2), eb = link(h, 3);
    for (int k = 0; k < 40; ++k) par[k] = 0;
    if (h <= 0 || pb <= 0 || eb <= 0 || jc::nd(eb) < 30 || jc::nd(pb) < 7) {
      ierr = 1;
      return;
    }
    for (int k = 1; k <= 15; ++k) {
      par[k - 1] = Q(eb + k);
      par[20 + k - 1] = Q(eb + 15 + k);
    }
    const float kc = CJSECT.R(66 + 2 * (s - 1)), ks = CJSECT.R(18 + 2 * (s - 1));
    const float turn = CJSECT.R(3) + static_cast<float>(2 * s - 1) * CJCONS.R(6);
    for (int e = 0; e <= 20; e += 20) {
      par[e + 16] = Q(pb + 3);
      par[e + 17] = Q(pb + 4);
      par[e + 18] = Q(pb + 5);
      par[e + 19] = Q(pb + 7);
      par[e + 9] = mod2pi(par[e + 9] + turn);
      par[e + 17] = mod2pi(par[e + 17] + turn);
      for (int w : {2, 7}) {
        const float x = par[e + w], y = par[e + w + 1];
        par[e + w] = kc * x - ks * y;
        par[e + w + 1] = ks * x + kc * y;
      }
      par[e + 12] = static_cast<float>(s);
      par[e + 13] = static_cast<float>(p);
      // The +1 boundary (slope -alpha - beta) is the low-azimuth side of
      // the sector: the piece goes on in sector s - 1 there, in s + 1 at -1.
      par[e + 15] = par[e] == 0 ? 0.0f : (par[e + 1] == 0 ? static_cast<float>(s)
                                                          : static_cast<float>(wrap(s - jc::nint(par[e + 1]))));
    }
    return;
  }
  // Joining: A = par, B = par2; mode 2 puts B before A, mode 3 after it.
  const float* first = mode == 2 ? par2 : par;
  const float* second = mode == 2 ? par : par2;
  float x[6], y[6];
  const float* pieces[2] = {first, second};
  for (int i = 0; i < 2; ++i) {
    const float* q = pieces[i];
    const float mx = 0.5f * (q[2] + q[22]), my = 0.5f * (q[3] + q[23]);
    float xf, yf, s, dir;
    onto(q[6], q[17], q[18], mx, my, xf, yf, s, dir);
    x[3 * i] = q[2], y[3 * i] = q[3];
    x[3 * i + 1] = xf, y[3 * i + 1] = yf;
    x[3 * i + 2] = q[22], y[3 * i + 2] = q[23];
  }
  int n6 = 6;
  float kappa = 0, phi0 = 0, d0 = 0, chi2 = 0;
  QWCHEF(x, y, n6, kappa, phi0, d0, chi2, ierr);
  if (ierr != 0 || !std::isfinite(kappa) || !std::isfinite(phi0) || !std::isfinite(d0)) {
    if (ierr == 0) ierr = 99;
    return;
  }
  float out[40];
  for (int k = 0; k < 40; ++k) out[k] = par[k];
  const float* outer = par2;
  const int oe = mode == 2 ? 0 : 20;  // the end B provides
  for (int w : {0, 1, 12, 13, 15}) out[oe + w] = outer[oe + w];
  const float ends[2][2] = {{first[2], first[3]}, {second[22], second[23]}};
  for (int e = 0; e < 2; ++e) {
    float xf, yf, s, dir;
    onto(kappa, phi0, d0, ends[e][0], ends[e][1], xf, yf, s, dir);
    const int o = 20 * e;
    out[o + 2] = xf;
    out[o + 3] = yf;
    out[o + 11] = s;
    out[o + 9] = mod2pi(dir);
    out[o + 6] = out[o + 16] = kappa;
    out[o + 17] = phi0;
    out[o + 18] = d0;
    const float rho = kappa != 0 ? (1 + 2 * kappa * d0) / (2 * kappa) : 0.0f;
    out[o + 7] = -rho * std::sin(phi0);
    out[o + 8] = rho * std::cos(phi0);
    out[o + 14] = par[14] + par2[14];
  }
  for (int k = 0; k < 40; ++k) par[k] = out[k];
}

void CJMTCH(const float* par1, const float* par2, int pass, int& match, float* /*work*/) {
  match = 0;
  for (int k = 1; k <= 2; ++k) {
    const int e1 = 20 * (k - 1), e2 = 20 * (2 - k);
    if (par1[e1] < 1.0f || par2[e2] < 1.0f) continue;
    if (jc::nint(par1[e1 + 15]) != jc::nint(par2[e2 + 12])) continue;
    const bool r1 = par1[e1 + 14] >= par2[e2 + 14];
    const float* r = r1 ? par1 : par2;
    const float* o = r1 ? par2 : par1;
    const int er = r1 ? e1 : e2, eo = r1 ? e2 : e1, efar = eo == 0 ? 20 : 0;
    float A, B, C, D, U;
    QWKABG(r[er + 16], r[er + 17], r[er + 18], nullptr, 0, A, B, C, D, U, nullptr);
    const float dx = r[er + 2] - o[eo + 2], dy = r[er + 3] - o[eo + 3];
    const float d = std::sqrt(dx * dx + dy * dy);
    auto alg = [&](float x, float y) { return A * (x * x + y * y) + B * x + C * y + D; };
    float c[5] = {0, 0, 0, 0, 0};
    c[3] = alg(o[eo + 2], o[eo + 3]);
    float xf, yf, s, dir;
    onto(r[er + 16], r[er + 17], r[er + 18], o[eo + 2], o[eo + 3], xf, yf, s, dir);
    float a = dir, b = o[eo + 9];
    if (a < 0.2f && b > 2 * fortran::pi<float> - 0.2f) b -= 2 * fortran::pi<float>;
    if (b < 0.2f && a > 2 * fortran::pi<float> - 0.2f) a -= 2 * fortran::pi<float>;
    c[2] = a - b;
    const int nmin = static_cast<int>(std::min(r[er + 14], o[eo + 14]));
    const float kr = std::fabs(r[er + 16]), ko = std::fabs(o[eo + 16]);
    const bool curv = nmin >= CJMCHC.R(pass) && kr >= CJMCHC.R(5 + pass) && ko >= CJMCHC.R(5 + pass);
    if (curv) {
      const float mean = 0.5f * (kr + ko);
      c[1] = mean != 0 ? (kr - ko) / mean : 0.0f;
    } else {
      c[4] = alg(o[efar + 2], o[efar + 3]);
    }
    float chi2 = 0;
    int nc = 0;
    for (int j = 1; j <= 4; ++j) {
      if (!on(pass, j)) continue;
      const float sc = scale(pass, j);
      if (sc != 0) chi2 += (c[j] / sc) * (c[j] / sc);
      ++nc;
    }
    if (nc > 0) chi2 /= static_cast<float>(nc);
    if (d > mult(pass, 7) * scale(pass, 7)) continue;
    if (curv && (par1[e1 + 6] < 0) != (par2[e2 + 6] < 0)) continue;
    if (chi2 <= mult(pass, 10) * scale(pass, 10)) {
      match = k + 1;
      return;
    }
  }
}

void CJMERI() {
  for (int k = 1; k <= 160; ++k) CJMCHC.R(k) = 0;
  const float act[10] = {0, 1, 1, 1, 0, 0, 1, 1, 1, 1};
  const float var[10] = {0.08f, 0.02f, 0.15f, 0.5f, 0.2f, 3.0f, 0, 1, 1, 1};
  const float mul[10] = {5, 6, 6, 4, 6, 6, 0, 1, 1, 10};
  const float x7[4] = {15, 20, 20, 50}, y7[4] = {2, 2, 2, 1};
  for (int p = 1; p <= 4; ++p) {
    CJMCHC.R(p) = 160.0f;
    CJMCHC.R(5 + p) = 0.00055f;
    for (int j = 1; j <= 10; ++j) {
      CJMCHC.R(10 * p + j) = act[j - 1];
      CJMCHC.R(50 + 10 * p + j) = j == 7 ? x7[p - 1] : var[j - 1];
      CJMCHC.R(100 + 10 * p + j) = j == 7 ? y7[p - 1] : mul[j - 1];
    }
  }
  CJMCHC.I(cjmcut::kCount) = 160;
  const float fitc[4] = {0.2f, 0.2f, 3.5f, 4.0f}, pikc[3] = {20.0f, 999.0f, 4.0f};
  for (int k = 0; k < 4; ++k) CJFITC.R(k + 1) = fitc[k];
  for (int k = 0; k < 3; ++k) CJPIKC.R(k + 1) = pikc[k];
  FFKEY("CJSMPKA", CJMCHC.rat(cjmchc::kPka), 10, "REAL");
  FFKEY("CJSMACT", CJMCHC.rat(cjmchc::kAct), 50, "REAL");
  FFKEY("CJSMVAR", CJMCHC.rat(cjmchc::kVar), 50, "REAL");
  FFKEY("CJSMMUL", CJMCHC.rat(cjmchc::kMul), 50, "REAL");
  FFKEY("CJHDROP", CJFITC.rat(cjfit::kDropFracR), 4, "REAL");
  FFKEY("CJPIKCUT", CJPIKC.rat(cjfit::kPickRoadR), 3, "REAL");
}

void CJMJ2I(int& iok) {
  iok = 1;
  CJMERI();
}

namespace {

// A list of more than 50 segments ends the pass.
bool add(std::vector<int>& list, int m, int match) {
  if (static_cast<int>(list.size()) >= kMaxList) return false;
  if (match == 2) {
    list.insert(list.begin(), m);
  } else {
    list.push_back(m);
  }
  return true;
}

// The record of single candidate c in its stored or mirrored form.
const float* form(size_t c, bool mirrored) {
  const CjMergeTable::Single& sc = CJMEVA.singles[c];
  if (!mirrored) return sc.ok ? sc.rec.data() : nullptr;
  return sc.mirror_ok ? sc.mirror.data() : nullptr;
}

// The state a single candidate's mirrored fit left: the sector's bank
// pointers and the loaded sector's constants, which the refit of its present
// assignment reads. Pass 3 alone asks for a single's ratio, and only where
// both of its forms join: the refit waits till then and runs in the state
// kept; the state of then, and the drift words (/CJACTP/) the refit writes,
// come back after it. The singles of one sector come in a row and mostly
// leave the same state, kept once.
// Of /CJCONS/ the words a sector's loading writes (1-505); those beyond are
// the cards' (t0 corrections, killed wires), set up once for the job.
constexpr int kLoadedCons = 505;
struct SectorState {
  decltype(CJLBKS) lbks;
  decltype(CJSECT) sect;
  std::array<int32_t, kLoadedCons> cons;
  void keep() {
    lbks = CJLBKS;
    sect = CJSECT;
    std::copy(CJCONS.w, CJCONS.w + kLoadedCons, cons.begin());
  }
  void put() const {
    CJLBKS = lbks;
    CJSECT = sect;
    std::copy(cons.begin(), cons.end(), CJCONS.w);
  }
  bool is_now() const {
    return std::equal(lbks.w, lbks.w + lbks.kWords, CJLBKS.w) && std::equal(sect.w, sect.w + sect.kWords, CJSECT.w) &&
           std::equal(cons.begin(), cons.end(), CJCONS.w);
  }
};
// [0] the state of now during a late refit; at most kMaxKept states of an
// event are kept (about 180 kB), the ratios of further singles are taken at
// once.
constexpr size_t kMaxKept = 64;
std::vector<SectorState> kept_states;
size_t nkept = 0;

// The index of the state kept for a single's ratio; -1 when no more room.
int keep_state() {
  if (nkept > 0 && kept_states[nkept].is_now()) return static_cast<int>(nkept);
  if (nkept >= kMaxKept) return -1;
  if (kept_states.empty()) kept_states.resize(kMaxKept + 1);
  kept_states[++nkept].keep();
  return static_cast<int>(nkept);
}

}  // namespace

// While later >= 0 a single's ratio word holds its mirrored chi-square.
float CjMergeTable::single_ratio(size_t c) {
  Single& sc = singles[c];
  if (sc.later >= 0) {
    SectorState& now = kept_states[0];
    const decltype(CJACTP) actp = CJACTP;
    now.keep();
    kept_states[static_cast<size_t>(sc.later)].put();
    const int cd = code[static_cast<size_t>(sc.segment)];
    sc.ratio = cjs::present_ratio(cd / 10000, cd % 10000, sc.ratio);
    now.put();
    CJACTP = actp;
    sc.later = -1;
  }
  return sc.ratio;
}

namespace {

bool prefers_mirror(size_t c) { return CJMEVA.singles[c].mirror_ok && CJMEVA.single_ratio(c) > 1.0f; }

void new_track(const std::vector<int>& list, const float* rec) {
  CJMEVA.tracks.push_back({list, {}, 1});
  std::copy(rec, rec + 40, CJMEVA.tracks.back().rec.begin());
}

}  // namespace

void CjMergeTable::clear() {
  nkept = 0;
  code.clear();
  flag.clear();
  used.clear();
  singles.clear();
  tracks.clear();
}

void CJMEP1(int& ierr) {
  ierr = 0;
  CjMergeTable& t = CJMEVA;
  const int np = static_cast<int>(t.code.size());
  for (int n = 0; n < np; ++n) {
    if (t.flag[n] != 1 || t.used[n]) continue;
    std::vector<int> list = {n};
    float rec[40];
    int e = 0;
    CJCURT(1, nullptr, &t.code[n], rec, 0, nullptr, e);
    if (e != 0) continue;
    const int own1 = jc::nint(rec[12]), own2 = jc::nint(rec[32]);
    bool joined = false;
    for (bool again = true; again;) {
      again = false;
      if (rec[0] + rec[20] < 1.0f) break;
      const int s1 = jc::nint(rec[15]), s2 = jc::nint(rec[35]);
      if (s1 == 0 && s2 == 0) break;
      for (int m = 0; m < np; ++m) {
        if (m == n || t.flag[m] != 1 || t.used[m]) continue;
        const int sm = t.code[m] / 10000;
        if (sm != s1 && sm != s2) continue;
        if (!joined && (sm == own1 || sm == own2)) continue;
        float rm[40];
        CJCURT(1, nullptr, &t.code[m], rm, 0, nullptr, e);
        if (e != 0) continue;
        int match = 0;
        float work[10];
        CJMTCH(rec, rm, 1, match, work);
        if (match == 0) continue;
        CJCURT(1, nullptr, &t.code[m], rec, match, rm, e);
        if (e != 0) continue;
        if (!add(list, m, match)) {
          ierr = 1;
          return;
        }
        t.used[n] = t.used[m] = true;
        joined = again = true;
        break;
      }
    }
    if (!joined) {
      // A single candidate: its record, and that of its mirrored form
      // (every point's side flipped) with the ratio of the stored fit's
      // chi-square to the mirrored one's.
      CjMergeTable::Single sc;
      sc.segment = n;
      std::copy(rec, rec + 40, sc.rec.begin());
      sc.ok = true;
      int iok = 0;
      float chim = 0.0f;
      cjs::mirror_record(t.code[n] / 10000, t.code[n] % 10000, sc.mirror.data(), iok, chim);
      sc.mirror_ok = iok == 1;
      if (sc.mirror_ok) {
        sc.later = keep_state();
        sc.ratio = sc.later >= 0 ? chim : cjs::present_ratio(t.code[n] / 10000, t.code[n] % 10000, chim);
      }
      t.singles.push_back(sc);
      continue;
    }
    t.flag[n] = 2;
    for (int m : list)
      if (m != n) t.flag[m] = 3;
    new_track(list, rec);
  }
}

void CJMEP2(int& ierr) {
  ierr = 0;
  CjMergeTable& t = CJMEVA;
  for (CjMergeTable::Track& tk : t.tracks) {
    for (bool again = true; again;) {
      again = false;
      float* rec = tk.rec.data();
      if (rec[0] + rec[20] < 1.0f) break;
      const int s1 = jc::nint(rec[15]), s2 = jc::nint(rec[35]);
      for (size_t c = 0; c < t.singles.size() && !again; ++c) {
        CjMergeTable::Single& sc = t.singles[c];
        const int m = sc.segment;
        if (sc.used || t.flag[m] != 1) continue;
        const int sm = jc::nint(sc.rec[12]);
        if (std::abs(sm - s1) >= 2 && std::abs(sm - s2) >= 2) continue;
        for (bool mirrored : {false, true}) {
          const float* rm = form(c, mirrored);
          int e = 0, match = 0;
          float work[10];
          if (rm == nullptr) continue;
          CJMTCH(rec, rm, 2, match, work);
          if (match == 0) continue;
          CJCURT(1, nullptr, &t.code[m], rec, match, rm, e);
          if (e != 0) continue;
          if (!add(tk.list, m, match)) {
            ierr = 1;
            return;
          }
          t.flag[m] = mirrored ? 4 : 3;
          sc.used = true;
          again = true;
          break;
        }
      }
    }
  }
}

namespace {

// Single d joined onto record rec in pass 3 in its stored or mirrored form:
// the joined record in out and the match; false when it does not join.
bool join3(const float* rec, size_t d, bool mirrored, float* out, int& match) {
  const float* rm = form(d, mirrored);
  match = 0;
  if (rm == nullptr) return false;
  float work[10];
  CJMTCH(rec, rm, 3, match, work);
  if (match == 0) return false;
  std::copy(rec, rec + 40, out);
  int e = 0;
  CJCURT(1, nullptr, &CJMEVA.code[static_cast<size_t>(CJMEVA.singles[d].segment)], out, match, rm, e);
  return e == 0;
}

// The form of single d that joins rec, its preferred form first; a ratio
// still to be taken is taken only when both forms join. False when neither
// does.
bool join_either(const float* rec, size_t d, float* out, int& match, bool& mirrored) {
  if (CJMEVA.singles[d].later < 0) {
    const bool first = prefers_mirror(d);
    for (bool m : {first, !first})
      if (join3(rec, d, m, out, match)) {
        mirrored = m;
        return true;
      }
    return false;
  }
  float other[40];
  int match2 = 0;
  const bool plain = join3(rec, d, false, out, match);
  const bool mirror = join3(rec, d, true, other, match2);
  if (!plain && !mirror) return false;
  mirrored = plain && mirror ? prefers_mirror(d) : mirror;
  if (mirrored) {
    std::copy(other, other + 40, out);
    match = match2;
  }
  return true;
}

// The pieces near seed record rec of single c in pass 3: stage 1 those of
// the sectors its ends lead to (but its own), stage 2 those within one
// sector of them.
bool near3(const float* rec, size_t c, size_t d, int stage) {
  const CjMergeTable& t = CJMEVA;
  const CjMergeTable::Single& sd = t.singles[d];
  if (d == c || sd.used || t.flag[static_cast<size_t>(sd.segment)] != 1) return false;
  const int s1 = jc::nint(rec[15]), s2 = jc::nint(rec[35]), own1 = jc::nint(rec[12]), own2 = jc::nint(rec[32]);
  const int sm = jc::nint(sd.rec[12]);
  return stage == 1 ? ((sm == s1 || sm == s2) && sm != own1 && sm != own2)
                    : (std::abs(sm - s1) <= 1 || std::abs(sm - s2) <= 1);
}

// Whether seed record rec of single c takes a first piece in pass 3.
bool takes_a_piece(size_t c, const float* rec) {
  if (rec == nullptr || rec[0] + rec[20] < 1.0f) return false;
  float out[40];
  int match = 0;
  for (int stage = 1; stage <= 2; ++stage)
    for (size_t d = 0; d < CJMEVA.singles.size(); ++d)
      if (near3(rec, c, d, stage) && (join3(rec, d, false, out, match) || join3(rec, d, true, out, match)))
        return true;
  return false;
}

}  // namespace

void CJMEP3(int& ierr) {
  ierr = 0;
  CjMergeTable& t = CJMEVA;
  for (size_t c = 0; c < t.singles.size(); ++c) {
    const int n = t.singles[c].segment;
    if (t.singles[c].used || t.flag[n] != 1) continue;
    std::vector<int> list;
    float rec[40];
    bool taken = false;
    // The seed's preferred form first, the other where it takes no piece: a
    // ratio still to be taken is taken only when both forms take one.
    bool seed_mirrored = false;
    if (t.singles[c].later >= 0) {
      const bool plain = takes_a_piece(c, form(c, false)), mirror = takes_a_piece(c, form(c, true));
      if (!plain && !mirror) continue;
      seed_mirrored = plain && mirror ? prefers_mirror(c) : mirror;
    } else {
      seed_mirrored = prefers_mirror(c);
    }
    for (int attempt = 0; attempt < 2 && !taken; ++attempt) {
      if (attempt == 1) seed_mirrored = !seed_mirrored;
      list = {n};
      const float* seed = form(c, seed_mirrored);
      if (seed == nullptr) continue;
      std::copy(seed, seed + 40, rec);
      for (bool again = true; again;) {
        again = false;
        if (rec[0] + rec[20] < 1.0f) break;
        for (int stage = 1; stage <= 2 && !again; ++stage) {
          for (size_t d = 0; d < t.singles.size() && !again; ++d) {
            if (!near3(rec, c, d, stage)) continue;
            float out[40];
            int match = 0;
            bool mirrored = false;
            if (!join_either(rec, d, out, match, mirrored)) continue;
            CjMergeTable::Single& sd = t.singles[d];
            const int m = sd.segment;
            if (!add(list, m, match)) {
              ierr = 1;
              return;
            }
            std::copy(out, out + 40, rec);
            t.flag[m] = mirrored ? 4 : 3;
            sd.used = true;
            taken = again = true;
          }
        }
      }
    }
    if (!taken) continue;
    t.flag[n] = seed_mirrored ? 5 : 2;
    t.singles[c].used = true;
    new_track(list, rec);
  }
}

void CJMEOP(int& ierr) {
  ierr = 0;
  CjMergeTable& t = CJMEVA;
  for (size_t n = 0; n < t.code.size(); ++n) {
    if (t.flag[n] != 4 && t.flag[n] != 5) continue;
    float rm[40];
    float ratio = 0;
    int iok = 0;
    CJINVS(t.code[n] / 10000, t.code[n] % 10000, rm, 1, iok, ratio);
    t.flag[n] = t.flag[n] == 4 ? 3 : 2;
  }
}

void CJMEP4(int& ierr) {
  ierr = 0;
  std::vector<CjMergeTable::Track>& tracks = CJMEVA.tracks;
  for (size_t t = 0; t + 1 < tracks.size(); ++t) {
    if (tracks[t].status != 1) continue;
    for (bool again = true; again;) {
      again = false;
      float* rec = tracks[t].rec.data();
      if (rec[0] + rec[20] < 1.0f) break;
      for (size_t u = 0; u < tracks.size(); ++u) {
        if (u == t || tracks[u].status != 1) continue;
        const float* ru = tracks[u].rec.data();
        if (ru[0] + ru[20] < 1.0f) continue;
        int match = 0, e = 0;
        float work[10];
        CJMTCH(rec, ru, 4, match, work);
        if (match == 0) continue;
        CJCURT(1, nullptr, nullptr, rec, match, ru, e);
        if (e != 0) continue;
        std::vector<int>& lt = tracks[t].list;
        const std::vector<int>& lu = tracks[u].list;
        if (lt.size() + lu.size() > static_cast<size_t>(kMaxList)) {
          ierr = 1;
          return;
        }
        lt.insert(match == 2 ? lt.begin() : lt.end(), lu.begin(), lu.end());
        tracks[u].status = 2;
        again = true;
        break;
      }
    }
  }
}

void CJMEFI(int& ierr) {
  ierr = 0;
  const CjMergeTable& t = CJMEVA;
  std::vector<int32_t> idx, codes;
  auto fit = [&](const int* list, size_t n, int mode) {
    idx.clear();
    codes.clear();
    for (size_t k = 0; k < n; ++k) idx.push_back(list[k] + 1), codes.push_back(t.code[static_cast<size_t>(list[k])]);
    int e = 0;
    CJSTRA(static_cast<int>(n), idx.data(), codes.data(), e, mode);
    if (e == 1 || e == 2) ierr = e;
    return ierr == 0;
  };
  for (size_t n = 0; n < t.code.size(); ++n) {
    const int one = static_cast<int>(n);
    if (t.flag[n] == 0 && !fit(&one, 1, 0)) return;
  }
  for (const CjMergeTable::Track& tk : t.tracks)
    if (tk.status == 1 && !fit(tk.list.data(), tk.list.size(), 2)) return;
  for (const CjMergeTable::Single& sc : t.singles)
    if (t.flag[static_cast<size_t>(sc.segment)] == 1 && !fit(&sc.segment, 1, 1)) return;
}

void CJMERA(int& ierr) {
  ierr = 0;
  CjMergeTable& t = CJMEVA;
  t.clear();
  auto dimensions = [&ierr] {
    REPORT("CJMERA", 2, Severity::error, "dimensions insufficient to store segments");
    ierr = 2;
  };
  for (int s = 1; s <= nsect(); ++s) {
    const int ls = link(CJLBKS.I(cjl::k2S), s);
    const int n = jc::word(ls, 1);
    for (int p = 1; p <= n; ++p) {
      const int h = link(ls, p), eb = link(h, 3);
      if (static_cast<int>(t.code.size()) >= kMaxSegments) return dimensions();
      t.code.push_back(10000 * s + p);
      const bool cand = eb > 0 && jc::nd(eb) >= 16 && Q(eb + 1) + Q(eb + 16) >= 1.0f;
      t.flag.push_back(cand ? 1 : 0);
    }
  }
  t.used.assign(t.code.size(), false);
  for (void (*pass)(int&) : {CJMEP1, CJMEP2, CJMEP3, CJMEOP, CJMEP4}) {
    int e = 0;
    pass(e);
    if (e == 1) return dimensions();
  }
  int e = 0;
  CJMEFI(e);
  if (e == 1) {
    REPORT("CJMERA", 1, Severity::error, "no space to store merged segments(i.e TRACKS)");
    ierr = 1;
  } else if (e == 2) {
    dimensions();
  }
}

void CJMERG(int& ierr) {
  ierr = 0;
  const int tm = CJLBKS.I(cjl::kTM);
  if (tm > 0) IQ(tm + 1) = 0;
  if (CJCNTL.I(cjcntl::kAction + 6) != 0) CJMERA(ierr);
}

void CJQUIT() {
  const int js = link(RCLINK.I(lk::kCDS), 2);
  if (RCLINK.I(lk::kCDS) <= 0 || js <= 0) return;
  RCLINK.I(97) = js;
  auto put = [](const std::string& s) { fortran::uwrite_line(CRO.I(cro::kPrintUnit), s); };
  const float n = jc::nd(js) >= 1 ? Q(js + 1) : 0.0f;
  if (n == 0) {
    put("");
    put("");
    put(" *** CJ statistics bank has not been filled");
    put("        ===> skip the statistics summary !");
    put("");
    return;
  }
  auto word = [js](int k) { return k <= jc::nd(js) ? Q(js + k) : 0.0f; };
  const int ns = nsect();
  double s1 = 0, s2 = 0;
  for (int s = 1; s <= ns; ++s) {
    s1 += word(4 + s);
    s2 += word(4 + ns + s);
  }
  using fortran::F;
  using fortran::X;
  put("");
  put("");
  put(" *** Statistics of CJ processor for this run ***");
  put("");
  put("    no. of events   < sgts 1 >   < sgts 2 >   < tracks >   < hits >     < unassigned hits> ");
  put(fortran::format(X(5), F(10, 1, n), X(2), F(10, 2, s1 / n), X(3), F(10, 2, s2 / n), X(3),
                      F(10, 2, word(2) / n), X(3), F(10, 2, word(54) / n), X(3), F(10, 2, word(55) / n)));
  put("");
}

void CJMJL2(int /*iprint*/, int& /*ipage*/, int& /*iline*/) { CJQUIT(); }
