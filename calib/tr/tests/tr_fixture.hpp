// A fresh trigger package for each test: an event and run-constants tree,
// every message printed, and helpers for messages, definition files and
// raw trigger banks.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "calib/tr/tr.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "testing/job_fixture.hpp"
#include "testing/scratch.hpp"
#include "zebra/zebra.hpp"

namespace trtest {

struct Message {
  std::string routine;
  int code;
  char severity;
  std::string text;
};

class TrTest : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    tr::reset_job_state();
    TRMAPS.clear();
    TRPMPS.clear();
    TRTDFC.clear();
    TRDEFC.clear();
    TRFFRD.clear();
    TRINCH();
    TRPICH();
    xtavo_test::reset_io_job({.event = true, .constants = true, .cards = true});
    RECNTL.I(rec::kLimitS) = 999999;  // success messages shown too
    RBKRCO();
    xtavo_test::new_event();
    RCHTOP[15] = "    ";
    QOFLAG.clear();
  }
  void TearDown() override {
    RECNTL.I(rec::kLimitS) = 0;
    JobTest::TearDown();
  }

  xtavo_test::ScratchDir scratch{true};  // files of the test in a directory of its own

  // The messages printed so far, optionally of one routine.
  std::vector<Message> messages(const std::string& routine = "") const {
    static const std::regex re(R"(^ (.{6})-(.{4})- (.)( {4}| .{4}/.{5}/.{6})  (.*)$)");
    std::vector<Message> v;
    for (const std::string& l : lines()) {
      std::smatch m;
      if (!std::regex_match(l, m, re)) continue;
      std::string r = m[1].str();
      r.erase(r.find_last_not_of(' ') + 1);
      if (!routine.empty() && r != routine) continue;
      v.push_back({r, std::stoi(m[2].str()), m[3].str()[0], m[5].str()});
    }
    return v;
  }
  // "code severity text" of each message, for comparing sequences.
  std::vector<std::string> message_list(const std::string& routine = "", int code = 0) const {
    std::vector<std::string> v;
    for (const Message& m : messages(routine))
      if (code == 0 || m.code == code) v.push_back(m.routine + " " + std::to_string(m.code) + " " + m.severity + " " + m.text);
    return v;
  }

  void set_run(int experiment, int run) {
    CRO.I(cro::header(hword::kExpt)) = experiment;
    CRO.I(cro::header(hword::kRun)) = run;
    CRO.I(cro::kExperiment) = experiment;
    CRO.I(cro::kRun) = run;
  }

  // DA of the event (booked when missing).
  static int da() {
    int32_t& rev = RCLINK.I(lk::kREV);
    if (LQ(rev - 3) == 0) {
      int32_t l = 0;
      MZBOOK(ixevent(), l, rev, -3, "DA", 23, 23, 23, 2, 0);
    }
    RCLINK.I(lk::kDA) = LQ(rev - 3);
    return RCLINK.I(lk::kDA);
  }
  // A TRRA bank of the event with these words (an older one is dropped).
  static int book_trra(const std::vector<int32_t>& words) {
    da();
    int32_t old = LQ(RCLINK.I(lk::kDA) - 15);
    if (old) MZDROP(GCBANK.I(gcbank::IXSTOR), old, " ");
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kDA), -15, "TRRA", 0, 0, static_cast<int>(words.size()), 1, 0);
    for (size_t k = 0; k < words.size(); ++k) IQ(l + 1 + static_cast<int>(k)) = words[k];
    return l;
  }
};

// A definition file in the text formats: trigger (pre = false) or pre-trigger.
inline std::string definition_text(const std::vector<int32_t>& idef, const std::string& name, bool pre,
                                   bool wide_header) {
  char buf[64];
  std::string s = name;
  s.resize(16, ' ');
  s += " TEST";
  std::snprintf(buf, sizeof buf, "%7d%7d", idef[5], idef[6]);
  s += buf;
  for (int k = 7; k < 10; ++k) {
    std::snprintf(buf, sizeof buf, wide_header ? "%7d" : "%4d", idef[static_cast<size_t>(k)]);
    s += buf;
  }
  s += "\n";
  const int p = idef[9], len = idef[8];
  const int ndec = pre ? 10 : 11, per = pre ? 13 : 12;
  // Word k of the block, 0 outside it (a test may give positions that are not).
  const auto word = [&](int k) { return k >= 1 && k <= static_cast<int>(idef.size()) ? idef[static_cast<size_t>(k - 1)] : 0; };
  std::string line;
  int j = 0;
  for (int k = 10; k <= p - 1; ++k) {
    const int32_t v = word(k);
    if (j < ndec) std::snprintf(buf, sizeof buf, "%5d", v);
    else std::snprintf(buf, sizeof buf, "%8X", static_cast<uint32_t>(v));
    line += buf;
    if (++j == per) {
      s += line + "\n";
      line.clear();
      j = 0;
    }
  }
  if (!line.empty()) s += line + "\n";
  line.clear();
  j = 0;
  for (int k = p; k <= len; ++k) {
    std::snprintf(buf, sizeof buf, "%8X", static_cast<uint32_t>(word(k)));
    line += buf;
    if (++j == 10) {
      s += line + "\n";
      line.clear();
      j = 0;
    }
  }
  if (!line.empty()) s += line + "\n";
  return s;
}

// The text written to a file and opened on unit lun for reading.
inline void open_text(int lun, const std::string& file, const std::string& text) {
  std::FILE* f = std::fopen(file.c_str(), "w");
  std::fputs(text.c_str(), f);
  std::fclose(f);
  fortran::uclose(lun);
  fortran::OpenSpec spec;
  spec.file = file;
  spec.status = fortran::FileStatus::Old;
  ASSERT_EQ(fortran::uopen(lun, spec), 0);
}

// Trigger bit n (1..120) set in four words.
inline void set_bit(int32_t* w, int n) { w[(n - 1) / 32] |= static_cast<int32_t>(1u << ((n - 1) % 32)); }

}  // namespace trtest
