/*
 * Books a fixed catalogue of monitoring histograms in ascending id order. Four builders append
 * Booking records to one vector: a set repeated for seven detector codes, series over event
 * classes, dead times per detector, and a table of single histograms. bookings() runs them once,
 * sorts the result by id and keeps it, and MERTU2 turns each record into HBOOK calls. The builders
 * share one id space, so an id added in one must be free in the other three.
 */
#include "addons/mertu2.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "hbook/hbook.hpp"

namespace {

// The tables fill this struct by position, so the field order matters. A one-dimensional row that
// wants errors has to spell out ny, ylo and yhi as 0, 0, 0 before the final true.
struct Booking {
  int id;
  // The bare text; title() pads it when the histogram is booked.
  std::string words;
  int nx;
  float xlo, xhi;
  int ny = 0;  // 0: one-dimensional
  float ylo = 0, yhi = 0;
  // Asks for HBARX after the booking, as the histories and efficiencies do.
  bool errors = false;
};

// Titles end in the same column: the words right-aligned in 63 characters
// and one blank.
std::string title(const std::string& words) {
  // The cut has to come before the padding: with more than 63 characters the unsigned subtraction
  // below would wrap round to a huge length. A text of 28 characters, such as "HT RA data size
  // (all events)", gets 35 blanks in front, and the closing blank makes 64 in all.
  const std::string w = words.substr(0, 63);
  return std::string(63 - w.size(), ' ') + w + " ";
}

struct Code {
  const char* name;
  // raw limits the RA histograms and dense the DD ones; both start at 0.
  float raw, dense;  // upper limits of the data-size histograms
};
// The place in this list fixes the id range, since code k starts at 90000 + 10000 k: HT at 90000,
// HS at 100000, FD at 140000, TR at 150000. Reordering it would part the codes from their rows in
// the_rest, whose ids are written out in full.
constexpr Code kCodes[] = {{"HT", 20000, 10000}, {"HS", 10000, 2000}, {"HP", 10000, 10000}, {"MB", 50000, 5000},
                           {"ME", 20000, 5000},  {"FD", 20000, 10000}, {"TR", 1000, 1000}};

// Appends twelve records per code, 84 in all. The offsets from the code's base are the same for
// each code, apart from the current and the average pair.
void standard_set(std::vector<Booking>& v) {
  // The bound is the length of kCodes written out, so a new code needs it raised as well.
  for (int k = 0; k < 7; ++k) {
    const Code& c = kCodes[k];
    const std::string n = c.name;
    const int b = 90000 + 10000 * k;
    // HT and FD have their current pair at offsets 9802 and 9803 instead of 9800 and 9801. For FD
    // the two lower ids, 149800 and 149801, belong to the efficiencies in the_rest.
    const bool ht_fd = n == "HT" || n == "FD";
    // The average pair needs two ids that the_rest leaves free. FD takes 149910 and 149911,
    // between the luminosity rows 149909 and 149912, and TR takes 159901 and 159902, between the
    // live time rows 159900 and 159903.
    const int average = n == "FD" ? b + 9910 : n == "TR" ? b + 9901 : b + 9900;
    v.push_back({b + 100, n + " RA data size (all events)", 100, 0, c.raw});
    v.push_back({b + 101, n + " RA data size (non-GPMH events)", 100, 0, c.raw});
    v.push_back({b + 102, n + " RA data size (GPMH events)", 100, 0, c.raw});
    v.push_back({b + 600, n + " DD data size", 100, 0, c.dense});
    v.push_back({b + 601, n + " DD data size (non-GPMH events)", 100, 0, c.dense});
    v.push_back({b + 602, n + " DD data size (GPMH events)", 100, 0, c.dense});
    v.push_back({b + 9700, "Last " + n + " RA data size", 100, 0, c.raw});
    v.push_back({b + 9701, "Last " + n + " DD data size", 100, 0, c.dense});
    v.push_back({b + (ht_fd ? 9802 : 9800), "Current " + n + " RA data size", 100, 0, c.raw});
    v.push_back({b + (ht_fd ? 9803 : 9801), "Current " + n + " DD data size", 100, 0, c.dense});
    // The axis runs from -4 to 0. The three zeros after the upper limit are ny, ylo and yhi, and
    // they keep the histogram one-dimensional.
    v.push_back({average, "Average " + n + " raw data size history", 120, -4, 0, 0, 0, 0, true});
    v.push_back({average + 1, "Average " + n + " DD data size history", 120, -4, 0, 0, 0, 0, true});
  }
}

// Crosses each series with its list of event classes. The place of the class in the list is added
// to the series base, so GPLB, at place 4, gives 150814 in the first series and 150824 in the
// second.
void class_series(std::vector<Booking>& v) {
  const std::vector<std::string> c6 = {"GPMH", "GPee", "GPmumu", "GPtautau", "GPLB", "rejectable"};
  // Copied before the seventh class is added, so c6 keeps six and both lists agree on places 0 to
  // 5.
  std::vector<std::string> c7 = c6;
  c7.push_back("unrejectable");
  // The coarse classes: no histograms at 2 and 3.
  const std::vector<std::string> c5 = {"GPMH", "GPe/mu/tau", "", "", "GPLB", "rejectable", "unrejectable"};
  // The first five classes, without "rejectable", for the efficiency series at 159830 to 159834.
  const std::vector<std::string> c5p(c6.begin(), c6.begin() + 5);
  struct Series {
    int base;
    const char *first, *second;
    // Points to one of the local lists above, so the table must not outlive this function, and
    // those lists must not be changed once it is built.
    const std::vector<std::string>* classes;
    int nx;
    float lo, hi;
    bool errors;
  };
  // The longest list has seven places and the bases lie at least 10 apart, so one series cannot
  // run into the next. A list of more than ten classes would break this.
  const Series table[] = {
      {150810, "Trigger bits fired on ", " events", &c6, 120, 0.5, 120.5, false},
      {150820, "Number of elemental triggers fired on ", " events", &c6, 20, -0.5, 19.5, false},
      {150830, "Theta-phi hits for ", " events", &c6, 30, 0.5, 30.5, false},
      {150840, "Trigger standalone inputs, ", " events", &c7, 120, 0.5, 120.5, false},
      {150850, "Trigger compound elementals, ", " events", &c7, 100, 0.5, 100.5, false},
      {150860, "Last detector to release busy, ", " events", &c5, 20, 0.5, 20.5, false},
      {150870, "Total deadtime (ms), ", " events, coarse scale", &c5, 100, 0.0, 1000.0, false},
      {150880, "Total deadtime (ms), ", " events, fine scale", &c5, 50, 0.0, 50.0, false},
      {150910, "Pretrigger bits fired on ", " events", &c6, 64, 0.5, 64.5, false},
      {150920, "Number of elemental pretriggers fired on ", " events", &c6, 20, -0.5, 19.5, false},
      {150940, "Pretrigger standalone inputs, ", " events", &c7, 64, 0.5, 64.5, false},
      {150950, "Pretrigger compound elementals, ", " events", &c7, 100, 0.5, 100.5, false},
      {159830, "Theta-phi hit efficiency for ", " events", &c5p, 30, 0.5, 30.5, true},
  };
  // An empty name books nothing but still advances k, so the coarse classes keep the ids of the
  // finer ones: 150860 and 150861 are followed by 150864 for GPLB.
  for (const Series& s : table)
    for (std::size_t k = 0; k < s.classes->size(); ++k)
      if (!(*s.classes)[k].empty())
        v.push_back({s.base + int(k), s.first + (*s.classes)[k] + s.second, s.nx, s.lo, s.hi, 0, 0, 0, s.errors});
}

// Nineteen detectors in four series give 76 records. A detector keeps its offset throughout, so CV
// has 150961, 159761, 159861 and 159961.
void dead_times(std::vector<Booking>& v) {
  struct Det {
    const char* name;
    // Added to the series base. The smallest is 61, which keeps these ids clear of the class
    // series, the TR data sizes and the live time rows, all of which use lower offsets in the same
    // hundreds.
    int offset;
  };
  // The offsets have gaps after TT, from 76 to 80 and from 80 to 82, so they cannot be worked out
  // from the place in the list.
  constexpr Det dets[] = {{"CV", 61}, {"CJ", 62}, {"CZ", 63}, {"TB", 64}, {"PB", 65}, {"EB", 66}, {"PE", 67},
                          {"EE", 68}, {"HT", 69}, {"HS", 70}, {"HP", 71}, {"MB", 72}, {"ME", 73}, {"FD", 74},
                          {"TR", 75}, {"TT", 76}, {"SI", 80}, {"SW", 82}, {"TE", 83}};
  struct Series {
    int base;
    const char* text;
    int nx;
    float lo, hi;
    bool errors;
  };
  // The first three series share one binning, with whole numbers at the bin centres, and can be
  // compared bin by bin. Only the history has its own axis and errors.
  constexpr Series table[] = {{150900, "Deadtime distribution, ", 50, 0.5, 50.5, false},
                              {159700, "Last deadtime distribution, ", 50, 0.5, 50.5, false},
                              {159800, "Current deadtime distribution, ", 50, 0.5, 50.5, false},
                              {159900, "Average deadtime history, ", 120, -4.0, 0.0, true}};
  for (const Series& s : table)
    for (const Det& d : dets)
      v.push_back({s.base + d.offset, std::string(s.text) + d.name, s.nx, s.lo, s.hi, 0, 0, 0, s.errors});
}

// Takes the histograms that follow no pattern, one row each with its full id.
void the_rest(std::vector<Booking>& v) {
  // Limits at half integers put whole numbers at bin centres: 24 bins from 0.5 to 24.5 give phi
  // bin n its own bin n, and 33 from -16.5 to 16.5 hold signed sectors with 0 in the middle. A
  // second group of bin count and limits makes a row two-dimensional, as in 140410 with 25 by 25
  // bins. Ids 149910, 149911, 159901 and 159902 must stay unused here, because standard_set takes
  // them.
  const Booking table[] = {
      {100400, "Number of HB strips hit in event", 100, -0.5, 199.5},
      {100401, "D(phi) between two highest-pt trks and HB hits", 100, 0.0, 3.142},
      {100402, "Mean no. strips/layer round two highest-pt trks", 100, 0.0, 10.0},
      {100403, "D(y) between two highest-pt trks and HE strips", 100, 0.0, 1000.0},
      {100404, "D(y) between two highest-pt trks and HE strips", 100, 0.0, 100.0},
      {100700, "HS Hits per readout channel NEAR", 36, 0.5, 36.5},
      {100701, "HS Hits per readout channel FAR", 36, 0.5, 36.5},
      {100702, "HS total strips/event GPMM sample", 100, -0.5, 99.5},
      {100703, "HS total strips/event FD bhabha sample", 100, -0.5, 99.5},
      {110700, "HP left hit map, BXRSA events", 168, 0.5, 169.5},
      {110701, "HP right hit map, BXRSA events", 168, 0.5, 169.5},
      {110702, "HP left hit map, EELHI.EERHI events", 168, 0.5, 169.5},
      {110703, "HP right hit map, EELHI.EERHI events", 168, 0.5, 169.5},
      {110704, "HP left hit energy, BXRSA events", 100, -5.0, 10.0},
      {110705, "HP right hit energy, BXRSA events", 100, -5.0, 10.0},
      {110706, "HP left hit energy, EELHI.EERHI events", 100, -5.0, 10.0},
      {110707, "HP right hit energy, EELHI.EERHI events", 100, -5.0, 10.0},
      {110708, "HP left total energy, BXRSA events", 100, -5.0, 20.0},
      {110709, "HP right total energy, BXRSA events", 100, -5.0, 20.0},
      {110710, "HP left total energy, EELHI.EERHI events", 100, -5.0, 20.0},
      {110711, "HP right total energy, EELHI.EERHI events", 100, -5.0, 20.0},
      {120700, "MB hit map (x=wire number)", 220, 0.5, 220.5},
      {120800, "MB trigger phi bins hit, as seen by TR", 24, 0.5, 24.5},
      {120801, "MB trigger phi bins hit, as simulated by MB", 24, 0.5, 24.5},
      {120802, "MB trigger phi bins seen by TR but not simulated", 24, 0.5, 24.5},
      {120803, "MB trigger phi bins simulated but not seen by TR", 24, 0.5, 24.5},
      {120804, "MB trigger error flags", 10, 0.5, 10.5},
      {130400, "ME track extrapolated radius at z=0 (x=cm)", 100, 0.0, 100.0},
      {130701, "ME Number of hits/strip plane", 96, 1.0, 97.0},
      {130702, "ME Number of clusters/event", 100, 0.0, 100.0},
      {130703, "ME Charge/cluster, parallel strips", 100, 0.0, 4000.0},
      {130704, "ME Charge/cluster, perp. strips", 100, 0.0, 4000.0},
      {130705, "ME No. strips/cluster, par. strips", 50, 0.0, 50.0},
      {130706, "ME No. strips/cluster, perp. strips", 50, 0.0, 50.0},
      {130710, "ME HV channels off", 48, 1.0, 49.0},
      {130711, "ME HV quadrants off", 12, 1.0, 13.0},
      {130712, "ME LV faults", 20, 1.0, 21.0},
      {130713, "MEcheck largest step found lt min", 100, 0.0, 100.0},
      {130714, "MEcheck ibadflg (no. bad planes/event)", 100, 0.0, 100.0},
      {130715, "MEcheck ibadflg and DAQ status OK", 100, 0.0, 100.0},
      {130716, "MEcheck bad (IQD-1)*16+IPL", 100, 0.0, 100.0},
      {130800, "ME trigger phi bins hit, as seen by TR", 96, 0.5, 96.5},
      {130801, "ME trigger phi bins hit, as sent by ME", 96, 0.5, 96.5},
      {130802, "ME trigger phi bins seen by TR but not sent", 96, 0.5, 96.5},
      {130803, "ME trigger phi bins sent but not seen by TR", 96, 0.5, 96.5},
      {130804, "ME trigger error flags", 10, 0.5, 10.5},
      {130810, "ME pretrigger phi bins hit, as seen by TR", 24, 0.5, 24.5},
      {130811, "ME pretrigger phi bins hit, as sent by ME", 24, 0.5, 24.5},
      {130812, "ME pretrigger phi bins seen by TR but not sent", 24, 0.5, 24.5},
      {130813, "ME pretrigger phi bins sent but not seen by TR", 24, 0.5, 24.5},
      {130820, "ME trigger phi bins with no pretrigger bit", 96, 0.5, 96.5},
      {130821, "ME pretrigger phi bins with no trigger bit", 24, 0.5, 24.5},
      {140400, "Maximum track pt/GeV (d0 < 2cm) FD tag triggers", 100, 0.0, 2.0},
      {140410, "FD Eclus/GeV left vs right, all evts EL.ER>21", 25, 0.0, 100.0, 25, 0.0, 100.0},
      {140411, "FD Eclus(left)/GeV, all evts EL>2 GeV", 30, 0.0, 120.0},
      {140412, "FD Eclus(right)/GeV, all evts ER>2 GeV", 30, 0.0, 120.0},
      {140413, "FD Sector(left), all evts EL>2 GeV", 16, 0.5, 16.5},
      {140414, "FD Sector(right), all evts ER>2 GeV", 16, 0.5, 16.5},
      {140420, "FD Sector(left) vs Sector(R), HOT events", 16, 0.5, 16.5, 16, 0.5, 16.5},
      {140421, "D-phi between L and R FD sectors, HOT events", 16, 0.5, 16.5},
      {140422, "FD Etotal/GeV L+R, HOT events", 60, 0.0, 240.0},
      {140423, "FD Emain/GeV L+R, HOT events", 60, 0.0, 240.0},
      {140424, "FD Etotbar/GeV normalised to 46 GeV, HOT events", 60, 0.0, 120.0},
      {140425, "FD Etotal/GeV L+R vs D-phi, HOT events", 16, 0.5, 16.5, 30, 0.0, 240.0},
      {140426, "FD Eclus(left)/GeV, HOT events", 30, 0.0, 120.0},
      {140427, "FD Eclus(right)/GeV, HOT events", 30, 0.0, 120.0},
      {140428, "FD Sector(left), HOT events", 16, 0.5, 16.5},
      {140429, "FD Sector(right), HOT events", 16, 0.5, 16.5},
      {140430, "FD Etotal L vs Sector L, BHABHA events", 16, 0.5, 16.5, 30, 0.0, 120.0},
      {140431, "FD Etotal R vs Sector R, BHABHA events", 16, 0.5, 16.5, 30, 0.0, 120.0},
      {140432, "FD Epre L vs Sector L, BHABHA events", 16, 0.5, 16.5, 30, 0.0, 120.0},
      {140433, "FD Epre R vs Sector R, BHABHA events", 16, 0.5, 16.5, 30, 0.0, 120.0},
      {140434, "FD Etotal/GeV L+R, BHABHA events", 60, 0.0, 240.0},
      {140435, "FD Emain/GeV L+R, BHABHA events", 60, 0.0, 240.0},
      {140436, "FD Sector(left), BHABHA events", 16, 0.5, 16.5},
      {140437, "FD Sector(right), BHABHA events", 16, 0.5, 16.5},
      {140438, "FD sectors(L-ve,R+ve), HOT events", 33, -16.5, 16.5},
      {140439, "FD sectors(L-ve,R+ve), BHABHA events", 33, -16.5, 16.5},
      {140440, "FD Eclus(left)/GeV, BHABHA events", 30, 0.0, 120.0},
      {140441, "FD Eclus(right)/GeV, BHABHA events", 30, 0.0, 120.0},
      {140450, "FF Counts per vernier setting for mosr recent IP6 scan", 20, 0.0, 20.0},
      {140451, "Livetime at each vernier scan point", 20, 0.0, 20.0},
      {140452, "Elapsed Time at each vernier scan point", 20, 0.0, 20.0},
      {140453, "FDFAR accidentals at each vernier point", 20, 0.0, 20.0},
      {140800, "Min energy/GeV in either end, FDSEG events", 55, 0.0, 110.0},
      {140801, "Min energy/GeV in either end, FDSEG.FDSUM events", 55, 0.0, 110.0},
      {140802, "Maximum lower-end energy/GeV, FDSUM events", 55, 0.0, 110.0},
      {140803, "Maximum lower-end energy/GeV, FDSUM.FDSEG events", 55, 0.0, 110.0},
      {140804, "FD trigger bit FD-TR transfer errors", 12, 0.5, 12.5},
      {140805, "FD pretrigger bit FD-TR transfer errors", 12, 0.5, 12.5},
      {149800, "FDSUM efficiency vs min energy/GeV in either end", 55, 0.0, 110.0, 0, 0, 0, true},
      {149801, "FDSEG efficiency vs max lower-end energy/GeV", 55, 0.0, 110.0, 0, 0, 0, true},
      {149900, "Recent FDFAR luminosity history (10**30 vs mins)", 120, -120.0, 0.0, 0, 0, 0, true},
      {149901, "TRLSC FDFAR lumi history (10**30 vs hrs)", 144, -24.0, 0.0, 0, 0, 0, true},
      {149902, "FDFAR-ndb scaler history (counts vs hours)", 144, -24.0, 0.0, 0, 0, 0, true},
      {149903, "FDFAR-ndb scaler rate history (counts vs hours)", 144, -24.0, 0.0, 0, 0, 0, true},
      {149904, "Filter acc-corrected FDFAR-ndb lumi history (10**30 vs hrs)", 144, -24.0, 0.0, 0, 0, 0, true},
      {149905, "Corrected acc-corrected FDFAR lumi history (10**30 vs hrs)", 144, -24.0, 0.0, 0, 0, 0, true},
      {149906, "FDFAR lumi / FDcalo lumi (vs hrs)", 144, -24.0, 0.0, 0, 0, 0, true},
      {149907, "FDFAR sliding scale factor", 144, -24.0, 0.0, 0, 0, 0, true},
      {149908, "FDFAR / FDcalo averaged over run (vs hrs)", 144, -24.0, 0.0, 0, 0, 0, true},
      {149909, "FDFAR / MHlumi averaged over run (vs hrs)", 144, -24.0, 0.0, 0, 0, 0, true},
      {149912, "FDFARA-ndb scaler history (counts vs hours)", 144, -24.0, 0.0, 0, 0, 0, true},
      {149913, "FDFARA-ndb scaler rate history (counts vs hours)", 144, -24.0, 0.0, 0, 0, 0, true},
      {149914, "Filter acc-uncorrected FDFAR-ndb lumi history (10**30 vs hrs)", 144, -24.0, 0.0, 0, 0, 0, true},
      {149915, "Corrected acc-uncorrected FDFAR lumi history (10**30 vs hrs)", 144, -24.0, 0.0, 0, 0, 0, true},
      {150700, "Number of elemental triggers fired, all events", 80, -0.5, 79.5},
      {150701, "Trigger SIM inputs fired on all events", 120, 0.5, 120.5},
      {150702, "Trigger standalone inputs, all events", 120, 0.5, 120.5},
      {150703, "Trigger compound elementals, all events", 100, 0.5, 100.5},
      {150704, "Good status: Trigger SIM inputs fired on all events", 120, 0.5, 120.5},
      {150705, "Number of elemental pretriggers fired, all evts", 40, -0.5, 39.5},
      {150706, "Pretrigger PAM inputs, all events", 64, 0.5, 64.5},
      {150707, "Pretrigger standalone inputs, all events", 64, 0.5, 64.5},
      {150708, "Pretrigger compound elementals, all events", 100, 0.5, 100.5},
      {150709, "Good status: Pretrigger PAM inputs fired on all events", 64, 0.5, 64.5},
      {150710, "Trigger hardware status bits, all events", 30, 0.5, 30.5},
      {150801, "Number of events of each type in GPTR histograms", 10, -0.5, 9.5},
      {150901, "Number of events of each type in GPPR histograms", 10, -0.5, 9.5},
      {159900, "Live time history (%) from BXRSA trigger rate", 144, -24.0, 0.0, 0, 0, 0, true},
      {159903, "Live time history (%) from BXRSA trigger rate", 288, -24.0, 0.0, 0, 0, 0, true},
  };
  // Copies the rows with their texts, so v does not depend on the local table.
  v.insert(v.end(), std::begin(table), std::end(table));
}

// Returns a reference to one list that lasts until the program ends, so a repeated MERTU2 does not
// rebuild it.
const std::vector<Booking>& bookings() {
  // The lambda runs on the first call only. A static local is initialised once, even if several
  // threads arrive together.
  static const std::vector<Booking> all = [] {
    std::vector<Booking> v;
    standard_set(v);
    class_series(v);
    dead_times(v);
    the_rest(v);
    // The blocks appended above interleave in id, so the order of the four calls does not matter
    // and the sort alone decides: 149910 from standard_set lands between 149909 and 149912 from
    // the_rest. std::sort promises no order among equal ids, so each id has to be unique.
    std::sort(v.begin(), v.end(), [](const Booking& a, const Booking& b) { return a.id < b.id; });
    return v;
  }();
  return all;
}

}  // namespace

// Books from 90100 up to 159983. No directory is set here, so the caller has to choose it
// beforehand.
void MERTU2() {
  for (const Booking& b : bookings()) {
    // A y bin count of 0 is the only mark of a one-dimensional record. The closing 0.0f asks HBOOK
    // for a full word per channel instead of packed contents.
    if (b.ny == 0) HBOOK1(b.id, title(b.words), b.nx, b.xlo, b.xhi, 0.0f);
    else HBOOK2(b.id, title(b.words), b.nx, b.xlo, b.xhi, b.ny, b.ylo, b.yhi, 0.0f);
    // HBARX acts on a histogram that exists, so it has to follow the booking. From then on HBOOK
    // keeps errors for the channels.
    if (b.errors) HBARX(b.id);
  }
}
