// The program on raw files of the simulation, as a physicist runs it: the
// raw file named on the installation's cards or opened with FILE, PROCESS ON
// and TRIG, the reconstructed events written and read back with fzdump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dst/fixups/hcal.hpp"
#include "testing/program.hpp"
#include "testing/scratch.hpp"
#include "testing/paths.hpp"

namespace fs = std::filesystem;

namespace {

std::string quote(const std::string& s) { return "'" + s + "'"; }

// The files bring no barrel muon constants: the barrel processor says so
// once per run, with severity E.
constexpr const char* kNoBarrelConstants = "MBCFIL-   2- E";

int count(const std::string& all, const std::string& part) {
  int n = 0;
  for (std::size_t k = all.find(part); k != std::string::npos; k = all.find(part, k + 1)) ++n;
  return n;
}

// The banks of each event record of a dump and whether every link of the
// record points at a bank the record holds.
struct Dump {
  std::vector<std::map<std::string, int>> events;  // bank name -> count
  int dangling = 0;                                // links to no bank of their record
};

Dump dump(const fs::path& file, const fs::path& scratch) {
  const xtavo_test::ProgramResult p = xtavo_test::run_program(quote(xtavo_paths::program("fzdump")) + " " + quote(file.string()), "",
                                                              (scratch / "none.txt").string());
  EXPECT_EQ(p.status, 0) << p.out;
  Dump d;
  std::istringstream in(p.out);
  const std::regex bank(R"(^   bank (\S+) +#-?\d+ at (\d+):)"), word(R"((L\d+|next|up)=(-?\d+))");
  std::map<std::string, int>* ev = nullptr;
  std::set<long> at;
  std::vector<long> links;
  const auto close = [&] {
    for (long l : links) d.dangling += at.count(l) == 0;
    at.clear();
    links.clear();
    ev = nullptr;
  };
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (l.rfind(" record ", 0) == 0) {
      close();
      if (l.find("data structure (start of event)") != std::string::npos) ev = &d.events.emplace_back();
    } else if (ev && l.rfind("      1I=105 ", 0) == 0) {
      d.events.pop_back();  // the constants record
      ev = nullptr;
    } else if (std::regex_search(l, m, bank)) {
      at.insert(std::stol(m[2]));
      if (ev) ++(*ev)[m[1]];
    } else if (l.rfind("     next=", 0) == 0) {
      for (auto it = std::sregex_iterator(l.begin(), l.end(), word); it != std::sregex_iterator(); ++it)
        if (const long v = std::stol((*it)[2]); v != 0) links.push_back(v);
    }
  }
  close();
  return d;
}

class RawFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root / "data");
    fs::copy_file(fs::path(xtavo_paths::source_dir()) / "data" / "qg_bank_desc.txt", root / "data" / "qg_bank_desc.txt");
    fs::create_directories(work);
    simulate("mu.fz", "muons", 3, 7);
    simulate("had.fz", "hadrons", 2, 8);
  }
  void simulate(const std::string& name, const std::string& kind, int events, int seed) {
    const std::string cmd = quote(xtavo_paths::program("rawsim")) + " --class " + kind + " --events " + std::to_string(events) +
                            " --seed " + std::to_string(seed) + " --chambers CV,JC,CZ --out " +
                            quote((work / name).string()) + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  // The installed cards with the input and the outputs of the test and
  // further cards.
  void cards(const std::string& input, const std::string& more = "", bool dst = false) {
    std::ifstream in(fs::path(xtavo_paths::source_dir()) / "data" / "fort.4");
    std::ofstream out(work / "fort.4");
    for (std::string l; std::getline(in, l);) {
      if (l.rfind("*FILE 'DATA'", 0) == 0) l = "*FILE 'DATA' 'IN'  21 0 'X' ' ' '" + input + "'";
      if (l.rfind("*FILE 'DST'", 0) == 0)
        l = std::string(dst ? "*FILE 'DST'  'OUT' 31" : "*FILE 'DATA' 'OUT' 32") + " 0 'X' ' ' 'reco.fz'\n" + more;
      out << l << "\n";
    }
  }
  xtavo_test::ProgramResult session(const std::string& typed) {
    const std::string cmd = "cd " + quote(work.string()) + " && env -u DISPLAY QT_QPA_PLATFORM=offscreen XTAVO=" +
                            quote(root.string()) + " " + quote(xtavo_paths::program("xtavo"));
    return xtavo_test::run_program(cmd, typed, (scratch.dir() / "typed.txt").string());
  }
  xtavo_test::ScratchDir scratch;
  const fs::path root = scratch.dir() / "inst", work = scratch.dir() / "work";
};

