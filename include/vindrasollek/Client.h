#pragma once

// A synchronous C++ client of the component. It creates the object, runs one operation with
// its own callback, waits for the outcome (passing on progress and cancellation) and reads the
// findings and documents back, owning every string, array and reference on the way:
//
//     auto library = vindrasollek::Library::Load();  // or Library::Linked()
//     vindrasollek::Client client(library);
//     vindrasollek::Request request(vindrasollek::Kind::SpecificAccount, "385", "1.0", "defs");
//     vindrasollek::Result result = client.check(request, "TEG204.csv");
//     for (const auto& f : result.findings) std::cout << f.row << ' ' << f.code << '\n';
//
// The library is either linked into the program (Library::Linked(), when the program links
// Vindrasollek::Library) or loaded at run time by its name or path (Library::Load(), with only
// the interface headers); both hand out the same C entry points, so the rest is the same.
// Header-only; C++17.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "service/CAICsvConvXML.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace vindrasollek {

// ---------------------------------------------------------------------------------------------
// Text: the component speaks UTF-16; the client takes and gives UTF-8 where that is handier.

// UTF-8 to UTF-16; a byte that does not start a well-formed sequence becomes U+FFFD.
inline std::u16string ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        size_t extra = 0;
        char32_t code = lead;
        char32_t least = 0;  // the smallest value the sequence's length may carry
        if (lead >= 0xC2 && lead < 0xE0) {
            extra = 1, code = lead & 0x1F, least = 0x80;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            extra = 2, code = lead & 0x0F, least = 0x800;
        } else if (lead >= 0xF0 && lead < 0xF5) {
            extra = 3, code = lead & 0x07, least = 0x10000;
        }
        bool valid = lead < 0x80 || extra > 0;
        for (size_t k = 1; valid && k <= extra; ++k) {
            const unsigned char next = i + k < utf8.size() ? utf8[i + k] : 0;
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not well formed.
        valid = valid && code >= least && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (!valid) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += extra + 1;
    }
    return out;
}

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
inline std::string ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t code = utf16[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// The library.

// Thrown when the library cannot be loaded or the object cannot be created.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& what, HRESULT result = E_FAIL)
        : std::runtime_error(what), m_result(result) {}
    HRESULT result() const { return m_result; }

private:
    HRESULT m_result;
};

// The component's entry points and the helpers the client calls, found by their C names: the
// linked functions or a loaded library's.
class Library {
public:
    using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();
    using MessageTextFn = HRESULT(STDAPICALLTYPE*)(LPCOLESTR, BSTR*);

    struct Functions {
        GetClassObjectFn getClassObject = nullptr;
        CanUnloadNowFn canUnloadNow = nullptr;
        decltype(&::SysAllocStringLen) sysAllocStringLen = nullptr;
        decltype(&::SysFreeString) sysFreeString = nullptr;
        decltype(&::SysStringLen) sysStringLen = nullptr;
        decltype(&::SafeArrayCreateVector) safeArrayCreateVector = nullptr;
        decltype(&::SafeArrayAccessData) safeArrayAccessData = nullptr;
        decltype(&::SafeArrayUnaccessData) safeArrayUnaccessData = nullptr;
        decltype(&::VariantClear) variantClear = nullptr;
        // The catalogue's texts; null when the library has none to give (the Windows DLL).
        MessageTextFn messageText = nullptr;
    };

#ifdef _WIN32
    static constexpr const char* kDefaultName = "vindrasollek.dll";
#else
    static constexpr const char* kDefaultName = "libvindrasollek.so.1";
#endif

#ifndef _WIN32
    // The functions of the library the program is linked with.
    static Library Linked() {
        Functions f;
        f.getClassObject = &DllGetClassObject;
        f.canUnloadNow = &DllCanUnloadNow;
        f.sysAllocStringLen = &SysAllocStringLen;
        f.sysFreeString = &SysFreeString;
        f.sysStringLen = &SysStringLen;
        f.safeArrayCreateVector = &SafeArrayCreateVector;
        f.safeArrayAccessData = &SafeArrayAccessData;
        f.safeArrayUnaccessData = &SafeArrayUnaccessData;
        f.variantClear = &VariantClear;
        f.messageText = &VsGetMessageText;
        return Library(f);
    }
#endif

