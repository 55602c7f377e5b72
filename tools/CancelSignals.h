#pragma once

#include <csignal>

// The signals that cancel a running operation: SIGINT (Ctrl-C), SIGTERM (kill, a service manager
// stopping the host) and SIGHUP (its terminal closed). Left to their default action, the host
// would end in the middle of a conversion and the component's temporary files would stay in the
// output folder. Caught, each of them is a request to cancel: the host calls SetCancel once, waits
// for the component to clean up and stop, and exits with 128 + the signal's number, the status a
// shell shows for a process that the signal ended (130 for Ctrl-C, 143 for SIGTERM, 129 for
// SIGHUP). Only the first signal that arrives counts; one that the host was started with ignored
// stays ignored. On Windows Ctrl-C and Ctrl-Break are the requests to cancel, both taken as SIGINT
// (exit status 130); CancelSignalsPosix.cpp and CancelSignalsWindows.cpp are the two sides.
namespace cancelsignals {

// Catches the signals from now on. Until then they end the host as usual, which is right while
// nothing has been started that would need cleaning up.
void Catch();

// The first of the signals that arrived since Catch, or 0.
int Received();

// The signal's name ("SIGTERM") for the summary line.
const char* Name(int signal);

// Blocks the signals on the calling thread for the life of the object. Threads started meanwhile
// (the component's workers) inherit the mask, so the signals reach only the host's own thread
// and never interrupt a worker's system call.
class BlockedOnThisThread {
public:
    BlockedOnThisThread();
    ~BlockedOnThisThread();
    BlockedOnThisThread(const BlockedOnThisThread&) = delete;
    BlockedOnThisThread& operator=(const BlockedOnThisThread&) = delete;

private:
#if !defined(_WIN32)
    sigset_t m_previous;
#endif
};

}  // namespace cancelsignals