// Named on the cards or opened with FILE, every event of a raw file is
// reconstructed by the central processors with the installed cards alone,
// the z chambers with the calibration the file brings; the events written
// hold the raw data, the truth and the reconstruction, every link of a
// record pointing at one of its banks.
TEST_F(RawFiles, EveryEventIsReconstructedWithTheInstalledCards) {
  const struct {
    const char* how;
    const char* input;
    const char* typed;
    int events;
  } kRoads[] = {{"cards", "mu.fz", "PROCESS ON\nTRIG 1\nQVWOUT\nTRIG 1\nQVWOUT\nTRIG 1\nQVWOUT\n.q\n", 3},
                {"FILE", "had.fz", "FILE mu.fz DATA\nPROCESS ON\nTRIG 1\nQVWOUT\nTRIG 1\nQVWOUT\n.q\n", 2}};
  for (const auto& r : kRoads) {
    SCOPED_TRACE(r.how);
    cards(r.input);
    fs::remove(work / "reco.fz");
    const xtavo_test::ProgramResult s = session(r.typed);
    EXPECT_EQ(s.status, 99) << s.out;
    EXPECT_EQ(count(s.out, "Calibration constants read on data stream."), 1) << s.out;
    // Before the file's constants arrive the jet chamber's set-up takes its
    // built-in description (said once); from the first event on all is quiet.
    const std::string events = s.out.substr(std::min(s.out.size(), s.out.find("TAVO now ready")));
    for (const char* absent : {"No CZ calibration structure", "constants bank missing", "- E ", "- F ", "ZTELUS"})
      EXPECT_EQ(count(events, absent), 0 + (std::string(absent) == "- E ") * count(events, kNoBarrelConstants))
          << absent << "\n" << s.out;
    const Dump d = dump(work / "reco.fz", scratch.dir());
    ASSERT_EQ(static_cast<int>(d.events.size()), r.events);
    EXPECT_EQ(d.dangling, 0);
    for (const auto& ev : d.events) {
      // The raw data and truth of the three chambers, the processors' top
      // banks (CZ's is dropped after the central group), the central tracks
      // of the muon pair and the vertex bank.
      for (const char* b : {"CVRA", "CJRA", "CZRA", "CHEA", "CV", "CJ", "CT", "CX"})
        EXPECT_EQ(ev.count(b), 1u) << b;
      EXPECT_GE(ev.count("CTTS") ? ev.at("CTTS") : 0, 2);
    }
  }
}

// The installed cards apply no DST fix-up, so a reconstructed event reaches
// the DST output (a fixed event would be refused there).
TEST_F(RawFiles, ReconstructedEventsReachTheDstOutput) {
  cards("mu.fz", "", true);
  fs::remove(work / "reco.fz");
  const xtavo_test::ProgramResult s = session("PROCESS ON\nTRIG 1\nQVWOUT\nTRIG 1\nQVWOUT\n.q\n");
  EXPECT_EQ(count(s.out, "CAN NOT WRITE FIXED DATA"), 0) << s.out;
  EXPECT_EQ(count(s.out, "written on unit 31"), 2) << s.out;
  EXPECT_EQ(static_cast<int>(dump(work / "reco.fz", scratch.dir()).events.size()), 2);
}

// A fatal message during a typed TRIG abandons that event and the prompt
// comes back; the next TRIG processes the next event, and the end status
// says that an event was abandoned. In scan mode the constants record is
// passed over, so the jet chamber lacks its description at the first event.
TEST_F(RawFiles, AFatalMessageAbandonsTheEventAndTheSessionGoesOn) {
  cards("mu.fz", "SCAN      1\n");
  const xtavo_test::ProgramResult s = session("PROCESS ON\nTRIG 1\nTRIG 1\n.q\n");
  EXPECT_EQ(s.status, 6) << s.out;
  EXPECT_EQ(count(s.out, "Fatal call to REPORT, skip event"), 1) << s.out;
  const std::size_t fatal = s.out.find(" Fatal call to REPORT, skip event      1");
  ASSERT_NE(fatal, std::string::npos) << s.out;
  EXPECT_NE(s.out.find("xtavo [2] ", fatal), std::string::npos) << s.out;  // the prompt came back
  EXPECT_NE(s.out.find("CTBAT -   1- I 1007/ 4711/     2", fatal), std::string::npos) << s.out;
  EXPECT_EQ(count(s.out, "Qt has caught an exception"), 0) << s.out;
}


// The words of the banks of each event record of a dump (hexadecimal words
// as 0): per record, bank name -> one word list per bank, words from 1,
// word 0 the bank's number.
std::vector<std::map<std::string, std::vector<std::vector<double>>>> bank_words(const fs::path& file,
                                                                                const fs::path& scratch) {
  const xtavo_test::ProgramResult p = xtavo_test::run_program(quote(xtavo_paths::program("fzdump")) + " " + quote(file.string()), "",
                                                              (scratch / "none.txt").string());
  EXPECT_EQ(p.status, 0) << p.out;
  std::vector<std::map<std::string, std::vector<std::vector<double>>>> records;
  std::vector<double>* bank = nullptr;
  std::istringstream in(p.out);
  const std::regex head(R"(^   bank (\S+) +#(-?\d+) at \d+:)"), word(R"((\d+)([IFB])=(\S+))");
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (l.rfind(" record ", 0) == 0) {
      records.emplace_back();
      bank = nullptr;
    } else if (!records.empty() && std::regex_search(l, m, head)) {
      bank = &records.back()[m[1]].emplace_back(1, std::stod(m[2]));
    } else if (bank && l.rfind("     next=", 0) != 0) {
      for (auto it = std::sregex_iterator(l.begin(), l.end(), word); it != std::sregex_iterator(); ++it) {
        const std::size_t k = std::stoul((*it)[1]);
        if (bank->size() <= k) bank->resize(k + 1, 0.0);
        (*bank)[k] = (*it)[2] == "B" ? 0.0 : std::stod((*it)[3]);
      }
    }
  }
  return records;
}

