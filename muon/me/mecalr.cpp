// ME constants: the MECT structure fetched per run from the database, the
// data or the defaults; the steering values kept in MECN; the survey check.
#include <cmath>
#include <vector>

#include "calib/qo/qo.hpp"
#include "muon/me/detail/meutil.hpp"
#include "zebra/rz.hpp"
#include "fortran/job_state.hpp"

using namespace me::detail;

namespace {

// /MEQOFX/: the temporary link the database read fills (word 3).
fortran::Common<3> MEQOFX;

// The five tables share the index r, and record r hangs from link r+1 of MECT, so their order must
// not change. The word counts follow from the index formulas: 216 = 4 x 6 x 3 x 3 and 2448 = 4 x 6
// x 2 x 17 x 3.
constexpr const char* kRecords[5] = {"MESF", "MESI", "MEGM", "MECN", "MEDR"};
constexpr int kRecordLink[5] = {mel::kMESF, mel::kMESI, mel::kMEGM, mel::kMECN, mel::kMEDR};
constexpr int kRecordWords[5] = {216, 2448, 8, 20, 2000};
constexpr int kRecordType[5] = {3, 3, 3, 3, 2};
const char* const kLinkNames[5] = {"LMESF", "LMESI", "LMEGM", "LMECN", "LMEDR"};

// Still true only until the first MECALR call has ended; it decides whether the defaults may be
// loaded when no other source exists.
bool g_first_calr = true;
// The query options per directory pass and listing position.
std::string g_opt[2][5] = {{"E ", "E ", "E ", "E ", "E "}, {"N ", "N ", "N ", "N ", "N "}};

// Reads the link again on each call, because ZEBRA may move banks. Callers test the result with
// live() before using it.
int mect() { return link(dac(), 13); }

// The survey tables, in metres.
struct Frame {
  // Three dowel points in x and y that share one z, since the frame lies in a plane across the
  // beam axis.
  float x1, y1, x2, y2, x3, y3, z;
};
constexpr Frame kFrames[4][6] = {
    {{6.5700f, 5.7670f, 1.4100f, 6.1880f, 6.5700f, 0.3510f, -6.0660f},
     {-6.5700f, 5.7670f, -1.4100f, 6.1880f, -6.5700f, 0.3510f, -6.0660f},
     {-6.5700f, -5.1360f, -1.4100f, -5.5570f, -6.5700f, 0.2800f, -6.2210f},
     {6.5700f, -5.1360f, 1.4100f, -5.5570f, 6.5700f, 0.2800f, -6.2210f},
     {-1.4365f, -3.2045f, 1.0155f, -3.4580f, -1.4365f, -1.3410f, -6.0560f},
     {-1.4365f, 3.2045f, 1.0155f, 3.4580f, -1.4365f, 1.3410f, -6.2210f}},
    {{6.5700f, 5.7670f, 1.4100f, 6.1880f, 6.5700f, 0.3510f, -5.3900f},
     {-6.5700f, 5.7670f, -1.4100f, 6.1880f, -6.5700f, 0.3510f, -5.3900f},
     {-6.5700f, -5.1360f, -1.4100f, -5.5570f, -6.5700f, 0.2800f, -5.5390f},
     {6.5700f, -5.1360f, 1.4100f, -5.5570f, 6.5700f, 0.2800f, -5.5390f},
     {-1.4365f, -3.2045f, 1.0155f, -3.4580f, -1.4365f, -1.3410f, -5.3900f},
     {-1.4365f, 3.2045f, 1.0155f, 3.4580f, -1.4365f, 1.3410f, -5.5490f}},
    {{6.5700f, 5.6030f, 1.4100f, 6.0240f, 6.5700f, 0.1870f, 5.3900f},
     {-6.5700f, 5.6030f, -1.4100f, 6.0240f, -6.5700f, 0.1870f, 5.3900f},
     {-6.5700f, -5.3000f, -1.4100f, -5.7210f, -6.5700f, 0.1160f, 5.5390f},
     {6.5700f, -5.3000f, 1.4100f, -5.7210f, 6.5700f, 0.1160f, 5.5390f},
     {-1.4365f, -3.2045f, 1.0155f, -3.4580f, -1.4365f, -1.3410f, 5.3900f},
     {-1.4365f, 3.2045f, 1.0155f, 3.4580f, -1.4365f, 1.3410f, 5.5490f}},
    {{6.5700f, 5.6030f, 1.4100f, 6.0240f, 6.5700f, 0.1870f, 6.0660f},
     {-6.5700f, 5.6030f, -1.4100f, 6.0240f, -6.5700f, 0.1870f, 6.0660f},
     {-6.5700f, -5.3000f, -1.4100f, -5.7210f, -6.5700f, 0.1160f, 6.2210f},
     {6.5700f, -5.3000f, 1.4100f, -5.7210f, 6.5700f, 0.1160f, 6.2210f},
     {-1.4365f, -3.2045f, 1.0155f, -3.4580f, -1.4365f, -1.3410f, 6.0560f},
     {-1.4365f, 3.2045f, 1.0155f, 3.4580f, -1.4365f, 1.3410f, 6.2210f}}};

// Nominal frame dowel 1 per chamber and region (x, y, z).
constexpr float kNominalFrame[4][6][3] = {
    {{6.544f, 5.765f, -6.075f}, {-6.581f, 5.765f, -6.086f}, {-6.569f, -5.137f, -6.216f},
     {6.560f, -5.135f, -6.218f}, {-1.542f, -3.230f, -6.057f}, {-1.531f, 3.190f, -6.210f}},
    {{6.568f, 5.768f, -5.393f}, {-6.580f, 5.770f, -5.403f}, {-6.578f, -5.142f, -5.545f},
     {6.554f, -5.142f, -5.534f}, {-1.517f, -3.242f, -5.406f}, {-1.531f, 3.172f, -5.580f}},
    {{6.562f, 5.598f, 5.387f}, {-6.578f, 5.612f, 5.378f}, {-6.595f, -5.303f, 5.541f},
     {6.538f, -5.306f, 5.532f}, {-1.557f, -3.207f, 5.406f}, {-1.532f, 3.230f, 5.552f}},
    {{6.571f, 5.594f, 6.067f}, {-6.602f, 5.609f, 6.053f}, {-6.596f, -5.303f, 6.225f},
     {6.543f, -5.296f, 6.211f}, {-1.557f, -3.222f, 6.056f}, {-1.537f, 3.223f, 6.221f}}};

}  // namespace

