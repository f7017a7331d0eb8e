// General constants under the calibration header: the magnetic field, the
// beam spot and the bunch structure of the run with the event's bunch.
#include <algorithm>
#include <cmath>

#include "framework/blocks.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "fortran/fstring.hpp"
#include "kernlib/kernlib.hpp"
#include "framework/services.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

int32_t& header(int k) { return CRO.I(cro::header(k)); }

// /QVTMPL/: a temporary link area; words 3-5 hold GNCT, MAGF and BEAM.
fortran::Common<5> QVTMPL;

struct BunchState {
  int last_run = -1;
  bool have_butz = false;
} g_bun;

bool g_beam_printed = false;

// GNCT at link 19 of DAC, booked or enlarged; returns its address.
int gnct(const char* routine, const char* text) {
  int32_t& ldac = RCLINK.I(lk::kDAC);
  if (ldac <= 0) return 0;
  int32_t l = 0;
  if (LQ(ldac - 19) == 0) {
    MZBOOK(ixcons(), l, ldac, -19, "GNCT", 4, 4, 0, 2, 0);
  } else if (IQ(LQ(ldac - 19) - 2) < 4) {
    int32_t lg = LQ(ldac - 19);
    MZPUSH(ixstor(), lg, std::max(0, 4 - IQ(lg - 3)), 0, "I");  // never fewer links
    set_rcrep(text);
    REPORT(routine, 1, Severity::warning);
  }
  return LQ(RCLINK.I(lk::kDAC) - 19);
}

float& T(int i, int j) { return QVBUN.R(8 * j + i - 1); }

void clear_table() {
  for (int k = 8; k <= 71; ++k) QVBUN.R(k) = 0.0f;
}

std::string run_event(bool with_event) {
  std::string s = fortran::field(fortran::I(4, CRO.I(cro::kRun)));
  if (with_event) s += fortran::field(fortran::I(7, CRO.I(cro::kEvent)));
  return s;
}

}  // namespace

void RFGNCT() {
  MZLINT(ixstor(), "/QVTMPL/", QVTMPL.I(1), QVTMPL.I(3), QVTMPL.I(5));
  QVTMPL.I(3) = gnct("RFGNCT", "GNCT bank must be expanded");
  if (QVTMPL.I(3) <= 0) {
    QVTMPL.I(1) = 0;
    return;
  }
  bool data = header(2) <= 999;
  int32_t l = 0;
  if (data) {
    if (LQ(QVTMPL.I(3) - 1) == 0) MZBOOK(ixcons(), l, QVTMPL.I(3), -1, "MAGF", 0, 0, 1, 3, 0);
    QVTMPL.I(4) = LQ(QVTMPL.I(3) - 1);
    Q(QVTMPL.I(4) + 1) = 4.35f;
  }
  if (LQ(QVTMPL.I(3) - 2) == 0) {
    MZBOOK(ixcons(), l, QVTMPL.I(3), -2, "BEAM", 0, 0, 9, 3, 0);
  } else if (IQ(LQ(QVTMPL.I(3) - 2) - 1) < 9) {
    int32_t lb = LQ(QVTMPL.I(3) - 2);
    MZPUSH(ixstor(), lb, 0, 9 - IQ(lb - 1), "I");
    set_rcrep("BEAM bank must be expanded");
    REPORT("RFGNCT", 2, Severity::warning);
  }
  QVTMPL.I(5) = LQ(QVTMPL.I(3) - 2);
  float xyz[3], width[3], error[3];
  int iflag = 0;
  services.SUBEAM(xyz, width, error, iflag);
  bool copied = data || iflag == 1;
  if (copied)
    for (int k = 0; k < 3; ++k) {
      Q(QVTMPL.I(5) + 1 + k) = xyz[k];
      Q(QVTMPL.I(5) + 4 + k) = width[k];
      Q(QVTMPL.I(5) + 7 + k) = error[k];
    }
  if (!g_beam_printed && header(4) > 0) {
    g_beam_printed = true;
    set_rcrep(copied ? "BEAM bank filled by SUBEAM" : "BEAM bank filled from constants record");
    REPORT("RFGNCT", copied ? 3 : 4, Severity::info);
    const char* texts[3] = {"Beam vertex, (x,y,z) in cm:", "Beam width,  (x,y,z) in cm:",
                            "Vertex error,(x,y,z) in cm:"};
    for (int g = 0; g < 3; ++g) {
      fortran::Line line;
      line << texts[g];
      for (int k = 1; k <= 3; ++k) line << fortran::E(10, 2, Q(QVTMPL.I(5) + 3 * g + k));
      set_rcrep(line.str());
      REPORT("RFGNCT", 5 + g, Severity::info);
    }
  }
  QVTMPL.I(1) = 0;
}