    // Loads the library by name (the system's search path) or by path (UTF-8); throws Error with
    // the loader's reason when it cannot be loaded or lacks an entry point.
    static Library Load(const std::string& nameOrPath = kDefaultName) {
        const Handle module = Open(nameOrPath);
        Functions f;
        f.getClassObject = Find<GetClassObjectFn>(module, "DllGetClassObject", true);
        f.canUnloadNow = Find<CanUnloadNowFn>(module, "DllCanUnloadNow", true);
#ifdef _WIN32
        // On Windows the strings and arrays are the system's own.
        f.sysAllocStringLen = &::SysAllocStringLen;
        f.sysFreeString = &::SysFreeString;
        f.sysStringLen = &::SysStringLen;
        f.safeArrayCreateVector = &::SafeArrayCreateVector;
        f.safeArrayAccessData = &::SafeArrayAccessData;
        f.safeArrayUnaccessData = &::SafeArrayUnaccessData;
        f.variantClear = &::VariantClear;
#else
        f.sysAllocStringLen =
            Find<decltype(f.sysAllocStringLen)>(module, "SysAllocStringLen", true);
        f.sysFreeString = Find<decltype(f.sysFreeString)>(module, "SysFreeString", true);
        f.sysStringLen = Find<decltype(f.sysStringLen)>(module, "SysStringLen", true);
        f.safeArrayCreateVector =
            Find<decltype(f.safeArrayCreateVector)>(module, "SafeArrayCreateVector", true);
        f.safeArrayAccessData =
            Find<decltype(f.safeArrayAccessData)>(module, "SafeArrayAccessData", true);
        f.safeArrayUnaccessData =
            Find<decltype(f.safeArrayUnaccessData)>(module, "SafeArrayUnaccessData", true);
        f.variantClear = Find<decltype(f.variantClear)>(module, "VariantClear", true);
#endif
        f.messageText = Find<MessageTextFn>(module, "VsGetMessageText", false);
        return Library(f);
    }

    const Functions& functions() const { return m_functions; }

    // The catalogue's text (UTF-8) of a message code such as "HCD6037E"; empty when unknown.
    std::string messageText(const std::string& code) const {
        if (m_functions.messageText == nullptr) return {};
        const std::u16string wide = ToUtf16(code);
        BSTR text = nullptr;
        const HRESULT hr =
            m_functions.messageText(reinterpret_cast<LPCOLESTR>(wide.c_str()), &text);
        std::string utf8;
        if (SUCCEEDED(hr) && text != nullptr)
            utf8 = ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text),
                                              m_functions.sysStringLen(text)));
        m_functions.sysFreeString(text);
        return utf8;
    }

private:
    // A loaded library file. It stays loaded until the process ends, as a desktop host's
    // component does: the component's worker thread may still be returning from its last callback
    // when the last client goes, and what the component keeps for the whole process (the XML
    // platform it starts once per load) is set up once.
#ifdef _WIN32
    using Handle = HMODULE;
#else
    using Handle = void*;
#endif

    static Handle Open(const std::string& nameOrPath) {
#ifdef _WIN32
        const std::u16string wide = ToUtf16(nameOrPath);
        const Handle handle = LoadLibraryW(reinterpret_cast<LPCWSTR>(wide.c_str()));
        if (handle == nullptr)
            throw Error("cannot load " + nameOrPath + " (error " + std::to_string(GetLastError()) +
                        ")");
#else
        const Handle handle = dlopen(nameOrPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* reason = dlerror();
            throw Error("cannot load " + nameOrPath + ": " + (reason ? reason : "unknown"));
        }
#endif
        return handle;
    }

    template <class Fn>
    static Fn Find(Handle handle, const char* name, bool required) {
#ifdef _WIN32
        void* symbol = reinterpret_cast<void*>(GetProcAddress(handle, name));
#else
        void* symbol = dlsym(handle, name);
#endif
        if (symbol == nullptr && required)
            throw Error(std::string("the library exports no ") + name);
        return reinterpret_cast<Fn>(symbol);
    }

    explicit Library(const Functions& functions) : m_functions(functions) {}

    Functions m_functions;
};

// ---------------------------------------------------------------------------------------------
// Requests and results.

enum class Kind {
    SpecificAccount,       // forms TEG203/TEG204, type "385"
    CertificateOfBalance,  // form TEG900, type "001"
};

// What every operation names. The software and creator names are used by conversions only.
struct Request {
    Request() = default;
    Request(Kind kind, std::string type, std::string version, std::string definitions,
            std::string software = {}, std::string creator = {})
        : kind(kind),
          type(std::move(type)),
          version(std::move(version)),
          definitions(std::move(definitions)),
          software(std::move(software)),
          creator(std::move(creator)) {}

