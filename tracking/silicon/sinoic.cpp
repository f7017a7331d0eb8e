// Channel-level calibration in memory: the coherent noise of each chip in
// the event, pedestal runs and their file, the pedestal and bad-channel
// files read at set-up, and the running pedestal and noise update that
// switches noisy and dead channels off and on.
#include <algorithm>
#include <cmath>
#include <string>

#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "framework/framework.hpp"
#include "tracking/silicon/detail/siutil.hpp"

namespace {

using fortran::F;
using fortran::I;
using fortran::X;
using si::detail::chip_index;
using si::detail::debug;
using si::detail::in_tables;
using si::detail::ped_word;
using si::detail::silnoi;
using zebra::bank::down;
using zebra::bank::nd;

constexpr int kPedUnit = 75, kPedOutUnit = 76, kBadUnit = 81;
constexpr int kHead = 5, kEntry = 6;
constexpr float kBad = -999.0f;

bool switching_started = false;

float& ped(int table, int c, int l) { return SILPED.R(ped_word(table, c, l)); }
int32_t& ped_count(int c, int l) { return SILPED.I(ped_word(silped::kRunCount, c, l)); }

// Every usable channel entry of the event's SILD banks: f(sild, word before the entry, ladder, channel).
template <class F>
void each_entry(F f) {
  for (int sild : zebra::bank::chain(down(down(RCLINK.I(lk::kCD), 8), 3))) {
    const int ladder = IQ(sild + 1);
    const int n = std::min(IQ(sild + 5) / kEntry, (nd(sild) - kHead) / kEntry);
    for (int i = 0; i < n; ++i) {
      const int w = sild + kHead + kEntry * i;
      if (Q(w + 2) <= kBad) continue;
      f(w, ladder, zebra::bank::int_part(Q(w + 1)));
    }
  }
}

// The number of ladders of the pedestal and bad-channel files.
int file_ladders() { return std::min(SIFFRD.I(sif::value(sif::kTest, 2)), sich::kLadders); }

bool open_old(int lun) {
  return fortran::uopened(lun) ||
         fortran::uopen(lun, {.file = "", .status = fortran::FileStatus::Old, .action = fortran::FileAction::Read}) == fortran::kIoOk;
}

// A fixed-column integer or F-edited real of a record; false on a field
// that does not read (blank reads 0, no point means four implied decimals).
bool field(const std::string& rec, int col, int w, int decimals, double& v) {
  std::string f = static_cast<int>(rec.size()) >= col ? rec.substr(col - 1, w) : "";
  f.erase(std::remove(f.begin(), f.end(), ' '), f.end());
  if (f.empty()) return v = 0, true;
  char* end = nullptr;
  v = std::strtod(f.c_str(), &end);
  if (end == f.c_str() || *end != '\0') return false;
  if (decimals > 0 && f.find_first_of(".eE") == std::string::npos) v /= std::pow(10.0, decimals);
  if (decimals == 0 && f.find_first_not_of("+-0123456789") != std::string::npos) return false;
  return true;
}

// One chip pass: counts, sums and sums of squares of the accepted values.
void chip_pass(int code, bool second) {
  for (int k = 1; k <= sich::kChips; ++k) SILNOI.I(k) = 0, silnoi(2, k) = 0, silnoi(5, k) = 0;
  each_entry([&](int w, int ladder, int c) {
    if (!in_tables(c, ladder)) return REPORT("SINOIC", code, Severity::warning, "Exceeded chip number");
    const int k = chip_index(ladder, c);
    const float d = Q(w + 2) - ped(silped::kPedestal, c, ladder);
    if (second && !(std::fabs(d - silnoi(4, k)) < si::detail::side_cut(ladder, 1) * silnoi(3, k))) return;
    ++SILNOI.I(k), silnoi(2, k) += d, silnoi(5, k) += d * d;
  });
  for (int k = 1; k <= sich::kChips; ++k) {
    const int n = SILNOI.I(k);
    if (n <= 0) continue;
    const float m = silnoi(2, k) / n, q = silnoi(5, k) / n;
    silnoi(2, k) = m, silnoi(5, k) = q, silnoi(3, k) = std::sqrt(std::max(0.0f, q - m * m));
    if (!second) silnoi(4, k) = m;
  }
}

float coherent(int ladder, int c) { return silnoi(2, chip_index(ladder, c)); }

}  // namespace

bool si::detail::noisy(int ladder, int channel) {
  if (ladder < 1 || ladder > sich::kLadders) return false;
  const int n = std::clamp(SILPED.I(silped::kNoisyCount + ladder - 1), 0, sich::kChannels);
  for (int k = 0; k < n; ++k)
    if (SILPED.I(silped::kNoisyList + (ladder - 1) * sich::kChannels + k) == channel) return true;
  return false;
}

