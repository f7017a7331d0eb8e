// Beam spot and processing pass: the pass from the reconstruction version,
// the beam-spot directory of the year and pass (or the one the SUBEAM card
// names), the record read through the calibration database with a fall-back
// to earlier passes; and the luminometer's own beam spot.
#include <cstdint>
#include <string>

#include "calib/qo/qo.hpp"
#include "calib/su/detail/rules.hpp"
#include "calib/su/detail/state.hpp"
#include "calib/su/su.hpp"
#include "fortran/format.hpp"
#include "fortran/fstring.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"

using namespace su::detail;
namespace bk = zebra::bank;

namespace {

// Pass thresholds on PVER per experiment 1..15.
constexpr int kPassTable[15][10] = {
    {0, 0, 0, 649, 1322, 9999, 2415, 9999, 9999, 9999},
    {0, 0, 0, 1094, 1298, 9999, 2408, 9999, 9999, 9999},
    {0, 0, 0, 1277, 1323, 2391, 2391, 9999, 9999, 9999},
    {0, 0, 0, 1688, 2332, 2332, 2332, 9999, 9999, 9999},
    {0, 1785, 2180, 2180, 2180, 2180, 2180, 9999, 9999, 9999},
    {0, 1833, 2182, 2182, 2182, 2182, 2182, 9999, 9999, 9999},
    {0, 2104, 2129, 2403, 2403, 2403, 2403, 9999, 9999, 9999},
    {0, 2306, 2310, 2326, 2326, 9999, 9999, 9999, 9999, 9999},
    {0, 2493, 2493, 2508, 9999, 9999, 9999, 9999, 9999, 9999},
    {0, 2563, 2565, 2577, 2612, 2614, 9999, 9999, 9999, 9999},
    {0, 2670, 2675, 2692, 9999, 9999, 9999, 9999, 9999, 9999},
    {0, 9999, 9999, 9999, 9999, 9999, 9999, 9999, 9999, 9999},
    {0, 2748, 2751, 2760, 2760, 2764, 9999, 9999, 9999, 9999},
    {0, 9999, 9999, 9999, 9999, 9999, 9999, 9999, 9999, 9999},
    {0, 9999, 9999, 9999, 9999, 9999, 9999, 9999, 9999, 9999},
};
constexpr const char* kYears = "89909192939494959697989999000102";
constexpr const char* kPassCodes = "0  1  2  3  4  5  6  7  8  9  ";
constexpr const char* kContact = "please tell the run-conditions maintainers";

// The one-character code of a pass; passes beyond the codes (a version at
// the last threshold gives 10) take the nearest code.
char pass_code(int pass) {
  if (pass < 0) pass = 0;
  if (pass > 9) pass = 9;
  return kPassCodes[3 * pass];
}

// The year of an experiment's data; an experiment outside the constant has
// none ("--", a directory that does not exist).
std::string year_of(int expt) {
  if (expt < 0 || expt > 15) return "--";
  return std::string(kYears + 2 * expt, 2);
}

// A Fortran (Iw) read of a field: blanks ignored, an optional sign, digits.
bool read_int(std::string_view field, int& v) {
  bool neg = false, sign = false, digits = false;
  long long x = 0;
  for (char c : field) {
    if (c == ' ') continue;
    if ((c == '+' || c == '-') && !sign && !digits) {
      sign = true;
      neg = c == '-';
    } else if (c >= '0' && c <= '9') {
      digits = true;
      x = 10 * x + (c - '0');
    } else {
      return false;
    }
  }
  if (sign && !digits) return false;
  v = static_cast<int>(neg ? -x : x);
  return true;
}

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

void report(int code, Severity sev, const std::string& text) { REPORT("SUBEAM", code, sev, text); }

// The directory for a new (pass, experiment): inferred from the data, then
// as the SUBEAM card asks.
void choose_directory(int pass, int expt) {
  State& s = state();
  bool sim = pass < 1;
  s.dir = std::string("//SUDB/SUOF/SUB") + (sim ? std::string("EMC") : year_of(expt) + pass_code(pass));
  s.dir_cur_pass = pass;
  s.failure_reported = false;

  std::string text =
      SUFFRD.I(suf::kSubeam) == 0 ? std::string(4, ' ') : fortran::hollerith_text(SUFFRD.I(suf::kSubeam));
  text.resize(4, ' ');
  if (text[0] == ' ') text = text.substr(1) + " ";
  std::string last3 = s.dir.substr(15, 3);
  int offset = 0, absolute = 0;
  bool decoded = false;
  if (text[0] == '+' || text[0] == '-' || text[0] == 'P') {
    decoded = true;
    bool ok = text[0] == 'P' ? read_int(std::string_view(text).substr(1, 2), absolute)
                             : read_int(std::string_view(text).substr(0, 3), offset);
    if (ok) {
      report(1, Severity::info, text[0] == 'P' ? "SUBEAM dir of PASS" + text.substr(1, 2) + " will be used"
                                    : "SUBEAM dir of PASS " + text.substr(0, 3) + " will be used");
    } else {
      offset = absolute = 0;
      report(2, Severity::error, "Error decoding SUBEAM card: " + text.substr(0, 3));
      report(3, Severity::info, "Data inferred directory retained: " + last3);
    }
  }
  std::string t3 = text.substr(0, 3);
  std::string trimmed(fortran::trim(text));
  if (trimmed == "OLD" || trimmed == "EAM") {
    s.dir.replace(15, 3, "EAM");
    s.dir_cur_pass = 0;  // the old single directory has no passes to fall back on
  } else if (offset != 0) {
    s.dir_cur_pass = pass + offset;
    s.dir[17] = pass_code(s.dir_cur_pass);
  } else if (absolute >= 1) {
    s.dir_cur_pass = absolute;
    s.dir[17] = pass_code(absolute);
  } else if (!decoded && !trimmed.empty()) {
    if (!sim && t3.substr(0, 2) == s.dir.substr(15, 2)) {
      s.dir.replace(15, 3, t3);
      s.dir_cur_pass = t3[2] >= '0' && t3[2] <= '9' ? t3[2] - '0' : 0;
      report(5, Severity::info, "SUBEAM dir FFREAD card selected: " + quoted(s.dir));
    } else {
      std::string data = sim ? "Data read is Monte Carlo"
                             : "Data read is 19" + s.dir.substr(15, 2) + " PASS" + s.dir.substr(17, 1) + " ";
      std::string card = trimmed == "EMC" ? " SUBEAM dir is Monte Carlo"
                         : t3[0] == '9'   ? "SUBEAM dir is 19" + t3.substr(0, 2) + " PASS" + t3.substr(2, 1)
                                          : " SUBEAM dir NOT VALID: " + quoted(trimmed);
      report(4, Severity::error, data + card);
      report(3, Severity::info, "Data inferred directory retained: " + last3);
    }
  }
}

void keys_of_event(int32_t keys[9]) {
  for (int k = 0; k < 9; ++k) keys[k] = 0;
  keys[0] = CRO.I(cro::kExperiment);
  keys[1] = CRO.I(cro::kRun);
  keys[2] = CRO.I(cro::kEvent);
}

}  // namespace

