#include "CancelSignals.h"

#include <pthread.h>

#include <atomic>
#include <csignal>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Written by the handler: a lock-free atomic is safe to use there.
std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnSignal(int signal) {
    int none = 0;
    received.compare_exchange_strong(none, signal);
}

sigset_t SignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kSignals) sigaddset(&set, signal);
    return set;
}

}  // namespace

namespace cancelsignals {

void Catch() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // The host's thread only waits meanwhile; its calls resume after the handler.
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals) {
        // A signal that the host was started with ignored stays ignored: `nohup` ignores SIGHUP
        // and a shell ignores SIGINT for a background job, and neither means to cancel.
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}

int Received() { return received.load(); }

const char* Name(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "a signal";
    }
}

BlockedOnThisThread::BlockedOnThisThread() {
    const sigset_t set = SignalSet();
    pthread_sigmask(SIG_BLOCK, &set, &m_previous);
}

BlockedOnThisThread::~BlockedOnThisThread() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }

}  // namespace cancelsignals
