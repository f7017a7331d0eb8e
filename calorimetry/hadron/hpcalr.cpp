// The pole-tip calibration structure: nine records of the database
// directory HPOF under HPCT, refreshed per run, with the built-in defaults
// and the geometry of /HPMEAS/ with its alignment.
#include <cmath>
#include <string>

#include "calib/qo/qo.hpp"
#include "calorimetry/hadron/hc.hpp"
#include "calorimetry/hadron/hp.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::F;
using fortran::I;
using zebra::bank::link;
using zebra::bank::live;

// Brings the pole-tip constants of a run into the HPCT bank, from where the geometry is copied to
// HPMEAS and the other records are reached through links cached in HPTLIN. HPCALR drives the work:
// it notes which banks are in memory, reads from the database if a directory is named, falls back
// on HPCADF when there is no HPCT, caches the links and then reports by status. calib_bank and
// cut_bank see what was cached last. The bit-string helpers fix the channel numbering shared by
// the dead and hot lists.
constexpr float kTowerX[21] = {69.51f,  92.527f,  113.691f, 136.434f, 159.197f, 141.652f, 165.357f,
                               118.006f, 70.705f, 94.784f,  118.829f, 142.858f, 166.879f, 69.51f,
                               92.527f, 113.691f, 136.434f, 159.197f, 141.652f, 165.357f, 118.006f};
constexpr float kTowerY[21] = {-18.294f, -23.49f, -36.187f, -43.533f, -50.886f, -22.051f, -24.812f,
                               -19.297f, 0,       0,        0,        0,        0,        18.924f,
                               23.49f,   36.187f, 43.533f,  50.886f,  22.051f,  24.812f,  19.297f};
constexpr float kTowerDtheta[21] = {0.033f, 0.032f, 0.031f, 0.029f, 0.028f, 0.029f, 0.028f,
                                    0.031f, 0.033f, 0.032f, 0.031f, 0.029f, 0.028f, 0.033f,
                                    0.032f, 0.031f, 0.029f, 0.038f, 0.029f, 0.028f, 0.031f};
constexpr float kTowerDphi[21] = {0.124f, 0.14f,  0.076f, 0.077f, 0.077f, 0.081f, 0.085f,
                                  0.074f, 0.188f, 0.133f, 0.103f, 0.084f, 0.071f, 0.124f,
                                  0.14f,  0.076f, 0.077f, 0.077f, 0.081f, 0.085f, 0.074f};

// Status texts of a record, status -2..2.
constexpr const char* kStatusText[5] = {"not in cst-record", "not in data-base", "Unaltered",
                                        "found in cst-record", "found in data base"};
// The status plus 2 is the array index, so a status outside -2..2 must not get here; -1 picks "not
// in data-base".
std::string status_text(int status) {
  std::string t = kStatusText[status + 2];
  t.resize(20, ' ');
  return t;
}

// The records after GEOMETRY, in message order: label, record name, HPCT
// link, cut card.
struct Record {
  // The label goes into messages and the name into the database path; DEADTOWERS, for one, is
  // stored as DEADPADS.
  const char* label;
  const char* name;
  int link, card;
};
// The order sets the message codes of HPCALR, and STRIPMULT must stay last because the loop there
// breaks on it.
constexpr Record kRecords[8] = {{"PEDESTAL", "PEDESTAL", hp::kHPSU, hp::kSubped},
                                {"ENERGYCUT", "ENERGYCUT", hp::kHPCU, hp::kCutthr},
                                {"CORRECTION", "CORRECTION", hp::kHPCR, hp::kCorraw},
                                {"DEADTOWERS", "DEADPADS", hp::kHPDD, hp::kSayded},
                                {"HOTTOWERS", "HOTPADS", hp::kHPHT, hp::kSayhot},
                                {"DEADSTRIPS", "DEADSTRIPS", hp::kHPDS, hp::kSaydes},
                                {"HOTSTRIPS", "HOTSTRIPS", hp::kHPHS, hp::kSayhos},
                                {"STRIPMULT", "STRIPMULT", hp::kHPNS, hp::kSaynms}};

int dac() { return live(RCLINK.I(lk::kDAC)) ? RCLINK.I(lk::kDAC) : 0; }

