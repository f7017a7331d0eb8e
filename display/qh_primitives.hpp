// Geometric shapes of the event picture reduced to the bridge's output
// primitives: calorimeter cells, error crosses and ellipsoids, arrows,
// circles, cylinders, cones and hit ticks. Lengths in cm, angles in radians;
// a mode's leading characters choose the coordinate system ("RXY" cylinder,
// "FD" forward detector, "R" sphere, "Z" plane).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

void QHBOX(float r1, float r2, float th1, float th2, float ph1, float ph2, const std::string& mode);
void QHBOX1(float x1, float y1, float z1, float x2, float y2, float z2);
void QHBOX2(float r, float th, float ph, float size);
void QHBX3D(float* x, float* y, float* z, float a, float b, float c);
void QHCROS(const float* p, float dth, float dph, const std::string& mode);
void QHARRO(const float* tail, const float* dir, float len);
void QHDCNV(float a, float b, float c, float* w);
void QHELL(float yc, float ry, float xc, float rx, float* x, float* y);
void QHELL3(const float* c, const float* e);
void QHCRCZ(float r, float x0, float y0, float z);
void QHCYL(float x0, float y0, float z0, float r, float dr, float len, int n);
void QHCONE(float alpha, float theta, float phi, float len, const float* apex);
void GPP3(int n, const float* x, const float* y, const float* z, float len);
void QHBSHP(float r1, float r2, float angdeg, float halfz);

namespace qhprim {
// The 16-point outline of a cell from its inner corners I1..I4 and outer
// corners O1..O4: I1 I2 I3 I4 I1 O1 O2 I2 O2 O3 I3 O3 O4 I4 O4 O1.
void box_path(const float in[4][3], const float out[4][3], float* x, float* y, float* z);

// Every output primitive and attribute call of the package, in order, when a
// recorder is set (op is the bridge routine's name; v holds the points as
// x, y, z triples, or x, y pairs for the 2-D ones, or the attribute values).
// The bridge's state that the objects of a shape take when they are made:
// structure, pick id, line, marker, text and fill attributes of both bridges.
struct Attributes {
  int strnr = 0, elmid = 0, lcolour = 0, pltype = 0, pmcolour = 0, tcolour = 0;
  float plwidth = 0, marksize = 0;
  int text_h = 0, text_v = 0, textcolor = 0, linecolor = 0, fillcolor = 0, fillstyle = 0, fillindex = 0;
  static Attributes now();
  void set() const;
};
struct Call {
  std::string op;
  std::vector<float> v;
  std::string text;
  int points() const;
};
void set_recorder(std::vector<Call>* calls);
// The shapes of a pass kept to be drawn later: each with its points (x, y,
// z triples, or x, y pairs for the 2-D ones; a 3-D text as the triples
// (x, tdx0, tdx1), (y, tdy0, tdy1), (z, tdz0, tdz1)), its text and the
// state it was made in.
struct KeptShapes {
  struct Shape {
    const char* op;  // the bridge routine's name
    int first, n, text;
    Attributes at;
  };
  std::vector<Shape> shapes;
  std::vector<float> values;
  std::vector<std::string> texts;
  void clear();
};
// A pass that is compared before it is drawn: while hash is set every call
// and the state each shape is made in are folded into it, and the shapes
// kept when kept is given; with shapes off the shapes stop there and only
// attributes, pick ids and messages reach the bridge.
void set_pass(std::uint64_t* hash, KeptShapes* kept, bool shapes);
// Sends kept shapes [from, to) to the bridge in order, each in the state it
// was made in.
void replay(const KeptShapes& kept, std::size_t from, std::size_t to);

// The package's way to the bridge: each records, then draws.
void pl3(int n, const float* x, const float* y, const float* z);
void fa3(int n, const float* x, const float* y, const float* z);
void pm3(int n, const float* x, const float* y, const float* z);
void pl2(int n, const float* x, const float* y);
void fa2(int n, const float* x, const float* y);
// The HIGZ-style 2-D polyline and fill area.
void ipl(int n, const float* x, const float* y);
void ifa(int n, const float* x, const float* y);
void tx3(float x, float y, float z, const float* tdx, const float* tdy, const float* tdz, const std::string& text);
void tx2(float x, float y, const std::string& text);
// Attribute, pick, post and update calls by the bridge routine's name.
void attr(const std::string& op, std::vector<float> values);
void msg(int wkid, const std::string& text);

// /QHODAT/ word w (1..147) as an integer or a real.
int odat_int(int w);
float odat_real(int w);
}  // namespace qhprim
