// The usage lines of the simulation and the sample maker name every class
// and chamber they take, and each one named is taken.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "testing/program.hpp"
#include "testing/scratch.hpp"
#include "testing/paths.hpp"

namespace {

std::string quote(const std::string& s) { return "'" + s + "'"; }

// The words after the lead-in up to the next line that is not indented.
std::vector<std::string> listed(const std::string& text, const std::string& lead) {
  std::vector<std::string> words;
  const std::size_t k = text.find(lead);
  if (k == std::string::npos) return words;
  std::istringstream in(text.substr(k + lead.size()));
  std::string line;
  for (bool first = true; std::getline(in, line) && (first || line.rfind("    ", 0) == 0); first = false) {
    std::istringstream w(line);
    for (std::string s; w >> s;) words.push_back(s);
  }
  return words;
}

}  // namespace

TEST(Usage, EveryClassAndChamberIsListedAndTaken) {
  xtavo_test::ScratchDir d;
  const std::string out = quote(d.path("x.fz"));
  const std::string help = xtavo_test::run_program(quote(xtavo_paths::program("rawsim")) + " --help").out;
  const std::vector<std::string> classes = listed(help, "CLASS is one of:");
  const std::vector<std::string> chambers = listed(help, "CHAMBER is one of:");
  EXPECT_EQ(classes.size(), 16u) << help;
  EXPECT_EQ(chambers.size(), 18u) << help;
  for (const std::string& c : classes)
    EXPECT_EQ(xtavo_test::run_program(quote(xtavo_paths::program("rawsim")) + " --events 0 --chambers none --class " + c + " --out " + out)
                  .status,
              0)
        << c;
  for (const std::string& c : chambers)
    EXPECT_EQ(xtavo_test::run_program(quote(xtavo_paths::program("rawsim")) + " --events 0 --chambers " + c + " --out " + out).status, 0)
        << c;
  EXPECT_EQ(xtavo_test::run_program(quote(xtavo_paths::program("rawsim")) + " --events 0 --chambers XX --out " + out).status, 2);
  // The sample maker takes the same classes.
  const xtavo_test::ProgramResult mk = xtavo_test::run_program(quote(xtavo_paths::program("mksample")) + " --help");
  EXPECT_EQ(mk.status, 2);
  EXPECT_EQ(listed(mk.out, "CLASS is one of:"), classes) << mk.out;
}
