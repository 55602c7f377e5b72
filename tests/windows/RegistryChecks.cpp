// The class entries that registration writes and unregistration removes, read back with the
// registry API from the machine's classes (HKLM\Software\Classes) or the user's
// (HKCU\Software\Classes) rather than through the merged HKEY_CLASSES_ROOT view, so that a
// per-user registration that wrote into the machine's classes is caught.

#include <optional>

#include "Commands.h"
#include "HostSupport.h"

namespace {

constexpr const wchar_t* kClsid = L"{8D43BE01-BDDC-4136-8877-2DAEE16B2D72}";
constexpr const wchar_t* kLibid = L"{D4BA7702-88BB-4DFE-A870-9A33807A4027}";
constexpr const wchar_t* kDescription = L"CACCsvConvXML Class";
constexpr const wchar_t* kProgId = L"qel.CACCsvConvXML.1";
constexpr const wchar_t* kIndependentProgId = L"qel.CACCsvConvXML";

class ClassesRoot {
public:
    explicit ClassesRoot(bool perUser) : m_root(perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE) {}

    bool HasKey(const std::wstring& key) const {
        HKEY handle;
        if (RegOpenKeyExW(m_root, Path(key).c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
            return false;
        RegCloseKey(handle);
        return true;
    }

    // A string value ("" names the key's default value); nothing when key or value is missing.
    std::optional<std::wstring> Value(const std::wstring& key, const wchar_t* name) const {
        DWORD bytes = 0;
        const std::wstring path = Path(key);
        if (RegGetValueW(m_root, path.c_str(), name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
            ERROR_SUCCESS)
            return std::nullopt;
        std::wstring text(bytes / sizeof(wchar_t), L'\0');
        if (RegGetValueW(m_root, path.c_str(), name, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) !=
            ERROR_SUCCESS)
            return std::nullopt;
        text.resize(wcsnlen(text.c_str(), text.size()));
        return text;
    }

private:
    static std::wstring Path(const std::wstring& key) { return L"Software\\Classes\\" + key; }
    HKEY m_root;
};

std::wstring Lower(std::wstring text) {
    CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

struct ValueCase {
    std::wstring key;
    const wchar_t* name;  // nullptr: the default value
    std::wstring expected;
};

void CheckRegistered(Checks& checks, const ClassesRoot& classes, const std::wstring& dllPath,
                     bool perUser) {
    const std::wstring clsidKey = std::wstring(L"CLSID\\") + kClsid;
    const ValueCase cases[] = {
        {kProgId, nullptr, kDescription},
        {std::wstring(kProgId) + L"\\CLSID", nullptr, kClsid},
        {kIndependentProgId, nullptr, kDescription},
        {std::wstring(kIndependentProgId) + L"\\CurVer", nullptr, kProgId},
        {clsidKey, nullptr, kDescription},
        {clsidKey + L"\\ProgID", nullptr, kProgId},
        {clsidKey + L"\\VersionIndependentProgID", nullptr, kIndependentProgId},
        {clsidKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {clsidKey + L"\\TypeLib", nullptr, kLibid},
        {clsidKey + L"\\Version", nullptr, L"1.0"},
    };
    for (const ValueCase& c : cases) {
        // Appended in steps: g++ 12 warns falsely (-Wrestrict) on " " + std::string.
        std::string what = WideToUtf8(c.key);
        if (c.name) what.append(" ").append(WideToUtf8(c.name));
        checks.ExpectText(classes.Value(c.key, c.name).value_or(L"<missing>"), c.expected, what);
    }
    checks.Expect(classes.HasKey(clsidKey + L"\\Programmable"), "Programmable key");
    const auto server = classes.Value(clsidKey + L"\\InprocServer32", nullptr);
    checks.Expect(server && Lower(*server) == Lower(dllPath), "InprocServer32 names the DLL",
                  WideToUtf8(server.value_or(L"<missing>")));
    // A CLSID under the version-independent ProgID is what lets Wine's CLSIDFromProgID (which
    // does not follow CurVer) resolve it; when present it must name our class.
    const auto independentClsid =
        classes.Value(std::wstring(kIndependentProgId) + L"\\CLSID", nullptr);
    checks.Expect(!independentClsid || *independentClsid == kClsid,
                  "qel.CACCsvConvXML\\CLSID names the class");

    // Per-user registration leaves the machine's classes alone.
    if (perUser) {
        checks.Expect(!ClassesRoot(false).HasKey(clsidKey),
                      "no class key in the machine's classes");
        return;
    }
    // The type library, registered for locale 0x409 from the DLL's own resource (Wine registers
    // a per-user type library in the machine's classes too, so the user's scope does not check it).
    const std::wstring typeLib = std::wstring(L"TypeLib\\") + kLibid + L"\\1.0";
    checks.ExpectText(classes.Value(typeLib, nullptr).value_or(L"<missing>"), L"VindrasollekLib",
                      "type library 1.0");
    const auto library = classes.Value(typeLib + L"\\409\\win64", nullptr);
    checks.Expect(library && Lower(*library) == Lower(dllPath),
                  "type library registered from the DLL for locale 0x409",
                  WideToUtf8(library.value_or(L"<missing>")));
}

void CheckUnregistered(Checks& checks, const ClassesRoot& classes, bool perUser) {
    for (const std::wstring& key : {std::wstring(kProgId), std::wstring(kIndependentProgId),
                                    std::wstring(L"CLSID\\") + kClsid}) {
        checks.Expect(!classes.HasKey(key), WideToUtf8(key) + " removed");
    }
    checks.Expect(classes.HasKey(L"CLSID"), "the CLSID parent key stays");
    if (!perUser)
        checks.Expect(!classes.HasKey(std::wstring(L"TypeLib\\") + kLibid + L"\\1.0"),
                      "type library unregistered");
}

}  // namespace

int CheckRegistry(bool present, bool perUser, const std::wstring& dllPath) {
    Checks checks(std::string("registry ") +
                  (present ? "after registering" : "after unregistering") +
                  (perUser ? " (user)" : " (machine)"));
    const ClassesRoot classes(perUser);
    if (present)
        CheckRegistered(checks, classes, dllPath, perUser);
    else
        CheckUnregistered(checks, classes, perUser);
    return checks.Finish();
}