namespace me::detail {

// Puts back the same values as the initialisers above, so that a second job in one process starts
// with the first-call behaviour and the first set of query options.
void reset_calibration_state() {
  g_first_calr = true;
  for (int j = 0; j < 5; ++j) g_opt[0][j] = "E ", g_opt[1][j] = "N ";
}
XTAVO_JOB_RESET(reset_calibration_state, kProcessor)

int mesf_word(int kpl, int iqd, int idwl1, int ixyz) { return 54 * (kpl - 1) + 9 * (iqd - 1) + 3 * (idwl1 - 1) + ixyz; }
// The strides are products of the inner sizes: 3 coordinates, 17 dowels (51), 2 ends (102), 6
// values of iqd (612). All arguments count from 1, so mesi_word(2, 3, 1, 9, 2) = 612 + 204 + 0 +
// 24 + 2 = 842.
int mesi_word(int kpl, int iqd, int iend, int idwl2, int ixyz) {
  return 612 * (kpl - 1) + 102 * (iqd - 1) + 51 * (iend - 1) + 3 * (idwl2 - 1) + ixyz;
}

// The default frame survey, word w (1-216).
float default_mesf(int w) {
  // Inverts mesf_word by taking off one stride after the other. Word 100 gives 99 / 54 = 1, so kpl
  // 2, then 45 / 9 = 5, so iqd 6, dowel 1 and coordinate 1, which is x1 = -1.4365.
  const int kpl = (w - 1) / 54 + 1, iqd = (w - 1) % 54 / 9 + 1, d = (w - 1) % 9 / 3 + 1, c = (w - 1) % 3 + 1;
  const Frame& f = kFrames[kpl - 1][iqd - 1];
  if (c == 3) return f.z;
  const float xy[3][2] = {{f.x1, f.y1}, {f.x2, f.y2}, {f.x3, f.y3}};
  return xy[d - 1][c - 1];
}

// The default board survey, word w (1-2448); nominal = true gives the
// positions the survey check compares with.
float default_mesi(int w, bool nominal) {
  // Inverts mesi_word but drops kpl, because the default boards are the same in all four planes.
  // Word 842 gives iqd 3, end 1, dowel 9, coordinate 2.
  const int iqd = (w - 1) % 612 / 102 + 1, iend = (w - 1) % 102 / 51 + 1, d = (w - 1) % 51 / 3 + 1,
            c = (w - 1) % 3 + 1;
  if (c == 3) return 0;
  const bool small = iqd >= 5;
  // Dowels 1 to 8 step along x by 0.677 m while y is fixed by the end; dowels 9 to 17 step along y
  // while x is fixed by the end.
  if (d <= 8) {
    const float a = 0.421f + 0.677f * (d - 1);
    if (c == 1) {
      // Small boards have four dowels in this row, and the words of dowels 5 to 8 stay zero. This
      // is the only place where nominal changes the result: the row starts at 0.471 instead of
      // 0.421.
      if (small) return d <= 4 ? (nominal ? 0.471f + 0.677f * (d - 1) : a) : 0.0f;
      // For iqd 1 and 4 the row lies at negative x and runs the other way: dowel 1 is at -(5.581 -
      // 0.421) = -5.160 and dowel 8 at -(5.581 - 5.160) = -0.421.
      return (iqd == 1 || iqd == 4) ? -(5.581f - a) : a;
    }
    static constexpr float kY[6][2] = {{0.421f, -5.887f}, {0.421f, -5.887f},   {-0.421f, 5.887f},
                                       {-0.421f, 5.887f}, {-0.2535f, 2.3345f}, {0.2535f, -2.3345f}};
    return kY[iqd - 1][iend - 1];
  }
  // Here b runs from 0 at dowel 9 to 0.677 x 8 = 5.416 at dowel 17, so subtracting 5.416 for iqd 1
  // and 2 gives a row that ends at y = 0.
  const float b = 0.677f * (d - 9);
  // Must come before the tables below: it keeps d - 9 within 0 to 3 for the small boards.
  if (small && d > 12) return 0;
  if (c == 2) {
    if (iqd <= 2) return b - 5.416f;
    if (iqd <= 4) return b;
    static constexpr float k5[4] = {0, 0.5095f, 1.1865f, 1.8635f};
    static constexpr float k6[4] = {-1.8635f, -1.1865f, -0.5095f, 0};
    return iqd == 5 ? k5[d - 9] : k6[d - 9];
  }
  // End 1 is the origin of x, and end 2 lies a full board length away with the sign of the
  // quadrant.
  if (iend == 1) return 0;
  if (small) return 2.923f;
  return (iqd == 1 || iqd == 4) ? -5.515f : 5.515f;
}

}  // namespace me::detail

