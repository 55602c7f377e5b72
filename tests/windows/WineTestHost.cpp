// The Windows test host: drives the component's DLL through COM exactly as a desktop host does,
// and runs under Wine from scripts/windows-test.sh. Usage:
//
//   vs_wine_tests batch JOB_FILE
//   vs_wine_tests registry present|absent machine|user DLL
//   vs_wine_tests suite DLL SAMPLES DEFINITIONS BIG_TEG204 BIG_TEG900 WORK_FOLDER
//   vs_wine_tests stress CYCLES SECONDS CSV DEFINITIONS
//
// Paths are Windows paths (Z:\... under Wine).

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "Commands.h"
#include "HostSupport.h"
#include "ThreadReport.h"

namespace {

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

bool ParseJob(const std::string& line, Job& job, std::wstring& jsonPath) {
    const auto f = SplitTabs(line);
    if (f.size() != 9) return false;
    job.name = f[0];
    if (f[1] == "check")
        job.operation = Operation::Check;
    else if (f[1] == "convert")
        job.operation = Operation::Convert;
    else if (f[1] == "convert-data")
        job.operation = Operation::ConvertData;
    else
        return false;
    if (f[2] != "specific-account" && f[2] != "certificate-of-balance") return false;
    job.kind = f[2] == "specific-account" ? Kind::SpecificAccount : Kind::CertificateOfBalance;
    job.csv = Utf8ToWide(f[3]);
    job.definitions = Utf8ToWide(f[4]);
    job.output = f[5] == "-" ? L"" : Utf8ToWide(f[5]);
    job.software = Utf8ToWide(f[6]);
    job.creator = Utf8ToWide(f[7]);
    jsonPath = Utf8ToWide(f[8]);
    return true;
}

}  // namespace

int RunBatch(const std::wstring& jobFile) {
    std::string text;
    if (!ReadFileBytes(jobFile, text)) {
        std::printf("cannot read the job file\n");
        return 2;
    }
    Checks checks("operations");
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        Job job;
        std::wstring jsonPath;
        if (!checks.Expect(ParseJob(line, job, jsonPath), "job line", line)) continue;

        CAICsvConvXML* object = nullptr;
        const HRESULT created =
            CoCreateInstance(CLSID_CACCsvConvXML, nullptr, CLSCTX_INPROC_SERVER, IID_CAICsvConvXML,
                             reinterpret_cast<void**>(&object));
        if (!checks.ExpectHr(created, S_OK, job.name + ": CoCreateInstance")) continue;
        const DWORD started = GetTickCount();
        const JobResult result = RunJob(object, job, 10 * 60 * 1000);
        object->Release();
        std::printf("%-40s %-9s %5lu ms, %zu document(s)\n", job.name.c_str(),
                    HresultName(result.outcome).c_str(),
                    static_cast<unsigned long>(GetTickCount() - started), result.documents.size());
        checks.ExpectHr(result.started, S_OK, job.name + ": start");
        checks.Expect(result.workerThread, job.name + ": callbacks on one worker thread");
        checks.Expect(WriteFileBytes(jsonPath, ToJson(job, result)), job.name + ": JSON written");
    }
    return checks.Finish();
}

int wmain(int argc, wchar_t** argv) {
    // Output goes to a Unix pipe under Wine: bytes as written, no CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    std::vector<std::wstring> args(argv + 1, argv + argc);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int status = 2;
    const auto is = [&](const wchar_t* command, size_t count) {
        return args.size() == count && args[0] == command;
    };
    if (is(L"batch", 2)) {
        status = RunBatch(args[1]);
    } else if (is(L"registry", 4)) {
        status = CheckRegistry(args[1] == L"present", args[2] == L"user", args[3]);
    } else if (is(L"suite", 7)) {
        status = RunSuite({args[1], args[2], args[3], args[4], args[5], args[6]});
    } else if (is(L"stress", 5)) {
        status = RunUnloadStress(_wtoi(args[1].c_str()), _wtoi(args[2].c_str()), args[3], args[4]);
    } else {
        std::printf("usage: vs_wine_tests batch|registry|suite|stress ...\n");
    }
    // The last operation's worker may still be on its way out of the DLL: the process does not
    // end under it (Wine does not survive a thread stopped inside its heap or loader locks).
    if (!WaitForComponentUnload(30 * 1000)) {
        std::printf("FAILED: the component's DLL stayed loaded after its last operation\n");
        ReportWhyComponentStaysLoaded();
        // A thread that never ends would keep the process from ending under Wine: the failure
        // is reported, the process goes at once.
        TerminateProcess(GetCurrentProcess(), 1);
    }
    CoUninitialize();
    return status;
}
