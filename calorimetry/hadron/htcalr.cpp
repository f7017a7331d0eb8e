// The tower (HT) and strip (HS) calibration structures under the calibration
// header: the cards, the per-run refresh from the database or the defaults,
// the report of where each constant set came from and the copy of the strip
// constants into /HCCCOM/; the decoding of tower words and the hot strips.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "calib/qo/qo.hpp"
#include "calorimetry/hadron/hc.hpp"
#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/rz.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

const float THETOW[kTowers] = {2.717f, 2.582f, 2.446f, 2.338f, 2.25f,  2.155f, 2.055f, 1.949f, 1.839f, 1.726f, 1.571f,
                               1.416f, 1.302f, 1.192f, 1.087f, 0.986f, 0.892f, 0.804f, 0.696f, 0.559f, 0.424f};
const float DTHETO[kTowers] = {0.064f, 0.071f, 0.066f, 0.042f, 0.046f, 0.049f, 0.051f, 0.054f, 0.056f, 0.058f, 0.097f,
                               0.058f, 0.056f, 0.054f, 0.051f, 0.049f, 0.046f, 0.042f, 0.066f, 0.071f, 0.064f};

namespace {

using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;
using zebra::bank::nl;

constexpr const char* kOrigin[5] = {"", " from VNCAL", " from flat file", " from default", " from Constants record"};
constexpr int kFromDatabase = 1, kFromDefault = 3, kFromConstants = 4;

// TOWCAL: ADC counts per GeV of the barrel towers 3-19.
constexpr float kTowcal[17] = {91, 91, 91, 91, 89, 89, 89, 68, 68, 68, 89, 89, 89, 91, 91, 91, 91};

struct BankKind {
  const char* name;
  int words, io;   // io 2 integer, 3 real
};

// One calibration structure: HT or HS.
struct Structure {
  const char* code;             // "HT", "HS"
  const char* top;              // HTCT, HSCT
  const char* title;
  int dac_link, top_entry, dump_word;
  const char* dir;              // database directory below the top
  int max_dirs;
  std::vector<BankKind> banks;  // by link
  fortran::Common<5>& inco;
  const char* inco_name;
  void (*defaults)(const BankKind&, int l);
  void (*fill)();
};

bool g_reported[2] = {false, false};

int dac() { return live(RCLINK.I(lk::kDAC)) ? RCLINK.I(lk::kDAC) : 0; }
bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }
std::string pad4(const std::string& s) {
  std::string t = s.substr(0, std::min<size_t>(4, s.size()));
  t.resize(4, ' ');
  return t;
}

void ht_defaults(const BankKind& b, int l) {
  const std::string n = b.name;
  if (n == "HTAD") {
    const float c = CRO.I(cro::kExperiment) < 1000 ? 109.0f : 32.8f;
    for (int k = 1; k <= b.words; ++k) Q(l + k) = c;
  } else if (n == "HTA1") {
    for (int k = 1; k <= b.words; ++k) Q(l + k) = 1.0f;
  } else if (n == "HTHT") {
    IQ(l + 1) = 46, IQ(l + 2) = 20, IQ(l + 3) = 50;
  } else if (n == "HTVS") {
    for (int k = 4; k <= b.words; ++k) IQ(l + k) = -1;
  } else if (n == "HTGG") {
    Q(l + 1) = 30.0f, Q(l + 2) = 4000.0f;
  }
}

constexpr float kStripDefaults[19] = {3.1f, 4.1f, 4.1f, 5.1f, 9.1f, 3.1f, 1.1f,  40.0f, 5.5f, 50.0f,
                                      0.25f, 0.1f, 10.0f, 20.0f, 20.0f, 6.0f, 0.25f, 5.1f, 2.1f};

void hs_defaults(const BankKind& b, int l) {
  const std::string n = b.name;
  if (n == "HSBC" || n == "HSEC") {
    for (int k = 1; k <= 19; ++k) Q(l + k) = kStripDefaults[k - 1];
  } else if (n == "HSBH") {
    IQ(l + 1) = 826474559;
  } else if (n == "HSEH") {
    IQ(l + 1) = 1267138605, IQ(l + 2) = 1418002433;
  }
}

void refill(const Structure& s, int32_t* area) {
  const int top = link(dac(), s.dac_link);
  area[0] = live(top) ? top : 0;
  for (size_t j = 1; j <= s.banks.size(); ++j) {
    const int l = zebra::bank::down(area[0], static_cast<int>(j));
    area[j] = live(l) ? l : 0;
  }
}

