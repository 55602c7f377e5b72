/*
 * Provides the Windows test host's shared tools: conversion between UTF-8, Shift-JIS and UTF-16,
 * whole-file reads and writes, an IBindStatusCallback that records call counts and threads, and
 * the run of one long operation. RunJob builds a CSV line array when the operation takes data,
 * then starts the operation through StartJob. It waits on the callback's event for OnStopBinding,
 * then reads GetError and, after a conversion, the documents through GetFirst and GetNext. ToJson
 * turns the JobResult into the host's JSON line, and Checks counts expectations, printing each
 * failure as it happens.
 */
#include "HostSupport.h"

#include <cstdio>

namespace {

// Converts in two passes: the first call, with no output buffer, returns the wide length needed,
// and the second fills a string of exactly that size. Empty input returns early because the API
// rejects a zero length.
std::wstring ToWide(UINT codePage, std::string_view bytes) {
    if (bytes.empty()) return {};
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), length);
    return wide;
}

// Appends `text` as a JSON string.
void AppendJsonString(std::string& out, const std::wstring& text) {
    out += '"';
    for (const char c : WideToUtf8(text)) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// Cuts text into lines at CR LF, LF or CR; a final line end leaves no empty line behind.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    // Example: "a\r\nb\rc\n" pushes "a" at i=1, skips the '\n' and sets start=3. It then pushes
    // "b" at i=4 and "c" at i=6, and start=7 equals the size, so nothing trails. Empty middle
    // lines are kept: "a\n\nb" gives "a", "" and "b". The views point into `text`, so it must
    // outlive the result.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Keeps a last line that has no line end.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

}  // namespace

std::wstring Utf8ToWide(std::string_view text) { return ToWide(CP_UTF8, text); }
std::wstring ShiftJisToWide(std::string_view bytes) { return ToWide(kShiftJis, bytes); }

// Uses the same two-pass sizing as ToWide, in the other direction.
std::string WideToUtf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
    return bytes;
}

std::string HresultName(HRESULT hr) {
    switch (hr) {
        case S_OK:
            return "S_OK";
        case S_FALSE:
            return "S_FALSE";
        case E_FAIL:
            return "E_FAIL";
        case E_POINTER:
            return "E_POINTER";
        default: {
            char text[16];
            // Any HRESULT not named above prints as eight uppercase hex digits of its unsigned
            // value.
            std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
            return text;
        }
    }
}

// Opens in binary mode so that CR LF pairs reach SplitLines unchanged. `bytes` is cleared only
// after the open succeeds, so a failed open leaves the caller's string as it was. ferror then
// tells a read error apart from the end of the file.
bool ReadFileBytes(const std::wstring& path, std::string& bytes) {
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr) return false;
    bytes.clear();
    char buffer[1 << 16];
    size_t read;
    while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, read);
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

