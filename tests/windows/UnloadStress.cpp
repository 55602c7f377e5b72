// Create, run, release, free: the host frees unused libraries right after OnStopBinding, while
// the component's worker thread may still be returning through the DLL's code. The DLL must stay
// loaded until every worker has ended (DllCanUnloadNow answers S_FALSE until then) and be
// unloaded once they have. A crash ends the process; a hang is caught by a watchdog here and by
// the script's overall timeout.

#include <atomic>

#include "Commands.h"
#include "HostSupport.h"
#include "ThreadReport.h"

namespace {

constexpr const wchar_t* kModuleName = L"vindrasollek.dll";
constexpr DWORD kOperationTimeoutMs = 30 * 1000;
constexpr ULONGLONG kUnloadWaitMs = 5 * 1000;

constexpr DWORD kHangMs = 60 * 1000;

bool Loaded() { return GetModuleHandleW(kModuleName) != nullptr; }

// Where the cycles are, for the watchdog: a hang anywhere in a cycle (creation, the operation,
// release, freeing the library) ends the process with the cycle and the step it hung in.
struct Progress {
    std::atomic<int> cycle{0};
    std::atomic<const char*> step{"start"};
    std::atomic<ULONGLONG> since{0};
    void Enter(int number, const char* name) {
        cycle = number;
        step = name;
        since = GetTickCount64();
    }
};

DWORD WINAPI Watchdog(void* argument) {
    const auto* progress = static_cast<const Progress*>(argument);
    for (;;) {
        Sleep(1000);
        if (GetTickCount64() - progress->since < kHangMs) continue;
        std::printf("FAILED unload stress: cycle %d hangs in %s\n", progress->cycle.load(),
                    progress->step.load());
        std::fflush(stdout);
        TerminateProcess(GetCurrentProcess(), 3);
    }
}

}  // namespace

int RunUnloadStress(int cycles, int seconds, const std::wstring& csv,
                    const std::wstring& definitions) {
    Checks checks("unload stress");
    Job job;
    job.kind = Kind::CertificateOfBalance;
    job.csv = csv;
    job.definitions = definitions;
    job.software = L"Vindrasollek Windows tests";
    job.creator = L"stress";

    const ULONGLONG started = GetTickCount64();
    const ULONGLONG deadline = started + static_cast<ULONGLONG>(seconds) * 1000;
    int done = 0, wrongOutcomes = 0, unloadedAtOnce = 0, neverUnloaded = 0;
    Progress progress;
    progress.Enter(0, "start");
    CloseHandle(CreateThread(nullptr, 0, Watchdog, &progress, 0, nullptr));
    while (done < cycles && GetTickCount64() < deadline) {
        // Checks and in-memory conversions in turn: both run the whole worker.
        job.operation = done % 2 == 0 ? Operation::Check : Operation::ConvertData;
        job.name = "cycle " + std::to_string(done + 1);
        progress.Enter(done + 1, "CoCreateInstance");
        CAICsvConvXML* object = nullptr;
        const HRESULT created =
            CoCreateInstance(CLSID_CACCsvConvXML, nullptr, CLSCTX_INPROC_SERVER, IID_CAICsvConvXML,
                             reinterpret_cast<void**>(&object));
        if (!checks.ExpectHr(created, S_OK, job.name + ": CoCreateInstance")) break;
        progress.Enter(done + 1, "the operation");
        const JobResult result = RunJob(object, job, kOperationTimeoutMs);
        progress.Enter(done + 1, "Release");
        object->Release();
        // Right away, while the worker may still be on its way out of OnStopBinding.
        progress.Enter(done + 1, "CoFreeUnusedLibrariesEx");
        CoFreeUnusedLibrariesEx(0, 0);
        if (!Loaded()) ++unloadedAtOnce;
        if (result.outcome != S_OK || !result.workerThread) ++wrongOutcomes;
        // Every other cycle waits until the DLL has gone, so that the next one loads it afresh.
        if (done % 2 == 1 && !WaitForComponentUnload(kUnloadWaitMs)) {
            // The first time shows where the threads are that keep the DLL in use.
            if (neverUnloaded++ == 0) {
                std::printf("unload stress: cycle %d, the DLL stays loaded\n", done + 1);
                ReportWhyComponentStaysLoaded();
            }
        }
        if (++done % 50 == 0) {
            std::printf("unload stress: %d cycles\n", done);
            std::fflush(stdout);
        }
    }
    std::printf("unload stress: %d cycles in %.1f s, unloaded at once after %d of them\n", done,
                static_cast<double>(GetTickCount64() - started) / 1000, unloadedAtOnce);
    checks.Expect(done == cycles, "every cycle within the time limit",
                  std::to_string(done) + " of " + std::to_string(cycles));
    checks.Expect(wrongOutcomes == 0, "every operation ends with S_OK on its worker thread",
                  std::to_string(wrongOutcomes) + " did not");
    checks.Expect(neverUnloaded == 0, "the DLL unloads once its workers have ended",
                  std::to_string(neverUnloaded) + " times it stayed loaded");
    return checks.Finish();
}
