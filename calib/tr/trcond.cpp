// Condition tables of the trigger and pre-trigger definitions, their
// evaluation per event and the statistics at the end of the job.
#include <bit>
#include <string>
#include <vector>

#include "calib/tr/detail/def.hpp"
#include "calib/tr/tr.hpp"
#include "fortran/format.hpp"
#include "fortran/units.hpp"

using tr::detail::Def;
using tr::detail::halves;

namespace {

constexpr int kPreBase = 4002;  // the pre-trigger table starts here

// Trigger condition j (1..499) word i (1..8) and pre-trigger condition word i (1..4).
int cond(int j, int i) { return 10 + 8 * (j - 1) + i - 1; }
int pcond(int j, int i) { return 4007 + 4 * (j - 1) + i - 1; }

int bits_counted(const int32_t w[4]) {
  int n = 0;
  for (int k = 0; k < 4; ++k) n += std::popcount(static_cast<uint32_t>(w[k]) & (k == 3 ? 0x1FFFFFFu : ~0u));
  return n;
}

// The position of the last set bit scanning positions 0..31 over the four words.
int last_position(const int32_t w[4]) {
  int pos = -1;
  for (int b = 0; b < 32; ++b)
    for (int k = 0; k < 4; ++k) {
      const uint32_t m = k == 3 ? 0x1FFFFFFu : ~0u;
      if ((static_cast<uint32_t>(w[k]) & m) >> b & 1u) pos = b;
    }
  return pos;
}

void illegal(const char* text, int32_t code) {
  fortran::uwrite_line(6, std::string(" ") + text + fortran::field(fortran::I(12, code)));
}

int table_count(int word) {
  const int n = TRDEFC.I(word);
  return n < 0 ? 0 : n > tr::kMaxConditions ? tr::kMaxConditions : n;
}

float percent(int32_t count, int nev) { return static_cast<float>(count) * 100.0f / static_cast<float>(nev); }

std::string pct(float x) { return fortran::field(fortran::F(6, 2, x)); }

// Name of the signal on a bit, "-" in front (cut to 8) when negated.
std::string entry(const std::string& name, bool negated) { return negated ? ("-" + name).substr(0, 8) : name; }

bool bit_on(const int32_t* w, int n) { return (static_cast<uint32_t>(w[(n - 1) / 32]) >> ((n - 1) % 32)) & 1u; }

// The common part of the two summaries.
struct Summary {
  const char* title;
  int nbits, nwords;
  const int32_t* smask;  // stand-alone mask words
  const int32_t* tinv;   // inversion words
  int ncond;
  int (*cword)(int j, int i);  // condition j: mask word k = cword(j, k), value word k = cword(j, nwords + k)
  const std::string& (*name_of_bit)(int n);
};

const std::string& trigger_bit_name(int n) {
  const int s = TRMAPS.I(n);
  return trigger_signal_name(s >= 0 && s <= tr::kSignals ? s : 0);
}
const std::string& pretrigger_bit_name(int n) {
  const int s = TRPMPS.I(n);
  return pretrigger_signal_name(s >= 0 && s <= tr::kSignals ? s : 0);
}

void summary(int lun, int nev, const int32_t* ibitc, const int32_t* icondc, const Summary& s) {
  fortran::uwrite_line(lun, " ");
  fortran::uwrite_line(lun, s.title + fortran::field(fortran::I(5, nev)));
  if (nev == 0) {
    fortran::uwrite_line(lun, " ");
    fortran::uwrite_line(lun, " No events - WHY BOTHER ?");
    return;
  }
  fortran::uwrite_line(lun, "    " + pct(percent(icondc[0], nev)) + " % of events" +
                                " triggered on Stand-alone signals:-");
  std::string line = " ";
  int in_line = 0;
  for (int n = 1; n <= s.nbits; ++n) {
    if (!bit_on(s.smask, n)) continue;
    line += "  " + pct(percent(ibitc[n - 1], nev)) + " % " + entry(s.name_of_bit(n), bit_on(s.tinv, n));
    if (++in_line == 4) {
      fortran::uwrite_line(lun, line);
      line = " ";
      in_line = 0;
    }
  }
  if (in_line > 0) fortran::uwrite_line(lun, line);
  fortran::uwrite_line(lun, std::string(20, ' ') + "Coincidences: ");
  for (int j = 1; j <= s.ncond; ++j) {
    int32_t mask[4] = {}, value[4] = {};
    for (int k = 0; k < s.nwords; ++k) {
      mask[k] = TRDEFC.I(s.cword(j, k + 1));
      value[k] = TRDEFC.I(s.cword(j, s.nwords + k + 1));
    }
    std::vector<std::string> names;
    for (int n = 1; n <= s.nbits; ++n)
      if (bit_on(mask, n)) names.push_back(entry(s.name_of_bit(n), !bit_on(value, n)));
    // Ten signals to a line; a longer condition goes on below its percentage.
    std::string head = "   " + pct(percent(icondc[j], nev)) + " %  ";
    size_t i = 0;
    do {
      std::string l = head;
      for (size_t m = 0; m < 10 && i < names.size(); ++m, ++i) l += names[i] + (i + 1 < names.size() ? "& " : "");
      fortran::uwrite_line(lun, l);
      head = std::string(13, ' ');
    } while (i < names.size());
  }
}

}  // namespace

