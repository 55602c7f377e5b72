/*
 * Starts each procedure on a detached std::thread, so no handle is kept or closed; ids come from
 * gettid and AllEnded is always true.
 */
#include <unistd.h>

#include <thread>

#include "platform/Thread.h"

namespace threads {

bool Start(Procedure procedure, void* argument, void** handle, uint32_t* id) {
    *handle = nullptr;
    *id = 0;
    try {
        // The thread is detached at once, so it runs unjoined; a failed creation throws, which
        // turns into false and leaves the argument with the caller.
        std::thread([procedure, argument] { procedure(argument); }).detach();
        return true;
    } catch (...) {
        return false;
    }
}

void CloseHandle(void*) {}

bool AllEnded() { return true; }

uint32_t CurrentThreadId() { return static_cast<uint32_t>(gettid()); }

}  // namespace threads
