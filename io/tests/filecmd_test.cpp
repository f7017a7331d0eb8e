// The FILE command books a file bank from the command's arguments and opens
// its stream at once.
#include <filesystem>

#include "cmdargs.hpp"
#include "io_fixture.hpp"

using namespace iot;

namespace {
void file_command(const std::string& name, const std::string& type, const std::string& dir, int recl,
                  const std::string& opt, const std::string& acc) {
  set_command("FILE", 6);
  argc[0] = name;
  argc[1] = type;
  argc[2] = dir;
  argi[0] = recl;
  argc[3] = opt;
  argc[4] = acc;
  QVFILE();
}
}  // namespace

TEST_F(Job, FileCommandOpensOutputAndInputStreams) {
  write_file("in.fz", {event(2, 5)});
  cards("");
  RBKRCO();
  file_command("out.fz", "data", "out", 0, "x", ".");
  auto o = banks(io::kOutput);
  ASSERT_EQ(o.size(), 1u) << out;
  EXPECT_EQ(IQ(o[0] + io::fb::kUnit), 58);
  EXPECT_EQ(IQ(o[0] + io::fb::kOpen), 1);
  EXPECT_EQ(IQ(o[0] + io::fb::kCount), 1);
  EXPECT_TRUE(std::filesystem::exists("out.fz"));

  file_command("in.fz", "DATA", "IN", 0, "X", ".");
  auto in = banks(io::kInput);
  ASSERT_EQ(in.size(), 1u);
  EXPECT_EQ(IQ(in[0] + io::fb::kUnit), 57);
  EXPECT_EQ(IQ(in[0] + io::fb::kOpen), 1);
  int ierr = 0;
  QVTRIG(ierr);
  EXPECT_EQ(CRO.I(cro::kEvent), 5);

  file_command("d.fz", "DST", "OUT", 0, "X", ".");
  EXPECT_TRUE(printed("Stream DST open on logical unit  58")) << out;
}

TEST_F(Job, FileCommandFailures) {
  cards("");
  RBKRCO();
  file_command("", "DATA", "OUT", 0, "X", ".");
  EXPECT_TRUE(printed("No file name given"));
  out.clear();
  file_command("c.fz", "DATA", "COPY", 0, "X", ".");
  EXPECT_TRUE(printed("Error from QVOPEN:")) << out;
  out.clear();
  file_command("c.fz", "NOPE", "OUT", 0, "X", ".");
  EXPECT_TRUE(printed("Invalid type and/or direction : NOPE  OUT")) << out;
  EXPECT_TRUE(printed("Error from QVOPEN:"));
}
