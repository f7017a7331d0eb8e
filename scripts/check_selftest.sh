#!/bin/sh
# The source checks must fail on planted violations and pass on a clean
# tree: an upward include (among them a graphics bridge including the
# drawing package above it, or the drawing including the command shell),
# an include that names no folder, another folder's internal header, a
# stand-in named after no routine of its own, a service or hook left at
# its stand-in while its owner is built, a header that does not
# compile alone, a routine defined in two libraries, a weak definition, a
# named word of a block addressed by its number (or its address, or as a
# later word of its card), two libraries calling
# each other or a processor calling a later one, an idiom of one home
# written again, the simulation including a processor's header.
set -u
here=$(dirname "$0")
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
fail=0
expect() {  # expect STATUS DESCRIPTION COMMAND...
  want=$1; what=$2; shift 2
  "$@" >"$t/out" 2>&1; got=$?
  if [ "$got" -ne "$want" ]; then echo "FAIL: $what (status $got)"; cat "$t/out"; fail=1; else echo "ok: $what"; fi
}
mkdir -p "$t/src/framework" "$t/src/io" "$t/src/support/zebra"
echo '#pragma once' > "$t/src/io/io.hpp"
echo '#pragma once' > "$t/src/support/zebra/zebra.hpp"
printf '#include "zebra/zebra.hpp"\nvoid QXA() {}\n' > "$t/src/framework/a.cpp"
expect 0 "a downward include passes" python3 "$here/check_layers.py" "$t/src"
printf '#include "io/io.hpp"\n' >> "$t/src/framework/a.cpp"
expect 1 "an upward include fails" python3 "$here/check_layers.py" "$t/src"
printf '#pragma once\n' > "$t/src/framework/b.hpp"
printf '#include "b.hpp"\n' > "$t/src/framework/c.cpp"
rm "$t/src/framework/a.cpp"
expect 1 "an include that names no folder fails" python3 "$here/check_layers.py" "$t/src"
printf '#include "framework/b.hpp"\n' > "$t/src/framework/c.cpp"
expect 0 "an include that names its folder passes" python3 "$here/check_layers.py" "$t/src"

# a header that does not compile alone
mkdir -p "$t/build"
printf '#include "framework/b.hpp"\n' > "$t/src/framework/c.cpp"
printf '[{"directory": "%s", "command": "c++ -std=c++20 -I%s -c %s -o c.o", "file": "%s"}]\n' \
  "$t/build" "$t/src" "$t/src/framework/c.cpp" "$t/src/framework/c.cpp" > "$t/build/compile_commands.json"
printf '#pragma once\n#include <string>\ninline std::string name() { return "b"; }\n' > "$t/src/framework/b.hpp"
expect 0 "a header that compiles alone passes" python3 "$here/check_headers.py" "$t/src" "$t/build" --only framework
printf '#pragma once\ninline std::string name() { return "b"; }\n' > "$t/src/framework/b.hpp"
expect 1 "a header that needs another include fails" python3 "$here/check_headers.py" "$t/src" "$t/build" --only framework

# an internal header included from another folder (a benchmark, a sibling)
mkdir -p "$t/src3/io/detail" "$t/src3/io/tests" "$t/src3/bench" "$t/src3/dst"
touch "$t/src3/io/CMakeLists.txt" "$t/src3/bench/CMakeLists.txt" "$t/src3/dst/CMakeLists.txt"
echo '#pragma once' > "$t/src3/io/detail/internal.hpp"
printf '#include "io/detail/internal.hpp"\n' > "$t/src3/io/streams.cpp"
printf '#include "io/detail/internal.hpp"\n' > "$t/src3/io/tests/streams_test.cpp"
expect 0 "a folder including its own detail header passes" python3 "$here/check_sources.py" detail "$t/src3"
printf '#include "io/detail/internal.hpp"\n' > "$t/src3/bench/bench_io.cpp"
expect 1 "a benchmark including another folder's detail header fails" python3 "$here/check_sources.py" detail "$t/src3"
rm "$t/src3/bench/bench_io.cpp"
printf '#include "io/detail/internal.hpp"\n' > "$t/src3/dst/read.cpp"
expect 1 "a folder including another folder's detail header fails" python3 "$here/check_sources.py" detail "$t/src3"