int SUPASS() {
  State& s = state();
  if (!s.online_known) {
    bool online = false;
    QVUPON(online);
    s.online = online;
    s.online_known = true;
  }
  int pver = s.online ? 9998 : header(17);
  int expt = CRO.I(cro::kExperiment);
  if (s.pass_known && expt == s.pass_expt && pver == s.pass_pver) return s.pass;
  int pass = 1;
  if (expt >= 1000) {
    pass = 0;
  } else if (expt > 15 || expt < 1) {
    // no row of the pass table: an error, and the first pass
    pass = 1;
    REPORT("SUPASS", 2, Severity::error, std::string("Experiment number out of bounds - ") + kContact);
    fortran::Line l;
    l << "Data from expt" << fortran::I(5, expt) << " tavo version" << fortran::I(5, pver) << " assuming PASS 1";
    REPORT("SUPASS", 3, Severity::error, l.str());
  } else if (expt == 8 && pver > 999999) {
    pass = 1;
  } else {
    for (int k = 1; k <= 10; ++k)
      if (kPassTable[expt - 1][k - 1] <= pver) pass = k;
    fortran::Line l;
    l << "Data from expt" << fortran::I(2, expt) << " tavo version" << fortran::I(5, pver) << " is PASS"
      << fortran::I(2, pass);
    REPORT("SUPASS", 1, Severity::info, l.str());
  }
  s.pass_known = true;
  s.pass_expt = expt;
  s.pass_pver = pver;
  s.pass = pass;
  return pass;
}

namespace {
// The beam spot when no database gives one: at the origin, wide.
void beam_defaults(float* vtx, float* wid, float* verr, int& iflag) {
  for (int k = 0; k < 3; ++k) {
    vtx[k] = 0.0f;
    wid[k] = 1.0f;
    verr[k] = 1.0f;
  }
  verr[2] = 5.0f;
  iflag = -1;
}
}  // namespace

