#pragma once

// Threads that run on their own after they are started (the service's worker threads).
//
// On Windows a thread started here holds a reference on the library that contains this code
// until its last instruction: it ends with FreeLibraryAndExitThread, so the host may free the
// library (CoFreeUnusedLibraries) while the thread is still returning through it.

#include <cstdint>

namespace threads {

using Procedure = uint32_t (*)(void* argument);

// Starts procedure(argument) on a new thread with the default stack size. The thread is created
// suspended: `*handle` and `*id` are set before it runs (on Linux the handle is null and the id
// 0; the thread can ask for CurrentThreadId). False when no thread could be created: the
// argument then stays with the caller.
bool Start(Procedure procedure, void* argument, void** handle, uint32_t* id);

// Releases a handle set by Start (the thread goes on running); null is ignored.
void CloseHandle(void* handle);

// The system's id of the calling thread.
uint32_t CurrentThreadId();

}  // namespace threads
