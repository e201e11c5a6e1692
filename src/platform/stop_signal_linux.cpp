/*
 * Replaces the default end-at-once action of SIGINT and SIGTERM with a handler that only sets a
 * flag, which StopSignalled then reads.
 */
#include <signal.h>

#include <csignal>

#include "platform/stop_signal.h"

namespace zk {

namespace {

volatile std::sig_atomic_t stopSignalled = 0;

void NoteStop(int) {
  stopSignalled = 1;
}

}  // namespace

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = NoteStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool StopSignalled() {
  return stopSignalled != 0;
}

}  // namespace zk