    Kind kind = Kind::SpecificAccount;
    std::string type;         // the statutory or certificate type, e.g. "385"
    std::string version;      // e.g. "1.0"
    std::string definitions;  // the folder of definition files
    std::string software;
    std::string creator;
};

// Set from any thread to cancel the operation that runs with it.
class CancelToken {
public:
    void cancel() { m_cancelled.store(true); }
    bool cancelled() const { return m_cancelled.load(); }

private:
    std::atomic<bool> m_cancelled{false};
};

struct RunOptions {
    // Called on the component's worker thread after each record: records done, records in all.
    std::function<void(unsigned long done, unsigned long total)> progress;
    // When set, the operation is cancelled once the token is.
    const CancelToken* cancel = nullptr;
};

// A findings row of this value is about a call argument; its column names the argument.
inline constexpr int kArgumentRow = 99999;

// One item of the detail text ("00003-007-HCD6037E").
struct Finding {
    int row = 0;
    int column = 0;
    std::string code;
    bool warning = false;  // codes ending in W
    std::string message;   // the catalogue's text, UTF-8
};

// A produced document: its line of the result list and its XML text (without declaration).
struct Document {
    std::u16string csv;
    std::u16string xml;
};

struct Result {
    // The call's own failure, or the outcome OnStopBinding gave: S_OK, S_FALSE (warnings of a
    // specific-account operation), E_FAIL.
    HRESULT status = E_FAIL;
    // The client asked the component to cancel: what the operation wrote is gone, and the status
    // is the component's S_OK for a cancelled operation.
    bool cancelled = false;
    std::string detail;  // GetError's text
    std::vector<Finding> findings;
    std::vector<Document> documents;  // conversions

    bool succeeded() const { return status == S_OK || status == S_FALSE; }
};

// Splits a detail text into findings, in order; `library` gives the catalogue's texts.
inline std::vector<Finding> ParseFindings(std::string_view detail, const Library* library) {
    std::vector<Finding> findings;
    // A detail text can hold many items of a few codes: each text is looked up once.
    std::unordered_map<std::string, std::string> texts;
    const auto number = [](std::string_view text) {
        int value = 0;
        for (char c : text) {
            if (c < '0' || c > '9' || value > 100000000) return value;
            value = value * 10 + (c - '0');
        }
        return value;
    };
    size_t start = 0;
    while (start < detail.size()) {
        size_t end = detail.find(',', start);
        if (end == std::string_view::npos) end = detail.size();
        const std::string_view item = detail.substr(start, end - start);
        start = end + 1;
        Finding finding;
        const size_t first = item.find('-');
        const size_t second = first == std::string_view::npos ? first : item.find('-', first + 1);
        if (second == std::string_view::npos) {
            finding.code = std::string(item);
        } else {
            finding.row = number(item.substr(0, first));
            finding.column = number(item.substr(first + 1, second - first - 1));
            finding.code = std::string(item.substr(second + 1));
        }
        finding.warning = !finding.code.empty() && finding.code.back() == 'W';
        if (library != nullptr && !finding.code.empty()) {
            auto found = texts.find(finding.code);
            if (found == texts.end())
                found = texts.emplace(finding.code, library->messageText(finding.code)).first;
            finding.message = found->second;
        }
        findings.push_back(std::move(finding));
    }
    return findings;
}

// ---------------------------------------------------------------------------------------------
// The client.

namespace detail {

// A BSTR freed with the library's SysFreeString.
class OwnedBstr {
public:
    explicit OwnedBstr(const Library::Functions& f) : m_f(f) {}
    OwnedBstr(const Library::Functions& f, std::string_view utf8) : m_f(f) {
        const std::u16string wide = ToUtf16(utf8);
        m_text = m_f.sysAllocStringLen(reinterpret_cast<const OLECHAR*>(wide.data()),
                                       static_cast<UINT>(wide.size()));
        if (m_text == nullptr) throw std::bad_alloc();
    }
    OwnedBstr(const OwnedBstr&) = delete;
    OwnedBstr& operator=(const OwnedBstr&) = delete;
    ~OwnedBstr() { m_f.sysFreeString(m_text); }

