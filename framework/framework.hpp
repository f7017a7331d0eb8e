// The processing framework: start-up and job end, messages, the processor
// protocol, the framework's cards, bank trees and utilities.
#pragma once
#include <cstdint>
#include <string>

#include "framework/blocks.hpp"
#include "framework/severity.hpp"

// The framework's version banner.
inline constexpr const char* kTavoBanner = "TAVO    4.20/03 020626 1";

// Start-up, stores and shut-down.
namespace framework {
// The sizes of the three stores, as the main program fixes them.
void set_store_sizes();
// The store sizes and the store set-up, printing on unit 6: what a test or
// a tool needs before the framework's trees and messages.
void open_stores();
// Once a process (nothing when the stores are open already): the stores and
// the message facility, messages of any severity reporting and the job
// going on, as after initialisation. What a tool that writes events needs.
void open_stores_and_messages();
// The stores, the message facility, the framework's cards and its
// temporary, statistics and run-constants trees: a job as it stands after
// start-up, for tests, tools and benchmarks that run the processors.
void prepare_job();
// The program's start-up as RCNTLI makes it, up to the ready line before
// the command loop: for a program (a benchmark) that then types its own
// commands.
void start_up();
// The job's whole state as in a fresh process: every registered block put
// back and every registered reset routine run (fortran::reset_job_state).
// The program's start-up begins with it; so does the test kit's fresh job.
void reset_job();
// GEANT's general constants (/GCONST/, /GCONSX/) as its set-up gives them.
void set_geant_constants();
// A start-up that cannot go on (no input to show): the job ends with that
// status once the start-up is through, instead of waiting for commands.
void stop_after_startup(int status);
}  // namespace framework
void RCNTLI();
void QVPPAK();
void USINIT();
void RGINIT();
void RGETIN(int lun, int& ierr);
void QNEXT();
[[noreturn]] void ZEND();
void QVPFIN();
// The exit status ZEND gives for an end status.
int exit_status(int end_status);
namespace framework {
// End status of a job that abandoned events after fatal messages and then
// ended normally (input exhausted or the session ended).
constexpr int kEndAbandoned = 6;
// Events abandoned after a fatal message in this job.
int abandoned_events();
// The end status ZEND stops with: the job's, or kEndAbandoned in place of a
// normal end when events were abandoned.
int final_end_status();
// A stop of the program with a stop code (-1 for a fault that forbids going
// on): every stream still open is closed as at the job end (outputs whole,
// inputs, the calibration database, the histogram file), then the process
// ends with that code as its exit status. The processors' end entries do
// not run. A stop met while the streams are being closed ends at once.
[[noreturn]] void stop_job(int stop_code);
// True while the trouble routine writes the event it abandons.
bool writing_abandoned_event();
// The event in memory, written by the trouble routine as it was abandoned,
// remembered (by the output routine) so that it is not written again; true
// while that event is the one in memory.
void mark_abandoned_event_written();
bool abandoned_event_written();
void forget_abandoned_event();
}  // namespace framework

// Message facility.
void REPORT(const std::string& routine, int code, Severity severity);
// The same with the message text, which goes into /RCREP/ first.
void REPORT(const std::string& routine, int code, Severity severity, const std::string& text);
void RMAIL(int nbefore, int nafter);
// One printed line: the line into /RCLINE/ (132 characters) and out through
// RMAIL with nbefore blank lines before it and nafter after it.
void print_line(const std::string& line, int nbefore = 0, int nafter = 0);
void REINIT();
void RECTOH(const std::string& name, std::string& name8, int32_t words[2]);
void ZTELUS();

// Processor protocol.
void QVPIKU();
void QVPINI();
void QVPSET();
void QVPFNE();   // the XXFIN dispatch of the job end
void RCALLC();   // the XXCALR dispatch of the calibration retrieval
void RPDUMM();   // print the dummy lists of the definition phase
void QVIKU();

// Framework cards.
void QVINIT();

// Bank trees.
void RBKTMP();
void RBKSTA();
void RBKRCO();
void RBKREV();