# a stand-in not in the file its real code will replace
mkdir -p "$t/src4/physics/pid"
printf '// The finder, standing in until the package is built.\nvoid IDFIND() {}\n' > "$t/src4/physics/pid/idfind.cpp"
expect 0 "a stand-in named after its routine passes" python3 "$here/check_sources.py" standins "$t/src4"
mv "$t/src4/physics/pid/idfind.cpp" "$t/src4/physics/pid/id_neighbours.cpp"
expect 1 "a stand-in named otherwise fails" python3 "$here/check_sources.py" standins "$t/src4"
# in other words
for words in 'Stand-ins of the parts of PID' 'What the finder needs and is not built yet' \
             'The finder (a stand-in until the package provides it)' 'The finder, until it is built'; do
  printf '// %s.\nvoid IDFIND() {}\n' "$words" > "$t/src4/physics/pid/id_neighbours.cpp"
  expect 1 "a stand-in named otherwise fails: $words" python3 "$here/check_sources.py" standins "$t/src4"
done
printf '// Stand-ins of the methods that are not part of this system.\nvoid IDFIND() {}\n' \
  > "$t/src4/physics/pid/id_neighbours.cpp"
expect 0 "a stand-in of what the system never has passes" python3 "$here/check_sources.py" standins "$t/src4"
printf '// The quarks stand in JETS.\nvoid IDFIND() {}\n' > "$t/src4/physics/pid/id_neighbours.cpp"
expect 0 "a file that says no stand-in passes" python3 "$here/check_sources.py" standins "$t/src4"

# the simulation including a processor's header; the database's library
mkdir -p "$t/src9/tools/rawsim/tests" "$t/src9/calorimetry/em/te" "$t/src9/calib/qo"
echo '#pragma once' > "$t/src9/calorimetry/em/te/te.hpp"
echo '#pragma once' > "$t/src9/calib/qo/qo.hpp"
printf '#include "calib/qo/qo.hpp"\n' > "$t/src9/tools/rawsim/eedb.cpp"
printf '#include "calorimetry/em/te/te.hpp"\n' > "$t/src9/tools/rawsim/tests/te_test.cpp"
expect 0 "the simulation writing through the database library passes" python3 "$here/check_sources.py" simulation "$t/src9"
printf '#include "calorimetry/em/te/te.hpp"\n' > "$t/src9/tools/rawsim/te.cpp"
expect 1 "the simulation including a processor's header fails" python3 "$here/check_sources.py" simulation "$t/src9"

# a service, a display table entry or a hook left at its stand-in while its
# owner is built
mkdir -p "$t/src5/framework" "$t/src5/io" "$t/src5/app" "$t/src5/display"
printf 'struct Services {\n  void (*QXSERV)(int& ierr) = [](int& ierr) { ierr = 0; };\n};\n' > "$t/src5/framework/services.hpp"
printf 'void QXSERV(int& ierr) {\n  ierr = 1;\n}\n' > "$t/src5/io/qxserv.cpp"
printf 'void link() {\n}\n' > "$t/src5/app/link.cpp"
expect 1 "a service left at its stand-in fails" python3 "$here/check_sources.py" hooks "$t/src5"
printf 'void link() {\n  s.QXSERV = QXSERV;\n}\n' > "$t/src5/app/link.cpp"
expect 0 "a service set to its owner passes" python3 "$here/check_sources.py" hooks "$t/src5"
printf 'struct Services {\n  void (*qxserv)(int& ierr);\n};\n' > "$t/src5/display/qh_services.hpp"
expect 1 "a display table entry whose owner is built fails" python3 "$here/check_sources.py" hooks "$t/src5"
rm "$t/src5/display/qh_services.hpp"
printf 'inline void (*qxserv)(int& ierr) = nullptr;\n' > "$t/src5/display/qh_hook.hpp"
expect 1 "a hook left unset while its owner is built fails" python3 "$here/check_sources.py" hooks "$t/src5"
printf 'inline void (*qxserv)(int& ierr) = QXSERV;\n' > "$t/src5/display/qh_hook.hpp"
expect 0 "a hook that starts as its owner passes" python3 "$here/check_sources.py" hooks "$t/src5"
# a display stand-in that only passes its call on to a built package's routine
mkdir -p "$t/src5/calorimetry/hx"
touch "$t/src5/display/CMakeLists.txt" "$t/src5/calorimetry/hx/CMakeLists.txt"
printf 'namespace hx {\nfloat level(int c) {\n  return c;\n}\n}  // namespace hx\n' > "$t/src5/calorimetry/hx/hxlev.cpp"
printf 'struct Services {\n  float (*level)(int c);\n};\n' > "$t/src5/display/qh_services.hpp"
printf 'namespace {\nfloat level(int c) { return 1.0f + c; }\nconst Services kStandIns = {level};\n}\n' > "$t/src5/display/qh_services.cpp"
expect 0 "a display stand-in of its own passes" python3 "$here/check_sources.py" hooks "$t/src5"
printf 'namespace {\nfloat level(int c) { return hx::level(c - 1); }\nconst Services kStandIns = {level};\n}\n' > "$t/src5/display/qh_services.cpp"
expect 1 "a display stand-in passing its call on to a built routine fails" python3 "$here/check_sources.py" hooks "$t/src5"
printf 'namespace {\nconst Services kStandIns = {hx::level};\n}\n' > "$t/src5/display/qh_services.cpp"
expect 1 "a display stand-in that is a built routine fails" python3 "$here/check_sources.py" hooks "$t/src5"
rm "$t/src5/display/qh_services.cpp" "$t/src5/display/qh_services.hpp"