void SINOIC() {
  if (debug()) REPORT("SINOIC", 1, Severity::info, "Coherent noise");
  chip_pass(2, false);
  chip_pass(3, true);
}

void SIPEDS() {
  const bool loaded = SILPED.I(silped::kLoaded) != 0;
  if (debug()) {
    REPORT("SIPEDS", 1, Severity::info,
           loaded ? "Calculate Peds & Noise with CNOI, without Clusters" : "Calculate pedestals and noise");
    print_line(fortran::format("*** SIPEDS:  IREVNT =", I(10, CRO.I(cro::kEventsRead))));
  }
  const int nused = std::clamp(SILUSE.I(siluse::kCount), 0, sich::kChannels);
  each_entry([&](int w, int ladder, int c) {
    if (!in_tables(c, ladder)) return;
    float v = Q(w + 2);
    if (loaded) {
      // Channels near those the clustering used on its last ladder stay out of that ladder's sums.
      if (ladder == si::detail::used_list_ladder)
        for (int k = 0; k < nused; ++k)
          if (std::abs(SILUSE.I(siluse::kList + k) - c) <= 2) return;
      v -= coherent(ladder, c);
    }
    ++ped_count(c, ladder);
    ped(silped::kRunSum, c, ladder) += v;
    ped(silped::kRunSum2, c, ladder) += v * v;
  });
}

void SIPOUT() {
  REPORT("SIPOUT", 1, Severity::info, "Output pedestals");
  int n = file_ladders();
  if (n < 1) return;
  // The file's ladder field has two digits.
  if (n > 99) {
    REPORT("SIPOUT", 2, Severity::warning,
           fortran::format("Ladders above 99 do not fit the pedestal file: written up to 99 of", I(4, n)));
    n = 99;
  }
  const int lun = SILPED.I(silped::kLoaded) != 0 ? kPedOutUnit : kPedUnit;
  if (!fortran::uopened(lun) &&
      fortran::uopen(lun, {.file = "", .status = fortran::FileStatus::Unknown, .action = fortran::FileAction::Write}) != fortran::kIoOk)
    return REPORT("SIPOUT", 3, Severity::error, fortran::format("Pedestal file on unit", I(4, lun), " cannot be written"));
  for (int l = 1; l <= n; ++l)
    for (int c = 1; c <= sich::kChannels; ++c) {
      if (const int cnt = ped_count(c, l); cnt > 0) {
        const float p = ped(silped::kRunSum, c, l) / cnt;
        const float var = ped(silped::kRunSum2, c, l) / cnt - p * p;
        ped(silped::kPedestal, c, l) = p;
        ped(silped::kNoise, c, l) = var < 0 ? 0.0f : std::sqrt(var);
      }
      fortran::uwrite_line(lun, fortran::format(X(1), I(2, l), X(2), I(4, c), X(10), F(10, 4, ped(silped::kPedestal, c, l)),
                                                X(10), F(10, 4, ped(silped::kNoise, c, l))));
    }
  fortran::uclose(lun);
}

void SIPIN() {
  REPORT("SIPIN", 1, Severity::info, "Input pedestals");
  SILPED.I(silped::kLoaded) = 0;
  if (!open_old(kPedUnit))
    return REPORT("SIPIN", 2, Severity::warning, fortran::format("No pedestal file on unit", I(4, kPedUnit)));
  int nread = 0;
  std::string rec;
  while (fortran::uread_line(kPedUnit, rec) == 0) {
    double l = 0, c = 0, p = 0, s = 0;
    if (!field(rec, 2, 2, 0, l) || !field(rec, 6, 4, 0, c) || !field(rec, 20, 10, 4, p) || !field(rec, 40, 10, 4, s)) {
      REPORT("SIPIN", 3, Severity::warning,
             fortran::format("Pedestal file record", I(7, nread + 1), " does not read: pedestals not loaded"));
      return;
    }
    ++nread;
    const int li = static_cast<int>(l), ci = static_cast<int>(c);
    if (!in_tables(ci, li)) {
      REPORT("SIPIN", 4, Severity::warning,
             fortran::format("Pedestal record of ladder", I(4, li), " channel", I(5, ci), " outside the tables"));
      continue;
    }
    ped(silped::kPedestal, ci, li) = ped(silped::kRunning, ci, li) = static_cast<float>(p);
    ped(silped::kNoise, ci, li) = static_cast<float>(s);
    ped(silped::kRunningVar, ci, li) = static_cast<float>(s * s);
  }
  if (nread > 0) SILPED.I(silped::kLoaded) = 1;
  fortran::uclose(kPedUnit);
}