int32_t* area_of(const Structure& s) { return s.code[1] == 'T' ? &HTCLNK.I(1) : &HSCLNK.I(1); }

void report_origins(const Structure& s) {
  int32_t* area = area_of(s);
  refill(s, area);
  bool& first = g_reported[s.code[1] == 'T' ? 0 : 1];
  const std::string routine = std::string(s.code) + "CFIL";
  for (size_t j = 1; j <= s.banks.size(); ++j) {
    const int l = area[j];
    if (l == 0) continue;
    const int idn = IQ(l - 5);
    if (!first || idn != kFromConstants) {
      const char* text = idn >= 1 && idn <= 4 ? kOrigin[idn] : "";
      REPORT(routine, 1, Severity::info, std::string(s.banks[j - 1].name) + text);
      IQ(l - 5) = kFromConstants;
    }
  }
  first = true;
}

// Words k of a bank, 0 beyond it.
float rw(int l, int k) { return zebra::bank::rword(l, k); }
int32_t trunc(float x) { return zebra::bank::int_part(x); }

void ht_fill() {
  const int gg = HTCLNK.I(6);
  HCCCOM.R(hcc::kScale) = rw(gg, 1);
  HCCCOM.R(hcc::kHtgg2) = rw(gg, 2);
}

void hs_fill() {
  const int bc = HSCLNK.I(2), ec = HSCLNK.I(3);
  const float scale = HCCCOM.R(hcc::kScale) != 0 ? 30.0f / HCCCOM.R(hcc::kScale) : 1.0f;
  for (int k = 0; k < 5; ++k) {
    HCCCOM.I(20 + k) = trunc(rw(bc, 3 + k));
    HCCCOM.I(27 + k) = trunc(rw(ec, 3 + k));
  }
  HCCCOM.I(25) = 5, HCCCOM.I(26) = 2, HCCCOM.I(32) = 5, HCCCOM.I(33) = 2;
  for (int k = 0; k < 3; ++k) {
    HCCCOM.R(34 + k) = rw(bc, 8 + k);
    HCCCOM.R(41 + k) = rw(ec, 8 + k);
  }
  HCCCOM.R(37) = rw(bc, 11) * scale, HCCCOM.R(44) = rw(ec, 11) * scale;
  HCCCOM.R(38) = rw(bc, 12), HCCCOM.R(45) = rw(ec, 12);
  HCCCOM.I(39) = trunc(rw(bc, 1)), HCCCOM.I(40) = trunc(rw(bc, 2));
  HCCCOM.I(46) = trunc(rw(ec, 1)), HCCCOM.I(47) = trunc(rw(ec, 2));
  for (int k = 0; k < 4; ++k) {
    HCCCOM.R(48 + k) = rw(bc, 13 + k);
    HCCCOM.R(53 + k) = rw(ec, 13 + k);
  }
  HCCCOM.R(52) = rw(bc, 17) * scale, HCCCOM.R(57) = rw(ec, 17) * scale;
}

const Structure kHT{"HT", "HTCT", "HT Calibration Structure", 9, 9, hcc::kHTCDUMP, "HTOF", 5,
                    {{"HTAD", 1008, 3}, {"HTA1", 1008, 3}, {"HTHT", 5, 2}, {"HTVS", 43, 2}, {"HTGG", 10, 3}},
                    HTINCO, "/HTINCO/", ht_defaults, ht_fill};
const Structure kHS{"HS", "HSCT", "HS Calibration Structure", 10, 10, hcc::kHSCDUMP, "HSOF", 4,
                    {{"HSBC", 19, 3}, {"HSEC", 19, 3}, {"HSBH", 1, 2}, {"HSEH", 2, 2}},
                    HSINCO, "/HSINCO/", hs_defaults, hs_fill};

