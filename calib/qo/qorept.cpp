// Message reporting: the error table and the filter by logging level.
#include <array>

#include "calib/qo/detail/qo_internal.hpp"
#include "fortran/fstring.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/zebra.hpp"

namespace {

struct Entry {
  const char* mnemonic;
  const char* text;
};

constexpr std::array<Entry, 67> kTable = {{
    {"IECWDP", "Error setting RZ current working directory"},
    {"IERZFP", "Error in accessing RZ file (RZFILE)"},
    {"IERZKP", "Error in retrieving RZ keys (RZKEYS)"},
    {"IERZIP", "Error in retrieving RZ record (RZIN)"},
    {"IERNOS", "No valid structure to copy"},
    {"IENOBP", "No valid base-record found"},
    {"IEDVIP", "Mismatch of bank ids in difference vector"},
    {"IELOGP", "Error trying to write log record"},
    {"INOKYP", "No keys in RZ directory"},
    {"IERTOP", "Top directory name already in use"},
    {"IERLUN", "Lun for vncal file already in use"},
    {"IERWIP", "Wipe not done -- files still in use"},
    {"IEVDSP", "Data structure mismatch in QODIFF"},
    {"IEXPRP", "No valid partial-records found"},
    {"IENSTR", "Different numbers of structural links"},
    {"IEMAXP", "Percentage of differences too great in QODIFF"},
    {"IEMAKP", "Error in subroutine QOMAK"},
    {"IEMAUT", "Too many characters in update-author string"},
    {"IEMCOM", "Too many characters in update-comment string"},
    {"IEAUTH", "No author specified when file open for update"},
    {"IELOGM", "Logging record not found on FZ file"},
    {"IERADR", "Error adding a directory (QOADR)"},
    {"IEPARZ", "Error parsing a pathname (QOPARZ)"},
    {"IETNAM", "Too many characters in top-name string"},
    {"IEOPTS", "RZFILE option s not allowed on IBM/VM"},
    {"IEGETL", "Error trying to read log record"},
    {"IERUNN", "Wrong run and sub-run number(s)"},
    {"IEEXVR", "Error retrieving extracted period of validity"},
    {"IEDWRT", "Error during locking/freeing the CWD"},
    {"IERZOP", "Error during write to RZ file"},
    {"IEDIOC", "Banks have different IO characteristics"},
    {"IEDIVP", "Partial and base structures different"},
    {"IEDELK", "Error deleting key from CWD"},
    {"IEXVDP", "Cannot create diff.vector: base record forced"},
    {"IENQOF", "No vncal file in use"},
    {"IERIOC", "Error cracking the IO characteristic"},
    {"IEREXT", "Invalid experiment number"},
    {"IESDIM", "No. of level-2 dirs greater than 100"},
    {"IESLEV", "No second level directory specified"},
    {"IECCFL", "Cannot create 1-level directory for AUX DB"},
    {"IERZIV", "Error in retrieving RZ record (RZVIN)"},
    {"IECOPB", "Cannot copy base record"},
    {"IERZOV", "Error trying to write vector (RZVOUT)"},
    {"IESNAM", "Too many characters in level-2 name string"},
    {"IEPNAM", "Too many characters in pathname string"},
    {"IENADR", "No directory(-ies) added because of existing"},
    {"IEROPT", "Specified option(s) not allowed"},
    {"IECOPP", "Cannot copy partial record"},
    {"IENKYM", "No keys in merge info directory"},
    {"IECMRG", "Cannot merge because of updates"},
    {"IECMRB", "Cannot merge base rec because of update"},
    {"IECMRP", "Cannot merge partial rec because of update"},
    {"IERHBD", "Hbook directory already exists"},
    {"IENINF", "No level-1 directory info vector found"},
    {"IESOFR", "No start-of-run record found"},
    {"IEDRFZ", "Error during read from FZ file"},
    {"IEDWFZ", "Error during write to FZ file"},
    {"IENFTD", "No top directory of that name found"},
    {"IENLOG", "QO logging level bank does not exist"},
    {"IEFNKN", "File not known to VNCAL"},
    {"IELUNS", "VNCAL logging level not set for this file"},
    {"IENBKF", "Bank not found in retrieved structure"},
    {"IEMPRC", "Partial records for sub-run type exceeded"},
    {"IERBKN", "Bank name is larger than 4 characters"},
    {"IEFLOC", "Error reseting the CWD lock"},
    {"IERSHR", "Error seting time of historical retrieval"},
    {"IENUPD", "Empty difference vector is not stored"},
}};

// Whether a report of this routine and severity passes logging level l.
bool passes(int l, std::size_t name_length, char s) {
  if (l < 0) return false;
  if (name_length <= 5) {
    if (l <= 1) return s == 'E';
    if (l == 2) return s != 'I';
    return true;
  }
  if (l <= 3) return false;
  if (l == 4) return s == 'E';
  if (l == 5) return s != 'I';
  return true;
}

}  // namespace

void QOREPT(const std::string& chrout, int ierr, const std::string& chsev) {
  std::string name = fortran::fixed(chrout, 6);
  std::size_t nlen = fortran::trim(chrout).size();
  std::string sev = fortran::fixed(chsev, 45);
  char s = static_cast<char>(std::toupper(static_cast<unsigned char>(sev[0])));
  int l = qo::level_of_cwd(false);
  QOCOM.I(1) = l;
  if (!passes(l, nlen, s)) return;
  std::string text;
  if (ierr >= 1 && ierr <= static_cast<int>(kTable.size()))
    text = std::string(kTable[ierr - 1].mnemonic) + ": " + kTable[ierr - 1].text;
  set_rcrep(text);
  REPORT(std::string(fortran::trim(name)), ierr, severity_named(sev));
}