mkdir -p "$t/src2/bridges" "$t/src2/display" "$t/src2/display_app"
echo '#pragma once' > "$t/src2/bridges/bridges.hpp"
echo '#pragma once' > "$t/src2/display/display.hpp"
echo '#pragma once' > "$t/src2/display_app/display_app.hpp"
printf '#include "display/display.hpp"\n#include "bridges/bridges.hpp"\n' > "$t/src2/display_app/cmds.cpp"
printf '#include "bridges/bridges.hpp"\n' > "$t/src2/display/qh.cpp"
expect 0 "the shell may include the drawing, the drawing the bridges" python3 "$here/check_layers.py" "$t/src2"
printf '#include "display/display.hpp"\n' > "$t/src2/bridges/phigs.cpp"
expect 1 "a bridge including the drawing fails" python3 "$here/check_layers.py" "$t/src2"
rm "$t/src2/bridges/phigs.cpp"
printf '#include "display_app/display_app.hpp"\n' > "$t/src2/display/qh.cpp"
expect 1 "the drawing including the shell fails" python3 "$here/check_layers.py" "$t/src2"

mkdir -p "$t/lib"
printf 'void QXDUP() {}\n' > "$t/a.cpp"
printf 'void QXDUP() {}\n' > "$t/b.cpp"
printf 'void QXOTHER() {}\n' > "$t/c.cpp"
c++ -c "$t/a.cpp" -o "$t/a.o" && c++ -c "$t/b.cpp" -o "$t/b.o" && c++ -c "$t/c.cpp" -o "$t/c.o" || exit 1
ar rcs "$t/lib/liba.a" "$t/a.o"
ar rcs "$t/lib/libc.a" "$t/c.o"
expect 0 "distinct definitions pass" python3 "$here/check_definitions.py" --libs "$t/lib"
ar rcs "$t/lib/libb.a" "$t/b.o"
expect 1 "a routine defined in two libraries fails" python3 "$here/check_definitions.py" --libs "$t/lib"
expect 0 "a tree without weak definitions passes" python3 "$here/check_definitions.py" --sources "$t/src"
printf '[[gnu::weak]] void QXW() {}\n' > "$t/src/io/w.cpp"
expect 1 "a weak definition fails" python3 "$here/check_definitions.py" --sources "$t/src"
# two libraries calling each other: the circle and the symbols that close it
mkdir -p "$t/order"
printf 'void QXLOW() {}\nvoid QXHIGH();\nvoid QXBACK() { QXHIGH(); }\n' > "$t/low.cpp"
printf 'void QXLOW();\nvoid QXHIGH() { QXLOW(); }\n' > "$t/high.cpp"
printf 'void QXLOW() {}\n' > "$t/low1.cpp"
c++ -c "$t/low.cpp" -o "$t/low.o" && c++ -c "$t/high.cpp" -o "$t/high.o" && c++ -c "$t/low1.cpp" -o "$t/low1.o" || exit 1
ar rcs "$t/order/libqxlow.a" "$t/low1.o"
ar rcs "$t/order/libqxhigh.a" "$t/high.o"
expect 0 "libraries in one order pass" python3 "$here/check_link_order.py" "$t/order"
rm "$t/order/libqxlow.a"
ar rcs "$t/order/libqxlow.a" "$t/low.o"
expect 1 "two libraries calling each other fail" python3 "$here/check_link_order.py" "$t/order"
if ! grep -q "qxlow -> qxhigh: QXHIGH()" "$t/out"; then echo "FAIL: the circle names its symbols"; cat "$t/out"; fail=1; fi
mkdir -p "$t/order2"
ar rcs "$t/order2/libtavo_wpairs.a" "$t/low1.o"
ar rcs "$t/order2/libtavo_cv.a" "$t/high.o"
expect 1 "a tracking library calling the W pairs fails" python3 "$here/check_link_order.py" "$t/order2"
echo "tavo_cv -> tavo_wpairs" > "$t/known"
expect 0 "a known call to a later library passes" python3 "$here/check_link_order.py" "$t/order2" --known "$t/known"
echo "tavo_cv -> tavo_fd" >> "$t/known"
expect 1 "a known call that no longer occurs fails" python3 "$here/check_link_order.py" "$t/order2" --known "$t/known"