// HPCT at DAC link 11 with its nine links; booked when `book` is set.
int hpct(bool book) {
  // Without a live RCO bank nothing can be booked, and the result is 0 even with book set.
  if (dac() == 0 && book && live(RCLINK.I(lk::kRCO))) {
    int32_t l = 0;
    MZBOOK(ixcons(), l, RCLINK.I(lk::kRCO), -3, "DAC ", 23, 23, 23, 2, 0);
    RCLINK.I(lk::kDAC) = l;
  }
  const int d = dac();
  if (d == 0) return 0;
  int32_t ct = link(d, 11);
  if (!live(ct)) {
    if (!book) return 0;
    int32_t sup = d;
    MZBOOK(ixcons(), ct, sup, -11, "HPCT", 9, 9, 0, 2, 0);
  }
  // Nine links are needed, one for each record. The push may move the bank, so its address is read
  // back from DAC.
  if (zebra::bank::nl(ct) < 9) MZPUSH(ixstor(), ct, 9 - zebra::bank::nl(ct), 0, "I");
  return link(dac(), 11);
}

// Bank j of HPCT lifted anew with n words.
int lift(int j, int n, int io) {
  int32_t ct = hpct(true);
  if (ct == 0) return 0;
  int32_t old = link(ct, j);
  // ZEBRA would otherwise keep the old bank chained behind the new one.
  if (live(old)) MZDROP(ixstor(), old, " ");
  int32_t l = 0;
  // The bank name comes from HP3, word 19 for j = 1 and word 59 for j = 9. The closing 0 makes
  // ZEBRA clear the whole bank, on which HPCADF relies.
  MZBOOK(ixcons(), l, ct, -j, fortran::hollerith_text(HP3.I(19 + 5 * (j - 1))), 0, 0, n, io, 0);
  return l;
}

int set_bits(int l, int nwords) {
  int n = 0;
  for (int k = 1; k <= nwords; ++k) n += __builtin_popcount(static_cast<uint32_t>(zebra::bank::iword(l, k)));
  return n;
}

float mean(int l, int n) {
  double s = 0;
  for (int k = 1; k <= n; ++k) s += zebra::bank::rword(l, k);
  return static_cast<float>(s / n);
}

// The summary of a record found, for columns 35-80 of its message.
std::string summary(int j, int l) {
  switch (j) {
    case hp::kHPSU: {
      int n = 0;
      // The 336 words are 2 ends of 8 sectors with 21 towers.
      for (int k = 1; k <= 336; ++k) n += std::fabs(zebra::bank::rword(l, k)) > 0.001f;
      return fortran::format(I(3, n), " non zero pedestals");
    }
    case hp::kHPCU: return fortran::format("Average threshold:", F(5, 2, mean(l, 336)), " GeV");
    case hp::kHPCR: return fortran::format("Average correction factor:", F(4, 2, mean(l, 336)));
    case hp::kHPDD: return fortran::format(I(3, set_bits(l, 12)), " dead towers");
    case hp::kHPHT: return fortran::format(I(3, set_bits(l, 12)), " hot towers");
    case hp::kHPDS: return fortran::format(I(3, set_bits(l, 320)), " dead strips");
    case hp::kHPHS: return fortran::format(I(5, set_bits(l, 320)), " hot strips");
    default: {
      int n = 0;
      // Neither the 26 that HPCALR fills in for an absent record nor the 31 of HPCADF is counted
      // here.
      for (int k = 1; k <= 320; ++k) n += zebra::bank::iword(l, k) < 26;
      return fortran::format(I(3, n), " chambers with maximum mult. <", I(2, 26));
    }
  }
}

std::string with_summary(std::string text, const std::string& s) {
  text.resize(34, ' ');
  return text + s;
}

std::string trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

}  // namespace

int hp::calib_bank(int j) {
  // A cached link can outlive its bank, so it is tested before it is handed out.
  const int l = HPTLIN.I(kCalib + j);
  return l != 0 && live(l) ? l : 0;
}

int hp::cut_bank(int c) {
  // Any non-zero flag gives access here, while HPCALR reads a record when its flag is exactly 1.
  if (HP3.I(flag(c)) == 0) return 0;
  for (const Record& r : kRecords)
    if (r.card == c) return calib_bank(r.link);
  return 0;
}

