// The test-beam histograms: per detector (ladders 1-6 of the beam telescope)
// pedestals, noise, coherent noise, clusters and signal-to-noise, signals of
// single channels, two ntuples, and the channels of every event packed two a
// word into a compressed file on unit 76.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "tracking/silicon/detail/siutil.hpp"

namespace {

using fortran::F;
using fortran::I;
using si::detail::cluster_channels;
using si::detail::debug;
using si::detail::event_si;
using si::detail::ladder_count;
using si::detail::nint;
using zebra::bank::down;
using zebra::bank::iword;
using zebra::bank::live;
using zebra::bank::ns;

constexpr int kUnit = 76;
constexpr int kDetectors = 6;
// Marks a channel that is off or absent in the two images. Later tests compare with it exactly,
// which works because this same constant is what gets stored.
constexpr float kOff = -999;

// The extra cards of the set in /SIEXCC/.
float excluded(int d, int k) { return SIEXCC.R(sie::kExc + 10 * (d - 1) + k - 1); }
bool flag(int w) { return SIEXCC.I(w) != 0; }
bool sidbug() { return flag(sie::kDbug); }
bool rclf() { return flag(sie::kRclf); }
bool ntup() { return flag(sie::kNtup); }
bool comp() { return flag(sie::kComp); }
bool nohi() { return flag(sie::kNohi); }
bool oswi(int d) { return d >= 1 && d <= kDetectors && flag(sie::kOswi + d - 1); }
int& oinc() { return SIEXCC.I(sie::kOinc); }
float obin(int k) { return SIEXCC.R(sie::kObin + k - 1); }
int& ocha(int k) { return SIEXCC.I(sie::kOcha + k - 1); }
int cchi(int k) { return SIEXCC.I(sie::kCchi + k - 1); }

float table(int first, int c, int l) {
  return si::detail::in_tables(c, l) ? SILPED.R(si::detail::ped_word(first, c, l)) : 0.0f;
}
float coherent(int l, int c) {
  return si::detail::in_tables(c, l) ? si::detail::silnoi(2, si::detail::chip_index(l, c)) : 0.0f;
}
void h1(int id, const std::string& t, int n, float lo, float hi) { SIHBK1(id, t, n, lo, hi, 0); }
void fill(int id, float x, float w = 1) { SIFILL(id, x, 0, w); }
void say(const std::string& line) { fortran::uwrite_line(6, line); }
// List-directed values as gfortran writes them: integers in 12 columns,
// logicals as T or F after a blank, reals in 15 columns and a separator.
std::string listed(int v) { return fortran::format(I(12, v)); }
std::string listed_flags(int first, int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += flag(first + k) ? " T" : " F";
  return s;
}
std::string listed_real(float v) { return fortran::format(fortran::G(15, 7, v), fortran::X(2)); }

// The compressed file's channel range of detector d (1-6).
int first_channel(int d) { return 128 * cchi(2 * d - 1) - 127; }
// Chips hold 128 channels and are numbered from 1: a chip range of 2 to 4 gives channels 129 to
// 512.
int last_channel(int d) { return 128 * cchi(2 * d); }

// What lasts from one event to the next. online is decided on the first event alone and then kept,
// noise_warned lets the noise warning through once, and compressed starts from the card but falls
// back to false when the file does not open. raw and corrected are reset for each event.
struct State {
  bool first_call = true, first_event = true, online = false, noise_warned = false;
  bool one_channel = false, compressed = false;
  std::vector<float> raw, corrected;  // 640 channels of each ladder code
} st;

// Ladder and channel both count from 1: ladder 2, channel 1 is element 640. There is no range
// check here, so callers must have limited both first.
float& image(std::vector<float>& v, int l, int c) { return v[size_t((l - 1) * sich::kChannels + c - 1)]; }

bool in_excluded(int d, float p) {
  if (d < 1 || d > kDetectors) return false;
  // Each detector has five pairs, low and high edge side by side. The low edge belongs to the
  // range and the high edge does not: with the pair 100, 110 a position of 100.0 or 109.9 is
  // excluded and 110.0 is kept.
  for (int r = 1; r <= 9; r += 2)
    if (excluded(d, r) <= p && p < excluded(d, r + 1)) return true;
  return false;
}

// Mean noise over a cluster's channels and the root of their variance sum.
void cluster_noise(int d, const std::vector<int>& ch, float& mean, float& quad) {
  // Variances of 4 and 9 give a mean noise of (2 + 3) / 2 = 2.5 and a quadrature noise of
  // sqrt(13), about 3.61. An empty cluster, or one without a positive variance, gives 0 for both,
  // and the callers test for that before they divide.
  double s = 0, v = 0;
  for (int c : ch) {
    const float var = table(silped::kRunningVar, c, d);
    s += var > 0 ? std::sqrt(var) : 0.0, v += var;
  }
  mean = ch.empty() ? 0.0f : static_cast<float>(s / double(ch.size()));
  quad = v > 0 ? static_cast<float>(std::sqrt(v)) : 0.0f;
}
// The running noise is not that of the clusters' channels with online
// pedestals or a pedestal update: the job stops.
void check_noise_source(int which) {
  // cluster_noise reads the running variances, so the check passes only without online pedestals
  // and with the update switch at zero. Otherwise the message carries which, to tell the two
  // calling places apart.
  if (!st.online && SILOGI.I(silogi::kPupd) == 0) return;
  say(" Noise used in signal-to-noise is wrong (" + std::to_string(which) + ")");
  say(" Need to pull it from +ISILIN");
  ZEND();
}

void open_compressed() {
  if (fortran::uopen(kUnit, {.file = "", .status = fortran::FileStatus::New, .form = fortran::FileForm::Unformatted}) !=
      fortran::kIoOk) {
    st.compressed = false;
    return REPORT("SIHIS1", 5, Severity::fatal, "(COMPERR) Compressed format data file did not open");
  }
  REPORT("SIHIS1", 5, Severity::info, "Compressed format data opened OK.");
  // The first record has 50 words: the first and last channels of detectors 1 to 6 in the leading
  // twelve, then zeros. Detector 3 uses elements 4 and 5. The ladder records carry no channel
  // numbers, so a reader needs these ranges to unpack them.
  std::vector<int32_t> head(50, 0);
  for (int d = 1; d <= kDetectors; ++d) head[size_t(2 * d - 2)] = first_channel(d), head[size_t(2 * d - 1)] = last_channel(d);
  auto put = [](const std::vector<int32_t>& w) {
    fortran::uwrite_record(kUnit, {reinterpret_cast<const uint8_t*>(w.data()), w.size() * sizeof(int32_t)});
  };
  put(head);
  put({1});
  std::string chips = fortran::format(fortran::X(1), fortran::A(9, "SICCHI = "));
  std::string chans = fortran::format(fortran::X(1), fortran::A(9, "SICCHA = "));
  for (int d = 1; d <= kDetectors; ++d) {
    chips += fortran::format(I(4, cchi(2 * d - 1)), I(4, cchi(2 * d)), fortran::X(2));
    chans += fortran::format(I(4, first_channel(d)), I(4, last_channel(d)), fortran::X(2));
  }
  say("");
  say(" Compressed Data File CHIP ranges:");
  say(chips);
  say(" Compressed Data File CHANNEL ranges:");
  say(chans);
}

// One record per ladder: the raw image of the detector's range, two channels a word.
void write_compressed() {
  for (int d = 1; d <= ladder_count(); ++d) {
    std::vector<int32_t> w;
    // Only the six detectors have a range; other ladders write empty records.
    if (d <= kDetectors) {
      // Channels 1 to 640 give k = 641 / 2 = 320 words. A range that ends before it starts gives
      // no words, and the ladder's record is written empty.
      const int a = first_channel(d), b = last_channel(d), k = (b + 2 - a) / 2;
      for (int j = 0; j < k; ++j) {
        const int c = a + 2 * j;
        auto at = [&](int ch) { return ch >= 1 && ch <= sich::kChannels ? nint(image(st.raw, d, ch)) : 0; };
        // The lower channel goes into the low half and the next one into the high half, as 16-bit
        // two's complement: 100 and -999 pack to 0xFC190064. Channels outside the table go in as
        // 0, those that are off as -999.
        const uint32_t lo = static_cast<uint32_t>(at(c)) & 0xFFFFu, hi = static_cast<uint32_t>(at(c + 1)) & 0xFFFFu;
        w.push_back(static_cast<int32_t>(lo | (hi << 16)));
      }
    }
    fortran::uwrite_record(kUnit, {reinterpret_cast<const uint8_t*>(w.data()), w.size() * sizeof(int32_t)});
  }
}

// Runs once per set: books the histograms, limits the one-channel cards, books the ntuples and
// opens the compressed file. debug() governs the printout alone, so a step that changes state must
// stay outside those blocks.
void first_call() {
  st.first_call = false;
  if (debug()) {
    REPORT("SIHIS1", 1, Severity::info, "Histograms for test beam analysis");
    say(" SIEXCN - Excluded channel ranges");
    for (int d = 1; d <= kDetectors; ++d)
      for (int r = 1; r <= 9; r += 2)
        if (excluded(d, r) >= 0)
          say(fortran::format(fortran::X(1), I(3, d), I(3, r), "  CHAN  ", F(7, 1, excluded(d, r)),
                              F(7, 1, excluded(d, r + 1))));
    say(" SIDBUG" + listed_flags(121, 6));
    say(" SIRCLF" + listed_flags(128, 1));
    say(" SINTUP" + listed_flags(129, 1));
    say(" SICOMP" + listed_flags(130, 1));
    say(" SINOHI" + listed_flags(131, 1));
  }
  for (int d = 1; d <= kDetectors; ++d) {
    const std::string det = " (Detector " + std::to_string(d) + ")";
    // Identifiers are 1000 times the detector plus a fixed number, so 3011 is the noise per
    // channel of detector 3. SIHIS1 builds the same sums when it fills, so both places must change
    // together.
    const int b = 1000 * d;
    h1(b + 10, "Pedestals/channel" + det, 640, 0, 640);
    h1(b + 11, "Noise/channel" + det, 640, 0, 640);
    h1(b + 12, "Pedestals" + det, 100, 0, d == 2 || d == 5 ? 1000 : 1200);
    h1(b + 13, "Noise" + det, 100, 0, 15);
    if (nohi()) continue;
    h1(b + 102, "Number of channels/cluster" + det, 20, 0, 20);
    h1(b + 103, "Cluster pulse height sum" + det, 100, 0, 200);
    h1(b + 104, "Cluster position" + det, 640, 0, 640);
    h1(b + 105, "Number of clusters" + det, 10, 0, 10);
    h1(b + 205, "Number of good clusters" + det, 10, 0, 10);
    h1(b + 106, "Signal/noise" + det, 100, 0, 100);
    h1(b + 206, "Noise used in S/N" + det, 100, 0, 15);
    h1(b + 306, "Signal/noise quadrature" + det, 100, 0, 100);
    h1(b + 406, "Quadrature noise used in S/N" + det, 100, 0, 15);
    h1(b + 107, "All cluster pulse heights" + det, 100, 0, 200);
    h1(b + 207, "All cluster positions" + det, 640, 0, 640);
  }
  if (!nohi()) {
    h1(1014, "Pedestals versus time (Channel 100)", 1000, 0, 1000);
    h1(1015, "Coherent noise vs time (Channel 100)", 1000, 0, 1000);
    h1(1016, "Pulse height vs time (Channel 100)", 1000, 0, 1000);
    h1(1019, "Noise vs time (Channel 100)", 1000, 0, 1000);
    h1(1017, "Corrected pulse height (Fixed ped)", 100, -20, 20);
    h1(1018, "Corrected pulse height (Dynamic ped)", 100, -20, 20);
    h1(1020, "Number of channels off", 100, 20, 120);
    h1(1021, "Number of hits        ", 100, 0, 100);
    for (int i = 1; i <= 15; ++i) h1(100 + i, "Coherent noise (Chip " + std::to_string(i) + ")", 100, -20, 80);
    const char* what[5] = {"S in S/N", "S/N", "N in S/N", "S/N Quad", "QN in S/QN"};
    const float top[5] = {200, 100, 15, 100, 15};
    for (int g = 0; g < 5; ++g)
      for (int n = 1; n <= 4; ++n) {
        std::string t = std::string(what[g]) + " Nclus " + (n < 4 ? "= " + std::to_string(n) + " " : ">= 4");
        t += (g == 1 && n == 4 ? "  " : " ") + std::string("(Detector 1)");
        h1(7101 + 10 * g + n - 1, t, 100, 0, top[g]);
      }
  } else if (debug()) {
    REPORT("SIHIS1", 2, Severity::info, "No cluster histograms since SINOHI(1) TRUE");
  }
  // The limits are written back to the common block, so booking and filling see the same values.
  // At least 1 keeps the channel sum from being empty, and at most 9 fits the one-digit field in
  // the titles.
  oinc() = std::clamp(oinc(), 1, 9);
  // Keeps the one-channel sums inside the image arrays, which have no range check of their own.
  for (int d = 1; d <= kDetectors; ++d) ocha(2 * d - 1) = std::max(ocha(2 * d - 1), 1), ocha(2 * d) = std::min(ocha(2 * d), 640);
  if (debug()) {
    say(" One-channel signal histogram parameters");
    say(" SIOSWI = " + listed_flags(132, 6));
    say(" SIOINC = " + listed(oinc()));
    say(" SIOBIN = " + listed_real(obin(1)) + listed_real(obin(2)) + listed_real(obin(3)));
    std::string cha = fortran::format(fortran::X(1), fortran::A(9, "SIOCHA = "));
    for (int k = 1; k <= 12; ++k) cha += fortran::format(I(4, ocha(k)));
    say(cha);
  }
  st.one_channel = false;
  for (int d = 1; d <= kDetectors; ++d) st.one_channel = st.one_channel || oswi(d);
  if (st.one_channel) {
    if (debug()) REPORT("SIHIS1", 3, Severity::info, "One-channel signal histograms on");
    for (int d = 1; d <= kDetectors; ++d) {
      if (!oswi(d)) continue;
      // Each histogram is named after the last channel of its sum: with oinc = 3 and a range from
      // 10, the first is channel 12, which adds 10, 11 and 12. For detector 1 its identifier is
      // 11012.
      for (int c = oinc() - 1 + ocha(2 * d - 1); c <= ocha(2 * d); ++c) {
        const std::string t = fortran::format(" Signal ", I(1, oinc()), " ladder ", I(1, d), " channel ", I(3, c));
        h1(10000 + 1000 * d + c, t, nint(obin(1)), obin(2), obin(3));
      }
    }
  }
  if (ntup()) {
    if (debug()) REPORT("SIHIS1", 4, Severity::info, "Ntuples for test beam analysis");
    HBOOKN(5, "SI Ntuple 5 - Cuts for test-beam", 25, " ", 25000,
           {"Vers", "L_PEDS", "L_NOIC", "ssig1", "neig1", "nsig1", "ssig2", "neig2", "nsig2", "ssig3", "neig3",
            "nsig3", "ssig4", "neig4", "nsig4", "ssig5", "neig5", "nsig5", "ssig6", "neig6", "nsig6", "sigcoh",
            "L_MEDI", "sigped", "wgtped"});
    std::array<float, 25> row{};
    const int vr = CRVER.I(141);  // 100 version + release of the SI banner
    // A value of 312 becomes 3.012: the version is the integer part and the release is in
    // thousandths.
    row[0] = float(vr / 100) + float(vr % 100) / 1000.0f;
    for (int d = 1; d <= kDetectors; ++d) {
      // The cuts come in two groups ten words apart, one for detectors 1 to 3 and one for 4 to 6.
      // Detector 5 reads words 13, 17 and 14 into columns 16 to 18.
      const int o = d <= 3 ? 0 : 10;
      row[size_t(3 * d)] = SIFFRD.R(sif::value(sif::kCuts, 3 + o));
      row[size_t(3 * d + 1)] = float(SIFFRD.I(sif::value(sif::kCuts, 7 + o)));
      row[size_t(3 * d + 2)] = SIFFRD.R(sif::value(sif::kCuts, 4 + o));
    }
    HFN(5, row.data());
    HBOOKN(6, "SI Ntuple 6 - Test beam clusters", 13, " ", 13000,
           {"RUEB", "EVNO", "Ncle", "Lad", "Ncla", "Pos", "Sig", "Noi", "SN", "Noq", "SNQ", "Wid", "Nch"});
  }
  st.compressed = comp();
  if (st.compressed) open_compressed();
}

}  // namespace

