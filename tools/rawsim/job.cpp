// The simulation job: events of a class, swum and turned into raw banks by
// each chamber, written with their truth through the program's own output
// streams after a constants record with the field and the beam spot.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "framework/iohd.hpp"
#include "io/io.hpp"
#include "mathlib/mathlib.hpp"
#include "tools/rawsim/fb.hpp"
#include "tools/rawsim/fe.hpp"
#include "tools/rawsim/fk.hpp"
#include "tools/rawsim/hc.hpp"
#include "tools/rawsim/ft.hpp"
#include "tools/rawsim/hp.hpp"
#include "tools/rawsim/pb.hpp"
#include "tools/rawsim/te.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tools/rawsim/si.hpp"
#include "tools/rawsim/sw.hpp"
#include "tools/rawsim/mb.hpp"
#include "tools/rawsim/me.hpp"
#include "zebra/zebra.hpp"

namespace rawsim {

int stage_seed(int seed, int event, int stage) {
  uint64_t x = static_cast<uint64_t>(static_cast<uint32_t>(seed)) * 0x9E3779B97F4A7C15ull;
  x ^= static_cast<uint64_t>(static_cast<uint32_t>(event)) * 0xC2B2AE3D27D4EB4Full;
  x ^= static_cast<uint64_t>(static_cast<uint32_t>(stage) + 1) * 0x165667B19E3779F9ull;
  x ^= x >> 29;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 32;
  return 1 + static_cast<int>(x % 900000000ull);
}

int poisson(double mean) {
  if (mean <= 0) return 0;
  if (mean > 30) return std::max(0, static_cast<int>(std::lround(mean + std::sqrt(mean) * samples::gauss())));
  const double l = std::exp(-mean);
  int k = 0;
  for (double p = samples::uniform(); p > l; p *= samples::uniform()) ++k;
  return k;
}

int job_experiment(const RunConfig &c) {
  if (c.si.data_format) return 7;
  if (c.mb.data_format) return c.mb.experiment;
  if (c.me.real_data) return 2;
  return c.ee.readout.on ? c.ee.readout.experiment : c.si.experiment;
}

bool known_chamber(const std::string &name) {
  for (const char *c : kChambers)
    if (name == c) return true;
  return false;
}

std::string chamber_names(const char *sep) {
  std::string names;
  for (const char *c : kChambers) names += (names.empty() ? "" : sep) + std::string(c);
  return names;
}

std::unique_ptr<Chamber> make_chamber(const std::string &name, const RunConfig &c, const CvCalib &cal) {
  if (name == "JC") return std::make_unique<JcChamber>(c.jc);
  if (name == "CZ") return std::make_unique<CzChamber>(c.cz);
  if (name == "SI") return std::make_unique<si::SiChamber>(c.si);
  if (name == "CS") return make_csbp_chamber();
  if (name == "FT") return std::make_unique<ft::FtChamber>(ft::Config{});
  if (name == "EB") {
    EbConfig b = c.eb;
    b.endcap = c.ee;
    return make_eb_chamber(b, c.pre);
  }
  if (name == "EE") {
    // From version 129 on the simulated end-cap glass gives 2.6 % more
    // light than the one the built-in parameter tables were made with (the
    // reconstruction divides it out again, and always for real data); the
    // calibration samples make the older response.
    EeConfig e = c.ee;
    if (c.sim_version >= kBrighterEndCaps || e.readout.on) e.response *= kEndCapBrightening;
    return make_ee_chamber(e);
  }
  if (name == "PB") {
    pb::PbConfig pc = c.pb;
    pc.material = c.pre;
    return std::make_unique<pb::PbChamber>(pc);
  }
  if (name == "TE") {
    te::Config t;
    t.experiment = job_experiment(c);
    return te::make_chamber(t);
  }
  if (name == "MB") {
    mb::Config m = c.mb;
    m.on = true;
    return std::make_unique<mb::MbChamber>(m);
  }
  if (name == "HC") {
    hc::Config h;
    h.on = true;
    h.experiment = job_experiment(c);
    return std::make_unique<hc::HcChamber>(h);
  }
  if (name == "HP") {
    hp::Config h;
    h.on = true;
    h.experiment = job_experiment(c);
    return std::make_unique<hp::HpChamber>(h);
  }
  if (name == "FK") {
    // The calorimeter of the job's experiment. Real data carry the online
    // dense data, and their energy scale is the one the reconstruction of
    // their experiment takes.
    fk::Config f;
    const int e = job_experiment(c);
    f.det = fk::detector(e);
    if (e < 1000) {
      f.online_dense = true;
      f.alpha = e >= 4 && e <= 7 ? 0.881 : 1.0;
      f.beta = e >= 4 && e <= 7 ? 1.625 : 1.0;
    }
    return std::make_unique<fk::FkChamber>(f);
  }
  if (name == "FB") {
    fb::Config f;
    f.experiment = job_experiment(c);
    return std::make_unique<fb::FbChamber>(f);
  }
  if (name == "FE") return std::make_unique<fe::FeChamber>(fe::Config{});
  if (name == "SW") return std::make_unique<sw::SwChamber>(sw::Config{});
  if (name == "ME") {
    me::Config m;
    m.on = true;
    // The end caps' records of a real-data job are real data, whichever
    // card made the job's records so: their slow-control bank and their
    // calibration come with them.
    m.slow_control = m.constants = c.me.real_data || job_experiment(c) < 1000;
    m.shift = c.me.shift;
    return std::make_unique<me::MeChamber>(m);
  }
  return make_chamber(name, cal, c.cv);
}

namespace {

int32_t &link_of(int32_t l, int k) { return LQ(l - k); }

// REV, then EX/MC widened for the truth, CHEA below MC, DA below REV.
void book_truth_tree(int gen_seed, int sim_seed, int version, int32_t &lda, int32_t &lchea) {
  int ixdiv = ixevent();
  int32_t lrev = RCLINK.I(lk::kREV);
  int32_t lex = link_of(lrev, 1);
  int32_t lmc = lex > 0 ? link_of(lex, 2) : 0;
  if (lmc > 0) {
    int nl = IQ(lmc - 3), nd = IQ(lmc - 1);
    if (nl < 6 || nd < 20) MZPUSH(GCBANK.I(gcbank::IXSTOR), lmc, std::max(0, 6 - nl), std::max(0, 20 - nd), "I");
    IQ(lmc + 5) = gen_seed;
    IQ(lmc + 6) = sim_seed;
    IQ(lmc + 7) = version;
    lchea = link_of(lmc, 4);
    if (lchea <= 0) {
      int32_t sup = lmc;
      MZBOOK(ixdiv, lchea, sup, -4, "CHEA", 23, 23, 23, 2, 0);
    }
  }
  lrev = RCLINK.I(lk::kREV);
  lda = link_of(lrev, 3);
  if (lda <= 0) {
    int32_t sup = lrev;
    MZBOOK(ixdiv, lda, sup, -3, "DA", 23, 23, 23, 2, 0);
  }
  // The generator's DST-level blocks are no part of a raw event.
  lrev = RCLINK.I(lk::kREV);
  int32_t lqg = link_of(lrev, 10);
  if (lqg > 0) MZDROP(GCBANK.I(gcbank::IXSTOR), lqg, " ");
  RBKREV();
  // Addresses after the pushes and the new QG.
  lrev = RCLINK.I(lk::kREV);
  lex = link_of(lrev, 1);
  lmc = lex > 0 ? link_of(lex, 2) : 0;
  lchea = lmc > 0 ? link_of(lmc, 4) : 0;
  lda = link_of(lrev, 3);
}

// GNCT with MAGF and BEAM below the calibration header.
void book_constants(const RunConfig &c) {
  int ixdiv = ixcons();
  int32_t ldac = RCLINK.I(lk::kDAC);
  if (ldac <= 0) return;
  int32_t lg = link_of(ldac, 19);
  if (lg <= 0) {
    int32_t sup = ldac;
    MZBOOK(ixdiv, lg, sup, -19, "GNCT", 4, 4, 0, 2, 0);
  }
  int32_t lm = link_of(lg, 1);
  if (lm <= 0) {
    int32_t sup = lg;
    MZBOOK(ixdiv, lm, sup, -1, "MAGF", 0, 0, 1, 3, 0);
  }
  double centre = c.swim.bz;
  if (c.swim.field == FieldKind::Map) {
    double x[3] = {0, 0, 0}, f[3];
    solenoid_field(x, f);
    centre = f[2];
  }
  Q(lm + 1) = static_cast<float>(centre);
  lg = link_of(RCLINK.I(lk::kDAC), 19);
  int32_t lb = link_of(lg, 2);
  if (lb <= 0) {
    int32_t sup = lg;
    MZBOOK(ixdiv, lb, sup, -2, "BEAM", 0, 0, 9, 3, 0);
  }
  // The generator's luminous region: vertex, widths, vertex error.
  for (int k = 0; k < 3; ++k) {
    Q(lb + 1 + k) = static_cast<float>(samples::kBeamSpot[static_cast<size_t>(k)]);
    Q(lb + 4 + k) = static_cast<float>(samples::kBeamWidth[static_cast<size_t>(k)]);
    Q(lb + 7 + k) = static_cast<float>(samples::kBeamSpotError[static_cast<size_t>(k)]);
  }
}

}  // namespace

RunResult write_raw(const std::string &path, const RunConfig &c) {
  RunResult r;
  auto fail = [&](const std::string &m) {
    r.ierr = 1;
    r.message = m;
    return r;
  };
  if (c.events < 0) return fail("the number of events is negative");
  if (c.cv.efficiency < 0 || c.cv.efficiency > 1) return fail("the CV efficiency lies outside 0 to 1");
  if (c.cv.noise < 0 || c.cv.noise > 1) return fail("the CV noise lies outside 0 to 1");
  if (c.gun.on)
    if (std::string m = gun_check(c.gun); !m.empty()) return fail(m);
  CvCalib cal = CvCalib::defaults();
  if (!c.cv_cards.empty()) {
    std::ifstream in(c.cv_cards);
    if (!in) return fail("cannot read the calibration card file " + c.cv_cards);
    std::vector<std::string> msgs;
    if (!read_cv_cards(in, cal, msgs)) return fail("calibration card file " + c.cv_cards + ": " + msgs.back());
  }
  std::vector<std::unique_ptr<Chamber>> chambers;
  for (const std::string &name : c.chambers) {
    auto ch = make_chamber(name, c, cal);
    if (!ch) return fail("unknown chamber " + name);
    chambers.push_back(std::move(ch));
  }
  samples::prepare_stores();
  std::filesystem::path p(path);
  std::string file = p.filename().string();
  if (file.empty() || file.size() > samples::kMaxCardName) return fail("the file name " + file + " is too long");
  samples::InDirectory here(p.parent_path());
  if (here.error())
    return fail("cannot enter the directory " + p.parent_path().string() + ": " + here.error().message());
  std::string empty = file + ".none";
  std::error_code ec;
  {
    std::ofstream f(empty);
    if (!f) return fail("cannot write beside " + path);
  }
  auto cleanup = [&] {
    std::error_code e2;
    std::filesystem::remove(empty, e2);
  };
  // An earlier file of the name is kept as NAME.1 (the first free NAME.k)
  // together with the calibration written beside it, so that the kept
  // events keep their constants; the new files then replace nothing, and a
  // run that fails gives the names back.
  r.kept = fortran::keep_earlier(file, kSideFiles);
  const std::string asked = file;
  bool made = false;  // the output is this run's (another job's file of the name is never touched)
  auto discard = [&] {
    cleanup();
    std::error_code e2;
    if (made) {
      std::filesystem::remove(file, e2);
      for (const std::string &s : kSideFiles) std::filesystem::remove(file + s, e2);
    }
    if (!r.kept.empty() && fortran::restore_earlier(asked, r.kept, kSideFiles))
      fortran::file_notice("Nothing written to " + asked + ": removed, " + r.kept + " is " + asked + " again");
    r.kept.clear();
  };
  std::string cards = "*FILE 'DATA' 'IN' 21 0 'X' ' ' '" + empty + "'\n*FILE 'DATA' 'OUT' 32 0 'X' ' ' '" + file +
                      "'\n" + c.extra_cards;
  std::string msg;
  if (!samples::open_streams(cards, file, msg) || io::first(io::kOutput) <= 0) {
    discard();
    return fail(msg.empty() ? "no output stream for " + path : msg);
  }
  // Another job writing the name: the output went to the next free name,
  // and the files beside it go with it.
  made = true;
  if (const std::string name = fortran::uname(32); !name.empty() && name != file) {
    file = name;
    r.file = (p.parent_path() / name).string();
  }
  // The program's message limits: a message that every event repeats (the
  // writer's notes on events without DST blocks) is suppressed after ten.
  for (int s = 2; s <= 4; ++s) RECNTL.I(s) = 10;
  // The outer chambers need the particles out to the end plates.
  SwimConfig sc = c.swim;
  sc.experiment = c.si.data_format ? 7 : c.si.experiment;
  for (const std::string &name : c.chambers)
    if (name != "CV") sc.zmax = std::max(sc.zmax, 210.0);
  for (auto &ch : chambers)
    if (auto *s = dynamic_cast<si::SiChamber *>(ch.get())) sc.silicon = si::barrel_radii(s->detector().geometry());
  samples::Config gc = c.gen;
  gc.seed = c.seed;
  // Silicon data-format records are those of experiment 7 from run 2360 on,
  // the end caps' real-data records those of experiment 2 after run 1974.
  const int experiment = job_experiment(c);
  const char *early = c.si.data_format && gc.run <= 2359 ? "silicon data-format records need a run above 2359"
                      : c.me.real_data && gc.run <= 1974 ? "end-cap real-data records need a run above 1974"
                                                         : nullptr;
  if (early) {
    RCLOSO();
    discard();
    return fail(early);
  }
  samples::Generator gen(gc);
  // The constants record first.
  book_constants(c);
  for (auto &ch : chambers) ch->book_constants();
  // The z-chamber calibration goes beside the events, for the CZCALFZ card.
  for (auto &ch : chambers)
    if (auto *cz = dynamic_cast<CzChamber *>(ch.get())) {
      std::string calib = c.cz_calib.empty() ? file + ".czcal" : c.cz_calib;
      std::string m;
      if (!cz->write_calibration(calib, 95, m)) {
        RCLOSO();
        discard();
        return fail(m);
      }
    }
  // The silicon pedestals, noises and dead strips beside the events.
  for (auto &ch : chambers)
    if (auto *sc = dynamic_cast<si::SiChamber *>(ch.get())) {
      int nlad = 0;
      for (const si::Side &sd : sc->detector().geometry().sides())
        if (sd.code < 100) nlad = std::max(nlad, sd.code);
      std::string m;
      if (!sc->write_files(file, nlad, m)) {
        RCLOSO();
        discard();
        return fail(m);
      }
    }
  // The end-cap lead glass's read-out constants beside real-data-like
  // events, as a calibration database (top directory MAIN).
  if (c.ee.readout.on && std::find(c.chambers.begin(), c.chambers.end(), "EE") != c.chambers.end()) {
    std::string m;
    if (!write_ee_database(file + ".eedb", 96, ee_constants(c.ee.readout), gc.run, m)) {
      RCLOSO();
      discard();
      return fail(m);
    }
  }
  // A misaligned end cap's frame survey beside the events, for MECFLI.
  if (c.me.shifted())
    for (auto &ch : chambers)
      if (auto *me = dynamic_cast<me::MeChamber *>(ch.get()); me && !me->write_mesf(file + ".mesf")) {
        RCLOSO();
        discard();
        return fail("cannot write the end-cap survey file " + file + ".mesf");
      }
  samples::write_constants_record(io::first(io::kOutput), experiment, gc.run);
  for (int i = 0; i < c.events; ++i) {
    int evno = gc.first_event + i;
    int gs = stage_seed(c.seed, evno, 0), ss = stage_seed(c.seed, evno, 1);
    RMARIN(gs, 0, 0);
    samples::Event ev = c.gun.on ? gun_event(c.gun, gc, evno) : gen.next(c.kind);
    samples::book_event(ev);
    int32_t lda = 0, lchea = 0;
    book_truth_tree(gs, ss, c.sim_version, lda, lchea);
    if (experiment != samples::kExperiment) {
      IQ(RCLINK.I(lk::kREV) + 2) = experiment;
      if (int32_t lex = link_of(RCLINK.I(lk::kREV), 1); lex > 0) IQ(lex + 1) = experiment;
    }
    RMARIN(ss, 0, 0);
    std::vector<Trajectory> tracks = swim(ev, sc, &r.counts.capped);
    for (auto &ch : chambers) ch->see_event(ev);
    for (auto &ch : chambers) {
      RMARIN(stage_seed(ss, evno, ch->stage()), 0, 0);
      ch->simulate(tracks, r.counts);
      lda = link_of(RCLINK.I(lk::kREV), 3);
      int32_t lex = link_of(RCLINK.I(lk::kREV), 1);
      int32_t lmc = lex > 0 ? link_of(lex, 2) : 0;
      lchea = lmc > 0 ? link_of(lmc, 4) : 0;
      ch->book(lda, lchea);
    }
    {
      std::array<int32_t, 64> h = samples::header_of(ev);
      h[1] = experiment;
      samples::set_header(h);
    }
    RCNTRL.I(rc::kEventActive) = 1;
    RIOSEL(0, 1);
    QVWOUT();
    RCNTRL.I(rc::kEventActive) = 0;
    ++r.events;
  }
  RCLOSO();
  int32_t &lrev = RCLINK.I(lk::kREV);
  if (lrev > 0) MZDROP(GCBANK.I(gcbank::IXSTOR), lrev, " ");
  lrev = 0;
  for (int u = 10; u <= 99; ++u) fortran::uclose(u);
  cleanup();
  return r;
}

}  // namespace rawsim
