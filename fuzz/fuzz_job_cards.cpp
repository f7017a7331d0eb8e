// The whole card set of a job: every processor declares its keys (QVPINI),
// the card file is read on unit 4 by FFGO as the job reads fort.4, and the
// set-up of every processor takes its cards (QVPSET): files opened, lists
// and selections booked, calibration and block choices made. The files the
// installed cards name are there ($XTAVO/data/any.fz, written at start-up
// with the FZ writer). No card file may crash or hang the job.
//
// The input is the card file (a STOP is added).
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/blocks.hpp"
#include "io/catalog.hpp"
#include "ffread/ffread.hpp"
#include "framework/framework.hpp"
#include "fortran/fstring.hpp"
#include "zebra/fz.hpp"
#include "hbook/hbook.hpp"
#include "io/io.hpp"
#include "fuzz/io_job.hpp"
#include "kernlib/kernlib.hpp"
#include "io/list_util.hpp"
#include "gfx/out.hpp"
#include "platform/platform.hpp"
#include "platform/remote.hpp"
#include "fortran/units.hpp"
#include "zebra/zebra.hpp"

namespace {

using namespace xtavo_fuzz;

// --- the job ---------------------------------------------------------------

void run_cards(const std::string& text) {
  fresh_job();
  static bool ready = [] {
    fs::create_directories("inst/data");
    fs::copy_file("a.fz", "inst/data/any.fz", fs::copy_options::overwrite_existing);
    ::setenv("XTAVO", (fs::current_path() / "inst").c_str(), 1);
    gfx::setOutSink([](const std::string&) {});
    gfx::setErrSink([](const std::string&) {});
    return true;
  }();
  (void)ready;
  read_cards(text);
  QVPSET();
  RCLOSO();
  close_inputs();
  for (int u = 1; u <= 99; ++u)
    if (u != 6) fortran::uclose(u);
  fortran::ucapture(6, &g_sink);
  if (CRO.I(cro::kPrintUnit) != 6 && fortran::uopened(CRO.I(cro::kPrintUnit)))
    fortran::ucapture(CRO.I(cro::kPrintUnit), &g_sink);
  if (zebra::verify(ixevent(), "CLSU", false) != 0) __builtin_trap();
  g_sink.clear();
}

void write_seeds(const char* dir) {
  const SeedDir save{dir};
  save("framework_keys.cards",
       "TSAFE 5.0\nFZLIMIT 100.\nTRIGGER 1 100 2\nDEBUG 1 2 1 1\nMONITOR 1\nZVERIFY 1\nZLOGLEV 0\nREADTRY 3 2\n"
       "CENTRAL 'CT' 'CV'\nECAL 'EB'\nHCAL 'HB'\nMUON 'MB'\nFORW 'FD'\nRERUN 'ALL'\nCONSTANT 1\nSCAN 0\n"
       "UPDATE 1\nNOEBUPDT 0\nNODROP 0\nKEEPJUNK 0\nLLBAT 1\nLABAT 1\nQGTOSI 0\nTTBAT 1\nTRBAT 1\nFIBAT 1\n"
       "SCBAT 1\nDDPACK 1\nDDUNPACK 1\nREPORT -1 10 10 10 10 10\nMESSAGE 1\nPARTIAL 1\nEVENT 1 1 2 2\nREADIN 1 2 3\n"
       "GET 1 2 3 4\nEVSEL 'RUN' 'ALL' 1\n*FILE 'DATA' 'IN' 21 0 'X' ' ' '$XTAVO/data/any.fz'\n"
       "*FILE 'DST' 'OUT' 31 0 'X' ' ' 'out.fz'\n");
  save("blocks_and_histograms.cards",
       "QGHIST T\nQGANAL 1 2 3 4 5 6 7 8 9 10 11 12\nQGCUTS 22*0.5\nQGBKTH 1 2\nQGPBLK 1 1 1\n"
       "QGBLK 'CTRK' 'ECAL' 'HCAL' 'MUON' 'FDET'\nQGSMGLP 1. 2. 3. 4. 5.\nQGGLOBP 5*1.\nQGSIZL 10*3\n"
       "QGSIZR 100*1.5\nQGRUNF 1\nQGRUNR 1 2\n*FILE 'DATA' 'IN' 21 0 'X' ' ' '$XTAVO/data/any.fz'\n");
  save("lists_and_catalogue.cards",
       "*CATALOG 0 'filedbs'\n*DADFILE 'DST' 'IN' 40 0 ' ' 'list.dat'\n*NANOFILE 'IN' 45 0 ' ' 'n.nano'\n"
       "*EVTFILE 'IN' 46 0 0 ' ' 'e.lst'\n*CATFILE 'X' 'IN' 47 0 ' ' 'c.dat'\nCALREAD 'ALL' 1\n"
       "CALWRITE 'CT' 1 'x.cal'\n*SUDB 'sudb.rz'\nGETDEVIC 'x'\nFATMEN 1 2 3\n*FATFILE 'X' 'IN' 48 0 ' ' 'f'\n"
       "*MASTERNA 'm'\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup_once("job_cards", /*whole_job=*/true);
  write_seeds_once(write_seeds);
  run_cards(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