// The forward calorimeter from the raw file to the DST: electrons of the
// gun into the right calorimeter, FD on the cards and FDET among the DST
// blocks. Each electron that reaches the calorimeter between 150 and 420 mm
// has its block, whose energy, polar angle and azimuth agree with the
// generated electron within the errors the block carries.
TEST_F(RawFiles, ForwardCalorimeterClustersReachTheDstAsFdetBlocks) {
  {
    std::ofstream gun(work / "gun.cards");
    gun << "GUN 'E-'\nGUNE 10. 45.\nGUNTHETA 3.4 8.5\nGUNMULT 1\n";
  }
  constexpr int kEvents = 200;
  const std::string cmd = quote(xtavo_paths::program("rawsim")) + " --cards " + quote((work / "gun.cards").string()) + " --events " +
                          std::to_string(kEvents) + " --seed 5 --chambers FK --out " + quote((work / "fk.fz").string()) +
                          " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  cards("fk.fz", "FORW      'FD'\nQGBLK     'GNRL' 'FDET'\n", true);
  std::string typed = "PROCESS ON\n";
  for (int k = 0; k < kEvents; ++k) typed += "TRIG 1\nQVWOUT\n";
  const xtavo_test::ProgramResult s = session(typed + ".q\n");
  // The cards' jet chamber finds no constants at the first event and
  // abandons it.
  EXPECT_GE(count(s.out, "written on unit 31"), kEvents - 1) << s.out;
  struct Stats {
    double n = 0, s = 0, s2 = 0;
    void add(double x) { n += 1, s += x, s2 += x * x; }
    double mean() const { return s / n; }
    double rms() const { return std::sqrt(s2 / n - mean() * mean()); }
  } scale, pull_e, pull_theta, pull_phi;
  int accepted = 0, found = 0;
  for (const auto& r : bank_words(work / "reco.fz", scratch.dir())) {
    if (!r.count("GNRL") || !r.count("TREE")) continue;
    // TREE words 11-14: the momentum and energy of the generated electron.
    const std::vector<double>& t = r.at("TREE")[0];
    const double theta = std::atan2(std::hypot(t[11], t[12]), t[13]), phi = std::atan2(t[12], t[11]);
    if (const double rface = 2580 * std::tan(theta); rface < 150 || rface > 420) continue;
    ++accepted;
    // FDET words 7-12: E, DE, THET, DTHE, PHI, DPHI.
    const std::vector<double>* best = nullptr;
    double dbest = 0.4;
    if (r.count("FDET"))
      for (const auto& f : r.at("FDET"))
        if (const double d = std::remainder(f[11] - phi, 2 * M_PI); std::fabs(d) < std::fabs(dbest)) best = &f, dbest = d;
    if (!best) continue;
    ++found;
    const std::vector<double>& f = *best;
    scale.add(f[7] / t[14]);
    pull_e.add((f[7] - t[14]) / (0.18 * std::sqrt(t[14])));
    if (f[10] > 0) pull_theta.add((f[9] - theta) / f[10]);
    if (f[12] > 0) pull_phi.add(dbest / f[12]);
  }
  std::fprintf(stderr,
               "FDET on the DST: %d of %d electrons with a block; E/Etrue %.4f, pulls E %.3f +- %.3f, theta %.3f +- %.3f, "
               "phi %.3f +- %.3f\n",
               found, accepted, scale.mean(), pull_e.mean(), pull_e.rms(), pull_theta.mean(), pull_theta.rms(),
               pull_phi.mean(), pull_phi.rms());
  ASSERT_GT(accepted, kEvents / 2);
  EXPECT_GT(found, 0.98 * accepted);
  EXPECT_NEAR(scale.mean(), 1.0, 0.015);
  EXPECT_NEAR(pull_e.rms(), 1.0, 0.35);
  EXPECT_NEAR(pull_theta.rms(), 1.0, 0.25);
  EXPECT_NEAR(pull_phi.rms(), 1.0, 0.5);
}

