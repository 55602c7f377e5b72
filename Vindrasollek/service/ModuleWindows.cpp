#include <olectl.h>
#include <windows.h>

#include <string>
#include <string_view>

#include "common/XmlParserSupport.h"
#include "diagnostics/CLCDebugDump.h"
#include "platform/CodePage.h"
#include "platform/OleText.h"
#include "service/CAICsvConvXML.h"
#include "service/ClassFactory.h"
#include "service/Module.h"
#include "service/windows/CCACCsvConvXMLScript.h"

// Per-user type-library registration (oleaut32 exports these; the cross toolchain's headers do not
// declare them).
extern "C" HRESULT WINAPI RegisterTypeLibForUser(ITypeLib* typeLib, OLECHAR* fullPath,
                                                 OLECHAR* helpDir);
extern "C" HRESULT WINAPI UnRegisterTypeLibForUser(REFGUID libId, WORD majorVersion,
                                                   WORD minorVersion, LCID lcid, SYSKIND sysKind);

namespace {

HINSTANCE g_instance = nullptr;

constexpr const wchar_t* kThreadingModel = L"Apartment";
constexpr const wchar_t* kTypeLibVersion = L"1.0";

std::wstring Wide(const char16_t* text) { return AsOle(text); }

std::wstring GuidText(REFGUID guid) {
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

// What the registry holds for one class of the server.
struct ClassEntries {
    const CLSID& classId;
    const char16_t* progId;
    const char16_t* versionIndependentProgId;
    const char16_t* description;
};

// CACCsvConvXML, and its scripting companion.
const ClassEntries kClasses[] = {
    {CLSID_CACCsvConvXML, kProgID, kVersionIndependentProgID, kClassDescription},
    {CLSID_CACCsvConvXMLScript, kScriptProgID, kScriptVersionIndependentProgID,
     kScriptClassDescription},
};

std::wstring ClassKeyPath(const ClassEntries& entries) {
    return L"CLSID\\" + GuidText(entries.classId);
}

HRESULT FromStatus(LSTATUS status) {
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}

// The classes root this registration writes to: the machine's, or the current user's.
HRESULT OpenClassesRoot(HKEY& root) {
    const HKEY hive = Module::PerUser() ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    return FromStatus(::RegCreateKeyExW(hive, L"Software\\Classes", 0, nullptr, 0,
                                        KEY_READ | KEY_WRITE, nullptr, &root, nullptr));
}

class KeyCloser {
public:
    explicit KeyCloser(HKEY key) : m_key(key) {}
    ~KeyCloser() { ::RegCloseKey(m_key); }
    KeyCloser(const KeyCloser&) = delete;
    KeyCloser& operator=(const KeyCloser&) = delete;

private:
    HKEY m_key;
};

HRESULT SetText(HKEY key, const wchar_t* name, const std::wstring& value) {
    const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return FromStatus(::RegSetValueExW(key, name, 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(value.c_str()), bytes));
}

// Creates the key (and the keys above it) below `parent`; sets its default value unless null.
HRESULT WriteKey(HKEY parent, const std::wstring& path, const wchar_t* defaultValue,
                 const wchar_t* valueName = nullptr, const wchar_t* value = nullptr) {
    HKEY key = nullptr;
    HRESULT hr = FromStatus(
        ::RegCreateKeyExW(parent, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
    if (FAILED(hr)) return hr;
    KeyCloser closer(key);
    if (defaultValue != nullptr) hr = SetText(key, nullptr, defaultValue);
    if (SUCCEEDED(hr) && valueName != nullptr) hr = SetText(key, valueName, value);
    return hr;
}

// Removes a key with everything below it; one that does not exist is no failure.
HRESULT RemoveKey(HKEY root, const std::wstring& path) {
    const LSTATUS status = ::RegDeleteTreeW(root, path.c_str());
    if (status == ERROR_FILE_NOT_FOUND) return S_OK;
    HRESULT hr = FromStatus(status);
    if (SUCCEEDED(hr)) hr = FromStatus(::RegDeleteKeyW(root, path.c_str()));
    return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ? S_OK : hr;
}

HRESULT RemoveEntries(HKEY root, const ClassEntries& entries) {
    HRESULT hr = RemoveKey(root, Wide(entries.progId));
    const HRESULT independent = RemoveKey(root, Wide(entries.versionIndependentProgId));
    if (SUCCEEDED(hr)) hr = independent;
    // The CLSID parent key is shared by every class: only our own key below it goes.
    const HRESULT classKey = RemoveKey(root, ClassKeyPath(entries));
    return SUCCEEDED(hr) ? classKey : hr;
}

HRESULT RemoveEntries(HKEY root) {
    HRESULT hr = S_OK;
    for (const ClassEntries& entries : kClasses) {
        const HRESULT removed = RemoveEntries(root, entries);
        if (SUCCEEDED(hr)) hr = removed;
    }
    return hr;
}

// Writes the class's entries, replacing whatever the three keys held before: after a
// registration they hold exactly these entries. The version-independent ProgID also names the
// class under CLSID, as registrar scripts commonly write it: hosts whose ProgID lookup does not
// follow CurVer find the class all the same.
HRESULT WriteEntries(HKEY root, const ClassEntries& entries, const std::wstring& libraryPath) {
    HRESULT hr = RemoveEntries(root, entries);
    if (FAILED(hr)) return hr;
    const std::wstring description = Wide(entries.description);
    const std::wstring classId = GuidText(entries.classId);
    const std::wstring progId = Wide(entries.progId);
    const std::wstring independent = Wide(entries.versionIndependentProgId);
    const std::wstring classKey = ClassKeyPath(entries);
    const std::wstring libraryId = GuidText(LIBID_VindrasollekLib);
    const struct {
        std::wstring path;
        const wchar_t* defaultValue;
        const wchar_t* valueName;
        const wchar_t* value;
    } values[] = {
        {progId, description.c_str(), nullptr, nullptr},
        {progId + L"\\CLSID", classId.c_str(), nullptr, nullptr},
        {independent, description.c_str(), nullptr, nullptr},
        {independent + L"\\CLSID", classId.c_str(), nullptr, nullptr},
        {independent + L"\\CurVer", progId.c_str(), nullptr, nullptr},
        {classKey, description.c_str(), nullptr, nullptr},
        {classKey + L"\\ProgID", progId.c_str(), nullptr, nullptr},
        {classKey + L"\\VersionIndependentProgID", independent.c_str(), nullptr, nullptr},
        {classKey + L"\\Programmable", nullptr, nullptr, nullptr},
        {classKey + L"\\InprocServer32", libraryPath.c_str(), L"ThreadingModel", kThreadingModel},
        {classKey + L"\\TypeLib", libraryId.c_str(), nullptr, nullptr},
        {classKey + L"\\Version", kTypeLibVersion, nullptr, nullptr},
    };
    for (const auto& value : values) {
        hr = WriteKey(root, value.path, value.defaultValue, value.valueName, value.value);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT WriteEntries(HKEY root, const std::wstring& libraryPath) {
    for (const ClassEntries& entries : kClasses) {
        const HRESULT hr = WriteEntries(root, entries, libraryPath);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

std::wstring LibraryFile() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(g_instance, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

HRESULT LoadOwnTypeLib(ITypeLib** typeLib) {
    const std::wstring file = LibraryFile();
    if (file.empty()) return TYPE_E_CANTLOADLIBRARY;
    return ::LoadTypeLibEx(file.c_str(), REGKIND_NONE, typeLib);
}

HRESULT RegisterTypeLibrary() {
    ITypeLib* typeLib = nullptr;
    HRESULT hr = LoadOwnTypeLib(&typeLib);
    if (FAILED(hr)) return hr;
    std::wstring file = LibraryFile();
    hr = Module::PerUser() ? ::RegisterTypeLibForUser(typeLib, file.data(), nullptr)
                           : ::RegisterTypeLib(typeLib, file.data(), nullptr);
    typeLib->Release();
    return hr;
}

HRESULT UnregisterTypeLibrary() {
    ITypeLib* typeLib = nullptr;
    HRESULT hr = LoadOwnTypeLib(&typeLib);
    if (FAILED(hr)) return hr;
    TLIBATTR* attributes = nullptr;
    hr = typeLib->GetLibAttr(&attributes);
    if (SUCCEEDED(hr)) {
        const TLIBATTR a = *attributes;
        typeLib->ReleaseTLibAttr(attributes);
        hr = Module::PerUser()
                 ? ::UnRegisterTypeLibForUser(a.guid, a.wMajorVerNum, a.wMinorVerNum, a.lcid,
                                              a.syskind)
                 : ::UnRegisterTypeLib(a.guid, a.wMajorVerNum, a.wMinorVerNum, a.lcid, a.syskind);
        // A type library that was not registered is no failure of the unregistration.
        if (hr == TYPE_E_REGISTRYACCESS || hr == TYPE_E_LIBNOTREGISTERED) hr = S_OK;
    }
    typeLib->Release();
    return hr;
}

// Registration runs with the thread's locale set to the system's default language, as the
// type-library calls read it; the caller's locale comes back afterwards.
class SystemLocaleScope {
public:
    SystemLocaleScope() : m_previous(::GetThreadLocale()) {
        ::SetThreadLocale(MAKELCID(::GetSystemDefaultLangID(), SORT_DEFAULT));
    }
    ~SystemLocaleScope() { ::SetThreadLocale(m_previous); }
    SystemLocaleScope(const SystemLocaleScope&) = delete;
    SystemLocaleScope& operator=(const SystemLocaleScope&) = delete;

private:
    LCID m_previous;
};

}  // namespace

// The loader's notifications: the trace set-up runs on each of them, so the log's date follows
// the day on which the latest thread started. It reads an environment variable and the clock and
// takes the trace lock, nothing more; the XML platform is started by the worker threads, outside
// the loader lock. At process exit (reserved not null) other threads have been ended, perhaps
// holding the trace lock: nothing runs then.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) g_instance = instance;
    if (reason == DLL_PROCESS_DETACH && reserved != nullptr) return TRUE;
    CLCDebugDump::SetUpTraceLog();
    return TRUE;
}

std::string Module::LibraryPath() {
    const std::wstring file = LibraryFile();
    return codepage::WideToUtf8(std::u16string_view(AsU16(file.c_str()), file.size()));
}

HRESULT Module::RegisterServer() {
    // The module's own registrar script holds no entries, so nothing is written for the
    // application id.
    const std::wstring library = LibraryFile();
    if (library.empty()) return SELFREG_E_CLASS;
    SystemLocaleScope locale;
    HKEY root = nullptr;
    HRESULT hr = OpenClassesRoot(root);
    if (FAILED(hr)) return hr;
    {
        KeyCloser closer(root);
        hr = WriteEntries(root, library);
    }
    if (FAILED(hr)) return hr;
    return RegisterTypeLibrary();
}

HRESULT Module::UnregisterServer() {
    SystemLocaleScope locale;
    HKEY root = nullptr;
    HRESULT hr = OpenClassesRoot(root);
    if (FAILED(hr)) return hr;
    {
        KeyCloser closer(root);
        hr = RemoveEntries(root);
    }
    const HRESULT typeLib = UnregisterTypeLibrary();
    return FAILED(hr) ? hr : typeLib;
}

UINT Module::TypeInfoCount() { return 1; }

HRESULT Module::GetTypeInfo(UINT index, ITypeInfo** typeInfo) {
    if (index != 0) return DISP_E_BADINDEX;
    return GetTypeInfoOfGuid(IID_CAICsvConvXML, typeInfo);
}

HRESULT Module::GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** typeInfo) {
    ITypeLib* typeLib = nullptr;
    HRESULT hr = LoadOwnTypeLib(&typeLib);
    if (FAILED(hr)) return hr;
    hr = typeLib->GetTypeInfoOfGuid(guid, typeInfo);
    typeLib->Release();
    return hr;
}

HRESULT Module::GetPlatformClassObject(REFCLSID rclsid, REFIID riid, void** object) {
    if (rclsid != CLSID_CACCsvConvXMLScript) return CLASS_E_CLASSNOTAVAILABLE;
    return CCACCsvConvXMLScript::Factory().QueryInterface(riid, object);
}

// Each worker holds the XML platform while it runs: it is started on first use, on a worker
// thread, and never under the loader lock. (The trace set-up comes from DllMain's notifications.)
namespace {
thread_local bool t_holdsXmlPlatform = false;
}

void Module::WorkerStarted() { t_holdsXmlPlatform = xmlsupport::AcquirePlatform(); }

void Module::WorkerEnded() {
    if (t_holdsXmlPlatform) xmlsupport::ReleasePlatform();
    t_holdsXmlPlatform = false;
}