// Copies the current bank addresses into MELINK for the rest of the processor. It has to run again
// whenever MECT or one of its records is replaced. Without a live MECT it returns before the
// record links are touched.
void MECLNK() {
  using fortran::A;
  using fortran::I;
  if (!dac()) {
    book_dac();
    REPORT("MECLNK", 1, Severity::warning, "Calibration bank DAC created by ME.");
    return;
  }
  MELINK.I(mel::kMECT) = mect();
  if (!live(MELINK.I(mel::kMECT))) {
    MELINK.I(mel::kMECT) = 0;
    REPORT("MECLNK", 2, Severity::warning, fortran::format("Missing bank/invalid link ; ", A(5, "LMECT"), " =", I(12, 0)));
    return;
  }
  for (int r = 0; r < 5; ++r) {
    // The number of links is tested first, because a MECT from another source may have fewer than
    // five; the missing ones are then stored as 0 and reported with codes 3 to 7.
    const int l = nl(mect()) > r ? link(mect(), r + 1) : 0;
    MELINK.I(kRecordLink[r]) = live(l) ? l : 0;
    if (!live(l))
      REPORT("MECLNK", 3 + r, Severity::warning,
             fortran::format("Missing bank/invalid link ; ", A(5, kLinkNames[r]), " =", I(12, 0)));
  }
}