// The forward fix-up and the FDET monitoring on the DST of simulated
// electrons at and beyond the FK radius limits. The reconstruction already
// puts a cluster beyond the outer radius at 420 mm and flags it (bit 64,
// an azimuthal error of 11.25 degrees), so FDFX
// read back from that DST leaves every block as it is, and the monitoring's
// radius check reports each flagged block once (outside, beyond the inner
// radius) without the unflagged-radius warning.
TEST_F(RawFiles, ForwardFixupAndMonitoringAtTheRadiusLimits) {
  {
    std::ofstream gun(work / "gun.cards");
    gun << "GUN 'E-'\nGUNE 20. 45.\nGUNTHETA 2.5 10.5\nGUNMULT 1\n";
  }
  constexpr int kEvents = 60;
  const std::string cmd = quote(xtavo_paths::program("rawsim")) + " --cards " + quote((work / "gun.cards").string()) + " --events " +
                          std::to_string(kEvents) + " --seed 5 --chambers FK --out " + quote((work / "fk.fz").string()) +
                          " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  cards("fk.fz", "FORW      'FD'\nQGBLK     'GNRL' 'FDET'\n", true);
  std::string typed = "PROCESS ON\n";
  for (int k = 0; k < kEvents; ++k) typed += "TRIG 1\nQVWOUT\n";
  ASSERT_GE(count(session(typed + ".q\n").out, "written on unit 31"), kEvents - 1);
  // FDET words 2-6 the integers (SOUR first), 7-12 E, DE, THET, DTHE, PHI, DPHI.
  int flagged = 0, inside = 0;
  for (const auto& r : bank_words(work / "reco.fz", scratch.dir())) {
    if (!r.count("FDET")) continue;
    for (const auto& f : r.at("FDET")) {
      const int sour = static_cast<int>(f[2]);
      const double rface = 2580 * std::tan(f[9]);
      if (sour & 64) {
        ++flagged;
        EXPECT_NEAR(rface, 420, 0.05) << sour;
        EXPECT_NEAR(f[12], 11.25 * M_PI / 180, 1e-5);
      } else {
        ++inside;
        EXPECT_GT(rface, 150);
        EXPECT_LT(rface, 420);
      }
    }
  }
  std::fprintf(stderr, "FK blocks of %d electrons: %d inside the radius limits, %d put at the outer limit\n", kEvents,
               inside, flagged);
  ASSERT_GT(flagged, 0);
  ASSERT_LE(flagged, 10);  // each reported: the messages of a code stop after ten
  ASSERT_GT(inside, kEvents / 2);
  // The DST read back with the fix-up and the FDET monitoring.
  {
    std::ifstream in(fs::path(xtavo_paths::source_dir()) / "data" / "fort.4");
    std::ofstream out(work / "fort.4");
    for (std::string l; std::getline(in, l);) {
      if (l.rfind("*FILE 'DATA'", 0) == 0) l = "*FILE 'DST' 'IN'  21 0 'X' ' ' 'reco.fz'";
      else if (l.rfind("*FILE 'DST'", 0) == 0)
        l = "QGFIX     'FDFX'\nQGBLK     'GNRL' 'FDET'\nQGHIST    T\nQGANAL    0 'FDET' 'NONE'\nQGFDFX    T T";
      out << l << "\n";
    }
  }
  typed = "PROCESS ON\n";
  for (int k = 0; k < kEvents; ++k) typed += "TRIG 1\n";
  const xtavo_test::ProgramResult s = session(typed + ".q\n");
  EXPECT_EQ(count(s.out, "  FDFX  updates FD blocks where FK radius was not measured"), 1) << s.out;
  EXPECT_EQ(count(s.out, "FDET energy corrected"), 0) << s.out;
  EXPECT_EQ(count(s.out, "Booking Hgr in //PAWC/QG/FDET"), 1) << s.out;
  EXPECT_EQ(count(s.out, "QGFDST >   1 F T"), flagged) << s.out;
  EXPECT_EQ(count(s.out, "Unmeasured FK radius not flagged"), 0) << s.out;
  EXPECT_EQ(count(s.out, "E(R) correction invalid"), 0) << s.out;
}

// The hadron-calorimeter fix-ups on the DST of simulated multihadrons
// through the central chambers, the presampler, the lead glass and the
// hadron calorimeter: HTFX takes each barrel cluster's energy through the
// response of the present simulation versions (the test's own evaluation
// of it), HPFX has no dead-tower simulation for this experiment.
TEST_F(RawFiles, HadronFixupsOnTheDstOfSimulatedMultihadrons) {
  constexpr int kEvents = 8;
  const std::string cmd = quote(xtavo_paths::program("rawsim")) + " --class hadrons --events " + std::to_string(kEvents) +
                          " --seed 3 --chambers CV,JC,CZ,PB,EB,HC,HP --out " + quote((work / "hc.fz").string()) +
                          " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  cards("hc.fz", "ECAL      'PB' 'EB' 'EM'\nHCAL      'HB' 'HP' 'HM'\nQGBLK     'GNRL' 'CTRK' 'PRES' 'ECAL' 'HCAL'\n",
        true);
  std::string typed = "PROCESS ON\n";
  for (int k = 0; k < kEvents; ++k) typed += "TRIG 1\nQVWOUT\n";
  ASSERT_GE(count(session(typed + ".q\n").out, "written on unit 31"), kEvents - 1);
  int with_hcal = 0;
  for (const auto& r : bank_words(work / "reco.fz", scratch.dir())) with_hcal += r.count("HCAL") > 0;
  ASSERT_GT(with_hcal, kEvents / 2);
  {
    std::ifstream in(fs::path(xtavo_paths::source_dir()) / "data" / "fort.4");
    std::ofstream out(work / "fort.4");
    for (std::string l; std::getline(in, l);) {
      if (l.rfind("*FILE 'DATA'", 0) == 0) l = "*FILE 'DST' 'IN'  21 0 'X' ' ' 'reco.fz'";
      else if (l.rfind("*FILE 'DST'", 0) == 0) l = "QGBLK     'GNRL' 'CTRK' 'PRES' 'ECAL' 'HCAL'";
      else if (l.rfind("QGFIX", 0) == 0) l = "QGFIX     'HTFX' 'HPFX'";
      out << l << "\n";
    }
  }
  typed = "PROCESS ON\n";
  for (int k = 0; k < kEvents; ++k) typed += "TRIG 1\n";
  const xtavo_test::ProgramResult s = session(typed + ".q\n");
  EXPECT_EQ(count(s.out, "QGHTMC-   1- I"), std::min(with_hcal, 10)) << s.out;
  EXPECT_EQ(count(s.out, "No simulation of HP dead towers for 1997 and before"), std::min(with_hcal, 10)) << s.out;
  // The messages of a code stop after ten: the first ten clusters.
  const std::regex fixed(R"(FIXUP KEMU21 to KEMUXX HB old/new +(\S+) +(\S+))");
  int clusters = 0;
  for (auto it = std::sregex_iterator(s.out.begin(), s.out.end(), fixed); it != std::sregex_iterator(); ++it) {
    // Both printed to three digits (E12.3): the old energy's rounding
    // carried through the response, the new one's added.
    const float e = std::stof((*it)[1]), enew = std::stof((*it)[2]);
    const auto half = [](float v) { return 0.5f * std::pow(10.0f, std::floor(std::log10(std::fabs(v))) - 2); };
    const float lo = QGHBFQ(e - half(e)), hi = QGHBFQ(e + half(e));
    EXPECT_GE(enew, std::min(lo, hi) - half(enew)) << e;
    EXPECT_LE(enew, std::max(lo, hi) + half(enew)) << e;
    ++clusters;
  }
  std::fprintf(stderr, "HTFX on %d events with HCAL blocks: %d barrel clusters printed\n", with_hcal, clusters);
  EXPECT_EQ(clusters, 10);
}