void TRGTEL(std::span<const int32_t> idef) {
  for (int k = 2; k <= 4001; ++k) TRDEFC.I(k) = 0;
  const Def d{idef};
  const int64_t k0 = d.at(14);
  if (!d.inside(k0)) return;
  const int32_t nrec = d.at(k0);
  int n = 0;
  int64_t p = k0 + 1;
  for (int32_t r = 0; r < nrec; ++r) {
    if (r > 0 && n >= tr::kMaxConditions) return;
    if (!d.inside(p, 2)) return;  // records running past the block: refused
    const int32_t code = d.at(p + 1);
    if (code == 0) {
      p += 2;
    } else if (code == 1) {
      if (!d.inside(p, 10)) return;
      for (int k = 0; k < 4; ++k) {
        TRDEFC.I(2 + k) |= d.at(p + 2 + k);
        TRDEFC.I(6 + k) |= d.at(p + 6 + k);
      }
      p += 10;
    } else if (code == 2) {
      const int64_t nb = d.at(p + 2);
      if (nb < 0 || !d.inside(p, 3 + 8 * nb)) return;
      for (int64_t b = 0; b < nb; ++b) {
        int32_t m[4], v[4];
        for (int k = 0; k < 4; ++k) {
          m[k] = d.at(p + 3 + 8 * b + k);
          v[k] = d.at(p + 7 + 8 * b + k);
        }
        const int nm = bits_counted(m), nv = bits_counted(v);
        if (nm > 1 || nv > 1 || (nm == 1 && nv == 1 && last_position(m) != last_position(v))) {
          if (n >= tr::kMaxConditions) return;  // a table past its capacity is refused
          ++n;
          for (int k = 0; k < 4; ++k) {
            TRDEFC.I(cond(n, 1 + k)) = m[k];
            TRDEFC.I(cond(n, 5 + k)) = v[k];
          }
        } else if (nv == 0) {
          for (int k = 0; k < 4; ++k) TRDEFC.I(2 + k) |= m[k];
        } else {
          for (int k = 0; k < 4; ++k) TRDEFC.I(6 + k) |= v[k];
        }
      }
      p += 3 + 8 * nb;
    } else {
      illegal(" Illegal layer usage code, stop", code);
      return;
    }
  }
  TRDEFC.I(1) = n;
  TRFLGC.I(2) = 1;
}

void TRPGTE(std::span<const int32_t> idef) {
  for (int k = kPreBase + 1; k <= 6002; ++k) TRDEFC.I(k) = 0;
  const Def d{idef};
  const int64_t k0 = d.at(14);
  if (!d.inside(k0)) return;
  const int32_t nrec = d.at(k0);
  int n = 0;
  int64_t p = k0 + 1;
  for (int32_t r = 0; r < nrec; ++r) {
    if (r > 0 && n >= tr::kMaxConditions) return;
    if (!d.inside(p, 2)) return;
    const int32_t code = d.at(p + 1);
    if (code == 0) {
      p += 2;
    } else if (code == 1) {
      if (!d.inside(p, 10)) return;
      for (int k = 0; k < 4; ++k) TRDEFC.I(4003 + k) |= halves(d.at(p + 2 + 2 * k), d.at(p + 3 + 2 * k));
      p += 10;
    } else if (code == 2) {
      const int64_t nb = d.at(p + 2);
      if (nb < 0 || !d.inside(p, 3 + 8 * nb)) return;
      for (int64_t b = 0; b < nb; ++b) {
        if (n >= tr::kMaxConditions) return;
        ++n;
        const int64_t q = p + 3 + 8 * b;
        for (int k = 0; k < 4; ++k) TRDEFC.I(pcond(n, 1 + k)) = halves(d.at(q + 2 * k), d.at(q + 1 + 2 * k));
      }
      p += 3 + 8 * nb;
    } else {
      illegal(" ILLEGAL LAYER USAGE CODE, STOP", code);
      return;
    }
  }
  TRDEFC.I(kPreBase) = n;
  TRFLGC.I(5) = 1;
}

