// The event-type classification's selections as it calls them (tests put
// their own in place), the FYZS and FYZT masks and the optional trigger.
#pragma once
#include <cstdint>

namespace selection {

struct Classifiers {
  void (*rbabfd)(int&, int&, int&);
  void (*rtrgfd)(int&);
  void (*rbabsw)(int&, int&, int&, int&, int&);
  void (*rswpre)(int&);
  int (*lepton_class)();  // the lepton-pair event-class word
  void (*rgam)(int&, int&, int&, int&);
  void (*rsptrg)(int&, int);
  void (*rgtoem)(int&, int&, int&);
  void (*rgem)(int&);
  bool (*qvphot)();
  void (*rhlsel)(int&, int&, int&);
  void (*rtwoph)(int&);
  void (*rhsel)(int&);
  bool (*rmhsel)(int);
  bool (*rl2mhs)(int);
  void (*rtrigs)(int&);
  void (*rtetrg)(int&);
  void (*vimsel)(int&, int&);
  void (*hielin)(int&);  // the express line: 0, 1 or 2
  bool (*qvutgg)();
  bool (*qvggse)();
  bool (*qvfugg)();
  void (*qvnrmh)(int&, int&);
  void (*qvwwse)(int&, int&);
};
// The package's own selections.
Classifiers default_classifiers();
// Those the classification calls, the package's own unless replaced.
Classifiers& classifiers();

}  // namespace selection

// The masks on EVTY, EVT2 and the filter word of the summary bits FYZS and
// FYZT.
void QVFYZS(int32_t& me, int32_t& m2, int32_t& mf);
void QVFYZT(int32_t& me, int32_t& m2, int32_t& mf);
// /CHARGINO/Rerun: the chargino preselection and the express line again on
// the event in memory, the header copy of EVT2 updated and its changes listed.
void QVCHSI();
// The optional trigger: event numbers ending in 47.
void QVOPTR(int& flag);
