#include <dlfcn.h>

#include <filesystem>

#include "common/XmlParserSupport.h"
#include "diagnostics/CLCDebugDump.h"
#include "platform/CodePage.h"
#include "platform/ComInterfaces.h"
#include "platform/Registry.h"
#include "service/CAICsvConvXML.h"
#include "service/Module.h"

namespace {

constexpr const char16_t* kThreadingModel = u"Apartment";
constexpr const char16_t* kTypeLibVersion = u"1.0";

bool g_holdsXmlPlatform = false;

// Runs the trace set-up when the library is loaded and unloaded. This platform sends a library
// no thread notifications: the worker threads renew the set-up themselves. Nothing here can
// fail, so the load is never refused.
//
// The library also holds one reference to the XML platform for as long as it is loaded. The
// platform's first start sets up the network and TLS libraries it is built with, which keep state
// per thread; started here, that happens once on the loading thread instead of on a worker thread
// whose state may outlive the host's exit, and definition loads do not start and end it each time.
__attribute__((constructor)) void OnLibraryLoad() {
    CLCDebugDump::SetUpTraceLog();
    g_holdsXmlPlatform = xmlsupport::AcquirePlatform();
}
__attribute__((destructor)) void OnLibraryUnload() {
    if (g_holdsXmlPlatform) xmlsupport::ReleasePlatform();
    g_holdsXmlPlatform = false;
    CLCDebugDump::SetUpTraceLog();
}

std::u16string GuidText(REFGUID guid) {
    char16_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

std::u16string ClassKeyPath() { return u"CLSID\\" + GuidText(CLSID_CACCsvConvXML); }

// Writes the class's entries, replacing whatever the three keys held before: after a
// registration they hold exactly these entries.
void WriteEntries(Registry::Key& root, const std::u16string& libraryPath) {
    const std::u16string classId = GuidText(CLSID_CACCsvConvXML);

    Registry::Remove(root, kProgID);
    Registry::Key& progId = Registry::Create(root, kProgID);
    progId.defaultValue = kClassDescription;
    Registry::Create(progId, u"CLSID").defaultValue = classId;

    Registry::Remove(root, kVersionIndependentProgID);
    Registry::Key& independent = Registry::Create(root, kVersionIndependentProgID);
    independent.defaultValue = kClassDescription;
    Registry::Create(independent, u"CurVer").defaultValue = kProgID;

    // The CLSID parent key is shared by every class: only our own key below it is replaced.
    Registry::Remove(root, ClassKeyPath());
    Registry::Key& classKey = Registry::Create(root, ClassKeyPath());
    classKey.defaultValue = kClassDescription;
    Registry::Create(classKey, u"ProgID").defaultValue = kProgID;
    Registry::Create(classKey, u"VersionIndependentProgID").defaultValue =
        kVersionIndependentProgID;
    Registry::Create(classKey, u"Programmable");
    Registry::Key& server = Registry::Create(classKey, u"InprocServer32");
    server.defaultValue = libraryPath;
    server.values[u"ThreadingModel"] = kThreadingModel;
    Registry::Create(classKey, u"TypeLib").defaultValue = GuidText(LIBID_VindrasollekLib);
    Registry::Create(classKey, u"Version").defaultValue = kTypeLibVersion;
}

bool RemoveEntries(Registry::Key& root) {
    bool removed = Registry::Remove(root, kProgID);
    removed = Registry::Remove(root, kVersionIndependentProgID) || removed;
    removed = Registry::Remove(root, ClassKeyPath()) || removed;
    return removed;
}

Registry::Scope RegistrationScope() {
    return Module::PerUser() ? Registry::Scope::User : Registry::Scope::Machine;
}

}  // namespace

std::string Module::LibraryPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&DllGetClassObject), &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(info.dli_fname, error);
    if (error) return info.dli_fname;
    return path.lexically_normal().string();
}

HRESULT Module::RegisterServer() {
    // The module's own registrar script holds no entries, so nothing is written for the
    // application id. The thread locale matters only to type-library registration, which has
    // no equivalent on this platform: there is no type-library registry here, and a host binds
    // late through IDispatch without type information. The class entry still names the type
    // library (TypeLib and Version), as hosts may read those values.
    const std::string library = LibraryPath();
    if (library.empty()) return SELFREG_E_CLASS;
    const std::u16string libraryPath = codepage::Utf8ToWide(library);
    return Registry::Update(RegistrationScope(), [&](Registry::Key& root) {
        WriteEntries(root, libraryPath);
        return true;
    });
}

HRESULT Module::UnregisterServer() {
    return Registry::Update(RegistrationScope(),
                            [](Registry::Key& root) { return RemoveEntries(root); });
}

UINT Module::TypeInfoCount() { return 0; }

HRESULT Module::GetTypeInfo(UINT, ITypeInfo**) {
    // There is no type library on this platform: there is no index to ask for.
    return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT Module::GetTypeInfoOfGuid(REFGUID, ITypeInfo**) { return TYPE_E_ELEMENTNOTFOUND; }

// The scripting companion serves script hosts, which only Windows has: this library serves
// CACCsvConvXML alone.
HRESULT Module::GetPlatformClassObject(REFCLSID, REFIID, void**) {
    return CLASS_E_CLASSNOTAVAILABLE;
}

// This platform sends a library no thread notifications: the worker renews the trace set-up
// itself when it starts and when it ends.
void Module::WorkerStarted() { CLCDebugDump::SetUpTraceLog(); }

void Module::WorkerEnded() { CLCDebugDump::SetUpTraceLog(); }