// The end-point constraint typed at the prompt on the DST of simulated
// multihadrons through the central chambers and the presampler: the
// reconstruction has already constrained the tracks that leave the jet
// chamber through its end region, so REFIT_CTRK refuses them and leaves
// every helix as the DST holds it; the events written again carry the same
// helices word for word.
TEST_F(RawFiles, EndPointRefitOnTheDstOfSimulatedMultihadrons) {
  constexpr int kEvents = 20;
  const std::string cmd = quote(xtavo_paths::program("rawsim")) + " --class hadrons --events " + std::to_string(kEvents) +
                          " --seed 4 --chambers CV,JC,CZ,PB --out " + quote((work / "cz.fz").string()) + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  cards("cz.fz", "ECAL      'PB'\nQGBLK     'GNRL' 'CTRK' 'PRES'\n", true);
  std::string typed = "PROCESS ON\n";
  for (int k = 0; k < kEvents; ++k) typed += "TRIG 1\nQVWOUT\n";
  ASSERT_EQ(count(session(typed + ".q\n").out, "written on unit 31"), kEvents);
  fs::rename(work / "reco.fz", work / "dst.fz");
  cards("", "QGBLK     'GNRL' 'CTRK' 'PRES'\n", true);
  {
    // The DST as input instead of the raw file.
    std::ifstream in(work / "fort.4");
    std::stringstream all;
    for (std::string l; std::getline(in, l);)
      all << (l.rfind("*FILE 'DATA' 'IN'", 0) == 0 ? "*FILE 'DST' 'IN'  21 0 'X' ' ' 'dst.fz'" : l) << "\n";
    std::ofstream(work / "fort.4") << all.str();
  }
  typed.clear();
  for (int k = 0; k < kEvents; ++k) typed += "TRIG 1\n/QG/REFIT_CTRK 0 2 0\nQVWOUT\n";
  const xtavo_test::ProgramResult s = session(typed + ".q\n");
  EXPECT_EQ(count(s.out, "written on unit 31"), kEvents) << s.out;
  EXPECT_EQ(count(s.out, "Will perform CJ endpoint constraints"), 1) << s.out;
  EXPECT_GE(count(s.out, "Endpoint constraint was already done for track"), 1) << s.out;
  // The helices (real words 5-9: KAPP, PHI0, D0, TLAM, Z0) of every track.
  // A CTRK bank: word 1 the integer words of all blocks (21 a block), then
  // the reals block by block.
  const auto helices = [&](const fs::path& file) {
    std::vector<std::vector<double>> out;
    for (const auto& r : bank_words(file, scratch.dir())) {
      if (!r.count("CTRK")) continue;
      const std::vector<double>& c = r.at("CTRK")[0];
      const int nint = static_cast<int>(c[1]), nblk = nint / 21;
      if (nblk < 1) continue;
      const int nr = (static_cast<int>(c.size()) - 2 - nint) / nblk;
      for (int b = 0; b < nblk; ++b) {
        const std::size_t r0 = static_cast<std::size_t>(2 + nint + b * nr);
        out.emplace_back(c.begin() + static_cast<long>(r0) + 4, c.begin() + static_cast<long>(r0) + 9);
      }
    }
    return out;
  };
  const auto before = helices(work / "dst.fz"), after = helices(work / "reco.fz");
  std::fprintf(stderr, "End-point refit on %d events: %zu tracks, helices unchanged: %s\n", kEvents, before.size(),
               before == after ? "yes" : "no");
  ASSERT_GT(before.size(), 5u * kEvents);
  EXPECT_EQ(before, after);
}

// The most energetic ECAL block of a record (an energy above 0), when the
// record has one. The bank's number counts its blocks; word 1 holds the
// number of integer words of all blocks (block by block, the source bits
// first), then come the reals block by block (E, DE, ERAW, DERA, THET,
// DTHE, PHI, ...).
struct EcalBlock {
  int bits = 0;
  double e = 0, theta = 0, phi = 0;
};
std::optional<EcalBlock> leading_ecal(const std::map<std::string, std::vector<std::vector<double>>>& r) {
  if (!r.count("ECAL")) return std::nullopt;
  const std::vector<double>& e = r.at("ECAL")[0];
  const int nblk = static_cast<int>(e[0]), nint = static_cast<int>(e[1]);
  if (nblk < 1 || nint < 0) return std::nullopt;
  const int ni = nint / nblk, nr = (static_cast<int>(e.size()) - 2 - nint) / nblk;
  int best = -1;
  double ebest = 0;
  for (int b = 0; b < nblk; ++b) {
    const int r0 = 2 + nint + b * nr;
    if (r0 + 6 < static_cast<int>(e.size()) && e[static_cast<size_t>(r0)] > ebest) best = b, ebest = e[static_cast<size_t>(r0)];
  }
  if (best < 0) return std::nullopt;
  const size_t r0 = static_cast<size_t>(2 + nint + best * nr);
  return EcalBlock{ni > 0 ? static_cast<int>(e[static_cast<size_t>(2 + best * ni)]) : 0, e[r0], e[r0 + 4], e[r0 + 6]};
}

