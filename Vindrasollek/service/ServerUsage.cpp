#include "service/ServerUsage.h"

#include <atomic>

namespace {

std::atomic<LONG> g_lockCount{0};
std::atomic<int> g_runningWorkers{0};

}  // namespace

void ServerUsage::Lock() { ++g_lockCount; }

void ServerUsage::Unlock() {
    // An unbalanced unlock from a host must not turn the count negative, which would hide the
    // next object from CanUnloadNow.
    LONG count = g_lockCount.load();
    do {
        if (count <= 0) return;
    } while (!g_lockCount.compare_exchange_weak(count, count - 1));
}

LONG ServerUsage::LockCount() { return g_lockCount.load(); }

void ServerUsage::WorkerStarting() { ++g_runningWorkers; }

void ServerUsage::WorkerEnded() { --g_runningWorkers; }

int ServerUsage::RunningWorkerCount() { return g_runningWorkers.load(); }
