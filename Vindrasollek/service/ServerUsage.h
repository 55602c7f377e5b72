#pragma once

#include "platform/WinTypes.h"

// What keeps the library in use: live objects, server locks and outstanding references to the
// class factory, and worker threads that have not finished yet (they may still be cleaning up
// after OnStopBinding). The object, the class factory and the module count here and the module
// reads the counts, so none of them needs another for it.
class ServerUsage {
public:
    // One more or one less live object, server lock or referenced class factory. An unlock
    // without a lock is ignored.
    static void Lock();
    static void Unlock();
    static LONG LockCount();

    // Called by the object around each worker thread's life: before the thread starts (or
    // undone when it cannot start) and as the thread's last step.
    static void WorkerStarting();
    static void WorkerEnded();
    static int RunningWorkerCount();
};
