// The processors' hooks into the packages above them, set to those
// packages' routines: the dense data's z-chamber pulse analysis, the CA
// association's muon matching, the silicon association's monitoring
// histograms, the energy flow's lepton-pair arrays and the event
// classification's W-pair selections.
#include "app/link_services.hpp"

#include <algorithm>

#include "muon/mm/mm.hpp"
#include "physics/eflow/mt.hpp"
#include "physics/leptons/leptons.hpp"
#include "physics/selection/selection.hpp"
#include "physics/wpairs/wpairs.hpp"
#include "raw/raw.hpp"
#include "tracking/central/cz/cz.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/siassoc_monitor/siassoc_monitor.hpp"
#include "tracking/vertex/ca/ca.hpp"

void app::link_processor_hooks() {
  dd::czpntr = CZPNTR;
  dd::czudig = CZUDIG;
  ca::mm_links = mm_declare_links;
  ca::mmtohm = MMTOHM;
  ca::mmsthi = MMSTHI;
  void (*const sets[13])() = {CSHIS1, CSHIS2, CSHIS3, CSHIS4, CSHIS5, CSHIS6, CSHIS7,
                              CSHIS8, CSHIS9, CSHISA, CSHISB, CSHISC, CSHISM};
  std::copy(sets, sets + 13, cs::histogram_sets);
  mt::llfill = LLFILL;
  selection::WPairPackage& w = selection::wpair_package;
  w.WWQQQQ = WWQQQQ;
  w.WWQQLN = WWQQLN;
  w.WWQQTN = WWQQTN;
  w.WWLNLN = WWLNLN;
  w.WWSPRI = WWSPRI;
  w.WWSPR = WWSPR;
}