void cain(const Structure& s, const std::string& chtop, const int32_t* keys, const std::string& chopt) {
  MZLINT(ixstor(), s.inco_name, s.inco.I(1), s.inco.I(3), s.inco.I(5));
  const std::string dir = "//" + pad4(chtop) + "/" + s.dir;
  RZCDIR(dir, " ");
  std::vector<std::string> names;
  int n = 0;
  if (IQUEST(1) == 0) RZRDIR(s.max_dirs, names, n);
  n = std::min<int>({n, static_cast<int>(names.size()), s.max_dirs});
  bool any = false;
  const std::string routine = std::string(s.code) + "CAIN";
  for (int i = 0; i < n; ++i) {
    const std::string name = pad4(names[static_cast<size_t>(i)]);
    s.inco.I(3) = 0;
    QOFLAG.I(qoflag::kReadLast) = 0;
    QOGET(ixcons(), s.inco.I(3), 1, dir + "/" + name, keys, chopt);
    if (QOFLAG.I(qoflag::kReadLast) != 0 && live(s.inco.I(3))) {
      any = true;
      for (size_t j = 1; j <= s.banks.size(); ++j) {
        if (name != s.banks[j - 1].name || !live(s.inco.I(3))) continue;
        // Without the top bank (booked by the run refresh) the record has
        // nowhere to go.
        if (zebra::bank::ns(link(dac(), s.dac_link)) < static_cast<int>(j)) {
          REPORT(routine, 2, Severity::error,
                 fortran::format("New record ", fortran::A(name), " not kept: no ", fortran::A(s.top), " bank"));
          break;
        }
        int32_t old = link(link(dac(), s.dac_link), static_cast<int>(j));
        if (live(old)) MZDROP(ixstor(), old, "L");
        int32_t sup = link(dac(), s.dac_link);
        ZSHUNT(ixstor(), s.inco.I(3), sup, -static_cast<int>(j), 0);
        IQ(link(link(dac(), s.dac_link), static_cast<int>(j)) - 5) = kFromDatabase;
        s.inco.I(3) = 0;
      }
      // A record that names no bank of the structure is not kept.
      if (live(s.inco.I(3))) MZDROP(ixstor(), s.inco.I(3), "L");
    } else if (QOFLAG.I(qoflag::kError) != 0) {
      REPORT(routine, 1, Severity::error,
             fortran::format("New record ", fortran::A(name), " not retrieved, code ",
                             fortran::I(3, QOFLAG.I(qoflag::kError))));
    }
  }
  QOFLAG.I(qoflag::kReadLast) = any ? 1 : 0;
  s.inco.I(1) = 0;
}

void cadf(const Structure& s) {
  int32_t top = link(dac(), s.dac_link);
  if (!live(top)) return;
  for (size_t j = 1; j <= s.banks.size(); ++j) {
    top = link(dac(), s.dac_link);
    if (live(link(top, static_cast<int>(j)))) continue;
    const BankKind& b = s.banks[j - 1];
    int32_t l = 0;
    MZBOOK(ixcons(), l, top, -static_cast<int>(j), b.name, 0, 0, b.words, b.io, 0);
    s.defaults(b, l);
    IQ(l - 5) = kFromDefault;
  }
}

void calr(const Structure& s) {
  bool fresh = false;
  if (dac() == 0) return;
  const int nlinks = static_cast<int>(s.banks.size());
  int32_t top = link(dac(), s.dac_link);
  if (!live(top)) {
    int32_t l = 0;
    MZBOOK(ixcons(), l, RCLINK.I(lk::kDAC), -s.dac_link, s.top, nlinks, nlinks, 0, 2, 0);
    fresh = true;
  } else if (nl(top) < nlinks) {
    MZPUSH(ixstor(), top, nlinks - nl(top), 0, "I");
    fresh = true;
  }
  if (QOFLAG.I(qoflag::kRefresh) == 1) fresh = true;
  // The first refresh of the job always fills /HCCCOM/, also when the
  // structure came complete with the run constants of the data.
  if (!g_reported[s.code[1] == 'T' ? 0 : 1]) fresh = true;
  const std::string chtop = RCHTOP[s.top_entry];
  if (!blank(chtop)) {
    int32_t keys[9] = {};   // the retrieval reads the key vector to its type word
    keys[0] = CRO.I(cro::kExperiment), keys[1] = CRO.I(cro::kRun), keys[2] = CRO.I(cro::kEvent);
    cain(s, chtop, keys, "E");
    if (QOFLAG.I(qoflag::kReadLast) == 1)
      fresh = true;
    else if (QOFLAG.I(qoflag::kError) != 0)
      REPORT(std::string(s.code) + "CALR", 8, Severity::warning,
             std::string(s.code) + " calibration structure not read in");
  }
  if (!fresh) return;
  cadf(s);
  report_origins(s);
  s.fill();
  if (HCCCOM.I(s.dump_word) > 0) DZSHOW(s.title, ixstor(), link(dac(), s.dac_link), "V", 0, 0, 0, 0);
}

void declare_cards(const char* hist, int hist_word, const char* dump, int dump_word) {
  HCCCOM.I(hist_word) = 0;
  HCCCOM.I(dump_word) = 0;
  FFKEY(hist, HCCCOM.at(hist_word), 1, "INTEGER");
  FFKEY(dump, HCCCOM.at(dump_word), 1, "INTEGER");
  HCCCOM.I(hcc::kIoch) = hc::ioch_words()[0];
}

}  // namespace