# an idiom of one home written again, in a library or in a test fixture
mkdir -p "$t/src6/support/fortran" "$t/src6/physics/ww/tests"
printf 'inline int nint(double x) { return x; }\n' > "$t/src6/support/fortran/intrinsics.hpp"
printf 'using fortran::nint;\nint a(float x) { return nint(x); }\n' > "$t/src6/physics/ww/a.cpp"
expect 0 "the home and a using-declaration of it pass" python3 "$here/check_sources.py" idioms "$t/src6"
printf 'namespace {\nint nint(float x) { return int(x + 0.5f); }\n}\n' > "$t/src6/physics/ww/b.cpp"
expect 1 "a local nint fails" python3 "$here/check_sources.py" idioms "$t/src6"
rm "$t/src6/physics/ww/b.cpp"
printf 'struct F {\n  static int ixevent() { return 2; }\n};\n' > "$t/src6/physics/ww/tests/f.hpp"
expect 1 "a test fixture with its own division index fails" python3 "$here/check_sources.py" idioms "$t/src6"

# a named word of a block addressed by its number
mkdir -p "$t/src3/framework" "$t/src3/tracking/xx/tests"
cat > "$t/src3/framework/blocks.hpp" <<'END'
inline fortran::Common<9> QXBLK;
namespace qx {
constexpr int kFirst = 1, kCount = 4;  // 4-6: the counts
}  // namespace qx
inline fortran::Common<5> QXLNK;
END
cat > "$t/src3/tracking/xx/xx.hpp" <<'END'
#include "framework/blocks.hpp"
// /QXLNK/ words of the XX banks.
constexpr int kXxLink = 3;
END
printf '#include "tracking/xx/xx.hpp"\nint a() { return QXBLK.I(qx::kCount) + QXBLK.I(5) + QXLNK.I(kXxLink); }\n' > "$t/src3/tracking/xx/a.cpp"
printf '#include "framework/blocks.hpp"\nint b() { return QXLNK.I(3); }  // the name is not in sight\n' > "$t/src3/framework/b.cpp"
expect 0 "block words by name pass" python3 "$here/check_block_words.py" "$t/src3"
printf 'int c() { return QXBLK.I(4); }\n' > "$t/src3/tracking/xx/c.cpp"
expect 1 "a named word of a block by its number fails" python3 "$here/check_block_words.py" "$t/src3"
rm "$t/src3/tracking/xx/c.cpp"
printf 'float d() { return QXLNK.R(3); }\n' > "$t/src3/tracking/xx/tests/d_test.cpp"
expect 1 "a word named in the folder's header, by number in its tests, fails" python3 "$here/check_block_words.py" "$t/src3"
rm "$t/src3/tracking/xx/tests/d_test.cpp"
printf 'int e() { return CRO.I(cro::header(3)); }\n' > "$t/src3/tracking/xx/e.cpp"
expect 1 "a header word by its number fails" python3 "$here/check_block_words.py" "$t/src3"
printf 'int e() { return CRO.I(18); }\n' > "$t/src3/tracking/xx/e.cpp"
expect 1 "a header word by its /CRO/ word fails" python3 "$here/check_block_words.py" "$t/src3"
printf 'int e() { return CRO.I(cro::header(hword::kRun)); }\n' > "$t/src3/tracking/xx/e.cpp"
expect 0 "a header word by name passes" python3 "$here/check_block_words.py" "$t/src3"
rm "$t/src3/tracking/xx/e.cpp"

# the words of a card of several words set from its named first word
cat > "$t/src3/tracking/xx/xxcards.cpp" <<'END'
#include "tracking/xx/xx.hpp"
void XXINIT() { FFKEY("XXFIRST", QXBLK.at(qx::kFirst), 3, "INTEGER"); }
END
printf 'int f() { return QXBLK.I(qx::kFirst + 2) + QXBLK.I(7); }\n' > "$t/src3/tracking/xx/f.cpp"
expect 0 "a card's later words by its name, a word past the card by number, pass" python3 "$here/check_block_words.py" "$t/src3"
printf 'int f() { return QXBLK.I(3); }\n' > "$t/src3/tracking/xx/f.cpp"
expect 1 "a card's later word by number fails" python3 "$here/check_block_words.py" "$t/src3"
printf 'int* f() { return QXBLK.at(4); }\n' > "$t/src3/tracking/xx/f.cpp"
expect 1 "a named word's address by number fails" python3 "$here/check_block_words.py" "$t/src3"
printf 'float* f() { return QXBLK.rat(2); }\n' > "$t/src3/tracking/xx/f.cpp"
expect 1 "a card's later word's real address by number fails" python3 "$here/check_block_words.py" "$t/src3"
rm "$t/src3/tracking/xx/f.cpp" "$t/src3/tracking/xx/xxcards.cpp"
exit $fail
