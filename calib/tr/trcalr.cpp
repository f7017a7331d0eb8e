// The trigger and pre-trigger definitions of a new run: from a constants
// record, a definition file, the calibration database or the defaults.
#include "calib/qo/qo.hpp"
#include "calib/tr/detail/state.hpp"
#include "calib/tr/tr.hpp"
#include "fortran/fstring.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

using namespace tr::detail;

namespace {

void report(int code, Severity severity, const std::string& text) { REPORT("TRCALR", code, severity, text); }

std::string top() { return std::string(fortran::trim(RCHTOP[15])); }

// QOGET of the definition at link j of TRCT; true when the retrieval
// succeeded and the bank is there.
bool retrieve(int j, const char* name) {
  int32_t keys[9] = {CRO.I(cro::kExperiment), CRO.I(cro::kRun), CRO.I(cro::kEvent), 0, 0, 0, 0, 0, 0};
  const bool missing = zebra::bank::down(trct(), j) == 0;
  QOGET(ixcons(), TRLINK.I(kLinkTrct), -j, "//" + top() + "/TROF/" + name, keys, missing ? "EDNA" : "EDA");
  return QOFLAG.I(qoflag::kError) == 0 && zebra::bank::down(trct(), j) != 0;
}

void trigger_definition() {
  JobState& s = job();
  const int unit = TRFFRD.I(2);
  if (unit > 0) {
    if (s.trigger_provided) return;
    s.trigger_provided = true;
    if (!s.trigger_file_read) {
      const int st = TRDFRD(s.trigger_file.data(), unit, tr::kMaxDefinition);
      if (st == 0) {
        report(7, Severity::success, "TDEF read from file");
        s.trigger_file_read = true;
        book_definition(1, std::span<const int32_t>(s.trigger_file.data(), static_cast<size_t>(s.trigger_file[8])));
      } else {
        report(6, Severity::warning, "Error reading TDEF from file - using default");
        TRDEFD();
      }
    } else {
      const std::span<const int32_t> kept(s.trigger_file.data(), static_cast<size_t>(s.trigger_file[8]));
      if (trdf() == 0) book_definition(1, kept);
      fill_trigger_maps(kept);
    }
    TRFLGC.I(1) = 1;
    return;
  }
  if (unit < 0) return;
  if (CRO.I(cro::kExperiment) >= 1000) {
    TRDEFD();
  } else if (top().empty()) {
    if (TRFLGC.I(3) != 0) return;
    report(8, Severity::warning, "TDEF retrieval from VNCAL expected, but no database");
    TRDEFD();
  } else if (!retrieve(1, "TRDF")) {
    report(9, Severity::warning, "TRDF retrieval from VNCAL failed - using default");
    TRDEFD();
  } else {
    fill_trigger_maps(bank_words(trdf()));
  }
  TRFLGC.I(1) = 1;
}

void pretrigger_definition() {
  JobState& s = job();
  const int unit = TRFFRD.I(6);
  if (unit > 0) {
    if (s.pretrigger_provided) return;
    s.pretrigger_provided = true;
    if (!s.pretrigger_file_read) {
      const int st = TRPFRD(s.pretrigger_file.data(), unit, tr::kMaxDefinition);
      if (st != 0) {
        report(10, Severity::warning, "Error reading PDEF from file - using default");
        TRPDEF();
      } else {
        report(11, Severity::success, "PDEF read from file");
        s.pretrigger_file_read = true;
        book_definition(
            2, std::span<const int32_t>(s.pretrigger_file.data(), static_cast<size_t>(s.pretrigger_file[8])));
      }
    } else {
      const std::span<const int32_t> kept(s.pretrigger_file.data(), static_cast<size_t>(s.pretrigger_file[8]));
      if (trpd() == 0) book_definition(2, kept);
      fill_pretrigger_maps(kept);
    }
    TRFLGC.I(4) = 1;
    return;
  }
  if (unit < 0) return;
  if (CRO.I(cro::kExperiment) >= 1000) {
    TRPDEF();
  } else if (top().empty()) {
    if (TRFLGC.I(3) != 0) return;
    report(12, Severity::warning, "PDEF retrieval from VNCAL expected, but no database");
    TRPDEF();
  } else if (CRO.I(cro::kExperiment) <= 2) {
    report(5, Severity::info, "Pretrigger was not active: No TRPD retrieval attempted");
    return;
  } else if (!retrieve(2, "TRPD")) {
    report(13, Severity::warning, "TRPD retrieval from VNCAL failed");
    TRPDEF();
  } else {
    fill_pretrigger_maps(bank_words(trpd()));
  }
  TRFLGC.I(4) = 1;
}

}  // namespace

void TRCALR() {
  LinkScope links;
  JobState& s = job();
  if (RCLINK.I(lk::kDAC) == 0) {
    if (RCLINK.I(lk::kRCO) == 0) return;  // no run-constants tree to hang it on
    MZBOOK(ixcons(), RCLINK.I(lk::kDAC), RCLINK.I(lk::kRCO), -3, "DAC", 23, 23, 23, 2, 0);
    report(1, Severity::warning, "DAC bank lifted by TRCALR");
  }
  if (dac() == 0) return;  // a calibration header that cannot hold TRCT
  if (trct() != 0 && (zebra::bank::nd(trct()) != 0 || zebra::bank::nl(trct()) != 5)) {
    MZDROP(ixstor(), TRLINK.I(kLinkTrct), " ");
    TRLINK.I(kLinkTrct) = 0;
  }
  if (QOFLAG.I(qoflag::kOptionA1) != 0) {
    if (top().empty() && TRFFRD.I(2) == 0) {
      if (trct() != 0) {
        if (trdf() == 0) {
          TRDEFD();
          TRFLGC.I(1) = 1;
          report(3, Severity::warning, " No TDEF info in const record - using default");
        } else {
          fill_trigger_maps(bank_words(trdf()));
          TRFLGC.I(1) = 1;
          TRFLGC.I(3) = 1;
          report(2, Severity::success, "TDEF taken from constants input record");
        }
        return;
      }
    } else {
      if (trct() != 0) {
        MZDROP(ixstor(), TRLINK.I(kLinkTrct), " ");
        TRLINK.I(kLinkTrct) = 0;
        report(4, Severity::warning, "TRCT bank dropped by TRCALR, constants rec. on input");
      }
      s.trigger_provided = s.pretrigger_provided = false;
    }
  }
  if (trct() == 0) {
    book_trct();
    report(5, Severity::info, "TRCT bank lifted by TRCALR");
  }
  trigger_definition();
  pretrigger_definition();
}