void RGETBU() {
  QVBUN.I(qvbun::kTrains) = 4;
  QVBUN.R(qvbun::kBunchTime) = 0.0f;
  QVBUN.I(qvbun::kBunchlet) = 1;
  int exp = CRO.I(cro::kExperiment);
  if (exp >= 1000) return;
  int32_t bun = header(5);
  if (exp <= 6) {
    QVBUN.I(qvbun::kTrain) = JBYT(bun, 1, 8);
    QVBUN.I(qvbun::kFilterBunchlet) = 1;
    QVBUN.I(qvbun::kTrainAfterNext) = 1;
    QVBUN.I(qvbun::kBunchMode) = QVBUN.I(qvbun::kFilterValid) = QVBUN.I(qvbun::kBunchletValid) =
        QVBUN.I(qvbun::kHeaderBit19) = 0;
    return;
  }
  QVBUN.I(qvbun::kTrain) = JBYT(bun, 1, 4);
  if (exp == 7 && QVBUN.I(qvbun::kTrain) > 4) {
    set_rcrep(run_event(true) + "  NTRAIN= 4 but ITRAIN=" + fortran::field(fortran::I(6, QVBUN.I(qvbun::kTrain))) +
              ", set ITRAIN= 4");
    REPORT("RGETBU", 1, Severity::error);
    QVBUN.I(qvbun::kTrain) = 4;
    if (RCNTRL.I(rc::kUpdate) > 0) {
      SBYT(4, header(5), 1, 8);
      if (RCLINK.I(lk::kREV) > 0) IQ(RCLINK.I(lk::kREV) + 5) = header(5);
      bun = header(5);
    }
  }
  QVBUN.I(qvbun::kTrainAfterNext) = (QVBUN.I(qvbun::kTrain) + 1) % 4 + 1;
  QVBUN.I(qvbun::kBunchletValid) = JBIT(bun, 18);
  QVBUN.I(qvbun::kHeaderBit19) = JBIT(bun, 19);
  QVBUN.I(qvbun::kBunchlet) = JBYT(bun, 21, 4);
  QVBUN.I(qvbun::kBunchMode) = JBIT(bun, 25);
  QVBUN.I(qvbun::kFilterValid) = JBIT(bun, 27);
  QVBUN.I(qvbun::kFilterBunchlet) = JBYT(bun, 29, 4);
  if (!JBIT(bun, 18)) QVBUN.I(qvbun::kBunchlet) = JBIT(bun, 27) ? QVBUN.I(qvbun::kFilterBunchlet) : 1;
}

