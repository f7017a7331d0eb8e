// DST blocks of a generated event and its event tree in the store: the
// record header, the Monte-Carlo truth and the QG header with its blocks.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "framework/blocks.hpp"
#include "dst/dst.hpp"
#include "framework/framework.hpp"
#include "fortran/hollerith.hpp"
#include "fortran/intrinsics.hpp"
#include "libs/px.hpp"
#include "tools/samples/samples.hpp"
#include "zebra/zebra.hpp"

namespace samples {

namespace {

// Version shared by the position tables, the sizes make_block gives a block and the identifier
// book_event writes into the QG header. It has to be settled before a block is made, because a
// block keeps the word counts it was made with.
int g_version = kQgVersion;

// The position tables describe the blocks' version while they are made.
void version_tables() {
  // The lookups below all come through here, so this early return keeps repeated calls cheap. A
  // change of g_version takes effect at the next lookup, when QGMDAT remakes the tables; QGDATA
  // has to run first when no version has been adapted yet.
  if (qg::adapted_version() == g_version) return;
  if (qg::adapted_version() == 0) QGDATA();
  QGMDAT(g_version);
}

int type_of(const std::string& block) { return qg::type_index(block); }

// The event's particles for the shapes, four words each (px, py, pz, E):
// the tracks as pions and the lead-glass clusters without a track.
std::vector<float> particles(const Event& ev) {
  // The constant under the root is the square of the charged pion mass, 0.13957 GeV. Clusters
  // linked to a track are left out so that their energy is not counted twice, and hadron clusters
  // are not used at all.
  std::vector<float> p;
  for (const Track& t : ev.tracks)
    p.insert(p.end(), {float(t.px), float(t.py), float(t.pz), float(std::sqrt(t.p() * t.p() + 0.0194797))});
  for (const EmCluster& c : ev.ecal)
    if (c.itrack == 0)
      p.insert(p.end(), {float(c.e * std::sin(c.theta) * std::cos(c.phi)),
                         float(c.e * std::sin(c.theta) * std::sin(c.phi)), float(c.e * std::cos(c.theta)),
                         float(c.e)});
  return p;
}

// Thrust, the polar cosine and azimuth (0 to 2 pi) of its axis, the
// oblateness, sphericity and aplanarity from the momentum tensor's eigenvalues, and the
// missing momentum, all from the PX routines.
struct Shapes {
  // The zeros are what the caller stores when there are too few particles or a PX routine reports
  // an error.
  double thrust = 0, cthr = 0, pthr = 0, sphericity = 0, aplanarity = 0, oblateness = 0;
  float missing[4] = {0, 0, 0, 0};
};
Shapes shapes_of(const Event& ev) {
  Shapes s;
  std::vector<float> p = particles(ev);
  const int n = static_cast<int>(p.size() / 4);
  // One particle is enough for the missing momentum; the axis-based shapes need at least two,
  // hence the return that follows.
  if (n >= 1) PXMIS4(n, 4, p.data(), s.missing);
  if (n < 2) return s;
  float thr = 0, axis[3] = {0, 0, 0};
  int ierr = 0;
  PXTTH3(n, 4, p.data(), thr, axis, ierr);
  if (ierr == 0) {
    // The axis is divided by its own length so that cthr is a true cosine, and a zero-length axis
    // gives 0 instead of a division by zero.
    const double a = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    s.thrust = thr;
    s.cthr = a > 0 ? axis[2] / a : 0;
    s.pthr = std::atan2(double(axis[1]), double(axis[0]));
    // atan2 gives -pi to pi, while the stored azimuth runs from 0 to 2 pi: -0.5 becomes about
    // 5.783.
    if (s.pthr < 0) s.pthr += 2 * fortran::pi<double>;
  }
  // Oblateness: major less minor of the three-axis thrust.
  float t3[3] = {0, 0, 0}, axes[9] = {};
  // ierr is reused, so each result is tested straight after its own call; a failure here leaves
  // the thrust already found untouched.
  PXLTH4(n, 4, p.data(), t3, axes, ierr);
  if (ierr == 0) s.oblateness = t3[1] - t3[0];
  float eval[3], evec[9];
  // With more than 200 particles the tensor is not computed, and sphericity and aplanarity stay 0.
  if (n <= 200) {
    PXJSP3(n, 4, p.data(), eval, evec, ierr);
    if (ierr == 0) {  // eigenvalues in increasing order, a rounding below 0 taken as 0
      const double l1 = std::max(0.0f, eval[0]), l2 = std::max(0.0f, eval[1]);
      // The two smallest eigenvalues enter here and the smallest alone below: 0.1, 0.2 and 0.7
      // give sphericity 0.45 and aplanarity 0.15.
      s.sphericity = 1.5 * (l1 + l2);
      s.aplanarity = 1.5 * l1;
    }
  }
  return s;
}

}  // namespace

// Word counts come from the tables of the current version. An unknown block name gives two empty
// arrays, and the setters then find no position and write nothing. Callers number the blocks of
// one name from 1.
Block make_block(const std::string& name, int n) {
  Block b;
  b.name = name;
  b.n = n;
  b.iw.assign(int_count(name), 0);
  b.rw.assign(real_count(name), 0.0f);
  return b;
}

// Zero or a negative value restores kQgVersion. The tables are not touched here but at the next
// lookup, so blocks made earlier keep the old layout.
void set_qg_version(int v) { g_version = v > 0 ? v : kQgVersion; }
int qg_version() { return g_version; }

// Positions count from 1, and 0 means that the block or the word is unknown in the current
// version; any non-positive table result is folded into that 0.
int int_pos(const std::string& block, const std::string& word) {
  version_tables();
  int t = type_of(block);
  int p = t > 0 ? qg::int_pos(t, word) : qg::kNoWord;
  return p > 0 ? p : 0;
}

int real_pos(const std::string& block, const std::string& word) {
  version_tables();
  int t = type_of(block);
  int p = t > 0 ? qg::real_pos(t, word) : qg::kNoWord;
  return p > 0 ? p : 0;
}

int int_count(const std::string& block) {
  version_tables();
  int t = type_of(block);
  // Block types count from 1, so type t has its count at offset t - 1. An unknown block counts 0
  // words.
  return t > 0 ? QGBDEF.I(qgb::kNint + t - 1) : 0;
}

int real_count(const std::string& block) {
  version_tables();
  int t = type_of(block);
  return t > 0 ? QGBDEF.I(qgb::kNreal + t - 1) : 0;
}

// A word that this version's block lacks is skipped silently, which lets blocks_of name the same
// words whatever version is set. The 1-based position becomes a 0-based index.
void Block::seti(const std::string& w, int32_t v) {
  int k = int_pos(name, w);
  if (k > 0) iw[k - 1] = v;
}

// Real words have their own numbering, separate from the integer words, and the value is narrowed
// to single precision.
void Block::setr(const std::string& w, double v) {
  int k = real_pos(name, w);
  if (k > 0) rw[k - 1] = static_cast<float>(v);
}

// Both the GNRL block and the REV bank are filled from this array, which keeps the two consistent.
// Index k becomes word k + 1 of the bank, and entries not set here stay 0.
std::array<int32_t, 64> header_of(const Event& ev) {
  std::array<int32_t, 64> h{};
  h[0] = 1;                     // an event record
  h[1] = kExperiment;
  h[2] = ev.run;
  h[3] = ev.event;
  h[12] = ev.evty;
  h[13] = ev.evt2;
  h[14] = 990715;               // YYMMDD
  h[15] = 120000 + (ev.event % 6000);
  h[17] = static_cast<int32_t>(ev.tracks.size());
  h[18] = static_cast<int32_t>(ev.ecal.size());
  h[19] = static_cast<int32_t>(ev.hcal.size());
  h[20] = static_cast<int32_t>(ev.muon.size() + ev.forward_muons.size());
  h[21] = static_cast<int32_t>(ev.vertices.size());
  // Adding 0.5 before the cast rounds to the nearest MeV, so 45.6 GeV gives 45600 even if the
  // product falls just below it.
  h[22] = static_cast<int32_t>(ev.ebeam * 1000 + 0.5);   // MeV
  h[23] = 1;                    // fill
  // The four trigger words fill indices 7 to 10, and the three pretrigger words below fill 54 to
  // 56.
  for (int k = 0; k < 4; ++k) h[size_t(7 + k)] = ev.trigger[size_t(k)];
  for (int k = 0; k < 3; ++k) h[size_t(54 + k)] = ev.pretrigger[size_t(k)];
  return h;
}

// Cross references between blocks are 1-based positions in the event's lists, with 0 for no
// partner. Blocks are made in list order and numbered the same way, so reordering a list after the
// detector response would break the links.
std::vector<Block> blocks_of(const Event& ev) {
  std::vector<Block> out;
  auto h = header_of(ev);

  Block g = make_block("GNRL", 1);
  g.seti("DTYP", h[0]);
  g.seti("IEXP", h[1]);
  g.seti("IRUN", h[2]);
  g.seti("IEVT", h[3]);
  g.seti("IFIL", h[23]);
  g.seti("EVTY", ev.evty);
  g.seti("EVT2", ev.evt2);
  g.seti("DATE", h[14]);
  g.seti("TIME", h[15]);
  g.seti("NCTR", static_cast<int32_t>(ev.tracks.size()));
  g.seti("NECA", static_cast<int32_t>(ev.ecal.size()));
  g.seti("NHCA", static_cast<int32_t>(ev.hcal.size()));
  g.seti("NMUO", static_cast<int32_t>(ev.muon.size() + ev.forward_muons.size()));
  g.seti("NVTX", static_cast<int32_t>(ev.vertices.size()));
  g.seti("NJET", static_cast<int32_t>(ev.jets.size()));
  g.seti("ZORQ", 1);
  g.setr("BZ", kField);
  g.setr("BTZ", kField);
  g.setr("EBEA", ev.ebeam);
  g.setr("DEBE", ev.ebeam * 1e-3);
  g.setr("EVIS", ev.evis);
  g.setr("VX", ev.vertex_fit[0]);
  g.setr("VY", ev.vertex_fit[1]);
  g.setr("VZ", ev.vertex_fit[2]);
  // These variances are the squares of the widths 0.003, 0.002 and 0.01 with which
  // Generator::detector smears vertex_fit; change both together.
  g.setr("VE11", 0.003 * 0.003);
  g.setr("VE22", 0.002 * 0.002);
  g.setr("VE33", 0.01 * 0.01);
  const Shapes sh = shapes_of(ev);
  const std::pair<const char*, double> shapes[] = {
      {"THRU", sh.thrust},     {"CTHR", sh.cthr},       {"PTHR", sh.pthr},       {"SPHE", sh.sphericity},
      {"APLA", sh.aplanarity}, {"OBLA", sh.oblateness}, {"MEPX", sh.missing[0]}, {"MEPY", sh.missing[1]},
      {"MEPZ", sh.missing[2]}};
  for (const auto& [word, value] : shapes) g.setr(word, value);
  int nct = 0, neb = 0, nee = 0;
  double sct = 0, seb = 0, see = 0, shb = 0;
  for (const Track& t : ev.tracks) ++nct, sct += t.p();
  // The conditional counts the cluster and then yields the matching sum as the target of +=, so a
  // 5 GeV barrel cluster raises neb by 1 and seb by 5.
  for (const EmCluster& c : ev.ecal) (c.barrel ? (++neb, seb) : (++nee, see)) += c.e;
  for (const HadCluster& c : ev.hcal) shb += c.e;
  g.seti("NCT", nct);
  g.seti("NEB", neb);
  g.seti("NEE", nee);
  g.seti("NHBT", static_cast<int32_t>(ev.hcal.size()));
  g.setr("SCT", sct);
  g.setr("SPCT", sct);
  g.setr("SEB", seb);
  g.setr("SEE", see);
  g.setr("SHBT", shb);
  g.setr("SECA", seb + see);
  g.setr("SHCA", shb);
  out.push_back(g);

  for (size_t i = 0; i < ev.tracks.size(); ++i) {
    const Track& t = ev.tracks[i];
    // itree counts from 1 and must point into the tree; the detector sets it for each track it
    // makes.
    const Particle& x = ev.tree[t.itree - 1];
    Block b = make_block("CTRK", static_cast<int>(i) + 1);
    b.seti("NHCV", t.nhcv);
    b.seti("NHCJ", t.nhcj);
    b.seti("NHCZ", t.nhcz);
    b.seti("FTYP", t.nhcz > 0 ? 3 : 2);
    b.seti("PTYP", x.pid);
    b.seti("IMCT", t.itree);
    // The mask follows the hit count that measure() gives: 12 hits set the low 18 bits, 6 hits the
    // low 12, and none gives 0.
    b.seti("CVHT", t.nhcv > 0 ? (t.nhcv >= 12 ? 0x3ffff : 0xfff) : 0);
    b.seti("NHDE", t.nhde);
    // The dE/dx is made at the final scale: every correction of this
    // version's chain marked applied (tanh, modulation, sin theta, log term,
    // hit count, azimuth, hit number, charge load, simulation rescaling) and
    // the value marked updated, as a processed DST carries it.
    b.seti("DXBT", 1 | 4 | 512 | 4096 | 32768 | 65536 | 131072 | 262144 | 524288 | 8388608);
    b.seti("IECA", t.iecal);
    b.seti("IHCA", t.ihcal);
    b.seti("IMUO", t.imuon);
    if (t.itof) b.seti("ITOF", t.itof);
    if (t.sih1) b.seti("SIH1", t.sih1);
    if (t.sih2) b.seti("SIH2", t.sih2);
    if (t.mmsk != 0) b.seti("MMSK", t.mmsk);
    for (size_t v = 0; v < ev.vertices.size(); ++v)
      if (ev.vertices[v].tracks[0] == static_cast<int>(i) + 1 || ev.vertices[v].tracks[1] == static_cast<int>(i) + 1) {
        // For the third vertex (v = 2) IVT1 becomes 3 and VPAT becomes 1 | 8 = 9. A track shared
        // by several vertices keeps the last one, since both words are overwritten.
        b.seti("IVT1", static_cast<int32_t>(v) + 1);
        // The limit keeps the shift within a signed 32-bit word: v = 29 uses bit 30, the highest
        // below the sign bit.
        if (v < 30) b.seti("VPAT", 1 | (1 << (v + 1)));
      }
    // A track that no vertex claimed gets bit 0 alone if it passes within 1 of the origin in d0;
    // otherwise the word stays 0.
    if (b.iw[int_pos("CTRK", "VPAT") - 1] == 0 && std::fabs(t.d0) < 1) b.seti("VPAT", 1);
    b.setr("PX", t.px);
    b.setr("PY", t.py);
    b.setr("PZ", t.pz);
    b.setr("Q", t.q);
    b.setr("KAPP", t.kappa);
    b.setr("PHI0", t.phi0);
    b.setr("D0", t.d0);
    b.setr("TLAM", t.tanl);
    b.setr("Z0", t.z0);
    b.setr("CHIR", t.chi2);
    b.setr("CHI3", t.chi3);
    // The packed covariance V11 V12 V22 V13 V23 V33 V14 V24 V34 V44 V15 V25 V35 V45 V55.
    static const char* em[15] = {"EM11", "EM21", "EM22", "EM31", "EM32", "EM33", "EM41", "EM42",
                                 "EM43", "EM44", "EM51", "EM52", "EM53", "EM54", "EM55"};
    // The names follow the packed order of t.cov, where row i, column j sits at i(i-1)/2 + j - 1:
    // EM43 is index 8.
    for (int k = 0; k < 15; ++k) b.setr(em[k], t.cov[k]);
    b.setr("R1", t.r1);
    b.setr("R2", t.r2);
    b.setr("DEDX", t.dedx);
    b.setr("DDED", t.ddedx);
    b.setr("WDE", t.wd[0]);
    b.setr("WDMU", t.wd[1]);
    b.setr("WDPI", t.wd[2]);
    b.setr("WDK", t.wd[3]);
    b.setr("WDP", t.wd[4]);
    b.setr("TLEN", t.tlen);
    double p = t.p();
    b.setr("P", p);
    double pz2 = t.pz * t.pz;
    // Error propagation for p from kappa and tanl. At fixed tanl p goes as 1/|kappa|, so the first
    // term is (p/kappa)^2 times the variance of kappa. The tanl term follows from dp/dtanl =
    // pz^2/(p tanl). No cross term is needed, because measure() leaves the kappa-tanl covariance
    // at 0.
    double var = p * p / (t.kappa * t.kappa) * t.cov[0];
    // The test avoids dividing by zero; the term itself vanishes as tanl goes to 0.
    if (t.tanl != 0) var += pz2 * pz2 / (p * p) / (t.tanl * t.tanl) * t.cov[9];
    b.setr("DP", std::sqrt(std::fabs(var)));
    if (t.iecal > 0) {
      const EmCluster& c = ev.ecal[t.iecal - 1];
      b.setr("WECA", 1.0);
      b.setr("THEC", c.theta);
      b.setr("PHEC", c.phi);
      b.setr("DTHE", c.dtheta);
      b.setr("DPHE", c.dphi);
      // The same 246 cm radius at which the detector response computes the impact on the lead
      // glass.
      b.setr("RECA", 246.0);
    }
    if (t.ihcal > 0) {
      const HadCluster& c = ev.hcal[t.ihcal - 1];
      b.setr("WHCA", 1.0);
      b.setr("THHC", c.theta);
      b.setr("PHHC", c.phi);
      b.setr("RHCA", 330.0);
    }
    if (t.imuon > 0) {
      const MuonMatch& m = ev.muon[t.imuon - 1];
      b.setr("WMUO", 1.0);
      b.setr("THMU", m.theta);
      b.setr("PHMU", m.phi);
      // The radius at which the detector response places the muon hit.
      b.setr("RMUO", 450.0);
    }
    b.setr("Z0UC", t.z0);
    b.setr("TLUC", t.tanl);
    // Follows the slope tanl over the radial distance from r1 to r2: z0 = 1, r1 = 25.5, r2 = 185
    // and tanl = 0.5 give 80.75.
    b.setr("EPZ", t.z0 + (t.r2 - t.r1) * t.tanl);
    out.push_back(b);
  }

  for (size_t i = 0; i < ev.ecal.size(); ++i) {
    const EmCluster& c = ev.ecal[i];
    Block b = make_block("ECAL", static_cast<int>(i) + 1);
    b.seti("SOUR", c.barrel ? 128 : 256);
    b.seti("NBLO", c.nblocks);
    // Integer division with a floor of one block: 5 blocks give 2, and a single block gives 1
    // instead of 0.
    b.seti("NB90", std::max(1, c.nblocks / 2));
    b.seti("NCTR", c.itrack);
    // The hadron cluster is reached through the shared track, so a cluster without a track keeps 0
    // here.
    if (c.itrack > 0) b.seti("IHCA", ev.tracks[c.itrack - 1].ihcal);
    b.setr("E", c.e);
    b.setr("DE", c.de);
    b.setr("ERAW", c.eraw);
    b.setr("DERA", c.de);
    b.setr("THET", c.theta);
    b.setr("DTHE", c.dtheta);
    b.setr("PHI", c.phi);
    b.setr("DPHI", c.dphi);
    b.setr("THE1", c.theta - 0.02);
    b.setr("THE2", c.theta + 0.02);
    b.setr("PHI1", c.phi - 0.02);
    b.setr("PHI2", c.phi + 0.02);
    // The hottest block holds the whole of a one-block cluster and less of
    // a wider one.
    b.setr("FRMX", c.nblocks <= 1 ? 1.0 : 0.9 - 0.3 * (1.0 - 2.0 / (c.nblocks + 1)));
    out.push_back(b);
  }

  for (size_t i = 0; i < ev.hcal.size(); ++i) {
    const HadCluster& c = ev.hcal[i];
    Block b = make_block("HCAL", static_cast<int>(i) + 1);
    b.seti("SOUR", 512);
    b.seti("NSTR", c.nstrips);
    b.seti("NTOW", c.ntowers);
    b.seti("NCTR", c.itrack);
    b.seti("NECA", c.iecal);
    b.setr("E", c.e);
    b.setr("DE", c.de);
    b.setr("THET", c.theta);
    b.setr("DTHE", 0.05);
    b.setr("PHI", c.phi);
    b.setr("DPHI", 0.05);
    b.setr("THE1", c.theta - 0.1);
    b.setr("THE2", c.theta + 0.1);
    b.setr("PHI1", c.phi - 0.1);
    b.setr("PHI2", c.phi + 0.1);
    b.setr("ET", c.e * std::sin(c.theta));
    b.setr("ES", c.e);
    b.setr("EUNC", c.e);
    out.push_back(b);
  }

  for (size_t i = 0; i < ev.muon.size(); ++i) {
    const MuonMatch& m = ev.muon[i];
    Block b = make_block("MUON", static_cast<int>(i) + 1);
    b.seti("SOUR", 1);
    b.seti("NCTR", m.itrack);
    b.seti("IMCT", m.itree);
    b.seti("CASE", 1);
    // A match is made from a track in the detector response, so itrack is at least 1 and can be
    // used as an index without a test.
    b.seti("IECA", ev.tracks[m.itrack - 1].iecal);
    b.seti("IHCA", ev.tracks[m.itrack - 1].ihcal);
    b.seti("NMBH", m.nhits);
    // chamber_words() sets kode to 20; a match that did not go through it has kode 0 and leaves
    // both words at 0.
    if (m.kode != 0) {
      b.seti("KODE", m.kode);
      b.seti("FITZ", m.fitz);
    }
    // Two measurements per hit less the four parameters of a straight line: 8 hits give 12.
    b.seti("NDOF", 2 * m.nhits - 4);
    b.setr("X", m.x);
    b.setr("Y", m.y);
    b.setr("Z", m.z);
    // The errors 2, 2 and 3 equal the widths with which the detector response smears x, y and z of
    // the match.
    b.setr("DX", 2.0);
    b.setr("DY", 2.0);
    b.setr("DZ", 3.0);
    b.setr("CHMB", m.chi2);
    b.setr("PHI", m.phi);
    b.setr("DPHI", 0.005);
    b.setr("MTHE", m.theta);
    b.setr("DCOT", 0.01);
    out.push_back(b);
  }

  for (size_t i = 0; i < ev.vertices.size(); ++i) {
    const Vertex& v = ev.vertices[i];
    Block b = make_block("VRTX", static_cast<int>(i) + 1);
    // K0s and Lambda vertices share the code 110; photon conversions are told apart by 101.
    b.seti("TYPE", v.conversion ? 101 : 110);
    b.seti("ALGO", 1);
    b.seti("NCTR", 2);
    b.setr("CSRP", 1.0);
    b.setr("D0", 0.0);
    b.setr("FLEN", v.flen);
    b.setr("SD0", 0.02);
    b.setr("CSVP", 0.99);
    // This 0.05, and the 0.3 for z below, repeat the smearing of the vertex position in the
    // detector response.
    b.setr("DXY", 0.05);
    b.setr("DZ", 0.3);
    b.setr("MPP", v.mass);
    // The detector computes the electron-pair mass for every vertex, but it is stored for
    // conversions alone; the proton-pion masses below likewise depend on the event kind.
    if (v.conversion) b.setr("MEE", v.mee);
    if (is_id_kind(ev.kind)) {
      b.setr("MPRP", v.mprp);
      b.setr("MPPR", v.mppr);
    }
    out.push_back(b);
  }
  // Both calls receive the same list, so it must be returned after them.
  forward_blocks(ev, out);
  tof_and_small_angle_blocks(ev, out);
  return out;
}

// ------------------------------------------------------------------ the store

void store_block(const Block& b) {
  // The block banks carry "*I -F": the count of integer words, then reals.
  if (QGBDEF.I(qgb::kIoch) == 0) MZIOCH(QGBDEF.at(qgb::kIoch), 1, "*I -F");
  int niout = 0, nrout = 0;
  QGSBLK(b.name, b.n, static_cast<int>(b.iw.size()), b.iw.data(), niout, static_cast<int>(b.rw.size()),
         b.rw.data(), nrout);
}

// Banks are booked from the top down, since each needs its supporting bank: REV, then EX with the
// truth below it, then QG, and last the blocks. The return value is the link to REV.
int book_event(const Event& ev) {
  int ixdiv = ixevent();
  // A fresh event division, as the framework leaves it before each event.
  MZWIPE(ixdiv);
  int32_t& lrev = RCLINK.I(lk::kREV);
  // The wipe has dropped the bank this link pointed to, so it is cleared before REV is booked
  // through it.
  lrev = 0;
  auto h = header_of(ev);
  // A bias of 1 books a top-level bank on the given link, while the zero or negative biases below
  // hang a bank on that numbered link of its parent. The final 0 clears the data words, so words
  // left unset read as 0.
  MZBOOK(ixdiv, lrev, lrev, 1, "REV", 10, 10, 64, 2, 0);
  for (int k = 0; k < 64; ++k) IQ(RCLINK.I(lk::kREV) + 1 + k) = h[k];

  // EX with the Monte-Carlo truth: MC at its link 2, GENE below, then TREE,
  // JETS and XTRA.
  int32_t lex = 0, lmc = 0, lgene = 0, ltree = 0, ljets = 0, lxtra = 0;
  MZBOOK(ixdiv, lex, RCLINK.I(lk::kREV), -1, "EX", 3, 3, 3, 2, 0);
  IQ(lex + 1) = kExperiment;
  MZBOOK(ixdiv, lmc, lex, -2, "MC", 1, 1, 7, 2, 0);
  IQ(lmc + 1) = 1;
  IQ(lmc + 2) = static_cast<int32_t>(ev.kind);
  IQ(lmc + 7) = kSimVersion;
  MZBOOK(ixdiv, lgene, lmc, -1, "GENE", 3, 3, 6, 2, 0);
  int ntree = static_cast<int>(ev.tree.size()), njets = static_cast<int>(ev.jets.size());
  IQ(lgene + 1) = ntree;
  IQ(lgene + 2) = ev.primary_tree;
  IQ(lgene + 3) = ev.primary_jets;
  // The jets after the primary ones: 6 jets with 4 primary give 2.
  IQ(lgene + 4) = njets - ev.primary_jets;
  // Words per particle in TREE and, on the next line, per jet in JETS. They must agree with the
  // strides 22 and 8 and with the formats "/10I 12F" and "/3I 5F" used below.
  IQ(lgene + 5) = 22;
  IQ(lgene + 6) = 8;
  // The format words are static so that MZFORM runs once per format and later events reuse the
  // result.
  static int32_t iotree = 0, iojets = 0;
  if (iotree == 0) MZFORM("TREE", "/10I 12F", iotree);
  if (iojets == 0) MZFORM("JETS", "/3I 5F", iojets);
  if (ntree > 0) {
    MZBOOK(ixdiv, ltree, lgene, -1, "TREE", 0, 0, 22 * ntree, iotree, 0);
    for (int i = 0; i < ntree; ++i) {
      const Particle& x = ev.tree[i];
      // Particle i owns words 22 i + 1 to 22 i + 22; the third one (i = 2) starts at word 45.
      int l = ltree + 22 * i;
      IQ(l + 1) = x.pid;
      IQ(l + 2) = x.parent;
      IQ(l + 3) = x.isec;
      IQ(l + 4) = x.nsec;
      // Set to 0 first; the loop over the tracks after this one fills it for particles that left a
      // track.
      IQ(l + 5) = 0;                       // ICTR
      IQ(l + 6) = 0;                       // IJET
      IQ(l + 7) = i + 1;                   // KINE
      IQ(l + 9) = x.sflg;
      IQ(l + 10) = x.stable ? 0 : 1;
      Q(l + 11) = static_cast<float>(x.p.px);
      Q(l + 12) = static_cast<float>(x.p.py);
      Q(l + 13) = static_cast<float>(x.p.pz);
      Q(l + 14) = static_cast<float>(x.p.e);
      Q(l + 15) = static_cast<float>(x.mass);
      Q(l + 16) = static_cast<float>(x.q);
      for (int k = 0; k < 3; ++k) {
        Q(l + 17 + k) = static_cast<float>(x.x0[k]);
        Q(l + 20 + k) = static_cast<float>(x.xend[k]);
      }
    }
    // If two tracks share a particle, as the two legs of a cosmic muon do, the later one stays,
    // just as track_of does in the detector response.
    for (size_t t = 0; t < ev.tracks.size(); ++t) IQ(ltree + 22 * (ev.tracks[t].itree - 1) + 5) = static_cast<int>(t) + 1;
  }
  if (njets > 0) {
    MZBOOK(ixdiv, ljets, lgene, -2, "JETS", 0, 0, 8 * njets, iojets, 0);
    for (int j = 0; j < njets; ++j) {
      const Parton& p = ev.jets[j];
      int l = ljets + 8 * j;
      IQ(l + 1) = p.flav;
      IQ(l + 2) = p.parent;
      IQ(l + 3) = p.idec;
      Q(l + 4) = static_cast<float>(p.p.px);
      Q(l + 5) = static_cast<float>(p.p.py);
      Q(l + 6) = static_cast<float>(p.p.pz);
      Q(l + 7) = static_cast<float>(p.p.e);
      Q(l + 8) = static_cast<float>(p.mass);
    }
  }
  // Ten real words, left at the zeros the booking gives them.
  MZBOOK(ixdiv, lxtra, lgene, -3, "XTRA", 0, 0, 10, 3, 0);
  (void)lxtra;

  // The QG header: 13 links, its numeric identifier the QG version.
  int32_t lqg = 0;
  MZBOOK(ixdiv, lqg, RCLINK.I(lk::kREV), -10, "QG", 13, 13, 0, 2, 0);
  // This is the same g_version that sized the blocks stored below, so header and block layout
  // agree as long as the version is not changed in between.
  IQ(lqg - 5) = g_version;
  // The links of the event tree, as after reading an event.
  RBKREV();
  for (const Block& b : blocks_of(ev)) store_block(b);
  return RCLINK.I(lk::kREV);
}

}  // namespace samples
