#include <windows.h>

#include <new>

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
    *handle = created;
    *id = threadId;
    ::ResumeThread(created);
    return true;
}

void CloseHandle(void* handle) {
    if (handle != nullptr) ::CloseHandle(static_cast<HANDLE>(handle));
}

uint32_t CurrentThreadId() { return ::GetCurrentThreadId(); }

}  // namespace threads
