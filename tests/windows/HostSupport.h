#pragma once

// What every part of the Windows test host shares: text conversions, an owning BSTR, the
// callback that records on which threads the component calls it, and one operation run from
// start to OnStopBinding with its results read back as a desktop host reads them.

#include <ole2.h>
#include <urlmon.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "service/CAICsvConvXML.h"

// Shift-JIS is code page 932 whatever the ANSI code page of the machine (under Wine it follows
// the Unix locale and is usually 1252).
constexpr UINT kShiftJis = 932;

std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);
std::wstring ShiftJisToWide(std::string_view bytes);
// "S_OK", "E_FAIL", ... or 0x%08X, as the Linux host prints outcomes.
std::string HresultName(HRESULT hr);
bool ReadFileBytes(const std::wstring& path, std::string& bytes);
bool WriteFileBytes(const std::wstring& path, std::string_view bytes);
// Files and folders directly inside a folder (0 when it does not exist).
int CountFolderEntries(const std::wstring& folder);
// Frees unused libraries until the component's DLL has gone, for at most timeoutMs; true when
// it has. The DLL goes once its worker threads have ended, so a host that waits for this before
// ending its process never ends it under a worker.
bool WaitForComponentUnload(ULONGLONG timeoutMs);

// A BSTR that frees itself.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(std::wstring_view text)
        : m_value(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    ~Bstr() { SysFreeString(m_value); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return m_value; }
    BSTR* out() {
        SysFreeString(m_value);
        m_value = nullptr;
        return &m_value;
    }
    std::wstring text() const {
        return m_value ? std::wstring(m_value, SysStringLen(m_value)) : L"";
    }

private:
    BSTR m_value = nullptr;
};

// The host's IBindStatusCallback. It lives on the caller's stack for the whole operation and
// notes the thread of every call, so that a test can tell that the component called it on one
// worker thread of its own and never on the caller's.
class TestCallback final : public IBindStatusCallback {
public:
    TestCallback();
    ~TestCallback();
    TestCallback(const TestCallback&) = delete;
    TestCallback& operator=(const TestCallback&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD reserved, IBinding* binding) override;
    HRESULT STDMETHODCALLTYPE GetPriority(LONG* priority) override;
    HRESULT STDMETHODCALLTYPE OnLowResource(DWORD reserved) override;
    HRESULT STDMETHODCALLTYPE OnProgress(ULONG progress, ULONG progressMax, ULONG statusCode,
                                         LPCWSTR statusText) override;
    HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT result, LPCWSTR error) override;
    HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD* flags, BINDINFO* info) override;
    HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD flags, DWORD size, FORMATETC* format,
                                              STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID riid, IUnknown* object) override;

    // True once OnStopBinding has been called (waits up to `milliseconds`).
    bool WaitForStop(DWORD milliseconds) const;
    HRESULT Outcome() const { return m_outcome; }
    ULONG ProgressCalls() const { return m_progressCalls; }
    ULONG LastProgress() const { return m_lastProgress; }
    ULONG LastProgressMax() const { return m_lastProgressMax; }
    // Every call came on the same thread, and that thread is not `caller`.
    bool CalledOnOneWorkerThread(DWORD caller) const;

private:
    void NoteThread();

    std::atomic<ULONG> m_references{1};
    HANDLE m_stopped;
    std::atomic<HRESULT> m_outcome{E_UNEXPECTED};
    std::atomic<DWORD> m_firstThread{0};
    std::atomic<bool> m_threadsDiffer{false};
    std::atomic<ULONG> m_progressCalls{0}, m_lastProgress{0}, m_lastProgressMax{0};
    std::atomic<int> m_startCalls{0}, m_stopCalls{0};
};

enum class Operation { Check, Convert, ConvertData };
enum class Kind { SpecificAccount, CertificateOfBalance };

// One long operation with its arguments, as the Linux host's command line gives them.
struct Job {
    std::string name;
    Operation operation = Operation::Check;
    Kind kind = Kind::SpecificAccount;
    std::wstring csv, definitions, output, software, creator;
};

struct Document {
    std::wstring csv, xml;
};

struct JobResult {
    HRESULT started = E_UNEXPECTED;
    HRESULT outcome = E_UNEXPECTED;
    bool stopped = false;
    bool workerThread = false;
    ULONG progressCalls = 0, lastProgress = 0, lastProgressMax = 0;
    std::wstring detail;
    std::vector<Document> documents;
};

// The kind's type code: "385" or "001".
const wchar_t* TypeCode(Kind kind);
// The CSV file's lines (cut at CR LF, LF or CR) as a VARIANT array of BSTRs with lower bound 0,
// as a host passes the lines it holds; false when the file cannot be read.
bool MakeCsvLines(const std::wstring& path, VARIANT& data);
// Starts the job's long operation on `object`; the synchronous HRESULT.
HRESULT StartJob(CAICsvConvXML* object, const Job& job, VARIANT& csvData,
                 IBindStatusCallback* callback);
// Starts the job, waits for OnStopBinding (at most `timeoutMs`), then reads GetError and, after
// a conversion, every document with GetFirst and GetNext.
JobResult RunJob(CAICsvConvXML* object, const Job& job, DWORD timeoutMs);
std::vector<Document> ReadDocuments(CAICsvConvXML* object);
// The same JSON object the Linux host prints with --json, without the parsed findings.
std::string ToJson(const Job& job, const JobResult& result);

// Counts checks and prints "<name>: N passed, N failed".
class Checks {
public:
    explicit Checks(std::string name) : m_name(std::move(name)) {}
    bool Expect(bool ok, const std::string& what, const std::string& detail = {});
    bool ExpectHr(HRESULT actual, HRESULT expected, const std::string& what);
    bool ExpectText(const std::wstring& actual, const std::wstring& expected,
                    const std::string& what);
    // Prints the summary line; the process's exit status (0 when nothing failed).
    int Finish() const;

private:
    std::string m_name;
    int m_passed = 0, m_failed = 0;
};