// Barrel electrons through the presampler and the lead glass reach the DST
// as ECAL blocks: the merged cluster's energy and direction against the
// generated electron.
TEST_F(RawFiles, ElectromagneticClustersReachTheDstAsEcalBlocks) {
  {
    std::ofstream gun(work / "gun.cards");
    gun << "GUN 'E-'\nGUNE 10. 30.\nGUNTHETA 60. 120.\nGUNMULT 1\n";
  }
  constexpr int kEvents = 60;
  const std::string cmd = quote(xtavo_paths::program("rawsim")) + " --cards " + quote((work / "gun.cards").string()) + " --events " +
                          std::to_string(kEvents) + " --seed 7 --chambers PB,EB --out " + quote((work / "eb.fz").string()) +
                          " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  cards("eb.fz", "ECAL      'PB' 'EB' 'EM'\nQGBLK     'GNRL' 'ECAL'\n", true);
  std::string typed = "PROCESS ON\n";
  for (int k = 0; k < kEvents; ++k) typed += "TRIG 1\nQVWOUT\n";
  const xtavo_test::ProgramResult s = session(typed + ".q\n");
  EXPECT_GE(count(s.out, "written on unit 31"), kEvents - 1) << s.out;
  double n = 0, scale = 0, dtheta2 = 0, dphi2 = 0;
  int found = 0, events = 0;
  for (const auto& r : bank_words(work / "reco.fz", scratch.dir())) {
    if (!r.count("GNRL") || !r.count("TREE")) continue;
    ++events;
    const std::vector<double>& t = r.at("TREE")[0];
    const double theta = std::atan2(std::hypot(t[11], t[12]), t[13]), phi = std::atan2(t[12], t[11]);
    const std::optional<EcalBlock> b = leading_ecal(r);
    if (!b) continue;
    ++found;
    n += 1;
    scale += b->e / t[14];
    dtheta2 += std::pow(b->theta - theta, 2);
    dphi2 += std::pow(std::remainder(b->phi - phi, 2 * M_PI), 2);
  }
  ASSERT_GT(n, 0);
  std::fprintf(stderr, "ECAL on the DST: %d of %d events with a block; E/Etrue %.4f, theta rms %.4f, phi rms %.4f rad\n", found,
               events, scale / n, std::sqrt(dtheta2 / n), std::sqrt(dphi2 / n));
  EXPECT_GE(events, kEvents - 1);
  EXPECT_GT(found, 0.95 * events);
  EXPECT_NEAR(scale / n, 0.95, 0.08);
  EXPECT_LT(std::sqrt(dtheta2 / n), 0.02);
  EXPECT_LT(std::sqrt(dphi2 / n), 0.02);
}

