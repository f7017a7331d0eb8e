// The particle-identification overlay: identified leptons and the tracks of
// conversions, K0-short and Lambda candidates drawn again over the picture.
#include <cstdio>
#include <string>

#include "display/display.hpp"
#include "display/qh_blocks.hpp"
#include "display/qh_bundles.hpp"
#include "display/qh_dispatch.hpp"
#include "display/qh_options.hpp"
#include "display/qh_store.hpp"
#include "bridges/phigs_bridge.hpp"
#include "dst/dst.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "physics/pid/pid.hpp"

namespace {

// The track line, the number label in the line's colour, centred.
void style(const char* line) {
  int ierr = 0;
  QHSPLT(line, ierr);
  QHSTXT("QGCTrkText", ierr);
  PSTXCI(qhbundles::applied().lncoli);
  PSTXAL(2, 3);
}

void draw(int track) {
  PSPKID(track);
  QHODCT(track, 2, 0);
}

// Opens the structure, empty, on the event picture's transformation.
bool open(const char* name) {
  const int id = QHSTGI(name);
  const int got = id != -1 ? QHSTRE(id, name) : QHSTNX(name);
  if (got < 1 && id == -1) return false;
  QHSNT(4);
  PSVWI(4);
  const int two = 2;
  PRES(1, &two);
  return true;
}

void finish(const char* name) {
  QHSTCL();
  const int wkid = QHDATA.I(qhd::kWkId);
  const int id = QHSTGI(name);
  if (id != -1) PPOST(wkid, id, 0.0f);
  PUWK(wkid, 1);
  if (qhflags::odat()[qho::kMode] == 200) qhopts::exec(qhopts::twod_line());
}

std::string numbered(const char* text, int a) {
  char b[80];
  std::snprintf(b, sizeof b, "%s%4d", text, a);
  return b;
}

}  // namespace

void QHLID() {
  int n = 0;
  QGNBLK("CTRK", n);
  if (QHLIDL.I(1) != 0 || QHLIDL.I(2) != 0) {
    if (open("Leptons ")) {
      const struct {
        int word;
        const char *type, *text, *line;
      } kinds[2] = {{1, "EL", " ID Electron found : track", "IDElectronLine"},
                    {2, "MU", " ID Muon found : track", "IDMuonLine"}};
      for (const auto& k : kinds) {
        if (QHLIDL.I(k.word) == 0) continue;
        for (int i = 1; i <= n; ++i) {
          int flag = 0;
          IDPART(i, k.type, 0, flag);
          if (flag == 0) continue;
          print_line(numbered(k.text, i));
          style(k.line);
          draw(i);
        }
      }
      finish("Leptons ");
    }
  }
  if (QHLIDL.I(3) == 0 && QHLIDL.I(4) == 0 && QHLIDL.I(5) == 0) return;
  if (!open("Vees    ")) return;
  if (QHLIDL.I(3) != 0) {
    for (int i = 1; i <= n; ++i) {
      int partner = 0, flag = 0;
      float rconv = 0, rfirst = 0, qual = 0;
      IDGCON(i, 1, partner, rconv, rfirst, qual, flag);
      if (flag <= 0) continue;
      print_line(numbered(" ID photon conversion found : track", i));
      style("IDGammaConvLine");
      draw(i);
    }
  }
  if (QHLIDL.I(4) != 0) {
    int list[40], k = 0;
    IDK0CT(k, list, 40);
    if (k > 0) {
      style("IDKshortLine");
      for (int j = 0; j < k && j < 40; ++j) {
        print_line(numbered(" ID K0s found : track", list[j]));
        draw(list[j]);
      }
    }
  }
  if (QHLIDL.I(5) != 0) {
    IDLAID();
    int k = IDLAVR.I(1);
    if (k > idlavr::kMaxEntries) k = idlavr::kMaxEntries;
    if (k > 0) {
      style("IDLambdaLine");
      for (int j = 1; j <= k; ++j) {
        const int t1 = idlavr::track(j, 1), t2 = idlavr::track(j, 2);
        char b[80];
        std::snprintf(b, sizeof b, " ID Lambda found : tracks%4d%4d", t1, t2);
        print_line(b);
        draw(t1);
        draw(t2);
      }
    }
  }
  finish("Vees    ");
}