// Replaces the whole MECT structure by the default one. Only the first three records get values;
// MECN and MEDR stay zeroed as booked, and the zero in MECN word 1 later tells MEUPCO to keep the
// current steering values.
void MEGINI() {
  if (RCLINK.I(lk::kDAC) == 0 || !dac()) {
    book_dac();
    REPORT("MEGINI", 1, Severity::warning, "Calibration bank DAC created by ME");
  }
  if (MELINT()) MZLINT(ixstor(), "/MELINK/", MELINK.I(1), MELINK.I(mel::kMERA), MELINK.I(mel::kMETP));
  {
    // The old structure goes first, so that the new MECT becomes the one bank at link 13.
    int32_t old = mect();
    if (live(old)) MZDROP(ixstor(), old, " ");
  }
  int32_t lct = 0;
  MZBOOK(ixcons(), lct, RCLINK.I(lk::kDAC), -13, "MECT", 5, 5, 0, 2, 0);
  for (int r = 0; r < 5; ++r) {
    int32_t l = 0;
    // Fetched anew in each round, since booking can start a garbage collection that moves MECT.
    int32_t sup = mect();
    MZBOOK(ixcons(), l, sup, -(r + 1), kRecords[r], 0, 0, kRecordWords[r], kRecordType[r], 0);
  }
  // The addresses are taken only after the last booking, because an earlier one could be out of
  // date by then.
  const int lsf = link(mect(), 1), lsi = link(mect(), 2), lgm = link(mect(), 3);
  for (int w = 1; w <= 216; ++w) Q(lsf + w) = default_mesf(w);
  for (int w = 1; w <= 2448; ++w) Q(lsi + w) = default_mesi(w, false);
  const float gm[8] = {1.0578125f, 1.0f, 581.0f, 0.95f, 0.375f, 0, 0, 0};
  for (int w = 1; w <= 8; ++w) Q(lgm + w) = gm[w - 1];
  MECLNK();
}