// The road as shipped: a raw multihadron file with every chamber the
// simulation offers, opened with FILE, PROCESS ON and QVWOUT after each
// event with the installed cards alone. Every event is reconstructed by
// every detector group and reaches the DST with its GNRL, CTRK, PRES, ECAL
// and HCAL blocks (MUON blocks in muon pairs); the header words of REV carry the version (17) and
// the summary of the blocks (18: the tracks). The luminometer, which the
// simulation does not offer, is left out with one line.
TEST_F(RawFiles, TheInstalledCardsRunEveryDetectorIntoTheDst) {
  constexpr int kEvents = 20;
  const std::string cmd = quote(xtavo_paths::program("rawsim")) + " --class hadrons --events " + std::to_string(kEvents) +
                          " --seed 11 --chambers CV,JC,CZ,SI,EB,EE,PB,MB,ME,TE,HC,HP,CS,FK,FT,FB,FE --out " +
                          quote((work / "all.fz").string()) + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  cards("mu.fz", "", true);
  std::string typed = "FILE all.fz DATA\nPROCESS ON\n";
  for (int k = 0; k < kEvents; ++k) typed += "TRIG 1\nQVWOUT\n";
  const xtavo_test::ProgramResult s = session(typed + ".q\n");
  EXPECT_EQ(s.status, 99) << s.out;
  EXPECT_EQ(count(s.out, "written on unit 31"), kEvents) << s.out;
  EXPECT_EQ(count(s.out, "Fatal call to REPORT"), 0) << s.out;
  EXPECT_EQ(count(s.out, "No Raw Data, skip processors needing it"), 1) << s.out;
  for (const char* absent : {"SWREAD-", "QGFDET-", "QGSL bank doesn't exist", "QGCO bank does not exist"})
    EXPECT_EQ(count(s.out, absent), 0) << absent;
  const auto records = bank_words(work / "reco.fz", scratch.dir());
  int events = 0, tracks = 0, vertices = 0, muons = 0;
  for (const auto& r : records) {
    if (!r.count("REV")) continue;
    ++events;
    for (const char* b : {"GNRL", "CTRK", "PRES", "ECAL", "HCAL"}) EXPECT_EQ(r.count(b), 1u) << b;
    // A multihadron's muons are the few of its heavy-flavour decays.
    muons += r.count("MUON") > 0;
    vertices += r.count("VRTX") > 0;
    const std::vector<double>& rev = r.at("REV")[0];
    ASSERT_GT(rev.size(), 18u);
    EXPECT_EQ(rev[17], 2906);
    // The CTRK bank's number counts its blocks (the first CTRK bank of the
    // record; the reconstruction's copy hangs below GNRL).
    if (r.count("CTRK")) {
      EXPECT_EQ(rev[18], r.at("CTRK")[0][0]);
    }
    tracks += static_cast<int>(rev[18]);
  }
  std::fprintf(stderr, "The road on %d multihadrons: %.1f tracks an event, %d events with a secondary vertex\n", events,
               events ? static_cast<double>(tracks) / events : 0.0, vertices);
  EXPECT_EQ(events, kEvents);
  EXPECT_GT(tracks, 12 * kEvents);
  EXPECT_LE(muons, kEvents / 2);

  // Muon pairs on the same road: each event's DST has its MUON blocks.
  const std::string mm = quote(xtavo_paths::program("rawsim")) + " --class muons --events 5 --seed 13 --chambers CV,JC,CZ,EB,HC,MB,ME " +
                         "--out " + quote((work / "mm.fz").string()) + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(mm.c_str()), 0) << mm;
  fs::remove(work / "reco.fz");
  const xtavo_test::ProgramResult m =
      session("FILE mm.fz DATA\nPROCESS ON\n" + [] { std::string t; for (int k = 0; k < 5; ++k) t += "TRIG 1\nQVWOUT\n"; return t; }() + ".q\n");
  EXPECT_EQ(m.status, 99) << m.out;
  int pairs = 0, with_muon = 0;
  for (const auto& r : bank_words(work / "reco.fz", scratch.dir())) {
    if (!r.count("REV")) continue;
    ++pairs;
    with_muon += r.count("MUON") > 0;
  }
  EXPECT_EQ(pairs, 5);
  EXPECT_GE(with_muon, 4);

  // Electron pairs on the same road: the energy flow finds each track's
  // cluster and the dE/dx update its reconstructed copy.
  const std::string ee = quote(xtavo_paths::program("rawsim")) + " --class electrons --events 5 --seed 12 --chambers CV,JC,CZ,PB,EB,EE,HC " +
                         "--out " + quote((work / "ee.fz").string()) + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(ee.c_str()), 0) << ee;
  const xtavo_test::ProgramResult e = session("FILE ee.fz DATA\nPROCESS ON\nTRIG 5\n.q\n");
  EXPECT_EQ(e.status, 99) << e.out;
  EXPECT_GE(count(e.out, "dE/dx updated after tracking changes."), 5) << e.out;
  for (const char* absent : {"No associated cluster", "QGCO bank does not exist", "Fatal call to REPORT"})
    EXPECT_EQ(count(e.out, absent), 0) << absent << "\n" << e.out;
}

// The fix-ups are written for the DSTs of other versions: with QGFIX 'ALL'
// the events reconstructed here are not corrected and each reaches the DST
// output; that DST read back gets the catalogue.
TEST_F(RawFiles, FixupsLeaveFreshlyReconstructedEventsAlone) {
  cards("mu.fz", "QGFIX     'ALL'\n", true);
  const xtavo_test::ProgramResult s = session("PROCESS ON\nTRIG 1\nQVWOUT\nTRIG 1\nQVWOUT\nTRIG 1\nQVWOUT\n.q\n");
  EXPECT_EQ(s.status, 99) << s.out;
  EXPECT_EQ(count(s.out, "written on unit 31"), 3) << s.out;
  EXPECT_EQ(count(s.out, "CAN NOT WRITE FIXED DATA"), 0) << s.out;
  EXPECT_EQ(count(s.out, "General fixup routine QGFIX called"), 0) << s.out;
  fs::rename(work / "reco.fz", work / "dst.fz");
  cards("dst.fz", "QGFIX     'ALL'\n");
  const xtavo_test::ProgramResult d = session("PROCESS ON\nTRIG 1\nTRIG 1\n.q\n");
  EXPECT_EQ(count(d.out, "General fixup routine QGFIX called"), 1) << d.out;
}

// Events of a DST read and written back keep their size: the display's
// expansion of the generated tree stays out of the record.
TEST_F(RawFiles, ADstReadAndWrittenBackKeepsItsSize) {
  cards("had.fz", "", true);
  ASSERT_EQ(count(session("PROCESS ON\nTRIG 1\nQVWOUT\nTRIG 1\nQVWOUT\n.q\n").out, "written on unit 31"), 2);
  fs::rename(work / "reco.fz", work / "dst.fz");
  cards("dst.fz", "", true);
  const xtavo_test::ProgramResult s = session("TRIG 1\nQVWOUT\nTRIG 1\nQVWOUT\n.q\n");
  EXPECT_EQ(count(s.out, "written on unit 31"), 2) << s.out;
  const auto before = bank_words(work / "dst.fz", scratch.dir()), after = bank_words(work / "reco.fz", scratch.dir());
  const auto sizes = [](const std::vector<std::map<std::string, std::vector<std::vector<double>>>>& rs) {
    std::vector<std::map<std::string, size_t>> v;
    for (const auto& r : rs) {
      if (!r.count("REV")) continue;
      auto& m = v.emplace_back();
      for (const auto& [name, banks] : r) m[name] = banks.size();
    }
    return v;
  };
  ASSERT_EQ(sizes(before).size(), 2u);
  EXPECT_EQ(sizes(before), sizes(after));
  for (const auto& r : after)
    for (const char* absent : {"EXTR", "EXT1", "EXJE", "EXJ1"}) EXPECT_EQ(r.count(absent), 0u) << absent;
}