bool hp::string_bit(int l, int first, int n) {
  if (n < 1) return false;
  // Bits count from 1 at the top of word first: n = 1 is bit 31, n = 32 is bit 0, and n = 33 is
  // bit 31 of the next word. The caller must keep n within the list.
  const uint32_t w = static_cast<uint32_t>(zebra::bank::iword(l, first + (n - 1) / 32));
  return (w >> (31 - (n - 1) % 32)) & 1u;
}

void hp::set_string_bit(int l, int first, int n, bool on) {
  const int k = first + (n - 1) / 32;
  // A bit past the end of the bank would change store that belongs to something else, so it is
  // ignored.
  if (n < 1 || k > zebra::bank::nd(l)) return;
  const uint32_t m = 1u << (31 - (n - 1) % 32);
  uint32_t w = static_cast<uint32_t>(IQ(l + k));
  IQ(l + k) = static_cast<int32_t>(on ? w | m : w & ~m);
}

void hp::default_geometry() {
  // HPMEAS holds 8 scalars, then 21 words each of x (9-29), y (30-50), dtheta (51-71) and dphi
  // (72-92). The GEOMETRY record has the same order.
  HPMEAS.R(1) = 45.0f, HPMEAS.R(2) = 22.5f, HPMEAS.R(3) = 0.703f, HPMEAS.R(4) = 0.691f;
  HPMEAS.R(5) = 349.3f, HPMEAS.R(6) = 9.0f, HPMEAS.R(7) = 0.785398f, HPMEAS.R(8) = 0.0f;
  for (int t = 1; t <= 21; ++t) {
    HPMEAS.R(8 + t) = kTowerX[t - 1];
    HPMEAS.R(29 + t) = kTowerY[t - 1];
    HPMEAS.R(50 + t) = kTowerDtheta[t - 1];
    HPMEAS.R(71 + t) = kTowerDphi[t - 1];
  }
}

void HPCADF() {
  hp::default_geometry();
  if (hpct(true) == 0) return;
  int l = lift(hp::kHPCO, 92, 3);
  for (int k = 1; k <= 92; ++k) Q(l + k) = HPMEAS.R(k);
  // A cleared bank is already the default here: pedestals and thresholds of 0, and no bit set in
  // the lists below.
  lift(hp::kHPSU, 336, 3);
  l = lift(hp::kHPCR, 336, 3);
  for (int k = 1; k <= 336; ++k) Q(l + k) = 1.0f;
  lift(hp::kHPCU, 336, 3);
  for (int j : {hp::kHPDD, hp::kHPHT}) lift(j, 12, 2);
  for (int j : {hp::kHPDS, hp::kHPHS}) lift(j, 320, 2);
  l = lift(hp::kHPNS, 320, 2);
  for (int k = 1; k <= 320; ++k) IQ(l + k) = 31;
}

void HPROTR(const float* x, float* y) {
  for (int i = 0; i < 3; ++i) {
    // Words 10-12 are the shift and 1-9 the matrix by columns, so y[0] = R(10) + R(1)x[0] +
    // R(4)x[1] + R(7)x[2]. x and y must be different arrays, as x is read again after y[0] is
    // written.
    float s = HPROTM.R(10 + i);
    for (int j = 0; j < 3; ++j) s += HPROTM.R(i + 1 + 3 * j) * x[j];
    y[i] = s;
  }
}

void HPCPOL() {
  for (int k = 1; k <= 12; ++k) HPROTM.R(k) = 0;
  HPROTM.R(1) = HPROTM.R(5) = HPROTM.R(9) = 1.0f;
  const float origin[3] = {0, 0, 0};
  float d[3];
  HPROTR(origin, d);
  // Taken before the towers move, because word 8 is the change of this angle. With the identity
  // and zero shift set above, the change is 0.
  const float a0 = std::atan(HPMEAS.R(30) / HPMEAS.R(9));
  for (int t = 1; t <= 21; ++t) HPMEAS.R(8 + t) += d[0], HPMEAS.R(29 + t) += d[1];
  HPMEAS.R(5) += d[2];
  HPMEAS.R(8) = std::atan(HPMEAS.R(30) / HPMEAS.R(9)) - a0;
}

