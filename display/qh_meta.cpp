// Metafiles. QHMETA writes the canvas on show, the event picture or the
// special picture named by /QHMETC/, to a scratch file and renames it to the
// chosen name; QHMOPE and QHCLMF keep the metafile workstation of the META
// stream.
#include "display/qh_meta.hpp"

#include <cstdio>
#include <sys/stat.h>
#include <string>

#include "display/display.hpp"
#include "display/qh_blocks.hpp"
#include "display/qh_dispatch.hpp"
#include "display/qh_views.hpp"
#include "bridges/phigs_bridge.hpp"
#include "bridges/window_state.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "gfx/output.hpp"
#include "io/io.hpp"
#include "kuip/cmdargs.hpp"
#include "zebra/bank_reads.hpp"
#include "fortran/job_state.hpp"

namespace {
int gCounter = 0;
std::string gLastFile;

std::string trim(const std::string& s) {
  const auto e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

// The META stream's file bank (0: none) and the IO header bank.
int io_header() { return zebra::bank::down(RCLINK.I(lk::kUTC), 3); }
int meta_file() { return zebra::bank::down(io_header(), 10); }

// The canvas of the picture on show: the special picture's when /QHMETC/
// names one, the event picture's otherwise.
gfx::Canvas* on_show() {
  const std::string c = trim(QHMETC);
  gfx::CanvasRef r = gCanvas3D;
  if (c.rfind("DEDX", 0) == 0) r = gCanvasDedx;
  else if (c.rfind("LEGO", 0) == 0) r = gCanvasLego;
  else if (c.rfind("DZ", 0) == 0) r = gCanvasDZ;
  else if (!c.empty() && gfx::canvases().current()) return gfx::canvases().current();
  return r ? r.get() : nullptr;
}

// The picture type a name asks for: its extension when the picture writer
// knows it, PostScript for a name without one, "" for any other.
std::string picture_type(const std::string& name) {
  const std::string e = gfx::pictureExtension(name);
  if (e.empty()) return "ps";
  for (const std::string& t : gfx::pictureTypes())
    if (t == e) return e;
  return "";
}
// The scratch name beside a file, with the format its name asks for.
std::string scratch_for(const std::string& base, const std::string& name) {
  const std::string t = picture_type(name);
  return base + "." + (t.empty() ? "ps" : t);
}

// The stream's file keeps one picture per event.
bool per_event(int fb) { return (zebra::bank::iword(fb, 10) & (1 << io::flag::kOnePerFile)) != 0; }

// A name with the event number before its extension: picture.ps of event 12
// is picture_12.ps.
std::string with_event(const std::string& name, int event) {
  const auto slash = name.find_last_of('/');
  const auto dot = name.find_last_of('.');
  const bool ext = dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
  const std::string tag = "_" + std::to_string(event);
  return ext ? name.substr(0, dot) + tag + name.substr(dot) : name + tag;
}

// Where the picture of the stream's open file goes: the card's own name
// (with the event number when the stream keeps one file per event), or the
// stream's numbered file when the card gave none.
std::string stream_target(int fb, const std::string& opened) {
  if (io::has_flag(fb, io::flag::kVariables)) return opened;
  const std::string given = trim(io::name80(fb));
  if (given.empty()) return opened;
  return per_event(fb) ? with_event(given, CRO.I(cro::kEvent)) : given;
}

// The picture on show into the open file of the META stream: written beside
// its target, then renamed over it. A numbered file that gives way to the
// card's name goes.
void write_stream_picture() {
  const int fb = meta_file();
  if (fb <= 0 || zebra::bank::iword(fb, 1) == 0) return;
  const std::string name = io::resolved_name(zebra::bank::iword(fb, 3));
  if (name.empty()) return;
  const std::string target = stream_target(fb, name);
  const std::string scratch = scratch_for(target + ".part", target);
  gfx::Canvas* c = on_show();
  std::string error;
  if (!c || !gfx::saveAs(*c, scratch, &error) || std::rename(scratch.c_str(), target.c_str()) != 0) {
    std::remove(scratch.c_str());
    return REPORT("QHMETA", 1, Severity::warning, "Cannot open metafile");
  }
  if (target != name) std::remove(name.c_str());
  gLastFile = target;
}

// The stream's file that was opened after the last event and never received
// a picture goes at the end of the job.
void drop_unused_stream_file(const std::string& name) {
  struct stat st;
  if (!name.empty() && ::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
    std::remove(name.c_str());
}

// Asks whether the picture may be redrawn; a blank answer is yes.
bool agreed(const std::string& question) {
  std::string a(8, ' ');
  int len = 0;
  KUPROC(question, a, len);
  a = trim(a);
  if (a.empty()) return true;
  return a[0] == 'Y' || a[0] == 'y' || a == "OK" || a == "ok";
}
}  // namespace

void QHMETA() {
  std::string cmd(32, ' ');
  int npar = 0, len = 0;
  KUPATL(cmd, npar);
  std::string kind(8, ' ');
  KUGETC(kind, len);
  kind.resize(8, ' ');
  const bool colour = kind.compare(0, 4, "POSC") == 0;
  std::string name;
  if (npar > 1) {
    std::string f(40, ' ');
    KUGETS(f, len);
    name = trim(f.substr(0, 40));
  }
  if (name.empty()) name = fortran::format("META_", fortran::I(3, 3, ++gCounter));
  if (picture_type(name).empty()) {
    std::string types;
    for (const std::string& t : gfx::pictureTypes()) types += " ." + t;
    print_line(" Metafile " + name + " not written: its name asks for no picture type written here (" +
               types.substr(1) + ")");
    gLastFile.clear();
    return;
  }
  QHDATA.I(qhd::kMetaUnit) = 10;
  int& icolor = QHDATA.I(qhd::kColour);
  const int wkmet = QHDATA.I(qhd::kWkMeta);
  std::string scratch;
  if (!trim(QHMETC).empty()) {
    // A special picture: its routine redraws it into the metafile.
    const int saved = icolor, state = QHDATA.I(qhd::kMetaState);
    icolor = colour ? 1 : 0;
    QHDATA.I(qhd::kMetaState) = -111;
    KUEXEC(QHMETC);
    icolor = saved;
    QHDATA.I(qhd::kMetaState) = state;
    scratch = "fort.10";
  } else {
    int type = colour ? 80795 : 80791;
    if (colour && icolor == 0) {
      if (agreed("I need to redraw to create colour metafile on a monochrome display.  Is this OK?")) {
        icolor = 1;
        KUEXEC("DRAW");
        icolor = 0;
      }
    } else if (!colour && icolor != 0) {
      if (agreed("I need to redraw to create monochrome metafile on a colour display.  Is this OK?")) {
        icolor = 0;
        KUEXEC("DRAW");
        icolor = 1;
      }
    }
    POPWK(wkmet, QHDATA.I(qhd::kMetaUnit), type);
    // The view of the picture: the three slots in the 2-D mode.
    if (qhflags::odat()[qho::kMode] == 200) QHSVR2(wkmet);
    else QHSVWR(wkmet, -1);
    for (int c = 2; c <= 15; ++c) {
      if (colour)
        QHSCR(wkmet, c, QHCOLO.R(5 + 3 * c), QHCOLO.R(6 + 3 * c), QHCOLO.R(7 + 3 * c));
      else
        QHSCR(wkmet, c, 1.0f, 1.0f, 1.0f);
    }
    PUWK(wkmet, 1);
    PCLWK(wkmet);
    scratch = "fort.010";
  }
  // The scratch file carries the format of the chosen name, PostScript for
  // a name without an extension.
  scratch = scratch_for(scratch, name);
  gLastFile.clear();
  gfx::Canvas* c = on_show();
  std::string error;
  if (!c || !gfx::saveAs(*c, scratch, &error)) {
    std::remove(scratch.c_str());
    return REPORT("QHMETA", 1, Severity::warning, "Cannot open metafile");
  }
  // A plain rename: the name is never seen by a shell.
  if (std::rename(scratch.c_str(), name.c_str()) != 0) {
    std::remove(scratch.c_str());
    return REPORT("QHMETA", 1, Severity::warning, "Cannot open metafile");
  }
  gLastFile = name;
}

void QHMOPE(const std::string& option) {
  const char o = option.empty() ? ' ' : option[0];
  const int wkmet = QHDATA.I(qhd::kWkMeta);
  if (o == 'C') {
    write_stream_picture();
    PCLWK(wkmet);
    QHDATA.I(qhd::kMetaOpen) = 0;
    return;
  }
  if (o != 'O' && o != 'I') return;
  std::string kind(8, ' ');
  if (o == 'O') {
    int len = 0;
    KUGETC(kind, len);
    kind.resize(8, ' ');
  } else {
    const int t = QHDATA.I(qhd::kWkType);
    kind = t == 101 ? "TEK     " : (t == 12201 || t == 12202) ? "POSC    " : (t == 12203 || t == 12204) ? "POST    " : "        ";
  }
  if (QHDATA.I(qhd::kMetaOpen) != 0) return;
  if (io_header() <= 0) return REPORT("QHMETA", 3, Severity::warning, "No IO header bank IOHD !");
  const int fb = meta_file();
  if (fb <= 0) return REPORT("QHMETA", 2, Severity::info, "There is no metafile defined ....");
  const int lun = zebra::bank::iword(fb, 3);
  QHDATA.I(qhd::kMetaUnit) = lun;
  QHDATA.I(qhd::kMetaOpen) = 1;
  int irc = 0;
  const bool was_open = zebra::bank::iword(fb, 1) != 0;
  if (!was_open) QVOPEN("META", irc);
  if (kind.compare(0, 4, "POSC") == 0) POPWK(wkmet, lun + 100, 12201);
  else if (kind.compare(0, 3, "POS") == 0) POPWK(wkmet, lun + 100, 12203);
  else if (kind.compare(0, 3, "TEK") == 0) POPWK(wkmet, lun + 100, 101);
  else POPWK(wkmet, lun, 10201);
  if (!was_open && irc != 0) REPORT("QHMETA", 1, Severity::warning, "Cannot open metafile");
}

void QHCLMF(int iopt) {
  int32_t fb = meta_file();
  if (fb <= 0) return;
  if (iopt == 0) {
    // A stream of one file for the run gets the picture on show; with one
    // file per event the file opened after the last event is not kept.
    if (zebra::bank::iword(fb, 1) == 0) return;
    const std::string name = io::resolved_name(zebra::bank::iword(fb, 3));
    const bool each = per_event(fb);
    if (!each) write_stream_picture();
    RCLSIO(fb, 0);
    if (each) drop_unused_stream_file(name);
    return;
  }
  if (!per_event(fb)) return;
  QHMOPE("CLOSE");
  RCLSIO(fb, 0);
  fb = meta_file();
  if (fb > 0) QVOFLX(fb);
  QHMOPE("Init");
}

namespace qhmeta {
const std::string& last_file() { return gLastFile; }
void reset() { gCounter = 0, gLastFile.clear(); }
XTAVO_JOB_RESET(reset, kDisplay)
}  // namespace qhmeta