const int32_t* hc::ioch_words() {
  static int32_t io[4] = {};
  static const bool made = (MZIOCH(io, 4, "*I-F"), true);
  (void)made;
  return io;
}

void hc::reset_state() { g_reported[0] = g_reported[1] = false; }
XTAVO_JOB_RESET(hc::reset_state, kProcessor)

void HTINIT() { declare_cards("HTHIST", hcc::kHTHIST, "HTCDUMP", hcc::kHTCDUMP); }
void HSINIT() { declare_cards("HSHIST", hcc::kHSHIST, "HSCDUMP", hcc::kHSCDUMP); }

void HTSETR() {
  if (HTCLNK.I(1) == 0) MZLINK(ixstor(), "/HTCLNK/", HTCLNK.I(1), HTCLNK.I(1), HTCLNK.I(6));
}
void HSSETR() {
  if (HSCLNK.I(1) == 0) MZLINK(ixstor(), "/HSCLNK/", HSCLNK.I(1), HSCLNK.I(1), HSCLNK.I(5));
}

void HTCALR() { calr(kHT); }
void HSCALR() { calr(kHS); }
void HTCAIN(const std::string& chtop, const int32_t* keys, const std::string& chopt) { cain(kHT, chtop, keys, chopt); }
void HSCAIN(const std::string& chtop, const int32_t* keys, const std::string& chopt) { cain(kHS, chtop, keys, chopt); }
void HTCADF() { cadf(kHT); }
void HSCADF() { cadf(kHS); }
void HTCFIL() {
  report_origins(kHT);
  kHT.fill();
}
void HSCFIL() {
  report_origins(kHS);
  kHS.fill();
}

void HTUNPT(int32_t ihtea, int& iside, int& ihw, int& itow, int& ilow, float* geom, int& ierr) {
  iside = ihtea / (1 << 27);
  ihw = (ihtea % (1 << 27)) / (1 << 21);
  itow = (ihtea % (1 << 21)) / (1 << 16);
  ilow = ihtea % (1 << 16);
  if ((iside != 1 && iside != 2) || ihw < 1 || ihw > kHalfWedges || itow < 1 || itow > kTowers) {
    REPORT("HTUNPT", 1, Severity::error, hc::raw_error("Raw data error: IHTEA=", ihtea));
    ierr = 1;
    return;
  }
  const float pi = 3.14159265f;
  geom[0] = THETOW[itow - 1];
  geom[1] = DTHETO[itow - 1];
  geom[2] = (static_cast<float>(ihw) - 0.5f) * pi / 24;
  geom[3] = pi / 48;
  geom[6] = static_cast<float>(ihw);
  geom[7] = static_cast<float>(itow);
  ierr = 0;
}

void HTCALE(int32_t iraw, int ihw, int itow, float& eadc, float& e) {
  const int adc = iraw / 65536;
  eadc = static_cast<float>(adc);
  e = 0;
  if (ihw < 1 || ihw > kHalfWedges || itow < 1 || itow > kTowers) return;
  refill(kHT, &HTCLNK.I(1));
  const int x = CRO.I(cro::kExperiment);
  const bool barrel = itow >= 3 && itow <= 19;
  float c = zebra::bank::rword(HTCLNK.I(2), kTowers * (ihw - 1) + itow);
  if (x % 1000 > 7 && barrel) c = kTowcal[itow - 3];
  // A zero constant gives no energy rather than an infinite one.
  e = c != 0 ? static_cast<float>(adc) / c : 0.0f;
  if (x < 1000 && barrel) {
    if (x < 8) {
      e *= ihw <= 24 ? 1.076f : 0.933f;
    } else if (ihw < 25) {
      e /= 1.0f - 0.15f * std::sin((7.5f * static_cast<float>(ihw) - 3.75f) * 3.14159265f / 180.0f);
    } else {
      e *= 0.92f;
    }
  }
  const int hot = HTCLNK.I(4);
  for (int g = 0; 5 * g + 3 <= nd(hot); ++g) {
    if (IQ(hot + 5 * g + 1) == ihw && IQ(hot + 5 * g + 2) == itow && adc < IQ(hot + 5 * g + 3)) {
      e = -1.0f;
      return;
    }
  }
}

bool HSHOTS(int32_t icode, int l) {
  if (l == 0 || !live(l)) return false;
  for (int k = 1; k <= nd(l); ++k)
    if (IQ(l + k) == icode) return true;
  return false;
}
