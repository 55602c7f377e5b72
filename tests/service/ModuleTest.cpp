/*
 * Tests the module's exported entry points as a host would drive them. DllGetClassObject hands out
 * one cached class factory. DllCanUnloadNow weighs live objects, server locks, factory references
 * and running workers. An outer IUnknown aggregates the object, and registration writes to and
 * removes from a file-backed store, machine-wide or per user. The fixture points that store at a
 * temporary folder through an environment variable and resets the process-wide per-user choice
 * around each test. The last test resolves a ProgID from the store, then loads the named library
 * with dlopen and calls its factory entry point.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/CodePage.h"
#include "platform/ComInterfaces.h"
#include "platform/Registry.h"
#include "service/CAICsvConvXML.h"
#include "service/CCACCsvConvXML.h"
#include "service/Module.h"
#include "service/ServerUsage.h"
#include "support/Callbacks.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A class id the module does not serve: it must be refused by DllGetClassObject, and its registry
// key stands for another server's entries that registration has to leave alone.
constexpr CLSID kOtherClass = {
    0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

std::u16string GuidText(REFGUID guid) {
    // The braced GUID text fits in 39 characters with its terminator; zero-initialising keeps the
    // buffer terminated even if the call writes nothing.
    char16_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

// Built once from GuidText and shared by the helpers and tests as the class's key path under the
// store root.
const std::u16string kClassKey = u"CLSID\\" + GuidText(CLSID_CACCsvConvXML);

// Returns the factory holding one reference the caller must release, or null after a recorded
// failure; EXPECT is used because ASSERT cannot return a value from a non-void function.
IClassFactory* GetFactory() {
    void* factory = nullptr;
    EXPECT_EQ(DllGetClassObject(CLSID_CACCsvConvXML, IID_IClassFactory, &factory), S_OK);
    return static_cast<IClassFactory*>(factory);
}

// Registration tests write into stores of their own in a fresh temporary folder, machine-wide
// unless a test switches to per-user registration.
class ModuleRegistration : public ::testing::Test {
protected:
    void SetUp() override {
        // Overwrites any existing value so every store the code under test opens lives in this
        // test's folder.
        setenv("VINDRASOLLEK_REGISTRY_DIR", m_folder.path().c_str(), 1);
        // The per-user choice is process-wide, so a choice left by an earlier DllInstall must not
        // decide where this test registers.
        Module::SetPerUser(false);
    }
    void TearDown() override {
        // Reset again so tests that run later, fixture or not, start machine-wide.
        Module::SetPerUser(false);
        unsetenv("VINDRASOLLEK_REGISTRY_DIR");
    }

    // Returns an empty root after recording the failure, so callers still get a key to inspect.
    static Registry::Key Read(Registry::Scope scope) {
        Registry::Key root;
        EXPECT_EQ(Registry::Read(scope, root), S_OK);
        return root;
    }

    // Constructed with the fixture, before SetUp runs, so its path is ready when the environment
    // variable is set.
    support::TempDir m_folder{"vs_module"};
};

// Whether `root` holds the class's entries, exactly as registration writes them.
void ExpectRegistered(const Registry::Key& root) {
    const std::u16string classId = GuidText(CLSID_CACCsvConvXML);
    // Each entry names a key path, its expected default value (nullopt means no default value, as
    // for Programmable) and its exact subkey count; the class key's 6 are ProgID,
    // VersionIndependentProgID, Programmable, InprocServer32, TypeLib and Version, so any stale
    // extra key fails the count.
    const struct {
        std::u16string path;
        std::optional<std::u16string> value;
        size_t subkeys;
    } entries[] = {
        {u"qel.CACCsvConvXML.1", u"CACCsvConvXML Class", 1},
        {u"qel.CACCsvConvXML.1\\CLSID", classId, 0},
        {u"qel.CACCsvConvXML", u"CACCsvConvXML Class", 1},
        {u"qel.CACCsvConvXML\\CurVer", u"qel.CACCsvConvXML.1", 0},
        {kClassKey, u"CACCsvConvXML Class", 6},
        {kClassKey + u"\\ProgID", u"qel.CACCsvConvXML.1", 0},
        {kClassKey + u"\\VersionIndependentProgID", u"qel.CACCsvConvXML", 0},
        {kClassKey + u"\\Programmable", std::nullopt, 0},
        {kClassKey + u"\\InprocServer32", codepage::Utf8ToWide(Module::LibraryPath()), 0},
        {kClassKey + u"\\TypeLib", u"{D4BA7702-88BB-4DFE-A870-9A33807A4027}", 0},
        {kClassKey + u"\\Version", u"1.0", 0},
    };
    for (const auto& entry : entries) {
        SCOPED_TRACE(codepage::WideToUtf8(entry.path));
        const Registry::Key* key = Registry::Find(root, entry.path);
        // ASSERT returns only from this helper, so a missing key stops the checks of the remaining
        // entries.
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->defaultValue, entry.value);
        EXPECT_EQ(key->subkeys.size(), entry.subkeys);
    }
    const Registry::Key* server = Registry::Find(root, kClassKey + u"\\InprocServer32");
    ASSERT_NE(server, nullptr);
    // Exactly one named value is allowed on the server key.
    ASSERT_EQ(server->values.size(), 1u);
    EXPECT_EQ(server->values.at(u"ThreadingModel"), u"Apartment");
    // Nothing for the application id.
    EXPECT_EQ(Registry::Find(root, u"AppID"), nullptr);
}

// Only the three top keys are checked; once a parent is absent its subkeys are gone with it.
void ExpectNotRegistered(const Registry::Key& root) {
    EXPECT_EQ(Registry::Find(root, u"qel.CACCsvConvXML.1"), nullptr);
    EXPECT_EQ(Registry::Find(root, u"qel.CACCsvConvXML"), nullptr);
    EXPECT_EQ(Registry::Find(root, kClassKey), nullptr);
}

// An outer object that aggregates the service object, as a host's wrapper would.
class Outer final : public IUnknown {
public:
    // Keeps the outer object's identity: IUnknown is answered here, every other interface is
    // delegated to the inner object, so inner must be set before any such query.
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown) {
            AddRef();
            *object = static_cast<IUnknown*>(this);
            return S_OK;
        }
        return inner->QueryInterface(riid, object);
    }
    // The counts never free anything because the object lives on the test's stack; tests read
    // references to see which AddRef and Release calls the inner object forwards here.
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }

    IUnknown* inner = nullptr;
    std::atomic<ULONG> references{1};
};

// Releases the object from inside OnStopBinding and asks the module there whether it could be
// unloaded: the worker is still running then.
class ReleasingCallback final : public support::StopWaitingCallback {
public:
    // Drops the test's only reference from inside the callback and asks about unloading while the
    // worker is still running; the base call comes last so the waiting test reads unloadAnswer
    // only after it is stored.
    HRESULT OnStopBinding(HRESULT hr, LPCWSTR error) override {
        object->Release();
        unloadAnswer = DllCanUnloadNow();
        return StopWaitingCallback::OnStopBinding(hr, error);
    }

    CAICsvConvXML* object = nullptr;
    // Starts at a value neither S_OK nor S_FALSE, so a callback that never ran shows up.
    std::atomic<HRESULT> unloadAnswer{E_UNEXPECTED};
};

}  // namespace

TEST(Module, HandsOutOneClassFactoryForItsClassOnly) {
    const struct {
        const char* name;
        const CLSID& clsid;
        const IID& iid;
        HRESULT expected;
    } cases[] = {
        {"factory", CLSID_CACCsvConvXML, IID_IClassFactory, S_OK},
        {"unknown", CLSID_CACCsvConvXML, IID_IUnknown, S_OK},
        {"other interface", CLSID_CACCsvConvXML, IID_IDispatch, E_NOINTERFACE},
        {"other class", kOtherClass, IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {"interface id as class", IID_CAICsvConvXML, IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
    };
    // Holds the first factory handed out, so later successful requests can be compared to it.
    void* first = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A non-null start proves that a refused request writes null into the out parameter.
        void* factory = reinterpret_cast<void*>(1);
        EXPECT_EQ(DllGetClassObject(c.clsid, c.iid, &factory), c.expected);
        if (c.expected != S_OK) {
            EXPECT_EQ(factory, nullptr);
            continue;
        }
        // Created once: every request gets the same factory.
        if (first == nullptr) first = factory;
        EXPECT_EQ(factory, first);
        static_cast<IUnknown*>(factory)->Release();
    }
    // A null out pointer is refused with E_POINTER even for a class the module does not serve.
    EXPECT_EQ(DllGetClassObject(CLSID_CACCsvConvXML, IID_IClassFactory, nullptr), E_POINTER);
    EXPECT_EQ(DllGetClassObject(kOtherClass, IID_IClassFactory, nullptr), E_POINTER);

    // The factory creates working objects.
    IClassFactory* factory = GetFactory();
    ASSERT_NE(factory, nullptr);
    void* object = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_CAICsvConvXML, &object), S_OK);
    BSTR detail = nullptr;
    // A fresh object reports success and an error text of length zero.
    EXPECT_EQ(static_cast<CAICsvConvXML*>(object)->GetError(&detail), S_OK);
    EXPECT_EQ(SysStringLen(detail), 0u);
    SysFreeString(detail);
    static_cast<CAICsvConvXML*>(object)->Release();
    factory->Release();
}

TEST(Module, CanUnloadOnlyWhenNoObjectLockOrFactoryReferenceIsLeft) {
    // Relies on every earlier test having released all it took.
    EXPECT_EQ(DllCanUnloadNow(), S_OK);

    IClassFactory* factory = GetFactory();
    ASSERT_NE(factory, nullptr);
    // A factory reference alone keeps the library in use, with no object or lock.
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "a host holds the factory";
    void* object = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &object), S_OK);
    factory->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "an object is alive";
    static_cast<IUnknown*>(object)->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);

    factory = GetFactory();
    // Two locks, then releasing the factory: the locks alone must still block unloading.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    factory->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "two locks";
    factory = GetFactory();
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "one lock";
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    // An unbalanced unlock and an extra release leave the count at zero, not below it.
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    factory->Release();
    factory->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    // Creating through the class's static function, bypassing the factory, still counts as a live
    // object.
    ASSERT_EQ(CCACCsvConvXML::CreateInstance(nullptr, IID_IUnknown, &object), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    static_cast<IUnknown*>(object)->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST(Module, ARunningWorkerKeepsTheLibraryInUseAfterItsObjectIsGone) {
    ReleasingCallback callback;
    void* object = nullptr;
    ASSERT_EQ(CCACCsvConvXML::CreateInstance(nullptr, IID_CAICsvConvXML, &object), S_OK);
    callback.object = static_cast<CAICsvConvXML*>(object);
    // A check that fails at once (nothing to check) still runs its worker to the end.
    ASSERT_EQ(
        callback.object->CsvCheckToSpecificAccount(nullptr, nullptr, nullptr, nullptr, &callback),
        S_OK);
    ASSERT_TRUE(callback.WaitForStopBinding(60s));
    // The answer taken inside OnStopBinding, after the object's last release, must be S_FALSE
    // because the worker is still running.
    EXPECT_EQ(callback.unloadAnswer, S_FALSE);
    // The worker ends only after the callback returns, so this polls up to 5000 times at 1 ms,
    // about five seconds, stopping early once no worker is left.
    for (int i = 0; i < 5000 && ServerUsage::RunningWorkerCount() != 0; ++i) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST(Module, AnAggregatedObjectDelegatesItsUnknownToTheOuterObject) {
    IClassFactory* factory = GetFactory();
    ASSERT_NE(factory, nullptr);
    Outer outer;

    // Aggregation hands out the inner unknown only.
    void* refused = reinterpret_cast<void*>(1);
    // With an outer object only IUnknown may be asked for; any other interface is refused and the
    // out pointer set to null.
    EXPECT_EQ(factory->CreateInstance(&outer, IID_CAICsvConvXML, &refused), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(refused, nullptr);
    void* inner = nullptr;
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, &inner), S_OK);
    // Releasing the factory early leaves the inner object alone to keep the library in use.
    factory->Release();
    ASSERT_NE(inner, nullptr);
    EXPECT_NE(inner, static_cast<void*>(&outer));
    outer.inner = static_cast<IUnknown*>(inner);
    // 1 is Outer's own starting count.
    EXPECT_EQ(outer.references, 1u) << "creating the inner object takes no outer reference";

    // Interfaces reached through the outer object count on it and lead back to it.
    void* answer = nullptr;
    // The query goes through Outer to the inner object, which counts the new interface on the
    // outer object: 1 becomes 2.
    ASSERT_EQ(outer.QueryInterface(IID_CAICsvConvXML, &answer), S_OK);
    auto* service = static_cast<CAICsvConvXML*>(answer);
    EXPECT_EQ(outer.references, 2u);
    void* identity = nullptr;
    // The service's IUnknown leads back to Outer and adds a reference there: 2 becomes 3.
    ASSERT_EQ(service->QueryInterface(IID_IUnknown, &identity), S_OK);
    EXPECT_EQ(identity, static_cast<void*>(&outer));
    EXPECT_EQ(outer.references, 3u);
    // Drops the identity reference, back to 2.
    outer.Release();
    void* safety = nullptr;
    ASSERT_EQ(service->QueryInterface(IID_IObjectSafety, &safety), S_OK);
    // Delegated twice, service to outer to inner, yet the reference still lands on the outer
    // object: 2 becomes 3, and the release below returns it to 2.
    EXPECT_EQ(outer.references, 3u);
    static_cast<IUnknown*>(safety)->Release();
    // AddRef and Release on the service forward to Outer and return its count, 3 and then 2.
    EXPECT_EQ(service->AddRef(), 3u);
    EXPECT_EQ(service->Release(), 2u);

    // The aggregated object works as usual.
    BSTR detail = nullptr;
    EXPECT_EQ(service->GetError(&detail), S_OK);
    SysFreeString(detail);
    service->Release();
    // Only the initial count is left once the service interface is released.
    EXPECT_EQ(outer.references, 1u);

    // The inner unknown answers for the object itself and owns its life.
    void* innerIdentity = nullptr;
    // The inner unknown answers for itself and counts on its own reference, not Outer's.
    ASSERT_EQ(outer.inner->QueryInterface(IID_IUnknown, &innerIdentity), S_OK);
    EXPECT_EQ(innerIdentity, inner);
    // The reference from creation is still held, so the object stays alive and the library in use.
    EXPECT_EQ(outer.inner->Release(), 1u);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    EXPECT_EQ(outer.inner->Release(), 0u);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST_F(ModuleRegistration, RegistersExactlyItsEntriesAndRemovesThemAgain) {
    // Keys of others are kept.
    ASSERT_EQ(Registry::Update(Registry::Scope::Machine,
                               [](Registry::Key& root) {
                                   // Seeds another class's server key, another ProgID and a stale
                                   // LocalServer32 under this class's key; the stale key must be
                                   // gone afterwards, since ExpectRegistered counts 6 subkeys.
                                   Registry::Create(root, u"CLSID\\" + GuidText(kOtherClass) +
                                                              u"\\InprocServer32")
                                       .defaultValue = u"/opt/other.so";
                                   Registry::Create(root, u"other.Thing.1");
                                   // A stale entry of an earlier registration goes.
                                   Registry::Create(root, kClassKey + u"\\LocalServer32");
                                   return true;
                               }),
              S_OK);

    ASSERT_EQ(DllRegisterServer(), S_OK);
    // Machine-wide registration must not create the user store folder.
    EXPECT_FALSE(fs::exists(Registry::StoreFolder(Registry::Scope::User)));
    Registry::Key root = Read(Registry::Scope::Machine);
    ExpectRegistered(root);
    // Two classes under CLSID: this one and the seeded one.
    EXPECT_EQ(Registry::Find(root, u"CLSID")->subkeys.size(), 2u);
    // The library file named is the one loaded, by its full path.
    const fs::path library =
        codepage::WideToUtf8(*Registry::Find(root, kClassKey + u"\\InprocServer32")->defaultValue);
    EXPECT_TRUE(library.is_absolute());
    EXPECT_TRUE(fs::is_regular_file(library));
    // The prefix test with rfind at position 0 checks which library file is named, allowing a
    // version suffix after it.
    EXPECT_EQ(library.filename().string().rfind("libvindrasollek.so", 0), 0u) << library;

    // Registering twice changes nothing.
    ASSERT_EQ(DllRegisterServer(), S_OK);
    ExpectRegistered(Read(Registry::Scope::Machine));

    ASSERT_EQ(DllUnregisterServer(), S_OK);
    root = Read(Registry::Scope::Machine);
    ExpectNotRegistered(root);
    EXPECT_NE(Registry::Find(root, u"other.Thing.1"), nullptr);
    ASSERT_NE(Registry::Find(root, u"CLSID"), nullptr);
    // Only the seeded class's key is left under CLSID.
    EXPECT_EQ(Registry::Find(root, u"CLSID")->subkeys.size(), 1u);

    // Unregistering what is not there succeeds; the CLSID parent stays even when empty.
    ASSERT_EQ(Registry::Update(Registry::Scope::Machine,
                               [](Registry::Key& root) {
                                   // Removes the seeded class so that CLSID ends up with no
                                   // subkeys after the next unregistration.
                                   return Registry::Remove(root,
                                                           u"CLSID\\" + GuidText(kOtherClass));
                               }),
              S_OK);
    ASSERT_EQ(DllRegisterServer(), S_OK);
    EXPECT_EQ(DllUnregisterServer(), S_OK);
    // The second unregistration finds nothing to remove and still succeeds.
    EXPECT_EQ(DllUnregisterServer(), S_OK);
    root = Read(Registry::Scope::Machine);
    ExpectNotRegistered(root);
    ASSERT_NE(Registry::Find(root, u"CLSID"), nullptr);
    EXPECT_TRUE(Registry::Find(root, u"CLSID")->subkeys.empty());
}

TEST_F(ModuleRegistration, DllInstallSwitchesToTheUsersClassesOnlyForUser) {
    const struct {
        const char* name;
        const char16_t* commandLine;
        bool perUser;
    } cases[] = {
        {"no command line", nullptr, false}, {"empty", u"", false},
        {"other word", u"users", false},     {"machine", u"machine", false},
        {"lower case", u"user", true},       {"upper case", u"USER", true},
        {"mixed case", u"uSeR", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A previous case may have switched to per-user mode, and its stores are removed so each
        // case starts empty.
        Module::SetPerUser(false);
        fs::remove_all(m_folder.path() / "machine");
        fs::remove_all(m_folder.path() / "user");

        ASSERT_EQ(DllInstall(TRUE, c.commandLine), S_OK);
        const Registry::Scope used = c.perUser ? Registry::Scope::User : Registry::Scope::Machine;
        const Registry::Scope unused = c.perUser ? Registry::Scope::Machine : Registry::Scope::User;
        ExpectRegistered(Read(used));
        // The scope not chosen must not even get a store file.
        EXPECT_FALSE(fs::exists(Registry::StoreFile(unused)));

        // The choice holds for later calls of the process too.
        EXPECT_EQ(Module::PerUser(), c.perUser);
        // DllRegisterServer and DllUnregisterServer take no arguments, so they follow the stored
        // choice.
        ASSERT_EQ(DllUnregisterServer(), S_OK);
        ExpectNotRegistered(Read(used));
        ASSERT_EQ(DllRegisterServer(), S_OK);
        ExpectRegistered(Read(used));
        // Uninstalling with no command line keeps the earlier per-user choice; had it reset to
        // machine-wide, the user store would still hold the entries.
        ASSERT_EQ(DllInstall(FALSE, nullptr), S_OK);
        ExpectNotRegistered(Read(used));
        EXPECT_FALSE(fs::exists(Registry::StoreFile(unused)));
    }
}

TEST_F(ModuleRegistration, AFailedRegistrationIsReportedAndLeavesNothing) {
    // The user's store folder is taken by a file: nothing can be written there.
    std::ofstream(m_folder.path() / "user") << "in the way";
    EXPECT_TRUE(FAILED(DllInstall(TRUE, u"user")));
    EXPECT_TRUE(fs::is_regular_file(m_folder.path() / "user"));
    // The failed per-user install must not fall back to the machine store.
    EXPECT_FALSE(fs::exists(m_folder.path() / "machine"));
    // A plain registration afterwards must report failure as well.
    EXPECT_TRUE(FAILED(DllRegisterServer()));
}

TEST_F(ModuleRegistration, AHostFindsTheLibraryByProgIdAndCreatesTheObject) {
    ASSERT_EQ(DllInstall(TRUE, u"user"), S_OK);

    // Both the version-independent and the versioned ProgID must lead to the same class and
    // library.
    for (const char16_t* progId : {u"qel.CACCsvConvXML", u"qel.CACCsvConvXML.1"}) {
        SCOPED_TRACE(codepage::WideToUtf8(progId));
        CLSID clsid{};
        std::string library;
        ASSERT_EQ(Registry::ResolveProgID(progId, clsid, library), S_OK);
        EXPECT_TRUE(IsEqualGUID(clsid, CLSID_CACCsvConvXML));
        EXPECT_EQ(library, Module::LibraryPath());

        // The entry points are found by their plain names.
        void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        // Looked up by their plain names, so the entry points must be exported without C++ name
        // mangling.
        for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer",
                                 "DllUnregisterServer", "DllInstall"}) {
            EXPECT_NE(dlsym(handle, name), nullptr) << name;
        }
        using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
        auto getClassObject =
            reinterpret_cast<GetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
        ASSERT_NE(getClassObject, nullptr);
        void* factory = nullptr;
        ASSERT_EQ(getClassObject(clsid, IID_IClassFactory, &factory), S_OK);
        void* object = nullptr;
        EXPECT_EQ(
            static_cast<IClassFactory*>(factory)->CreateInstance(nullptr, IID_IDispatch, &object),
            S_OK);
        static_cast<IUnknown*>(object)->Release();
        static_cast<IUnknown*>(factory)->Release();
        // Closed only after the object and factory from this handle are released.
        dlclose(handle);
    }

    ASSERT_EQ(DllInstall(FALSE, u"user"), S_OK);
    CLSID clsid{};
    std::string library;
    // After per-user uninstall the ProgID no longer resolves.
    EXPECT_EQ(Registry::ResolveProgID(u"qel.CACCsvConvXML", clsid, library), CO_E_CLASSSTRING);
}
