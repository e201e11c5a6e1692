#pragma once

namespace zk {

// Ctrl-C and the system's request to end (SIGINT and SIGTERM on Linux, the
// console's close events on Windows) no longer end the program at once: they
// are noted, for its loop to stop at its next look.
void CatchStopSignals();
bool StopSignalled();

}  // namespace zk