    BSTR get() const { return m_text; }
    BSTR* out() {
        m_f.sysFreeString(m_text);
        m_text = nullptr;
        return &m_text;
    }
    std::u16string_view view() const {
        if (m_text == nullptr) return {};
        return {reinterpret_cast<const char16_t*>(m_text), m_f.sysStringLen(m_text)};
    }

private:
    const Library::Functions& m_f;
    BSTR m_text = nullptr;
};

// The client's IBindStatusCallback. The component takes no reference on it and calls it on its
// worker thread; it lives as long as the client, so that the worker may still be returning from
// OnStopBinding when the client has moved on.
class Callback final : public IBindStatusCallback {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IBindStatusCallback)) {
            *object = static_cast<IBindStatusCallback*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Owned by the client, not by its references.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD, IBinding*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetPriority(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnLowResource(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnProgress(ULONG progress, ULONG progressMax, ULONG,
                                         LPCWSTR) override {
        if (!m_progress) return S_OK;
        try {
            m_progress(progress, progressMax);
        } catch (...) {
            // The component's thread is no place for the program's exceptions.
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT result, LPCWSTR) override {
        // Notified under the lock: once the waiting thread holds it, this call touches nothing
        // of the callback any more.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_outcome = result;
        m_stopped = true;
        m_changed.notify_all();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD*, BINDINFO*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

    void Start(std::function<void(unsigned long, unsigned long)> progress) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_progress = std::move(progress);
        m_stopped = false;
        m_outcome = E_FAIL;
    }
    // Waits up to `timeout` for OnStopBinding; true, with the outcome, once it has come.
    bool WaitForStop(std::chrono::milliseconds timeout, HRESULT& outcome) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_changed.wait_for(lock, timeout, [this] { return m_stopped; })) return false;
        outcome = m_outcome;
        return true;
    }

private:
    std::function<void(unsigned long, unsigned long)> m_progress;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopped = false;
    HRESULT m_outcome = E_FAIL;
};

}  // namespace detail

// One component object. It runs one operation at a time; use one client per thread to run
// operations side by side.
class Client {
public:
    // Creates the object; throws Error when the library refuses.
    explicit Client(Library library) : m_library(std::move(library)) {
        const auto& f = m_library.functions();
        IClassFactory* factory = nullptr;
        HRESULT hr = f.getClassObject(CLSID_CACCsvConvXML, IID_IClassFactory,
                                      reinterpret_cast<void**>(&factory));
        if (FAILED(hr) || factory == nullptr) throw Error("DllGetClassObject failed", hr);
        hr = factory->CreateInstance(nullptr, IID_CAICsvConvXML,
                                     reinterpret_cast<void**>(&m_object));
        factory->Release();
        if (FAILED(hr) || m_object == nullptr) throw Error("CreateInstance failed", hr);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    ~Client() { m_object->Release(); }

    const Library& library() const { return m_library; }

    // Checks a CSV file (its path, UTF-8).
    Result check(const Request& request, const std::string& csvFile,
                 const RunOptions& options = {}) {
        const auto& f = m_library.functions();
        detail::OwnedBstr path(f, csvFile), type(f, request.type), version(f, request.version),
            folder(f, request.definitions);
        return Run(options, false, [&](IBindStatusCallback* callback) {
            return request.kind == Kind::SpecificAccount
                       ? m_object->CsvCheckToSpecificAccount(path.get(), type.get(), version.get(),
                                                             folder.get(), callback)
                       : m_object->CsvCheckToCertificateOfBalance(
                             path.get(), type.get(), version.get(), folder.get(), callback);
        });
    }

    // Converts a CSV file into documents written into `outputFolder`; they are also returned.
    Result convert(const Request& request, const std::string& csvFile,
                   const std::string& outputFolder, const RunOptions& options = {}) {
        const auto& f = m_library.functions();
        detail::OwnedBstr path(f, csvFile), type(f, request.type), version(f, request.version),
            folder(f, request.definitions), software(f, request.software),
            creator(f, request.creator), output(f, outputFolder);
        return Run(options, true, [&](IBindStatusCallback* callback) {
            return request.kind == Kind::SpecificAccount
                       ? m_object->CsvConvToSpecificAccount(path.get(), type.get(), version.get(),
                                                            folder.get(), software.get(),
                                                            creator.get(), output.get(), callback)
                       : m_object->CsvConvToCertificateOfBalance(
                             path.get(), type.get(), version.get(), folder.get(), software.get(),
                             creator.get(), output.get(), callback);
        });
    }

    // Converts CSV lines held in memory; no file is written. An empty line stays an empty string.
    Result convertData(const Request& request, const std::vector<std::u16string>& lines,
                       const RunOptions& options = {}) {
        const auto& f = m_library.functions();
        VARIANT data;
        data.vt = VT_EMPTY;
        SAFEARRAY* array = f.safeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(lines.size()));
        if (array == nullptr) throw std::bad_alloc();
        data.vt = VT_ARRAY | VT_BSTR;
        data.parray = array;
        BSTR* elements = nullptr;
        if (FAILED(f.safeArrayAccessData(array, reinterpret_cast<void**>(&elements)))) {
            f.variantClear(&data);
            throw std::bad_alloc();
        }
        bool allocated = true;
        for (size_t i = 0; i < lines.size() && allocated; ++i) {
            if (lines[i].empty()) continue;
            elements[i] = f.sysAllocStringLen(reinterpret_cast<const OLECHAR*>(lines[i].data()),
                                              static_cast<UINT>(lines[i].size()));
            allocated = elements[i] != nullptr;
        }
        f.safeArrayUnaccessData(array);
        if (!allocated) {
            f.variantClear(&data);
            throw std::bad_alloc();
        }
        return ConvertData(request, data, options);
    }

