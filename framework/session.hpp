// The interactive session as the framework sees it: a command typed at the
// prompt, and a stop asked for by a termination signal.
#pragma once

namespace framework {
// A command typed at the prompt is running: a crash message abandons it
// (the job's end status still records the crash) instead of ending the job.
void set_typed_command(bool on);
// The event loop reads no further event once probe() holds (a termination
// signal came): a long command ends at its next event boundary.
void set_stop_probe(bool (*probe)());
bool stop_requested();
}  // namespace framework