void TRGANA(const int32_t iwords[4], int& ntrig, int32_t isig[120], int32_t icond[500], int32_t ibitc[120],
            int32_t icondc[500]) {
  for (int i = 0; i < 120; ++i) isig[i] = 0;
  for (int i = 0; i < 500; ++i) icond[i] = 0;
  ntrig = 0;
  for (int n = 1; n <= tr::kTriggerBits; ++n)
    if (bit_on(iwords, n)) ++ibitc[n - 1];
  uint32_t any = 0;
  for (int k = 0; k < 4; ++k) {
    const uint32_t w = static_cast<uint32_t>(iwords[k]), s = static_cast<uint32_t>(TRDEFC.I(6 + k));
    const uint32_t on = w & s & (k == 3 ? 0xFFFFFFu : ~0u);  // bits 1..120 only
    for (int b = 0; b < 32; ++b)
      if (on >> b & 1u) {
        ++ntrig;
        isig[32 * k + b] = 1;
      }
    any |= (w ^ static_cast<uint32_t>(TRDEFC.I(2 + k))) & s;
  }
  if (any != 0) icond[0] = 1;
  const int nc = table_count(1);
  for (int j = 1; j <= nc; ++j) {
    bool fires = true;
    for (int k = 0; k < 4 && fires; ++k) fires = (iwords[k] & TRDEFC.I(cond(j, 1 + k))) == TRDEFC.I(cond(j, 5 + k));
    if (fires) {
      ++ntrig;
      icond[j] = 1;
    }
  }
  for (int i = 0; i < 500; ++i) icondc[i] += icond[i];
}

void TRPANA(const int32_t iwords[2], int& ntrig, int32_t isig[64], int32_t icond[500], int32_t ibitc[64],
            int32_t icondc[500]) {
  for (int i = 0; i < 64; ++i) isig[i] = 0;
  for (int i = 0; i < 500; ++i) icond[i] = 0;
  ntrig = 0;
  for (int n = 1; n <= 64; ++n)
    if (bit_on(iwords, n)) ++ibitc[n - 1];
  uint32_t any = 0;
  for (int k = 0; k < 2; ++k) {
    const uint32_t w = static_cast<uint32_t>(iwords[k]), s = static_cast<uint32_t>(TRDEFC.I(4005 + k));
    for (int b = 0; b < 32; ++b)
      if ((w & s) >> b & 1u) {
        ++ntrig;
        isig[32 * k + b] = 1;
      }
    any |= (w ^ static_cast<uint32_t>(TRDEFC.I(4003 + k))) & s;
  }
  if (any != 0) icond[0] = 1;
  const int nc = table_count(kPreBase);
  for (int j = 1; j <= nc; ++j) {
    if ((iwords[0] & TRDEFC.I(pcond(j, 1))) == TRDEFC.I(pcond(j, 3)) &&
        (iwords[1] & TRDEFC.I(pcond(j, 2))) == TRDEFC.I(pcond(j, 4))) {
      ++ntrig;
      icond[j] = 1;
    }
  }
  for (int i = 0; i < 500; ++i) icondc[i] += icond[i];
}

void TRGSUM(int lun, int nev, const int32_t ibitc[120], const int32_t icondc[500]) {
  summary(lun, nev, ibitc, icondc,
          {" - - - - T r i g g e r   statistics   events:", tr::kTriggerBits, 4, TRDEFC.at(6), TRDEFC.at(2),
           table_count(1), cond, trigger_bit_name});
}

void TRPSUM(int lun, int nev, const int32_t ibitc[64], const int32_t icondc[500]) {
  summary(lun, nev, ibitc, icondc,
          {" - - - - P R E  - T r i g g e r   statistics   events:", 64, 2, TRDEFC.at(4005), TRDEFC.at(4003),
           table_count(kPreBase), pcond, pretrigger_bit_name});
}
