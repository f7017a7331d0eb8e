// Typed command lines that name a command of the command tree: the line is
// checked against the command's parameters, the argument globals are filled
// with the typed values and the defaults, and the action routine is called.
#include "display_app/app_start.hpp"
#include "display_app/tavo_cmds.hpp"
#include "framework/framework.hpp"
#include "gfx/out.hpp"
#include "io/io.hpp"
#include "kuip/cmdargs.hpp"
#include "kuip/kuip.hpp"

bool run_tree_command(const std::string& text) {
  // The reader's answers are the display's printed lines.
  static const bool routed = [] {
    kuip::set_output([](const std::string& l) { gfx::out(l); });
    return true;
  }();
  (void)routed;
  kuip::Call call;
  switch (kuip::read_line(text, call, &qvgoku_command_path)) {
    case kuip::Line::NotFound: return false;
    case kuip::Line::Done:
    case kuip::Line::Refused: return true;
    case kuip::Line::Ready: break;
  }
  const kuip::Node& node = *call.node;
  // FILE typed at the prompt is the command object's file operation.
  if (node.action == &QVFILE && call.values.size() == 6) {
    if (!gRC) gRC = new TavoCmds();
    const auto& v = call.values;
    gRC->file(v[0].text, v[1].text, v[2].text, v[3].i, v[4].text, v[5].text);
    return true;
  }
  kuip::run(call);
  return true;
}
