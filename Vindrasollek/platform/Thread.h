#pragma once

// Threads that run on their own after they are started (the service's worker threads).
//
// On Windows a thread started here holds a reference on the library that contains this code
// until its last instruction: it ends with FreeLibraryAndExitThread, so a host that frees the
// library outright while the thread is still returning through it does not pull the code from
// under it. A host that asks first (DllCanUnloadNow) is told to wait until every such thread has
// terminated (AllEnded), so that the thread's reference is never the last one: the library is
// then never unloaded on one of its own threads under the loader lock.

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

// Whether every thread started here has terminated, its exit included. On Linux the threads'
// own bookkeeping decides, and this is always true.
bool AllEnded();

// The system's id of the calling thread.
uint32_t CurrentThreadId();

}  // namespace threads