void rbunch_decode(int32_t w) {
  if (JBIT(w, 8)) {
    set_rcrep(run_event(false) + std::string(9, ' ') + "ZOR bunchword found, but not valid.");
    REPORT("QVFBUN", 5, Severity::error);
    QVBUN.I(qvbun::kTrains) = 4;
    QVBUN.I(qvbun::kBunchlets) = 1;
  } else {
    float spacing = static_cast<float>(JBYT(w, 17, 8)) * 2.83886f;
    QVBUN.I(qvbun::kTrains) = JBYT(w, 9, 8);
    int scheme = JBYT(w, 1, 4);
    int nb = 1;
    switch (scheme) {
      case 0:
        nb = 1;
        set_rcrep(run_event(false) + std::string(9, ' ') + "VNCAL : NBUNCH = 0, set NBUNCH =" +
                  fortran::field(fortran::I(2, 1)));
        REPORT("QVFBUN", 3, Severity::error);
        break;
      case 1: case 2: case 4: case 8: nb = 1; break;
      case 3: case 6: case 12: nb = 2; break;
      case 5: case 10: nb = 2; spacing *= 2; break;
      case 7: nb = 3; break;
      case 15: nb = 4; break;
      default:
        nb = 0;
        set_rcrep(run_event(false) + std::string(9, ' ') + "ZOR bunchlet filling sceme weired: " +
                  fortran::field(fortran::I(4, scheme)));
        REPORT("QVFBUN", 4, Severity::error);
        break;
    }
    QVBUN.I(qvbun::kBunchlets) = nb;
    for (int i = 1; i <= std::min(QVBUN.I(qvbun::kTrains), 8); ++i)
      for (int j = 1; j <= std::min(nb, 8); ++j) T(i, j) = static_cast<float>(j - 1) * spacing;
  }

}

void QVFBUN() {
  int run = CRO.I(cro::kRun);
  if (run != g_bun.last_run) {
    g_bun.last_run = run;
    g_bun.have_butz = false;
    clear_table();
    QVBUN.I(qvbun::kBunchlets) = 1;
    QVBUN.I(qvbun::kBunchlet) = 1;
    QVBUN.R(qvbun::kBunchTime) = 0.0f;
    if (fortran::len_trim(RCHTOP[22]) == 0) return;
    int lg = gnct("QVFBUN", "GNCT bank has been expanded");
    if (lg <= 0) return;
    if (header(2) % 1000 <= 6) {
      if (LQ(lg - 4) > 0) MZDROP(ixstor(), LQ(lg - 4), " ");
      QVBUN.I(qvbun::kBunchMode) = 0;
      return;
    }
    std::string path = "//" + fortran::fixed(RCHTOP[22], 4) + "/QVOF/BUNCHTWO";
    int32_t keys[7] = {header(2), header(3), header(4), 0, 0, 0, 0};
    QOFLAG.I(qoflag::kError) = 0;
    services.QOGET(ixcons(), LQ(RCLINK.I(lk::kDAC) - 19), -4, path, keys, "DE");
    lg = LQ(RCLINK.I(lk::kDAC) - 19);
    if (QOFLAG.I(qoflag::kError) != 0) {
      set_rcrep(run_event(false) + std::string(9, ' ') + "Error" +
                fortran::field(fortran::I(4, QOFLAG.I(qoflag::kError))) + " from QOGET, path " +
                std::string(fortran::trim(path)));
      REPORT("QVFBUN", 1, Severity::error);
      if (LQ(lg - 4) > 0) MZDROP(ixstor(), LQ(lg - 4), " ");
    } else if (LQ(lg - 4) <= 0) {
      set_rcrep(run_event(false) + std::string(9, ' ') + "BUTZ bank not lifted.");
      REPORT("QVFBUN", 2, Severity::error);
      return;
    } else {
      g_bun.have_butz = true;
      rbunch_decode(IQ(LQ(lg - 4) + 1));
    }
  }
  RGETBU();
  bool upd = RCNTRL.I(rc::kUpdate) > 0;
  auto store_header = [&]() {
    if (RCLINK.I(lk::kREV) > 0) IQ(RCLINK.I(lk::kREV) + 5) = header(5);
  };
  if (QVBUN.I(qvbun::kBunchlets) > 1 && QVBUN.I(qvbun::kBunchMode) == 0) {
    set_rcrep(run_event(true) +
              "  FILTER : NO bunchmode, VNCAL : NBUNCH =" + fortran::field(fortran::I(2, QVBUN.I(qvbun::kBunchlets))));
    REPORT("QVFBUN", 6, Severity::error);
    QVBUN.I(qvbun::kBunchMode) = 1;
    if (upd) {
      SBYT(QVBUN.I(qvbun::kFilterBunchlet), header(5), 21, 4);
      SBIT1(header(5), 17);
      store_header();
    }
  }
  if (g_bun.have_butz) {
    int nt = QVBUN.I(qvbun::kTrains);
    if (QVBUN.I(qvbun::kTrain) > nt) {
      set_rcrep(run_event(true) + "  NTRAIN=" + fortran::field(fortran::I(2, nt)) +
                " but ITRAIN=" + fortran::field(fortran::I(6, QVBUN.I(qvbun::kTrain))) +
                ", set ITRAIN=" + fortran::field(fortran::I(2, nt)));
      REPORT("QVFBUN", 8, Severity::info);
      QVBUN.I(qvbun::kTrain) = nt;
      if (upd) {
        SBYT(nt, header(5), 1, 8);
        store_header();
      }
    } else if (QVBUN.I(qvbun::kTrain) <= 0) {
      set_rcrep(run_event(true) + "  NTRAIN=" + fortran::field(fortran::I(2, nt)) +
                " but ITRAIN=" + fortran::field(fortran::I(6, QVBUN.I(qvbun::kTrain))) +
                ", set ITRAIN=" + fortran::field(fortran::I(2, 1)));
      REPORT("QVFBUN", 8, Severity::error);
      QVBUN.I(qvbun::kTrain) = 1;
    }
  }
  if (QVBUN.I(qvbun::kBunchMode) == 0 || QVBUN.I(qvbun::kBunchlet) <= 0) {
    QVBUN.I(qvbun::kBunchlet) = 1;
    QVBUN.R(qvbun::kBunchTime) = 0.0f;
    return;
  }
  if (g_bun.have_butz && QVBUN.I(qvbun::kBunchlet) > QVBUN.I(qvbun::kBunchlets)) {
    int nb = QVBUN.I(qvbun::kBunchlets);
    set_rcrep(run_event(true) + "  NBUNCH=" + fortran::field(fortran::I(2, nb)) +
              " but IFIBUN=" + fortran::field(fortran::I(6, QVBUN.I(qvbun::kFilterBunchlet))) +
              ", set IQVBUN=" + fortran::field(fortran::I(2, nb)));
    REPORT("QVFBUN", 7, Severity::error);
    QVBUN.I(qvbun::kBunchlet) = nb;
    if (upd) {
      SBYT(nb, header(5), 21, 4);
      SBIT1(header(5), 20);
      store_header();
    }
  }
  int it = QVBUN.I(qvbun::kTrain), ib = QVBUN.I(qvbun::kBunchlet);
  // Outside the table's 8 x 8 the bunch time is 0.
  QVBUN.R(qvbun::kBunchTime) = (it >= 1 && it <= 8 && ib >= 1 && ib <= 8) ? T(it, ib) : 0.0f;
}