// A compressed DST read with PROCESS ON is the DST it is: no processor
// needing raw data runs, no event is abandoned, and its blocks reach the
// DST output.
TEST_F(RawFiles, ACompressedDstIsReadAsADst) {
  fs::create_directories(root / "data" / "dicts");
  fs::copy_file(fs::path((xtavo_paths::build_dir() + "/data/dicts")) / "dc420.dict", root / "data" / "dicts" / "dc420.dict");
  const std::string cmd = quote(xtavo_paths::program("rawsim")) + " --class hadrons --events 3 --seed 9 --chambers CV,JC,CZ,PB,EB,HC --out " +
                          quote((work / "hc.fz").string()) + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  cards("hc.fz", "*FILE 'CDST' 'OUT' 33 0 'X' ' ' 'small.cdst'\n", true);
  const std::string env = "ZELM_P_DB=" + quote((root / "data").string()) + " ";
  const auto with_db = [&](const std::string& typed) {
    const std::string c = "cd " + quote(work.string()) + " && env -u DISPLAY QT_QPA_PLATFORM=offscreen XTAVO=" +
                          quote(root.string()) + " " + env + quote(xtavo_paths::program("xtavo"));
    return xtavo_test::run_program(c, typed, (scratch.dir() / "typed.txt").string());
  };
  const std::string three = "PROCESS ON\nTRIG 1\nQVWOUT\nTRIG 1\nQVWOUT\nTRIG 1\nQVWOUT\n.q\n";
  ASSERT_EQ(with_db(three).status, 99);
  ASSERT_TRUE(fs::exists(work / "small.cdst"));
  fs::rename(work / "reco.fz", work / "dst.fz");
  cards("small.cdst", "", true);
  const xtavo_test::ProgramResult s = with_db(three);
  EXPECT_EQ(s.status, 99) << s.out;
  EXPECT_EQ(count(s.out, "Fatal call to REPORT"), 0) << s.out;
  EXPECT_EQ(count(s.out, "written on unit 31"), 3) << s.out;
  const auto blocks = [&](const fs::path& file) {
    std::vector<std::vector<size_t>> v;
    for (const auto& r : bank_words(file, scratch.dir())) {
      if (!r.count("REV")) continue;
      auto& e = v.emplace_back();
      for (const char* b : {"GNRL", "CTRK", "ECAL", "HCAL"})
        e.push_back(r.count(b) ? static_cast<size_t>(r.at(b)[0][0]) : 0u);
    }
    return v;
  };
  const auto plain = blocks(work / "dst.fz"), read = blocks(work / "reco.fz");
  ASSERT_EQ(plain.size(), 3u);
  EXPECT_EQ(plain, read);
  for (const auto& e : read) EXPECT_GT(e[1], 0u);
}

}  // namespace

// Showers of the barrel behind its presampler, of the end cap and of their
// overlap reach the DST as ECAL blocks whose source bits name the detectors
// that saw them (144 barrel and presampler, 256 end cap, 384 both), the
// merging consistent (no EMCHEK line), the energy near the generated one.
TEST_F(RawFiles, MergedClustersNameTheDetectorsOfTheirShowers) {
  struct Case {
    const char* name;
    double theta_lo, theta_hi;
    int bits;
    double fraction, scale, tolerance;
  };
  const Case cases[] = {{"barrel", 60, 120, 144, 0.9, 1.0, 0.04},
                        {"end cap", 18, 28, 256, 1.0, 1.0, 0.04},
                        {"overlap", 34.8, 35.8, 384, 0.9, 1.0, 0.06}};
  constexpr int kEvents = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::ofstream gun(work / "gun.cards");
      gun << "GUN 'E-'\nGUNE 20. 20.\nGUNTHETA " << c.theta_lo << " " << c.theta_hi << "\nGUNMULT 1\n";
    }
    const std::string cmd = quote(xtavo_paths::program("rawsim")) + " --cards " + quote((work / "gun.cards").string()) + " --events " +
                            std::to_string(kEvents) + " --seed 5 --chambers PB,EB,EE --out " +
                            quote((work / "em.fz").string()) + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    cards("em.fz", "ECAL      'PB' 'EB' 'EE' 'EM'\nQGBLK     'GNRL' 'ECAL'\n", true);
    std::string typed = "PROCESS ON\n";
    for (int k = 0; k < kEvents; ++k) typed += "TRIG 1\nQVWOUT\n";
    const xtavo_test::ProgramResult s = session(typed + ".q\n");
    EXPECT_EQ(count(s.out, "EMCHEK"), 0) << s.out;
    int events = 0, named = 0;
    double scale = 0;
    for (const auto& r : bank_words(work / "reco.fz", scratch.dir())) {
      if (!r.count("GNRL") || !r.count("TREE")) continue;
      ++events;
      const std::optional<EcalBlock> b = leading_ecal(r);
      if (!b || b->bits != c.bits) continue;
      ++named;
      scale += b->e / r.at("TREE")[0][14];
    }
    std::fprintf(stderr, "%s: %d of %d events lead by a cluster of bits %d, E/Etrue %.4f\n", c.name, named, events, c.bits,
                 named ? scale / named : 0.0);
    EXPECT_GE(events, kEvents - 1);
    EXPECT_GE(named, c.fraction * events);
    ASSERT_GT(named, 0);
    EXPECT_NEAR(scale / named, c.scale, c.tolerance);
  }
}