    // Converts CSV text held in memory as one string, lines and all; no file is written.
    Result convertText(const Request& request, std::u16string_view text,
                       const RunOptions& options = {}) {
        const auto& f = m_library.functions();
        VARIANT data;
        data.vt = VT_BSTR;
        data.bstrVal = f.sysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                                           static_cast<UINT>(text.size()));
        if (data.bstrVal == nullptr) throw std::bad_alloc();
        return ConvertData(request, data, options);
    }

private:
    // Runs the in-memory conversion of `data` and clears it afterwards, whatever happens.
    Result ConvertData(const Request& request, VARIANT& data, const RunOptions& options) {
        const auto& f = m_library.functions();
        try {
            detail::OwnedBstr type(f, request.type), version(f, request.version),
                folder(f, request.definitions), software(f, request.software),
                creator(f, request.creator);
            Result result = Run(options, true, [&](IBindStatusCallback* callback) {
                return request.kind == Kind::SpecificAccount
                           ? m_object->CsvConvToSpecificAccountData(data, type.get(), version.get(),
                                                                    folder.get(), software.get(),
                                                                    creator.get(), callback)
                           : m_object->CsvConvToCertificateOfBalanceData(
                                 data, type.get(), version.get(), folder.get(), software.get(),
                                 creator.get(), callback);
            });
            f.variantClear(&data);
            return result;
        } catch (...) {
            f.variantClear(&data);
            throw;
        }
    }

    // Starts the operation, waits for its outcome (cancelling once when the token is set) and
    // reads the detail text and, after a conversion, the documents.
    template <class Start>
    Result Run(const RunOptions& options, bool conversion, Start start) {
        Result result;
        m_callback->Start(options.progress);
        result.status = start(m_callback.get());
        if (SUCCEEDED(result.status)) result.status = Wait(options.cancel, result.cancelled);
        const auto& f = m_library.functions();
        detail::OwnedBstr text(f);
        if (SUCCEEDED(m_object->GetError(text.out()))) result.detail = ToUtf8(text.view());
        if (conversion) result.documents = ReadDocuments();
        result.findings = ParseFindings(result.detail, &m_library);
        return result;
    }

    HRESULT Wait(const CancelToken* cancel, bool& cancelled) {
        // A token set before the call cancels at once: the operation clears the object's cancel
        // flag when it starts, so that asking now still counts.
        HRESULT outcome = E_FAIL;
        do {
            if (!cancelled && cancel != nullptr && cancel->cancelled()) {
                cancelled = true;
                m_object->SetCancel();
            }
        } while (!m_callback->WaitForStop(std::chrono::milliseconds(20), outcome));
        return outcome;
    }

    std::vector<Document> ReadDocuments() {
        const auto& f = m_library.functions();
        std::vector<Document> documents;
        for (bool first = true;; first = false) {
            detail::OwnedBstr csv(f), xml(f);
            const HRESULT hr = first ? m_object->GetFirst(csv.out(), xml.out())
                                     : m_object->GetNext(csv.out(), xml.out());
            if (FAILED(hr) || (csv.view().empty() && xml.view().empty())) break;
            documents.push_back({std::u16string(csv.view()), std::u16string(xml.view())});
        }
        return documents;
    }

    Library m_library;
    CAICsvConvXML* m_object = nullptr;
    std::unique_ptr<detail::Callback> m_callback = std::make_unique<detail::Callback>();
};

}  // namespace vindrasollek