// Handles one event. The raw data list at link 3 of the event bank supplies the channel images,
// which feed the one-channel sums and the compressed file; the cluster chain at link 2 feeds the
// cluster histograms and ntuple 6. Booking has to come before the first fill, so first_call runs
// ahead of all of this.
void SIHIS1() {
  const int revnt = CRO.I(cro::kEventsRead);
  if (sidbug()) say(" *** SIHIS1:  IREVNT =" + listed(revnt));
  hbook::enter_directory("SI/SIHIS1");
  if (st.first_call) first_call();
  if (rclf()) {
    SIRCLU();
    REPORT("SIHIS1", 5, Severity::warning, "The bad-cluster flag is set by original cluster finder");
  }
  // Entered again so that the fills below find their histograms whatever directory SIRCLU leaves
  // current.
  hbook::enter_directory("SI/SIHIS1");
  const int si = event_si();
  const int sild0 = live(si) && ns(si) >= 3 ? down(si, 3) : 0;
  const int nl = ladder_count();
  if (!nohi()) {
    for (int l = sild0; live(l); l = LQ(l)) {
      if (iword(l, 1) != 1) continue;
      for (int i = 0; i < si::detail::list_entries(l); ++i) {
        // An entry is six words after a five-word header: channel, raw value, pedestal, noise,
        // coherent noise and corrected value at w + 1 to w + 6.
        const int w = l + 5 + 6 * i;
        if (nint(Q(w + 1)) != 100 || Q(w + 2) <= kOff) continue;
        const float x = float(revnt), raw = Q(w + 2), coh = coherent(1, 1);
        fill(1014, x, table(silped::kRunning, 100, 1));
        fill(1015, x, coh);
        fill(1016, x, raw);
        fill(1019, x, table(silped::kRunningVar, 100, 1));
        fill(1017, raw - table(silped::kPedestal, 100, 1) - coh);
        fill(1018, raw - table(silped::kRunning, 100, 1) - coh);
      }
    }
    fill(1020, float(SILUSE.I(siluse::kSwitchedOff)));
    int above = 0;
    for (int l = 1; l <= nl; ++l) above += SILDAT.I(l);
    fill(1021, float(above));
    for (int i = 1; i <= sich::kChips; ++i) fill(100 + i, si::detail::silnoi(2, i));
  }
  // Reset at every event, so a channel that the raw data do not list counts as off and keeps no
  // value from the event before.
  st.raw.assign(sich::kTable, kOff);
  st.corrected.assign(sich::kTable, kOff);
  if (st.first_event || st.one_channel || st.compressed) {
    for (int l = sild0; live(l); l = LQ(l)) {
      const int d = iword(l, 1);
      if (st.first_event && iword(l, 3) == 16 && !st.online) {
        st.online = true;
        REPORT("SIHIS1", 6, Severity::warning, "IRECOR = 16 FASTBUS ONLINE PEDESTAL DATA");
      }
      // Must come before the bad-channel list is looked up, because d indexes it.
      if (d < 1 || d > sich::kLadders) continue;
      const int n = si::detail::list_entries(l);
      const int nbad = std::clamp(SILBAD.I(silbad::kCount + d - 1), 0, sich::kChannels);
      const int* bad = &SILBAD.I(silbad::kList + (d - 1) * sich::kChannels);
      for (int i = 0; i < n; ++i) {
        const int w = l + 5 + 6 * i, c = nint(Q(w + 1));
        if (c < 1 || c > sich::kChannels) continue;
        // Without online pedestals the bank's own words are overwritten with the running pedestal,
        // noise, coherent noise and the value left after both subtractions. A raw value of 130
        // with pedestal 100 and coherent noise 5 leaves 25. Online data keep the words they
        // brought.
        if (!st.online) {
          const float var = table(silped::kRunningVar, c, d);
          Q(w + 3) = table(silped::kRunning, c, d);
          Q(w + 4) = var > 0 ? std::sqrt(var) : 0.0f;
          Q(w + 5) = coherent(d, c);
          Q(w + 6) = Q(w + 2) - Q(w + 3) - Q(w + 5);
        }
        const bool off = Q(w + 2) < -998.9f || std::find(bad, bad + nbad, c) != bad + nbad;
        image(st.raw, d, c) = off ? kOff : Q(w + 2);
        image(st.corrected, d, c) = off ? kOff : Q(w + 6);
      }
      if (!oswi(d)) continue;
      for (int i = 0; i < n; ++i) {
        const int c = nint(Q(l + 6 + 6 * i));
        if (c < oinc() - 1 + ocha(2 * d - 1) || c > ocha(2 * d)) continue;
        float sum = 0;
        bool ok = true;
        // One off channel spoils the whole sum: its -999 is added, but ok turns false and nothing
        // is filled.
        for (int k = c - oinc() + 1; k <= c; ++k) ok = ok && image(st.raw, d, k) != kOff, sum += image(st.corrected, d, k);
        if (ok) fill(10000 + 1000 * d + c, sum);
      }
    }
  }
  if (st.first_event) {
    for (int d = 1; d <= nl; ++d)
      for (int c = 1; c <= sich::kChannels; ++c) {
        const float p = table(silped::kPedestal, c, d), s = table(silped::kNoise, c, d);
        fill(1000 * d + 10, float(c), p), fill(1000 * d + 11, float(c), s);
        fill(1000 * d + 12, p), fill(1000 * d + 13, s);
      }
    say("");
    say(" PEDESTALS AND NOISE FOR IREVNT = " + listed(revnt));
    say("");
  }
  st.first_event = false;
  // Written once the images are complete and ahead of the return below, so the file gets its
  // records even when cluster histograms and ntuples are both switched off.
  if (st.compressed) write_compressed();
  if (nohi() && !ntup()) return;
  const int head = live(si) && ns(si) >= 2 ? down(si, 2) : 0;
  // NZFIND counts the banks of the chain whose word 2 equals d, so a ladder without clusters is
  // filled with 0.
  for (int d = 1; d <= nl; ++d) fill(1000 * d + 105, float(live(head) ? NZFIND(ixstor(), head, d, 2) : 0));
  if (!nohi()) {
    std::vector<int> good(size_t(nl + 1), 0);
    for (int cl = head; live(cl); cl = LQ(cl)) {
      const int d = iword(cl, 2);
      fill(1000 * d + 107, Q(cl + 6));
      fill(1000 * d + 207, Q(cl + 5));
      if (d >= 1 && d <= nl && !in_excluded(d, Q(cl + 5))) ++good[size_t(d)];
    }
    for (int d = 1; d <= nl; ++d) fill(1000 * d + 205, float(good[size_t(d)]));
    for (int cl = head; live(cl); cl = LQ(cl)) {
      const int d = iword(cl, 2);
      if (d < 1 || d > nl || good[size_t(d)] != 1 || in_excluded(d, Q(cl + 5))) return;
      const std::vector<int> ch = cluster_channels(cl);
      const float s = Q(cl + 6);
      fill(1000 * d + 102, float(ch.size()));
      fill(1000 * d + 103, s);
      fill(1000 * d + 104, Q(cl + 5));
      check_noise_source(2);
      float n = 0, q = 0;
      cluster_noise(d, ch, n, q);
      if (n > 0) {
        fill(1000 * d + 106, s / n), fill(1000 * d + 206, n);
        if (rclf() && !st.noise_warned) {
          st.noise_warned = true;
          REPORT("SIHIS1", 8, Severity::warning, "Noise for all channels in cluster, not just two");
        }
      }
      if (q > 0) fill(1000 * d + 306, s / q), fill(1000 * d + 406, q);
    }
  }
  if (!ntup()) return;
  // The clusters that count: on a detector, good flag, a position, a signal, channels, noise.
  struct Row {
    int cl, d;
    float n, q;
  };
  std::vector<Row> rows;
  std::vector<int> per(size_t(nl + 1), 0);
  // Rows are collected before any is written, because each one carries the number of accepted
  // clusters in the event and on its ladder.
  for (int cl = head; live(cl); cl = LQ(cl)) {
    const int d = iword(cl, 2);
    const std::vector<int> ch = cluster_channels(cl);
    if (d < 1 || d > nl || iword(cl, 4) != 0 || Q(cl + 5) < 0 || Q(cl + 6) <= 0 || Q(cl + 7) < 0 || ch.empty()) continue;
    check_noise_source(1);
    float n = 0, q = 0;
    cluster_noise(d, ch, n, q);
    // Both noises are divisors in the ntuple row, so a cluster without them is left out before it
    // is counted.
    if (n <= 0 || q <= 0) continue;
    if (rclf() && !st.noise_warned) {
      st.noise_warned = true;
      REPORT("SIHIS1", 7, Severity::warning, "Noise for all channels in cluster, not just two");
    }
    rows.push_back({cl, d, n, q});
    ++per[size_t(d)];
  }
  const int run = CRO.I(cro::kRun), evno = CRO.I(cro::kEvent);
  for (const Row& r : rows) {
    const float s = Q(r.cl + 6);
    // Run 57 is written as 570 and a run below 1 as 10; an event number below 1 is replaced by the
    // count of events read. The thirteen values must keep the order of the column names given to
    // HBOOKN. A signal of 50 with a mean noise of 2.5 gives 20 for SN.
    const float x[13] = {float(run < 1 ? 10 : 10 * run), float(evno < 1 ? revnt : evno), float(rows.size()), float(r.d),
                         float(per[size_t(r.d)]), Q(r.cl + 5), s, r.n, s / r.n, r.q, s / r.q, Q(r.cl + 7),
                         float(cluster_channels(r.cl).size())};
    HFN(6, x);
  }
}

// The unit is closed first, since the new State clears the flag that tells whether it is open. The
// next SIHIS1 call then books and opens again as for a first event.
void si::detail::forget_test_beam_set() {
  if (st.compressed) fortran::uclose(kUnit);
  st = State{};
}