// Sources are tried in a fixed order: the experiment > 999 case, the database, the data stream,
// then the defaults. The database branch returns by itself, so the later sources are reached only
// when it was not entered. Experiment 999 fits neither number test and goes straight to the last
// two.
void MECALR() {
  using fortran::A;
  using fortran::I;
  // Registers word 3 as a link, so that ZEBRA keeps it right when banks move between the read and
  // the hanging of the record.
  MZLINT(ixstor(), "/MEQOFX/", MEQOFX.I(1), MEQOFX.I(3), MEQOFX.I(3));
  // Each exit goes through here. Clearing word 1 switches the temporary link area off, so that
  // ZEBRA does not follow an old link later.
  auto finish = [] {
    g_first_calr = false;
    MEQOFX.I(1) = 0;
  };
  // The order matters: links are refreshed first, flat files then overwrite the constants, MEUPCO
  // takes the steering values from MECN, and the survey check comes last so that it sees the
  // values finally in use.
  auto tail = [] {
    MECLNK();
    for (int k = 1; k <= MEFLIN.I(mec::kFlinCount); ++k) MECFLI(MEFLIN.I(k));
    MEUPCO("I");
    if (MEDICX.I(mec::kDabs) == 1) MEDABS();
  };
  const int exp = CRO.I(cro::kExperiment);
  bool obtained = false;
  if (exp > 999) {
    REPORT("MECALR", 1, Severity::success, "This run is using SZELM data...");
    g_first_calr = false;
    MECLNK();
    const int lcn = MELINK.I(mel::kMECN);
    // Without both MECT and MECN the full default set is booked. A MECN with fewer than 12 words
    // is only replaced by an empty one of 20, and the other records are kept.
    if (!live(mect()) || !live(lcn)) {
      MEGINI();
    } else if (nd(lcn) < 12) {
      int32_t old = lcn;
      MZDROP(ixstor(), old, " ");
      int32_t l = 0;
      int32_t sup = mect();
      MZBOOK(ixcons(), l, sup, -4, "MECN", 0, 0, 20, 3, 0);
    }
    // With the first-call flag already cleared above, this lets the last branch of the routine run
    // tail().
    obtained = true;
  }
  // DAC must exist before this point, since the database branch may hang a new MECT from it.
  if (!dac()) {
    book_dac();
    REPORT("MECALR", 2, Severity::warning, "Calibration bank DAC created by ME.");
  }
  const bool dirs = !blank(pad4(RCHTOP[12])) || !blank(MEDBAX[1]);
  if (exp <= 998 && dirs) {
    int32_t keys[9] = {};  // the retrieval reads the key vector to its type word
    const int32_t own[4] = {exp, CRO.I(cro::kRun), CRO.I(cro::kEvent), 0};
    bool forced = false;
    for (int k = 0; k < 4; ++k) {
      // Each key word is overridden on its own, and a negative MEFORC word means not set. With
      // MEFORC = -1, 85, -1, -1 only the run becomes 85; experiment and event come from the
      // current event.
      keys[k] = MEFORC.I(k + 1) >= 0 ? MEFORC.I(k + 1) : own[k];
      forced |= MEFORC.I(k + 1) >= 0;
    }
    if (forced)
      REPORT("MECALR", 3, Severity::success,
             fortran::format("User defined values for expt/run/evt/srun = ", I(4, keys[0]), "/", I(4, keys[1]), "/",
                             I(5, keys[2]), "/", I(2, keys[3])));
    if (!live(mect())) {
      int32_t l = 0;
      MZBOOK(ixcons(), l, RCLINK.I(lk::kDAC), -13, "MECT", 5, 5, 0, 2, 0);
    }
    // Two is the limit because g_opt has one row per directory pass. Pass 1 uses MEDBAX[2] and
    // pass 2 MEDBAX[3]; a record found in the second replaces the one from the first.
    const int ndir = std::min(NMEDB.I(mec::kDbDirs), 2);
    for (int i = 1; i <= ndir; ++i) {
      const std::string top = pad4(MEDBAX[1 + i]);
      const std::string path = "//" + top + "/MEOF";
      if (i > 1 && !blank(MEDBAX[3])) QOLOG(MEDBAX[3], -1);
      RZCDIR(path, " ");
      std::vector<std::string> names;
      int nsub = 0;
      if (IQUEST(1) == 0) RZRDIR(5, names, nsub);
      // Keeps j inside both the returned list and the five columns of g_opt. If the directory
      // could not be entered, nsub stays 0 and the pass does nothing.
      nsub = std::min<int>({nsub, static_cast<int>(names.size()), 5});
      for (int j = 0; j < nsub; ++j) {
        const std::string name = pad4(names[j]);
        int r = 0;
        while (r < 5 && name != kRecords[r]) ++r;
        // An unknown name ends the whole retrieval without tail(); records hung before it stay in
        // the structure.
        if (r == 5) {
          REPORT("MECALR", 4, Severity::error,
                 fortran::format("Link not found for the directory ", A(4, name), "."));
          return finish();
        }
        // Adds just the links that are lacking: a MECT with 4 links that needs MEDR (r = 4) grows
        // by 1.
        if (nl(mect()) < r + 1) {
          int32_t l = mect();
          MZPUSH(ixstor(), l, r + 1 - nl(mect()), 0, "I");
          REPORT("MECALR", 5, Severity::warning, "MECT bank links pushed");
        }
        // Link and flag are cleared before each query, so that the result of the previous
        // directory cannot be taken for this one.
        MEQOFX.I(3) = 0;
        QOFLAG.I(qoflag::kReadLast) = 0;
        std::string full = path + "/" + name;
        // The full path fills the 16 characters exactly: 2 + 4 + 5 + 1 + 4.
        full.resize(16, ' ');
        QOGET(ixcons(), MEQOFX.I(3), 1, full, keys, g_opt[i - 1][j]);
        if (QOFLAG.I(qoflag::kReadLast) != 0 && live(MEQOFX.I(3))) {
          REPORT("MECALR", 6, Severity::info,
                 fortran::format("Retrieved record for directory ", A(4, name), " from db //", A(4, top)));
          // The old record is dropped only once a new one has arrived, so a query that returns
          // nothing leaves the former constants in force.
          int32_t old = link(mect(), r + 1);
          if (live(old)) MZDROP(ixstor(), old, " ");
          int32_t sup = mect();
          ZSHUNT(ixstor(), MEQOFX.I(3), sup, -(r + 1), 0);
          MEQOFX.I(3) = 0;
          // The options of the next call depend on which directory supplied the record last. They
          // are kept by listing position j, not by record number r.
          if (i == 2)
            g_opt[0][j] = "NE", g_opt[1][j] = "  ";
          else
            g_opt[0][j] = "E ", g_opt[1][j] = "N ";
          obtained = true;
        } else {
          const int err = QOFLAG.I(qoflag::kError);
          // In the second directory the codes 6 and 14 are passed over without a message; in the
          // first they are reported like other errors.
          if (err != 0 && !(i == 2 && (err == 6 || err == 14)))
            REPORT("MECALR", 7, Severity::error,
                   fortran::format("Error attempting retrieval of ", A(4, name), " from //", A(4, top)));
        }
      }
    }
    if (!blank(MEDBAX[3])) QOLOG(MEDBAX[3], 1);
    // When no new record came, the constants in memory stay as they are, and tail() is skipped so
    // that flat files and steering values are not applied again.
    if (!obtained) {
      REPORT("MECALR", 8, Severity::success, "No calibration read from RZ.");
      return finish();
    }
    tail();
    return finish();
  }
  // Here the constants are taken as already in the structure, so only tail() is needed.
  if (QOFLAG.I(qoflag::kRefresh) != 0) {
    REPORT("MECALR", 9, Severity::info, "ME calibrations will be read from data stream.");
    tail();
  } else if (g_first_calr) {
    MEGINI();
    REPORT("MECALR", 10, Severity::warning, "No database or in-stream constants - MC defaults used.");
    // Reached with obtained set only for experiment numbers above 999, as the database branch has
    // returned before.
    tail();
  } else if (obtained) {
    tail();
  }
  finish();
}

