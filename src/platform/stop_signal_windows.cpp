#include <windows.h>

#include <atomic>

#include "platform/stop_signal.h"

namespace zk {

namespace {

std::atomic<bool> stopSignalled{false};

// Runs on a thread of the system's own; the program's loop sees the flag.
BOOL WINAPI NoteStop(DWORD) {
  stopSignalled = true;
  return TRUE;
}

}  // namespace

void CatchStopSignals() {
  ::SetConsoleCtrlHandler(NoteStop, TRUE);
}

bool StopSignalled() {
  return stopSignalled;
}

}  // namespace zk