void SUBEAM(float* vtx, float* wid, float* verr, int& iflag) {
  State& s = state();
  // Without a run-conditions database (the start-up has said so) nothing is
  // asked of it, the defaults hold and no event reports their use.
  const bool attached = QOFTOP("SUDB") > 0;
  int pass = SUPASS();
  int expt = CRO.I(cro::kExperiment);
  if (!(s.dir_known && pass == s.dir_pass && expt == s.dir_expt)) {
    s.dir_known = true;
    s.dir_pass = pass;
    s.dir_expt = expt;
    choose_directory(pass, expt);
  }
  int32_t keys[9];
  keys_of_event(keys);
  int cur = s.dir_cur_pass;
  for (;;) {
    if (attached) retrieve(SULINK.I(sulink::kBeam), s.dir, keys, "ACD");
    int l = SULINK.I(sulink::kBeam);
    if (l > 0 && QOFLAG.I(qoflag::kError) == 0 && bk::nd(l) >= 10) {
      iflag = bk::iword(l, 1);
      for (int k = 0; k < 3; ++k) {
        vtx[k] = bk::rword(l, 2 + k);
        verr[k] = bk::rword(l, 5 + k);
        wid[k] = bk::rword(l, 8 + k);
      }
      return;
    }
    if (pass >= 1 && cur >= 2) {
      fortran::Line line;
      line << "Data for PASS" << fortran::I(2, cur) << " not found, try PASS" << fortran::I(2, cur - 1);
      report(6, Severity::warning, line.str());
      --cur;
      s.dir_cur_pass = cur;
      s.dir[17] = pass_code(cur);
      continue;
    }
    break;
  }
  beam_defaults(vtx, wid, verr, iflag);
  if (!attached) return;
  report(11, Severity::error, "Cannot get beam spot data from SU database");
  if (!s.failure_reported) {
    s.failure_reported = true;
    report(12, Severity::error, "Check if SUDB directory exists: " + quoted(s.dir));
    report(13, Severity::error, "Check if the QO library is linked after the SU library");
  }
}

void SUSWBM(int run, int ib, float* bspm, float* ebspm, float* excm, float* eexcm, int& iflag) {
  State& s = state();
  auto zero = [&] {
    for (int k = 0; k < 3; ++k) bspm[k] = ebspm[k] = 0.0f;
    for (int k = 0; k < 4; ++k) excm[k] = eexcm[k] = 0.0f;
  };
  if (run < 4000 || run > 7000) {
    zero();
    iflag = -1;
    if (run != s.swbm_msg_run) {
      if (run < 4000) REPORT("SUSWBM", 1, Severity::error, "SW not installed for this run, beam spot set to zero");
      else REPORT("SUSWBM", 2, Severity::info, "SW beam spot set to zero for ZOR II");
    }
    s.swbm_msg_run = run;
    return;
  }
  if (run != s.swbm_run) {
    s.swbm_run = run;
    s.swbm_msg_run = run;
    int k = run >= 4001 && run <= 4999   ? 4
            : run >= 5001 && run <= 5599 ? 5
            : run >= 5601 && run <= 5999 ? 6
            : run >= 6001 && run <= 6999 ? 7
                                         : 0;
    int32_t keys[9] = {k, run, 1, 0, 0, 0, 0, 0, 0};
    int nsets = k == 7 ? 4 : 1;
    for (int set = 0; set < nsets; ++set) {
      std::string dir = "//SUDB/SUOF/SWBM";
      if (set > 0) dir = fortran::fixed(dir, 16) + "BNCH" + static_cast<char>('0' + set);
      int32_t l = 0;
      QOGET(ixcons(), l, 1, dir, keys, "N");
      SwbmSet& out = s.swbm[set];
      out = SwbmSet{};
      if (l > 0 && QOFLAG.I(qoflag::kError) == 0 && bk::nd(l) >= 16) {
        out.flag = bk::iword(l, 1);
        for (int j = 0; j < 3; ++j) {
          out.pos[j] = 0.1f * bk::rword(l, 2 + j);
          out.epos[j] = 0.1f * bk::rword(l, 5 + j);
        }
        out.excm = {0.1f * bk::rword(l, 9), 0.1f * bk::rword(l, 13), 0.1f * bk::rword(l, 10),
                    0.1f * bk::rword(l, 14)};
        out.eexcm = {0.1f * bk::rword(l, 11), 0.1f * bk::rword(l, 15), 0.1f * bk::rword(l, 12),
                     0.1f * bk::rword(l, 16)};
      } else {
        REPORT("SUSWBM", 11, Severity::error, "Cannot get beam spot data from SU database");
        if (!s.swbm_failure_seen) {
          s.swbm_failure_seen = true;
          REPORT("SUSWBM", 12, Severity::error, "Check if SUDB directory exists: " + quoted(dir));
          REPORT("SUSWBM", 13, Severity::error, "Check if QO library is linked after SU library");
        }
      }
      if (l > 0) MZDROP(GCBANK.I(gcbank::IXSTOR), l, "L");
    }
  }
  const SwbmSet& set = s.swbm[ib >= 0 && ib <= 3 ? ib : 0];
  for (int k = 0; k < 3; ++k) {
    bspm[k] = set.pos[k];
    ebspm[k] = set.epos[k];
  }
  for (int k = 0; k < 4; ++k) {
    excm[k] = set.excm[k];
    eexcm[k] = set.eexcm[k];
  }
  iflag = set.flag;
}