bool WriteFileBytes(const std::wstring& path, std::string_view bytes) {
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (file == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose is checked too, since buffered data may fail only when it is flushed.
    return std::fclose(file) == 0 && ok;
}

// Lists only the folder's own entries, without recursion. A missing folder makes FindFirstFileW
// fail, which gives 0.
int CountFolderEntries(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return 0;
    int count = 0;
    do {
        const std::wstring_view name = entry.cFileName;
        if (name != L"." && name != L"..") ++count;
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return count;
}

// Polls roughly every millisecond, asking COM with a zero delay to free DLLs that report they can
// unload. The final check counts a DLL that went just at the deadline as unloaded.
bool WaitForComponentUnload(ULONGLONG timeoutMs) {
    const auto loaded = [] { return GetModuleHandleW(L"vindrasollek.dll") != nullptr; };
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (loaded() && GetTickCount64() < deadline) {
        Sleep(1);
        CoFreeUnusedLibrariesEx(0, 0);
    }
    return !loaded();
}

// Manual-reset event, initially unsignaled: once OnStopBinding sets it, every later WaitForStop
// returns true at once.
TestCallback::TestCallback() : m_stopped(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
TestCallback::~TestCallback() { CloseHandle(m_stopped); }

HRESULT STDMETHODCALLTYPE TestCallback::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IBindStatusCallback)) {
        *object = static_cast<IBindStatusCallback*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// The object lives on the caller's stack: the count is kept for form only.
ULONG STDMETHODCALLTYPE TestCallback::AddRef() { return ++m_references; }
ULONG STDMETHODCALLTYPE TestCallback::Release() { return --m_references; }

// The first call stores its thread id; on a later failed exchange, `expected` holds the stored id.
// Example: worker 40 stores its id, then a call on caller 12 finds 40 ≠ 12 and sets
// m_threadsDiffer.
void TestCallback::NoteThread() {
    const DWORD current = GetCurrentThreadId();
    DWORD expected = 0;
    if (!m_firstThread.compare_exchange_strong(expected, current) && expected != current)
        m_threadsDiffer = true;
}

HRESULT STDMETHODCALLTYPE TestCallback::OnStartBinding(DWORD, IBinding*) {
    NoteThread();
    ++m_startCalls;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestCallback::GetPriority(LONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TestCallback::OnLowResource(DWORD) { return S_OK; }

HRESULT STDMETHODCALLTYPE TestCallback::OnProgress(ULONG progress, ULONG progressMax, ULONG,
                                                   LPCWSTR) {
    NoteThread();
    m_lastProgress = progress;
    m_lastProgressMax = progressMax;
    ++m_progressCalls;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestCallback::OnStopBinding(HRESULT result, LPCWSTR) {
    NoteThread();
    ++m_stopCalls;
    m_outcome = result;
    // The outcome is stored before the event is set, so a waiter that wakes and reads Outcome sees
    // it.
    SetEvent(m_stopped);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestCallback::GetBindInfo(DWORD*, BINDINFO*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TestCallback::OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) {
    return S_OK;
}
HRESULT STDMETHODCALLTYPE TestCallback::OnObjectAvailable(REFIID, IUnknown*) { return S_OK; }

bool TestCallback::WaitForStop(DWORD milliseconds) const {
    return WaitForSingleObject(m_stopped, milliseconds) == WAIT_OBJECT_0;
}

// Example: one start and one stop, all on thread 40, with caller 12, gives true. If no call ever
// came, m_firstThread stays 0 and the result is false.
bool TestCallback::CalledOnOneWorkerThread(DWORD caller) const {
    return m_startCalls == 1 && m_stopCalls == 1 && !m_threadsDiffer && m_firstThread != 0 &&
           m_firstThread != caller;
}

// Only SpecificAccount maps to "385"; every other Kind maps to "001".
const wchar_t* TypeCode(Kind kind) { return kind == Kind::SpecificAccount ? L"385" : L"001"; }

bool MakeCsvLines(const std::wstring& path, VARIANT& data) {
    // Initialised first so that the caller can VariantClear `data` after any return.
    VariantInit(&data);
    std::string bytes;
    if (!ReadFileBytes(path, bytes)) return false;
    const auto lines = SplitLines(bytes);
    // One BSTR per line, lower bound 0; each line is converted from Shift-JIS separately. A file
    // with no lines gives an empty array.
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(lines.size()));
    if (array == nullptr) return false;
    data.vt = VT_ARRAY | VT_BSTR;
    data.parray = array;
    BSTR* elements = nullptr;
    if (FAILED(SafeArrayAccessData(array, reinterpret_cast<void**>(&elements)))) return false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::wstring wide = ShiftJisToWide(lines[i]);
        elements[i] = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    }
    SafeArrayUnaccessData(array);
    return true;
}

HRESULT StartJob(CAICsvConvXML* object, const Job& job, VARIANT& csvData,
                 IBindStatusCallback* callback) {
    // The Bstr objects own their strings only until this function returns. Check passes no
    // software, creator or output, and only ConvertData uses `csvData`.
    const bool specific = job.kind == Kind::SpecificAccount;
    const Bstr path(job.csv), type(TypeCode(job.kind)), version(L"1.0"), folder(job.definitions),
        software(job.software), creator(job.creator), output(job.output);
    switch (job.operation) {
        case Operation::Check:
            return specific ? object->CsvCheckToSpecificAccount(
                                  path.get(), type.get(), version.get(), folder.get(), callback)
                            : object->CsvCheckToCertificateOfBalance(
                                  path.get(), type.get(), version.get(), folder.get(), callback);
        case Operation::Convert:
            return specific ? object->CsvConvToSpecificAccount(
                                  path.get(), type.get(), version.get(), folder.get(),
                                  software.get(), creator.get(), output.get(), callback)
                            : object->CsvConvToCertificateOfBalance(
                                  path.get(), type.get(), version.get(), folder.get(),
                                  software.get(), creator.get(), output.get(), callback);
        case Operation::ConvertData:
            return specific ? object->CsvConvToSpecificAccountData(
                                  csvData, type.get(), version.get(), folder.get(), software.get(),
                                  creator.get(), callback)
                            : object->CsvConvToCertificateOfBalanceData(
                                  csvData, type.get(), version.get(), folder.get(), software.get(),
                                  creator.get(), callback);
    }
    // Reached only for an Operation value outside the three cases.
    return E_UNEXPECTED;
}

std::vector<Document> ReadDocuments(CAICsvConvXML* object) {
    std::vector<Document> documents;
    // Calls GetFirst once, then GetNext, until a call fails or both strings come back empty. The
    // Bstr pair is declared inside the loop, so each round's strings are freed.
    for (bool first = true;; first = false) {
        Bstr csv, xml;
        const HRESULT hr =
            first ? object->GetFirst(csv.out(), xml.out()) : object->GetNext(csv.out(), xml.out());
        if (FAILED(hr)) break;
        if (SysStringLen(csv.get()) == 0 && SysStringLen(xml.get()) == 0) break;
        documents.push_back({csv.text(), xml.text()});
    }
    return documents;
}

JobResult RunJob(CAICsvConvXML* object, const Job& job, DWORD timeoutMs) {
    JobResult result;
    VARIANT csvData;
    VariantInit(&csvData);
    // If the CSV file cannot be read, the result keeps its defaults (E_UNEXPECTED, not stopped)
    // and nothing is started.
    if (job.operation == Operation::ConvertData && !MakeCsvLines(job.csv, csvData)) {
        VariantClear(&csvData);
        return result;
    }
    // The callback lives on this stack, which is why a timed-out worker ends the whole process
    // rather than letting this frame return.
    TestCallback callback;
    result.started = StartJob(object, job, csvData, &callback);
    VariantClear(&csvData);  // the component holds its own copy
    if (SUCCEEDED(result.started)) {
        result.stopped = callback.WaitForStop(timeoutMs);
        if (!result.stopped) {
            // The worker hangs and still holds the callback on this stack: end here, loudly.
            std::printf("FAILED %s: no OnStopBinding within %lu ms\n", job.name.c_str(),
                        static_cast<unsigned long>(timeoutMs));
            std::fflush(stdout);
            TerminateProcess(GetCurrentProcess(), 3);
        }
        // Read only after the stop event, so these values are final.
        result.outcome = callback.Outcome();
        result.workerThread = callback.CalledOnOneWorkerThread(GetCurrentThreadId());
        result.progressCalls = callback.ProgressCalls();
        result.lastProgress = callback.LastProgress();
        result.lastProgressMax = callback.LastProgressMax();
    } else {
        // When the start fails, the synchronous HRESULT stands as the outcome and the callback
        // fields keep their defaults.
        result.outcome = result.started;
    }
    Bstr detail;
    // GetError is read whether or not the operation started.
    object->GetError(detail.out());
    result.detail = detail.text();
    if (job.operation != Operation::Check) result.documents = ReadDocuments(object);
    return result;
}

// Example for a check: {"hresult": "S_OK", "detail": ""} followed by a newline. In a conversion,
// each document opens a new line after "[" or ",".
std::string ToJson(const Job& job, const JobResult& result) {
    std::string out = "{\"hresult\": \"" + HresultName(result.outcome) + "\", \"detail\": ";
    AppendJsonString(out, result.detail);
    if (job.operation != Operation::Check) {
        out += ", \"documents\": [";
        for (size_t i = 0; i < result.documents.size(); ++i) {
            out += i == 0 ? "\n{\"csv\": " : ",\n{\"csv\": ";
            AppendJsonString(out, result.documents[i].csv);
            out += ", \"xml\": ";
            AppendJsonString(out, result.documents[i].xml);
            out += '}';
        }
        out += ']';
    }
    out += "}\n";
    return out;
}

// Passes are only counted, while failures are printed at once and flushed. The ": " separator is
// added only when `detail` is non-empty.
bool Checks::Expect(bool ok, const std::string& what, const std::string& detail) {
    if (ok) {
        ++m_passed;
        return true;
    }
    ++m_failed;
    std::printf("FAILED %s: %s%s%s\n", m_name.c_str(), what.c_str(), detail.empty() ? "" : ": ",
                detail.c_str());
    std::fflush(stdout);
    return false;
}

bool Checks::ExpectHr(HRESULT actual, HRESULT expected, const std::string& what) {
    return Expect(actual == expected, what,
                  "got " + HresultName(actual) + ", expected " + HresultName(expected));
}

bool Checks::ExpectText(const std::wstring& actual, const std::wstring& expected,
                        const std::string& what) {
    // Both texts are cut to 200 wide characters so that long documents do not flood the output.
    return Expect(actual == expected, what,
                  "got \"" + WideToUtf8(actual.substr(0, 200)) + "\", expected \"" +
                      WideToUtf8(expected.substr(0, 200)) + "\"");
}

// Returns 1 if any check failed, for use as the exit status.
int Checks::Finish() const {
    std::printf("%s: %d passed, %d failed\n", m_name.c_str(), m_passed, m_failed);
    std::fflush(stdout);
    return m_failed == 0 ? 0 : 1;
}