void HPCALR() {
  hp::activate();
  int status[10] = {};
  int ct = hpct(false);
  // 1 means already in memory, -2 absent; a read below replaces this with 2, 0 or -1.
  for (int j = 1; j <= 9; ++j) status[j] = ct != 0 && live(link(ct, j)) ? 1 : -2;

  const std::string top = RCHTOP[11];
  if (top.find_first_not_of(' ') != std::string::npos && hpct(true) != 0) {
    std::string t = top.substr(0, std::min<size_t>(4, top.size()));
    t.erase(t.find_last_not_of(' ') + 1);
    const int32_t keys[7] = {CRO.I(cro::kExperiment) % 1000, CRO.I(cro::kRun), CRO.I(cro::kEvent), 0, 0, 0, 0};
    auto read = [&](int j, const char* name) {
      // Looked up for each read, since the one before may have moved banks.
      int32_t sup = hpct(true);
      // Cleared first, so that a value above 0 comes from this read; 0 without an error means the
      // record was left as it was.
      QOFLAG.I(qoflag::kReadLast) = 0;
      QOGET(ixcons(), sup, -j, "//" + t + "/HPOF/" + name, keys, "DCE");
      status[j] = QOFLAG.I(qoflag::kError) != 0 ? -1 : QOFLAG.I(qoflag::kReadLast) > 0 ? 2 : 0;
    };
    read(hp::kHPCO, "GEOMETRY");
    for (const Record& r : kRecords)
      if (HP3.I(hp::flag(r.card)) == 1) read(r.link, r.name);
  }
  ct = hpct(false);
  // The defaults need HPCT to be absent as a whole; one missing record does not bring them in. The
  // statuses stay at -2, so the warnings below still appear.
  if (ct == 0) {
    HPCADF();
    ct = hpct(false);
  }
  for (int j = 1; j <= 9; ++j) HPTLIN.I(hp::kCalib + j) = ct != 0 && live(link(ct, j)) ? link(ct, j) : 0;
  HPTLIN.I(hp::kHpct) = ct;

  // Where a record came from is told only when debugging.
  const bool debug = CRO.I(cro::kDebug) > 0;
  const int sg = status[hp::kHPCO];
  const std::string gtext = "GEOMETRY " + status_text(sg);
  if (sg > 0) {
    const int l = HPTLIN.I(hp::kCalib + hp::kHPCO);
    for (int k = 1; k <= 92; ++k) HPMEAS.R(k) = zebra::bank::rword(l, k);
    const std::string s = fortran::format("Average Z:", F(5, 1, HPMEAS.R(5)), " cm");
    // The alignment adds to HPMEAS, so it follows a fresh copy and is not repeated for an
    // unaltered record.
    if (hc::header_word(1) % 100 != 5) HPCPOL();
    if (debug) REPORT("HPCALR", sg + 3, Severity::info, with_summary(gtext, s));
  } else if (sg < 0) {
    REPORT("HPCALR", sg + 3, Severity::warning, trimmed(gtext));
  }

  for (int k = 2; k <= 9; ++k) {
    const Record& r = kRecords[k - 2];
    if (HP3.I(hp::flag(r.card)) != 1) continue;
    const int st = status[r.link];
    // Five codes a record, after the 1-5 of GEOMETRY: k = 2 with status -2 gives 6, k = 9 with
    // status 2 gives 45.
    const int code = 5 * (k - 1) + st + 3;
    const std::string text = std::string(r.label) + " " + status_text(st);
    if (st == 0) {
      if (r.link == hp::kHPNS) break;
      continue;
    }
    if (st < 0) {
      // STRIPMULT alone gets a substitute here, a limit of 26 in all 320 words; a bank that
      // exists, such as the one from HPCADF, is kept.
      if (r.link == hp::kHPNS && HPTLIN.I(hp::kCalib + hp::kHPNS) == 0) {
        const int l = lift(hp::kHPNS, 320, 2);
        for (int w = 1; w <= 320 && l != 0; ++w) IQ(l + w) = 26;
        HPTLIN.I(hp::kCalib + hp::kHPNS) = l;
      }
      REPORT("HPCALR", code, Severity::warning, trimmed(text));
    } else if (debug) {
      REPORT("HPCALR", code, Severity::info, with_summary(text, summary(r.link, HPTLIN.I(hp::kCalib + r.link))));
    }
  }
  hp::deactivate();
}