void QVBUTI() {
  if (RCLINK.I(lk::kREV) == 0) return;
  int lg = gnct("RFGNCT", "GNCT bank must be expanded");
  if (lg <= 0) return;
  if (LQ(lg - 4) > 0 || header(2) % 1000 <= 6 || QVBUN.I(qvbun::kBunchMode) == 0) return;
  int lqg = RCLINK.I(lk::kQG);
  if (lqg <= 0) {
    set_rcrep("QVBTZ not filled from VNCAL and no QG bank.");
    REPORT("QVBUTI", 2, Severity::error);
    return;
  }
  int lgnrl = LQ(lqg - 1);
  if (lgnrl <= 0) {
    set_rcrep("QVBTZ not filled from VNCAL and no QG/GNRL bank.");
    REPORT("QVBUTI", 1, Severity::error);
    return;
  }
  int32_t iw[88];
  float rw[55];
  int ni = 0, nr = 0;
  services.QGFBLK("GNRL", 1, 88, iw, ni, 55, rw, nr);
  int p = services.gnrl_real_pos("BTZ");
  if (p > 0 && p <= nr) QVBUN.R(qvbun::kBunchTime) = rw[p - 1];
}

void rbunch_reset() {
  g_bun = BunchState{};
  g_beam_printed = false;
}
XTAVO_JOB_RESET(rbunch_reset, kFramework)
