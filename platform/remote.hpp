// Stand-ins for the remote shell to the event database host and for the
// event server. Both run without a shell: every value is one argument.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The remote shell: runs `command args...` on the event database host, its
// standard output written to out_file. The program used is taken from
// XTAVO_REMOTE_SHELL (called as: prog host command args...); when unset, the
// built-in stand-in answers the one command the program uses,
// "read_dad_dbs RUN EVENT", from the event database file (XTAVO_DAD_DBS,
// default "dad_dbs" in the working directory): lines of five integers
// "run event file-number record offset"; it prints the matching line and
// returns 0, or returns 1 when there is none.
int remote_command(const std::string& host, const std::vector<std::string>& command, const std::string& out_file);
std::string event_database_host();

// The mass-storage long listing of one name: the program from
// XTAVO_NS_LONG_LIST (called with the name), else the stand-in: a line
// beginning with "d" for a directory under the mass-storage root, with "r"
// for a file; status 1 and no line when the name is not there or would
// leave the root.
int mass_storage_long_list(const std::string& name, const std::string& out_file);

// The event server. Its events are listed in an index file (XTAVO_EVENT_SERVER,
// default "event_server.idx" in the working directory): lines
// "run event file record offset words", file an exchange-format file of
// 8100-word physical records holding the event from word `offset`+1 of
// physical record `record` on.
struct EventPosition {
  int32_t record = 0, offset = 0, words = 0;
};
// 0 found, 1 no such event, -1 the index cannot be read.
int event_server_find(int run, int event, EventPosition& pos);
// The next n words of the event found last (file order, as stored); 0 ok.
int event_server_words(int n, int32_t* buf);
// Forget the current event (the list ended).
void event_server_end();

}  // namespace platform
