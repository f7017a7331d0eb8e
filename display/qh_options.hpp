// The SET options of the drawing package, the colour inquiry and the command
// lines the options hand to the command executor.
#pragma once
#include <array>
#include <functional>
#include <string>
#include <vector>

// Colour representation of index ci on a workstation (3 components).
void QHQCR(int wkid, int ci, int type, int& errind, float& r, float& g, float& b);

namespace qhopts {
// The three 4-character view names of the 2-D multi-view mode.
std::array<std::string, 3>& odac();
// Every command line an option hands on goes to the executor; a recorder
// (tests, the replay) sees each line first. nullptr: none.
void set_exec_recorder(std::function<void(const std::string&)> recorder);
void exec(const std::string& line);
// "TWOD " and the three view names.
std::string twod_line();
// The last value given to the RECO flag of the DST objects (axes rebuild).
int last_dst_flag();
// The colour table the set-up gave the workstation: red, green and blue of
// indices 0-15, as /QHCOLO/ words 5-52.
std::array<float, 48>& setup_colours();
void reset();
// The SET menu of the command tree (/QH/SET/GEOM, ...), /QH/TWODIM and the
// saving and reading of the settings.
void define_commands();
// One macro line run through the command reader (false: a blank or comment
// line, or one the reader refused); a whole macro file, the number of lines
// run or -1.
bool run_line(const std::string& line);
int replay(const std::string& file);
}  // namespace qhopts

namespace qhtwod {
// The letters and titles the last 2-D mode command drew, in drawing order.
struct Label {
  float x, y;
  std::string text;
};
const std::vector<Label>& labels();
// The 2-D polylines the last drawing made in slot 2 or 3.
int copies(int slot);
}  // namespace qhtwod
