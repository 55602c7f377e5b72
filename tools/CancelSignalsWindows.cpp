#include <windows.h>

#include <atomic>
#include <csignal>

#include "CancelSignals.h"

namespace {

std::atomic<int> received{0};

// Windows runs console control handlers on a thread of their own, so the host's thread and the
// component's workers are never interrupted. Ctrl-C and Ctrl-Break ask to cancel; the other events
// (the console closed, logoff, shutdown) keep their default, which ends the process.
BOOL WINAPI OnControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    int none = 0;
    received.compare_exchange_strong(none, SIGINT);
    return TRUE;
}

}  // namespace

namespace cancelsignals {

void Catch() { ::SetConsoleCtrlHandler(OnControl, TRUE); }

int Received() { return received.load(); }

const char* Name(int signal) { return signal == SIGINT ? "Ctrl-C" : "a signal"; }

// Nothing to block: see OnControl.
BlockedOnThisThread::BlockedOnThisThread() = default;
BlockedOnThisThread::~BlockedOnThisThread() = default;

}  // namespace cancelsignals
