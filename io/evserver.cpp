// The event server the event-list reader talks to: the server client's
// routines, or the platform's event server.
#include "framework/blocks.hpp"
#include "io/catalog.hpp"
#include "io/list_util.hpp"
#include "platform/remote.hpp"

namespace {

int32_t swap_bytes(int32_t& word) { return static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(word))); }

void platform_position(int32_t& irun, int32_t& ievt, int32_t& ikind, int32_t& ierr, int32_t pos[5]) {
  if (ikind == -1) {
    platform::event_server_end();
    ierr = 0;
    return;
  }
  platform::EventPosition p;
  ierr = platform::event_server_find(irun, ievt, p);
  if (ierr == 0) {
    pos[0] = p.record;
    pos[1] = p.offset;
    pos[2] = p.words;
    pos[3] = 0;
    pos[4] = 0;
  }
}

void platform_words(int32_t& /*nread*/, int32_t& nget, int32_t* buf, int32_t& istat) {
  istat = platform::event_server_words(nget, buf);
}

}  // namespace

namespace io::lists {

EventServer& event_server() {
  static EventServer s{QVCGEP, QVCGED, QVSWAB};
  return s;
}

EventServer platform_event_server() { return {platform_position, platform_words, swap_bytes}; }

}  // namespace io::lists