// Utilities.
void QVUPON(bool& online);
void QVDATE(int jday, int& date, int& ierr);
void QVDATY(int days, int& year, int& leap, int& yday);
void QVDATM(int leap, int yday, int& month, int& mday);
int QVDATL(int year);
void QVDATI(int& date, int& time);
void GETNUM(const int32_t* words, int& n);
void RGETNB(const int32_t* words, int& n);
int JUCOMP(const std::string& text, const int32_t* words, int n);
void QVTNAM(int bit, std::string& name, std::string& text);
void RSSYST();

// Statistics and job-end lines.
void QVFIN();

// Processor selection and calibration set-up.
void RFLSET();
void RCASET(const std::string& directory);

// The per-event chain.
void QVEVNT();
void QVPBAT();
void QVCALL(const std::string& name);
void QVCLRZ(const std::string& name);
void QVSTAT(int istat, int iword, int ibit);
void QVMONI(int iproc, int iflag);
// True when a processor of a detector group is present and given a step
// (its order word in the group bank is not 0).
bool selected(const char* code);
// The swap and vertex codes of the DST silicon swap that the QGTOSI card
// asks for ("SI", "si" or blank; "CX" or blank).
void qgtosi_codes(std::string& swap, std::string& vtx);

// Statistics of the event chain.
void QVSUMM(int step);
int event_store_size();   // words of the event tree under REV
void QVSIZE(int l, const std::string& chname, int& nbank, int& ndata, int& nlink, int& ntotal);
void qvsize_reset();  // the level dump not yet printed (tests)
void QVTERS();            // TE raw data restored from the DST

// The framework's interactive commands.
void QVGOKU();
void qvgoku_reset();   // processing off, first-call state (tests)
void qvpbat_reset();   // the groups' missing raw data not yet said (tests)
// Whether the last GOTO found its event (when not, the input stayed where
// it was).
bool goto_found();
// The framework's commands and the FILE command, defined in the command tree.
void qvgoku_define();
// The command of the tree that QVGOKU takes a typed name for ("TRIGGER" is
// /TAVO/TRIG), "" for none.
std::string qvgoku_command_path(const std::string& name);
// True when the input stream has a file left to read; otherwise says so.
bool qv_input_left();
// One record read as the reading commands read it (the event division
// wiped, a new event marked, the calibration flags cleared, the top banks
// booked unless DDUNPACK); false when none came. Then its " *** Get input#"
// line.
bool qv_read_record();
void qv_say_record();
// The swap of the DST blocks with and without the silicon that the QGTOSI
// card asks of an event just read (none when the card is 0): the event
// shown by Next is the one a typed TRIG shows.
void qv_swap_silicon();
namespace framework {
// The event selection of the *READIN and *EVENT (*GET) cards as set-up took
// it into effect, kept for the job so that the event commands and Next read
// the events it chooses: a record range (step 0: none) and a run/event
// window (first run 0: none); the window, when given, decides.
struct CardSelection {
  int first = 0, last = 0, step = 0;
  int run1 = 0, event1 = 0, run2 = 0, event2 = 0;
  int pass = 0;  // events of the window still to pass over
  // The last read ended at the end of the selection: no event in memory.
  bool ended = false;
  // A GOTO's first search, from the event on show: it ends unsaid where it
  // passes beyond the event, since the search goes on from the file's start.
  bool quiet_end = false;
  bool range() const { return step > 0 && run1 < 1; }
  bool window() const { return run1 >= 1; }
  bool any() const { return range() || window(); }
};
CardSelection& card_selection();
// The reading words (/RCNTRL/ 3-5 and 16-19) set so that the next read
// gives the event of the card selection that comes after `pass` more of
// them (the selection's end message when none is left); false, and
// nothing set, without a card selection.
bool card_select_next(int pass);
}  // namespace framework

// Calibration retrieval.
void RCPREP();
void RGETCA();
void RGETCO(int lun, int& ierr);
void RGETCN(int lun, int& ierr);
void rcalib_reset();   // first-call state (tests)

// Beam, bunch and general constants.
void RFGNCT();
void QVFBUN();
void RGETBU();
void QVBUTI();
void rbunch_reset();   // run and print state (tests)
void rbunch_decode(int32_t w);   // the run's bunch word into the bunch-time table
