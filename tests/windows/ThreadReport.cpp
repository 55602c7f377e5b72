#include "ThreadReport.h"

// The tool help declarations need windows.h first.
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <cstdio>
#include <string>

namespace {

constexpr size_t kStackWordsScanned = 2048;
constexpr int kFramesShown = 16;

// "module+0xoffset" for an address inside a loaded module, empty otherwise.
std::string ModuleOffset(DWORD64 address) {
    // A null address would name the program itself.
    if (address < 0x10000) return {};
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(address), &module)) {
        return {};
    }
    if (address < reinterpret_cast<DWORD64>(module)) return {};
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, MAX_PATH);
    std::string name = path;
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    char offset[32];
    std::snprintf(offset, sizeof offset, "+0x%llx",
                  static_cast<unsigned long long>(address - reinterpret_cast<DWORD64>(module)));
    return name + offset;
}

void ReportThread(DWORD threadId) {
    HANDLE thread = OpenThread(
        THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, threadId);
    if (thread == nullptr) return;
    std::string line = "thread " + std::to_string(threadId) + ":";
    if (SuspendThread(thread) != static_cast<DWORD>(-1)) {
        CONTEXT context = {};
        context.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
        if (GetThreadContext(thread, &context)) {
            const std::string at = ModuleOffset(context.Rip);
            line += " at " + (at.empty() ? std::string("?") : at);
            // Return addresses are among the words on the stack: those inside a module are shown.
            int shown = 0;
            for (size_t i = 0; i < kStackWordsScanned && shown < kFramesShown; ++i) {
                DWORD64 word = 0;
                SIZE_T read = 0;
                const auto* slot = reinterpret_cast<const DWORD64*>(context.Rsp) + i;
                if (!ReadProcessMemory(GetCurrentProcess(), slot, &word, sizeof word, &read) ||
                    read != sizeof word) {
                    break;
                }
                const std::string frame = ModuleOffset(word);
                if (frame.empty()) continue;
                line += " < " + frame;
                ++shown;
            }
        }
        ResumeThread(thread);
    }
    CloseHandle(thread);
    std::printf("%s\n", line.c_str());
}

void ReportOtherThreads() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    const DWORD process = GetCurrentProcessId();
    const DWORD self = GetCurrentThreadId();
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == process && entry.th32ThreadID != self) {
            ReportThread(entry.th32ThreadID);
        }
    }
    CloseHandle(snapshot);
}

// S_FALSE while the DLL counts a worker or a lock; S_OK with the DLL still loaded means that a
// reference to it was never given back.
void ReportUnloadAnswer() {
    HMODULE module = GetModuleHandleW(L"vindrasollek.dll");
    if (module == nullptr) return;
    using CanUnload = HRESULT(STDAPICALLTYPE*)();
    const auto canUnload = reinterpret_cast<CanUnload>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
    if (canUnload == nullptr) return;
    std::printf("DllCanUnloadNow: 0x%08lX\n", static_cast<unsigned long>(canUnload()));
}

}  // namespace

void ReportWhyComponentStaysLoaded() {
    ReportUnloadAnswer();
    ReportOtherThreads();
    std::fflush(stdout);
}
