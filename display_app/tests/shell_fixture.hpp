// The display-application tests' start: the job with the DST package and
// the display set up as for the display's tests, the application built once
// per process, and the sample DSTs of the build as input.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace shelltest {

// Builds the application once per process (lines printed meanwhile kept).
void ensure_app();
extern std::vector<std::string> start_lines;
// A test's start: the job and the application, no input file, an empty
// canvas and an empty DST event, the display's switches as after a set-up.
void fresh();
// The command object's count and queue of events read emptied.
void no_events();
// A sample DST of the build by its class ("muons", ...), named relative to
// the working directory so that the name fits the FILE command.
std::string sample(const std::string& kind);
// The GNRL block of the current event with nint and nreal words: run and
// event in integer words 4 and 6, the thrust azimuth in real word 31.
void put_gnrl(int run, int ev, int nint = 88, int nreal = 55, float pthr = 0);
// The command and its text arguments as the routine read them back (upper
// case and padded with blanks to whole words), the blanks taken off.
std::string command();
std::string arg(int k);
// The command globals as one text: "CMD|n|i0,i1,i2|f0,f1|c0,c1".
std::string command_text();

}  // namespace shelltest