void MEUPCO(const std::string& chopt) {
  using fortran::A;
  using fortran::F;
  using fortran::I;
  using fortran::X;
  const int lcn = MELINK.I(mel::kMECN) = live(mect()) && nl(mect()) >= 4 ? link(mect(), 4) : 0;
  if (!live(lcn) || nd(lcn) < 18) {
    REPORT("MEUPCO", 1, Severity::warning,
           fortran::format("Missing bank/invalid link ;", X(1), A(5, "LMECN"), X(1), "=", I(12, 0)));
    return;
  }
  auto cn = [lcn](int k) -> float& { return Q(lcn + k); };
  const char c = chopt.empty() ? ' ' : chopt[0];
  if (c == 'O') {
    std::string a, b, p;
    for (int k = 1; k <= 6; ++k) {
      cn(k) = METUNE.R(k);
      // MECN is a bank of reals, so the integers are stored as floats and rounded back with nint
      // when read.
      cn(6 + k) = static_cast<float>(MEDICX.I(k));
      cn(12 + k) = MEPASS.R(k);
      a += fortran::format(X(1), F(5, 2, cn(k)));
      b += fortran::format(X(1), I(3, fortran::nint(cn(6 + k))));
      p += fortran::format(X(1), F(5, 2, cn(12 + k)));
    }
    REPORT("MEUPCO", 2, Severity::info, "MECN updated with params; " + fortran::format(A(6, "METUNE")) + a);
    REPORT("MEUPCO", 3, Severity::info, "MECN updated with params; " + fortran::format(A(6, "MEDICX")) + b);
    REPORT("MEUPCO", 4, Severity::info, "MECN updated with params; " + fortran::format(A(7, "MEPASS2")) + p);
    REPORT("MEUPCO", 5, Severity::info, "Current steering parameters copied to MECN.");
    return;
  }
  if (c != 'R' && c != 'P' && c != 'I') {
    REPORT("MEUPCO", 11, Severity::warning, "MEUPCO called with unknown option.");
    return;
  }
  // Word 1 serves as the mark of a filled bank: a freshly booked MECN has 0 there and leaves the
  // commons untouched. The negated test also turns away a NaN.
  if (!(cn(1) >= 0.1f)) {
    REPORT("MEUPCO", 6, Severity::info, "No db input; retaining default processing parameters.");
    return;
  }
  // Restores METUNE and MEDICX without regard to the user flags, and leaves MEPASS alone.
  if (c == 'R') {
    for (int k = 1; k <= 6; ++k) {
      METUNE.R(k) = cn(k);
      MEDICX.I(k) = fortran::nint(cn(6 + k));
    }
    REPORT("MEUPCO", 7, Severity::info, "Previous processing parameters retrieved from MECN.");
  } else if (c == 'P') {
    // The second-pass values go into METUNE, the set in use. If word 13 is at most 0.1, all six
    // come from MEPASS; otherwise only those with a MEPUSE flag do.
    for (int k = 1; k <= 6; ++k)
      METUNE.R(k) = (MEPUSE.I(k) || cn(13) <= 0.1f) ? MEPASS.R(k) : cn(12 + k);
    REPORT("MEUPCO", 8, Severity::info, "PASS2 parameters loaded for attempted reprocessing.");
  } else {
    auto over_real = [](int code, const char* card, int k, float v) {
      REPORT("MEUPCO", code, Severity::info,
             fortran::format("FFREAD param overrides db default; ", A(7, card), X(1), I(1, k), "=", F(5, 2, v)));
    };
    // Decided word by word: a value set by the user is kept and reported, the others are taken
    // from the bank.
    for (int k = 1; k <= 6; ++k) {
      if (METUSE.I(k) == 0)
        METUNE.R(k) = cn(k);
      else
        over_real(9, "METUNE", k, METUNE.R(k));
    }
    for (int k = 1; k <= 6; ++k) {
      if (MEDUSE.I(k) == 0)
        MEDICX.I(k) = fortran::nint(cn(6 + k));
      else
        REPORT("MEUPCO", 10, Severity::info,
               fortran::format("FFREAD param overrides db default; ", A(6, "MEDICX"), X(1), I(1, k), "=",
                               I(3, MEDICX.I(k))));
    }
    for (int k = 1; k <= 6; ++k) {
      if (MEPUSE.I(k) == 0)
        MEPASS.R(k) = cn(12 + k);
      else
        over_real(12, "MEPASS2", k, MEPASS.R(k));
    }
  }
}

