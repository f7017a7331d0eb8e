// The qq l nu reference histograms turned into normalised, smoothed
// density tables, use flags, likelihood cuts, counts and efficiencies.
#include <algorithm>
#include <cmath>
#include <string>

#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "physics/wpairs/wpairs.hpp"
#include "physics/wpairs/wwref.hpp"

// Bins 1 and nb take underflow and overflow, and the nb - 2 bins between them divide low to high
// evenly. With nb 52 and a range of 0 to 1, x = 0.5 gives 0.5 * 50 + 2 = 27, x = 0 gives bin 2 and
// x = 1 gives bin 52.
int wwref::bin(float x, float low, float high, int nb) {
  const float t = (x - low) / (high - low) * float(nb - 2) + 2.0f;
  // Both range tests come before the cast, since converting a float outside the int range is
  // undefined.
  if (!(t < float(nb))) return nb;  // also a value that is no number
  if (t < 1.0f) return 1;
  return std::clamp(int(t), 1, nb);
}

namespace {

std::string trimmed(const std::string& s) {
  const size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

// Channel c of an existing histogram id; a content that is no number
// counts as empty.
float channel(int id, int c) {
  const float v = HI(id, c);
  return std::isfinite(v) ? v : 0.0f;
}
// The same, 0 when the histogram does not exist (no message).
float content(int id, int c) { return HEXIST(id) ? channel(id, c) : 0.0f; }
float entries(int id) {
  if (!HEXIST(id)) return 0.0f;
  int n = 0;
  HNOENT(id, n);
  return float(n);
}

// One density of nb bins from histogram id into out(b): empty inner bins
// take a third of their neighbours' sum, then the whole is normalised.
template <class Out>
void density(int id, int nb, Out out) {
  // The buffer limits nb to 52, so no entry of LKBIN or WEVBIN passed in may be larger.
  float v[52];
  if (!HEXIST(id)) {
    for (int b = 1; b <= nb; ++b) out(b) = 0.0f;
    return;
  }
  for (int b = 1; b <= nb; ++b) {
    // Table bin b holds histogram channel b - 1, which puts the underflow channel 0 in bin 1 as
    // wwref::bin expects. Neighbours are read from the histogram and not from v, so a filled gap
    // does not feed the next one: channels 6, 0, 0, 3 become 6, 2, 1, 3.
    v[b - 1] = channel(id, b - 1);
    if (v[b - 1] <= 0.0f && b > 1 && b < nb) v[b - 1] = (channel(id, b - 2) + channel(id, b)) / 3.0f;
  }
  float s = 0.0f;
  for (int b = 1; b <= nb; ++b) s += v[b - 1];
  // A sum beyond the float range makes the histogram unusable: zeros.
  if (!std::isfinite(s)) s = 0.0f, std::fill(v, v + nb, 0.0f);
  for (int b = 1; b <= nb; ++b) out(b) = s != 0.0f ? v[b - 1] / s : v[b - 1];
}

// Flags are only ever set here, so the arrays must be zeroed before use_flags runs, as WWGREF
// does.
void use(int k, std::initializer_list<int> js, bool second = false) {
  for (int j : js) (second ? wwref::refus2(j, k) : wwref::refuse(j, k)) = 1;
}

void use_flags(int eref) {
  using wwref::refus3;
  for (int k : {1, 2}) {
    use(k, {1, 2, 3, 7, 9, 10, 11, 17});
    if (eref < 180) use(k, {6});
  }
  if (eref > 180) use(1, {19}), use(2, {18, 19, 23});
  for (int k : {3, 4}) {
    use(k, {1, 2, 3, 14});
    if (eref < 180) use(k, {6, 9, 10, 17});
    else if (eref == 180) use(k, {9, 10, 17});
    else use(k, {7, 9, 10, 17, 19, 23});
  }
  use(6, {1, 2, 6, 7, 9, 10, 11, 17, 21});
  if (eref <= 180) use(6, {14, 22});
  else use(6, {8, 18, 19, 23, 24});
  use(7, {1, 2, 3, 6, 8, 9, 10, 11, 17});
  if (eref > 180) use(7, {7, 18, 19, 23});
  use(1, {2, 4, 8, 14}, true), use(2, {2, 4, 8, 14}, true);
  use(3, {2, 4}, true), use(4, {2, 4}, true);
  use(6, {2, 8, 23}, true);
  if (eref > 180) use(6, {4, 14, 21}, true);
  use(7, {2, 4}, true);
  if (eref > 180) use(7, {8, 14, 21, 23}, true);
  for (int j : {1, 3, 7, 14, 21, 27}) refus3(j) = 1;
  // Exactly one of the two is flagged: quantity 6 at 184, quantity 19 at 189.
  refus3(eref <= 185 ? 6 : 19) = 1;
  for (int i : {4, 7, 12}) wwref::wevuse(i) = 1;
  if (eref >= 186) wwref::wevuse(13) = 1;
}

}  // namespace

// Works on the current HBOOK directory, so each histogram read depends on the HCDIR call before
// it. The names in WWCHLH and the nominal energy must already be those of the wanted set.
void WWGREF(int& ierr) {
  using namespace wwref;
  hbook::iquest(10) = 65000;
  ierr = 0;
  const int eref = WWLHCM.I(kWwNomEcm);
  const int nv = eref <= 186 ? 27 : 29;

  // These start values stand at 180 and below; above that, the entry counts read further down
  // replace them for the classes of kClasses.
  for (int k = 1; k <= 10; ++k)
    for (int m = 1; m <= 10; ++m) refnev(k, m) = k <= 7 && m <= 7 ? float(CINIT[k - 1][m - 1]) : 0.0f;
  std::fill(&WWREF.REFUSE[0][0], &WWREF.REFUSE[0][0] + 290, 0);
  std::fill(&WWREF.REFUS2[0][0], &WWREF.REFUS2[0][0] + 290, 0);
  std::fill(WWREF.REFUS3, WWREF.REFUS3 + 29, 0);
  std::fill(WENRFS.WEVUSE, WENRFS.WEVUSE + 14, 0);

  refcut(1) = refcut(2) = 0.5f;
  for (int k : {3, 4, 6, 7}) refcut(k) = eref <= 180 ? 0.75f : 0.5f;
  use_flags(eref);

  HCDIR("//PAWC/WW/" + trimmed(WWCHLH[3]), " ");
  for (int col = 1; col <= 2; ++col) {
    const int id = col == 1 ? 100 : 210;
    float s = 0.0f;
    // Stores and sums in one expression, over 22 channels that include underflow and overflow. An
    // empty histogram leaves zeros and is not divided.
    for (int c = 0; c <= 21; ++c) s += ppdist(c, col) = content(id, c);
    if (s > 0.0f && std::isfinite(s))
      for (int c = 0; c <= 21; ++c) ppdist(c, col) /= s;
    else if (!std::isfinite(s))
      for (int c = 0; c <= 21; ++c) ppdist(c, col) = 0.0f;
  }
  if (eref > 180)
    for (int k : kClasses)
      for (int m = 1; m <= 7; ++m) refnev(k, m) = entries(10010 + 1000 * kprime(k) + m);

  REPORT("WWGREF", 1, Severity::info, "Unpacking WW reference histograms");
  if (eref > 180) {
    for (int j = 1; j <= nv; ++j) density(15009 + 10 * j, LKBIN[j], [&](int b) -> float& { return refpdz(j, b); });
    for (int i = 1; i <= kNwev; ++i)
      density(520009 + 10 * i, WEVBIN[i], [&](int b) -> float& { return wevpdf(i, 9, b); });
  }
  if (eref > 186)
    for (int c = 3; c <= 7; ++c)
      for (int j : {1, 3})
        density(10509 + 1000 * kprime(c) + 10 * j, LKBIN[j], [&](int b) -> float& { return refpd4(j, c, b); });
  for (int k : kClasses)
    for (int m : kClasses)
      for (int j = 1; j <= nv; ++j) {
        // Up to 180 only flagged quantities are loaded; above 180 all are, whatever their flags.
        // The number adds ten times j and m to the class thousands, so j = 12 and m = 3 contribute
        // 123. The second table reads its own histograms, 10000 higher, only above 180 and
        // otherwise repeats the first.
        if (refuse(j, k) == 1 || eref > 180) {
          const int id = 1000 * kprime(k) + 10 * j + m;
          density(id, LKBIN[j], [&](int b) -> float& { return refpdf(j, k, m, b); });
          density(eref > 180 ? 10000 + id : id, LKBIN[j], [&](int b) -> float& { return refpd2(j, k, m, b); });
        }
        if (eref > 186 && k == m && m >= 3 && (j == 1 || j == 3))
          density(10500 + 1000 * kprime(k) + 10 * j + k, LKBIN[j], [&](int b) -> float& { return refpd3(j, k, k, b); });
      }
  // An efficiency is a ratio of entry counts to histogram 9900; where that is missing or empty the
  // factor is 1, which also avoids a division by zero.
  float n9900 = entries(9900);
  for (int k : kClasses) CROSSX.R(10 + k) = n9900 != 0.0f ? entries(1000 * kprime(k) + 10 + k) / n9900 : 1.0f;

  HCDIR("//PAWC/WW/" + trimmed(WWCHLH[4]), " ");
  REPORT("WWGREF", 2, Severity::info, "Unpacking Z*/gamma reference histograms");
  // Read again because the same number now means the histogram of the directory just selected.
  n9900 = entries(9900);
  for (int k : kClasses) {
    for (int j = 1; j <= nv; ++j)
      if (eref > 180 || refuse(j, k) == 1)
        density(1000 * kprime(k) + 10 * j + 5, LKBIN[j], [&](int b) -> float& { return refpdf(j, k, 5, b); });
    CROSSX.R(k) = n9900 != 0.0f ? entries(1000 * kprime(k) + 15) / n9900 : 1.0f;
  }
  if (eref > 180)
    for (int i = 1; i <= kNwev; ++i)
      density(520005 + 10 * i, WEVBIN[i], [&](int b) -> float& { return wevpdf(i, 5, b); });
}
