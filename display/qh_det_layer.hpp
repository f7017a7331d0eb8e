// The detector geometry of the event picture kept as a layer: drawn once and
// reused while only the event changes. While geometry objects are set aside,
// each picture's geometry pass runs without making objects, folding every
// call, the bridge state each shape is made in and the structures it opens
// into a fingerprint, and keeping its shapes; when the fingerprint is that
// of the objects set aside, they go back into the picture and the canvas
// paints them from its kept image; otherwise the kept shapes are drawn. So
// any change of what the geometry draws (a flag, an item list, a bundle, a
// run's constants, a drawing option) draws it afresh, and view changes and
// zooms only repaint the image.
#pragma once
#include <cstdint>

namespace qhlayer {

// On by default; off draws the geometry with the event every time.
void set_enabled(bool on);
bool enabled();
// Sets the geometry objects of the event canvas aside (before the picture
// is cleared or drawn again).
void hold();
// The geometry pass of the picture: the GEOM routines of every detector,
// the user's last and outside the layer (it may draw past the package's
// primitives).
void draw_geometry();
// The objects of structure number nr leave the layer (the structure is
// deleted or drawn again outside the geometry pass).
void forget(int nr);

struct Stats {
  int drawn = 0;   // passes that made their objects
  int reused = 0;  // passes that put the kept objects back
};
const Stats& stats();
// Nothing set aside, counts cleared, enabled (tests).
void reset();

}  // namespace qhlayer