// Only reports and changes no constant. The size tests come first because the loops address words
// up to 216 and 2448.
void MEDABS() {
  using fortran::A;
  using fortran::F;
  using fortran::I;
  const int lct = mect();
  const int lsf = live(lct) ? link(lct, 1) : 0, lsi = live(lct) ? link(lct, 2) : 0;
  if (!live(lct)) {
    REPORT("MEDABS", 1, Severity::warning, fortran::format("Invalid value for ", A(5, "LMECT"), " = ", I(12, 0)));
    return;
  }
  if (!live(lsf) || nd(lsf) < 216) {
    REPORT("MEDABS", 2, Severity::warning, fortran::format("Invalid value for ", A(5, "LMESF"), " = ", I(12, lsf)));
    return;
  }
  if (!live(lsi) || nd(lsi) < 2448) {
    REPORT("MEDABS", 3, Severity::warning, fortran::format("Invalid value for ", A(5, "LMESI"), " = ", I(12, lsi)));
    return;
  }
  for (int kpl = 1; kpl <= 4; ++kpl)
    for (int iqd = 1; iqd <= 6; ++iqd) {
      int n = 0;
      for (int c = 1; c <= 3 && n <= 20; ++c) {
        // The factor 100 turns metres into centimetres, and shifts above 1 cm are reported. With
        // the default survey, x for KPL 1, IQD 1 is 6.570 against 6.544, a shift of 2.6 cm, while
        // z differs by 0.9 cm and passes.
        const float d = (rw(lsf, mesf_word(kpl, iqd, 1, c)) - kNominalFrame[kpl - 1][iqd - 1][c - 1]) * 100;
        if (!(std::fabs(d) > 1)) continue;
        if (++n > 20) {
          REPORT("MEDABS", 5, Severity::warning,
                 fortran::format("More than 20 frame errors in KPL", I(1, kpl), ", IQD ", I(1, iqd)));
          break;
        }
        REPORT("MEDABS", 4, Severity::warning,
               fortran::format("Large frame dowell shift; KPL ", I(1, kpl), ",IQD ", I(1, iqd), "IDWL1 ", I(2, 1),
                               ", IXYZ ", I(1, c), ", of ", F(8, 2, d)));
      }
    }
  auto boards = [&](int iqd_lo, int iqd_hi, bool small) {
    for (int kpl = 1; kpl <= 4; ++kpl)
      for (int iqd = iqd_lo; iqd <= iqd_hi; ++iqd) {
        // Counted per chamber, so one badly surveyed chamber does not use up the messages of the
        // next.
        int n = 0;
        for (int iend = 1; iend <= 2 && n <= 20; ++iend)
          for (int d = 1; d <= 17 && n <= 20; ++d) {
            // Leaves out the dowels that small boards do not have, the same ones for which
            // default_mesi gives x and y as zero.
            if (small && ((d > 4 && d < 9) || d > 12)) continue;
            for (int c = 1; c <= 3; ++c) {
              const int w = mesi_word(kpl, iqd, iend, d, c);
              const float diff = (rw(lsi, w) - default_mesi(w, true)) * 100;
              if (!(std::fabs(diff) > 1)) continue;
              // Twenty shifts are printed; the 21st gives the limit message instead, and the n <=
              // 20 tests in the outer loops then end this chamber.
              if (++n > 20) {
                REPORT("MEDABS", 5, Severity::warning,
                       fortran::format("More than 20 survey errors in ", I(4, kpl), I(4, iqd)));
                break;
              }
              REPORT("MEDABS", 4, Severity::warning,
                     fortran::format("Large survey dowell shift; KPL ", I(1, kpl), ",IQD ", I(1, iqd), ",IEND ",
                                     I(2, iend), ",IDWL2 ", I(2, d), ", IXYZ ", I(1, c), ", of ", F(8, 2, diff)));
            }
          }
      }
  };
  boards(1, 4, false);
  boards(5, 6, true);
}
