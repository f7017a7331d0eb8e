// Application start: the entries the program sets as the framework's
// services, the statement reader, the prompt, OPENROOT and the event loop.
#pragma once
#include <string>

#include "gfx/gfx.hpp"

// The display application's entries the program sets as the framework's
// services (app/services.cpp).
void KUWHAM(const std::string& prompt);
void OPENROOT();
void QHBROW();
void ZBRDEF();
void run_command_line(const std::string& text);
// A typed line that names a command of the command tree (or HELP): checked,
// answered or run; false when the line names none.
bool run_tree_command(const std::string& text);

// ------------------------------------------------------ application start
void KUWHAG(const std::string& prompt);
void KUWHAT(const std::string& prompt);
// The statement reader over the command table of gRC and gSystem.
gfx::CommandTable& xtavo_commands();
gfx::Reader& xtavo_reader();
// One prompt line: statements, ".q", ".x FILE", or a framework command.
gfx::Reader::Prompt xtavo_prompt_line(const std::string& line);
// Start-up without running the loop (tests); OPENROOT = build + run.
void openroot_build();
bool openroot_done();
// The event loop with the terminal prompt on fd until ".q" or end of input.
void openroot_loop(int fd);
