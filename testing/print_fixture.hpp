// The printing fixture of the test programs: unit 6 captured into out for
// each test, with its lines and the lines holding a part. Support level:
// the support layer's tests use it as it is; the fresh-job fixture
// (job_fixture.hpp) is built on it.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "testing/print.hpp"

namespace xtavo_test {

class PrintTest : public ::testing::Test {
 protected:
  // show: an environment variable that, when set, lets the printing through.
  explicit PrintTest(const char* show = nullptr) : show_(show) {}

  void SetUp() override {
    out.clear();
    capture_.emplace(out, show_);
  }
  void TearDown() override { capture_.reset(); }

  std::vector<std::string> lines() const { return lines_of(out); }
  bool printed(const std::string& part) const { return out.find(part) != std::string::npos; }
  int count_lines(const std::string& part) const {
    int n = 0;
    for (const std::string& l : lines())
      if (l.find(part) != std::string::npos) ++n;
    return n;
  }
  // A whole printed line.
  bool has_line(const std::string& line) const {
    for (const std::string& l : lines())
      if (l == line) return true;
    return false;
  }
  // The line of a message as REPORT prints it: routine, code, severity, text.
  static std::string message_line(const std::string& routine, int code, char sev, const std::string& text) {
    char head[40];
    std::snprintf(head, sizeof head, " %-6s-%4d- %c      ", routine.c_str(), code, sev);
    return head + text;
  }

  std::string out;

 private:
  const char* show_;
  std::optional<PrintCapture> capture_;
};

}  // namespace xtavo_test