void SIBADC() {
  REPORT("SIBADC", 1, Severity::warning, "Silicon bad channel file");
  print_line("*** WARNING *** SILICON BAD CHANNEL FILE");
  print_line("                ONLY WORKS FOR TEST BEAM");
  const int n = file_ladders();
  if (!open_old(kBadUnit))
    return REPORT("SIBADC", 3, Severity::warning, fortran::format("No bad-channel file on unit", I(4, kBadUnit)));
  const int nrec = n > 0 ? (n * sich::kChannels + 7) / 8 : 0;
  std::string rec;
  for (int r = 1; r <= nrec; ++r) {
    if (fortran::uread_line(kBadUnit, rec) != 0) {
      REPORT("SIBADC", 4, Severity::warning,
             fortran::format("Bad-channel file ends at record", I(6, r), " of", I(6, nrec)));
      break;
    }
    for (int g = 0; g < 8; ++g) {
      double ch = 0, st = 0;
      if (!field(rec, 11 * g + 2, 4, 0, ch) || !field(rec, 11 * g + 8, 1, 0, st) || st != 1) continue;
      const int c = static_cast<int>(ch), k = c >= 1 ? (c - 1) / sich::kChannels + 1 : 0;
      if (k < 1 || k > n) {
        REPORT("SIBADC", 2, Severity::warning, "Oops, Channel not on detector !");
        continue;
      }
      int32_t& cnt = SILBAD.I(silbad::kCount + k - 1);
      if (cnt >= sich::kChannels) continue;
      SILBAD.I(silbad::kList + (k - 1) * sich::kChannels + cnt) = c - sich::kChannels * (k - 1);
      ++cnt;
    }
  }
  fortran::uclose(kBadUnit);
  print_line(fortran::format(X(15), "Silicon Bad Channels"));
  print_line(fortran::format(X(15), "===================="));
  for (int l = 1; l <= n; ++l) {
    const int cnt = SILBAD.I(silbad::kCount + l - 1);
    print_line(fortran::format(X(7), "Number of bad channels ", "on ladder", I(3, l), " :", I(4, cnt)));
    std::string line;
    for (int k = 0; k < cnt; ++k) {
      if (k % 10 == 0) line = std::string(7, ' ');
      line += fortran::format(X(2), I(4, SILBAD.I(silbad::kList + (l - 1) * sich::kChannels + k)));
      if (k % 10 == 9 || k + 1 == cnt) print_line(line);
    }
  }
}

void SIPUPD() {
  if (!switching_started) SILUSE.I(siluse::kSwitchedOff) = 0, switching_started = true;
  int32_t& off = SILUSE.I(siluse::kSwitchedOff);
  auto line = [](const char* what, int c, int l, float v) {
    print_line(fortran::format(" SIPUPD:  Switch ", what, " Channel", I(4, c), " Ladder", I(3, l), " Event",
                               I(9, CRO.I(cro::kEventsRead)), " Noise", F(10, 2, std::sqrt(std::fabs(v)))));
  };
  each_entry([&](int w, int ladder, int c) {
    if (!in_tables(c, ladder)) return;
    const float t = si::detail::side_cut(ladder, 2), wp = si::detail::side_cut(ladder, 5),
                wn = si::detail::side_cut(ladder, 6);
    const float v = Q(w + 2) - coherent(ladder, c);
    float& p = ped(silped::kRunning, c, ladder);
    float& var = ped(silped::kRunningVar, c, ladder);
    p = (wp * v + p) / (wp + 1);
    var = (wn * (v - p) * (v - p) + var) / (wn + 1);
    const int base = silped::kNoisyList + (ladder - 1) * sich::kChannels;
    int32_t& cnt = SILPED.I(silped::kNoisyCount + ladder - 1);
    const bool good = var <= t * t && var >= 0.05f;
    if (!si::detail::noisy(ladder, c)) {
      if (good) return;
      ++off;
      Q(w + 2) = kBad;
      // A full list takes the channel in a place a switched-on channel left.
      if (cnt < sich::kChannels) SILPED.I(base + cnt++) = c;
      else
        for (int k = 0; k < sich::kChannels; ++k)
          if (SILPED.I(base + k) == 0) {
            SILPED.I(base + k) = c;
            break;
          }
      line("OFF", c, ladder, var);
    } else if (good) {
      for (int k = 0; k < std::min(cnt, sich::kChannels); ++k)
        if (SILPED.I(base + k) == c) SILPED.I(base + k) = 0;
      --off;
      line("ON ", c, ladder, var);
    } else {
      Q(w + 2) = kBad;
    }
  });
  if (debug())
    REPORT("SIPUPD", 1, Severity::info, fortran::format(X(1), "Number of noisy channels", I(7, off)));
}

void si::detail::forget_noisy_switching() { switching_started = false; }
