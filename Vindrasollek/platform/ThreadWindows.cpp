#include <windows.h>

#include <new>
#include <vector>

#include "platform/Thread.h"

namespace threads {

namespace {

struct StartBlock {
    Procedure procedure;
    void* argument;
    HMODULE library;  // the reference this thread holds on the library
};

DWORD WINAPI ThreadMain(LPVOID parameter) {
    const StartBlock start = *static_cast<StartBlock*>(parameter);
    delete static_cast<StartBlock*>(parameter);
    const uint32_t exitCode = start.procedure(start.argument);
    // Drops the reference and ends the thread in the system's code: no instruction of the
    // library runs after the reference is gone.
    ::FreeLibraryAndExitThread(start.library, exitCode);
}

// Handles of the threads started here that may not have terminated yet. A thread's handle is
// signalled only once the thread has run its exit (the loader's thread notifications included),
// which no count kept by the thread itself can tell. A slim lock needs no destructor, so it
// stays usable while the library is being detached.
SRWLOCK g_liveLock = SRWLOCK_INIT;
std::vector<HANDLE>* g_live = nullptr;

// Closes the handles of threads that have terminated; the caller holds g_liveLock. The list goes
// with its last entry: the library is only unloaded when it is empty, and nothing is left behind.
void ForgetEndedThreads() {
    if (g_live == nullptr) return;
    std::erase_if(*g_live, [](HANDLE thread) {
        if (::WaitForSingleObject(thread, 0) != WAIT_OBJECT_0) return false;
        ::CloseHandle(thread);
        return true;
    });
    if (!g_live->empty()) return;
    delete g_live;
    g_live = nullptr;
}

// Keeps a handle of its own on a started thread; false when there is no room for it.
bool TrackThread(HANDLE thread) {
    HANDLE own = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), thread, ::GetCurrentProcess(), &own, SYNCHRONIZE,
                           FALSE, 0)) {
        return false;
    }
    ::AcquireSRWLockExclusive(&g_liveLock);
    bool kept = false;
    try {
        ForgetEndedThreads();
        if (g_live == nullptr) g_live = new std::vector<HANDLE>;
        g_live->push_back(own);
        kept = true;
    } catch (...) {
    }
    ::ReleaseSRWLockExclusive(&g_liveLock);
    if (!kept) ::CloseHandle(own);
    return kept;
}

}  // namespace

bool Start(Procedure procedure, void* argument, void** handle, uint32_t* id) {
    *handle = nullptr;
    *id = 0;
    HMODULE library = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                              reinterpret_cast<LPCWSTR>(&ThreadMain), &library)) {
        return false;
    }
    auto* start = new (std::nothrow) StartBlock{procedure, argument, library};
    if (start == nullptr) {
        ::FreeLibrary(library);
        return false;
    }
    DWORD threadId = 0;
    HANDLE created = ::CreateThread(nullptr, 0, &ThreadMain, start, CREATE_SUSPENDED, &threadId);
    if (created == nullptr) {
        delete start;
        ::FreeLibrary(library);
        return false;
    }
    // A thread that could not be tracked would let the library go while it still runs: it is
    // never started.
    if (!TrackThread(created)) {
        ::TerminateThread(created, 1);
        ::CloseHandle(created);
        delete start;
        ::FreeLibrary(library);
        return false;
    }
    *handle = created;
    *id = threadId;
    ::ResumeThread(created);
    return true;
}

void CloseHandle(void* handle) {
    if (handle != nullptr) ::CloseHandle(static_cast<HANDLE>(handle));
}

bool AllEnded() {
    ::AcquireSRWLockExclusive(&g_liveLock);
    ForgetEndedThreads();
    const bool ended = g_live == nullptr;
    ::ReleaseSRWLockExclusive(&g_liveLock);
    return ended;
}

uint32_t CurrentThreadId() { return ::GetCurrentThreadId(); }

}  // namespace threads
