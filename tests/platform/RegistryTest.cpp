/*
 * Runs the file-backed registry on real files in a temporary folder. The tests cover where the
 * stores live, writing and reading keys, failures on broken, unwritable or tampered stores,
 * concurrent writers, and ProgID resolution. Update runs a callback on the stored root key and
 * returns an HRESULT, Read loads a store into a Key, and Create, Find and Remove work on the
 * in-memory tree. The fixture points the registry-folder variable at the temporary folder, and
 * WithoutWaitingOn runs a call on its own thread so that a call stuck on a FIFO is reported
 * instead of hanging the run.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ComInterfaces.h"
#include "platform/Registry.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Sets or removes an environment variable for the life of the object.
class ScopedEnv {
public:
    // The old value is saved before the change so the destructor can restore it, or unset the
    // variable if there was none. m_name keeps the caller's pointer, so the name must outlive the
    // object.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// Every test works on stores in a fresh temporary folder.
class RegistryStores : public ::testing::Test {
protected:
    // With this variable set, each scope's store folder is a subfolder of it (see
    // StoreFoldersFollowTheEnvironment), so every test works under its own temporary folder.
    void SetUp() override { m_env.emplace("VINDRASOLLEK_REGISTRY_DIR", m_folder.path().c_str()); }
    void TearDown() override { m_env.reset(); }

    // Writes a ProgID and its class the way a registration does.
    static void WriteClass(Registry::Key& root, const std::u16string& progId,
                           const std::u16string& classId, const std::u16string& library) {
        // A ProgID key names its class in the default value of CLSID. The class's InprocServer32
        // default value holds the library path, and ResolveProgID reads both.
        Registry::Create(root, progId + u"\\CLSID").defaultValue = classId;
        Registry::Create(root, u"CLSID\\" + classId + u"\\InprocServer32").defaultValue = library;
    }

    support::TempDir m_folder{"vs_registry"};
    std::optional<ScopedEnv> m_env;
};

// Runs `call` on a thread of its own. An open that waited on a FIFO would wait for a writer for
// ever: after a bounded wait the test opens the FIFO's write end itself (and again until the
// call ends), so that the call goes on and the test reports it.
HRESULT WithoutWaitingOn(const fs::path& fifo, const std::function<HRESULT()>& call) {
    auto result = std::async(std::launch::async, call);
    // A call still running after 30 seconds is recorded as a failure. Opening the write end with
    // O_NONBLOCK fails while no reader has the FIFO open, so the loop retries every 100 ms until
    // the blocked read-side open can complete and the call finishes.
    if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "the call waited on " << fifo;
        while (result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) ::close(writer);
        }
    }
    return result.get();
}

constexpr const char16_t* kClassText = u"{8D43BE01-BDDC-4136-8877-2DAEE16B2D72}";

}  // namespace

// Without the override, machine stores sit under a fixed system path and user stores under
// XDG_DATA_HOME, falling back to HOME/.local/share when that is unset. With the override, both
// scopes are subfolders of it.
TEST(Registry, StoreFoldersFollowTheEnvironment) {
    ScopedEnv xdg("XDG_DATA_HOME", "/data/home");
    ScopedEnv home("HOME", "/home/someone");
    {
        // Unsets the override only inside this block; the destructor restores the saved state
        // before the override case below.
        ScopedEnv moved("VINDRASOLLEK_REGISTRY_DIR", nullptr);
        EXPECT_EQ(Registry::StoreFolder(Registry::Scope::Machine),
                  fs::path("/var/lib/vindrasollek/registry"));
        EXPECT_EQ(Registry::StoreFolder(Registry::Scope::User),
                  fs::path("/data/home/vindrasollek/registry"));
        ScopedEnv noXdg("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(Registry::StoreFolder(Registry::Scope::User),
                  fs::path("/home/someone/.local/share/vindrasollek/registry"));
    }
    ScopedEnv moved("VINDRASOLLEK_REGISTRY_DIR", "/tmp/stores");
    EXPECT_EQ(Registry::StoreFolder(Registry::Scope::Machine), fs::path("/tmp/stores/machine"));
    EXPECT_EQ(Registry::StoreFolder(Registry::Scope::User), fs::path("/tmp/stores/user"));
}

TEST_F(RegistryStores, WritesKeysValuesAndSubkeysAndReadsThemBack) {
    ASSERT_EQ(Registry::Update(Registry::Scope::User,
                               [](Registry::Key& root) {
                                   Registry::Key& key =
                                       Registry::Create(root, u"A\\B\\InprocServer32");
                                   key.defaultValue = u"/usr/lib/libx.so";
                                   key.values[u"ThreadingModel"] = u"Apartment";
                                   Registry::Create(root, u"A\\Empty");
                                   Registry::Create(root, u"A\\Blank").defaultValue = u"";
                                   // Non-ASCII names and values must survive the UTF-8 JSON round
                                   // trip.
                                   Registry::Create(root, u"名前").defaultValue = u"値";
                                   return true;
                               }),
              S_OK);

    // The other store is untouched.
    EXPECT_FALSE(fs::exists(Registry::StoreFile(Registry::Scope::Machine)));
    // No temporary file is left beside the store.
    size_t files = 0;
    // Counts entries other than the lock file. Exactly one means the store was written without
    // leaving a temporary file beside it.
    for (const auto& entry : fs::directory_iterator(Registry::StoreFolder(Registry::Scope::User))) {
        if (entry.path().filename() != ".lock") ++files;
    }
    EXPECT_EQ(files, 1u);
    // The store is plain UTF-8 JSON.
    EXPECT_NO_THROW(
        nlohmann::json::parse(support::ReadBytes(Registry::StoreFile(Registry::Scope::User))));

    Registry::Key root;
    ASSERT_EQ(Registry::Read(Registry::Scope::User, root), S_OK);
    // Names compare without regard to case.
    const Registry::Key* server = Registry::Find(root, u"a\\b\\INPROCSERVER32");
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->defaultValue, u"/usr/lib/libx.so");
    // Value names are also found without regard to case, here through a lowercase name passed to
    // values.at.
    EXPECT_EQ(server->values.at(u"threadingmodel"), u"Apartment");
    // A key without a default value stays apart from one with an empty default value.
    ASSERT_NE(Registry::Find(root, u"A\\Empty"), nullptr);
    // Create alone leaves defaultValue without a value, which stays distinct from an empty string
    // after the round trip.
    EXPECT_FALSE(Registry::Find(root, u"A\\Empty")->defaultValue.has_value());
    EXPECT_EQ(Registry::Find(root, u"A\\Blank")->defaultValue, u"");
    EXPECT_EQ(Registry::Find(root, u"名前")->defaultValue, u"値");

    // Removing a key takes everything below it and nothing beside it.
    ASSERT_EQ(
        Registry::Update(Registry::Scope::User,
                         [](Registry::Key& stored) { return Registry::Remove(stored, u"A\\B"); }),
        S_OK);
    ASSERT_EQ(Registry::Read(Registry::Scope::User, root), S_OK);
    EXPECT_EQ(Registry::Find(root, u"A\\B"), nullptr);
    EXPECT_NE(Registry::Find(root, u"A\\Empty"), nullptr);
}

TEST_F(RegistryStores, AnEditWithNothingToDoCreatesNoStore) {
    // Removing a missing key still runs the callback, and Update returns S_OK. Yet no store folder
    // is created, and reading the absent store gives S_OK with no subkeys.
    bool called = false;
    EXPECT_EQ(Registry::Update(Registry::Scope::Machine,
                               [&](Registry::Key& stored) {
                                   called = true;
                                   return Registry::Remove(stored, u"qel.Missing");
                               }),
              S_OK);
    EXPECT_TRUE(called);
    EXPECT_FALSE(fs::exists(Registry::StoreFolder(Registry::Scope::Machine)));

    Registry::Key root;
    EXPECT_EQ(Registry::Read(Registry::Scope::Machine, root), S_OK);
    EXPECT_TRUE(root.subkeys.empty());
}

TEST_F(RegistryStores, ABrokenStoreIsReportedAndNeverOverwritten) {
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"not JSON", "{\"keys\": "},
        {"not an object", "[1, 2]"},
        {"unknown field", "{\"colour\": \"red\"}"},
        {"value not text", "{\"values\": {\"a\": 1}}"},
    };
    const fs::path file = Registry::StoreFile(Registry::Scope::Machine);
    fs::create_directories(file.parent_path());
    // Each bad store must make both Read and Update fail with E_FAIL. The file's bytes must stay
    // exactly as written, so Update never replaced it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
        Registry::Key root;
        EXPECT_EQ(Registry::Read(Registry::Scope::Machine, root), E_FAIL);
        EXPECT_EQ(Registry::Update(Registry::Scope::Machine,
                                   [](Registry::Key& stored) {
                                       Registry::Create(stored, u"X");
                                       return true;
                                   }),
                  E_FAIL);
        EXPECT_EQ(support::ReadBytes(file), c.text);
    }
}

TEST_F(RegistryStores, AStoreThatCannotBeWrittenFailsCleanly) {
    // The store's folder is a file: the store can't be created.
    const fs::path folder = Registry::StoreFolder(Registry::Scope::User);
    // A regular file sits where the user store folder should be, so no store can be created
    // beneath it.
    std::ofstream(folder) << "in the way";
    EXPECT_EQ(Registry::Update(Registry::Scope::User,
                               [](Registry::Key& root) {
                                   Registry::Create(root, u"X");
                                   return true;
                               }),
              E_FAIL);
    EXPECT_TRUE(fs::is_regular_file(folder));
}

TEST_F(RegistryStores, AFolderWithoutWriteRightsGivesAccessDenied) {
    // Root ignores permission bits, so the denied write could not happen.
    if (geteuid() == 0) GTEST_SKIP() << "root writes everywhere";
    const fs::path folder = Registry::StoreFolder(Registry::Scope::Machine);
    fs::create_directories(folder);
    // The folder keeps read and search rights but loses write rights, so creating the store fails
    // with E_ACCESSDENIED rather than E_FAIL.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(Registry::Update(Registry::Scope::Machine,
                               [](Registry::Key& root) {
                                   Registry::Create(root, u"X");
                                   return true;
                               }),
              E_ACCESSDENIED);
    // Gives write rights back so the temporary folder can be removed.
    fs::permissions(folder, fs::perms::owner_all);
}

TEST_F(RegistryStores, ConcurrentWritersLoseNoKey) {
    constexpr int kThreads = 4;
    constexpr int kKeysEach = 25;
    std::vector<std::thread> writers;
    // One slot per key means each thread writes only its own slots, so results needs no lock.
    std::vector<HRESULT> results(kThreads * kKeysEach, E_FAIL);
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t, &results] {
            for (int k = 0; k < kKeysEach; ++k) {
                char key[32];
                std::snprintf(key, sizeof key, "K%d_%d", t, k);
                const std::string name = key;
                const std::u16string wide(name.begin(), name.end());
                // Each key is added in its own Update, so 100 read-modify-write cycles interleave
                // across the threads. The count below checks that none of them dropped another
                // thread's key.
                results[t * kKeysEach + k] =
                    Registry::Update(Registry::Scope::User, [&](Registry::Key& root) {
                        Registry::Create(root, wide);
                        return true;
                    });
            }
        });
    }
    for (std::thread& writer : writers) writer.join();
    for (HRESULT hr : results) EXPECT_EQ(hr, S_OK);
    Registry::Key root;
    ASSERT_EQ(Registry::Read(Registry::Scope::User, root), S_OK);
    EXPECT_EQ(root.subkeys.size(), static_cast<size_t>(kThreads * kKeysEach));
}

TEST_F(RegistryStores, ResolvesProgIdsAsAHostDoes) {
    const std::u16string otherClass = u"{11111111-2222-3333-4444-555555555555}";
    const std::u16string orphanClass = u"{99999999-2222-3333-4444-555555555555}";
    // The machine store holds a versioned ProgID with its class, and a version-independent ProgID
    // that points to it through CurVer. It also holds a ProgID whose CurVer names itself, one
    // whose class has no library, and one whose CLSID isn't a GUID.
    ASSERT_EQ(Registry::Update(
                  Registry::Scope::Machine,
                  [&](Registry::Key& root) {
                      WriteClass(root, u"qel.Thing.1", kClassText, u"/opt/machine.so");
                      Registry::Create(root, u"qel.Thing\\CurVer").defaultValue = u"qel.Thing.1";
                      Registry::Create(root, u"qel.Shadowed.1\\CLSID").defaultValue = kClassText;
                      Registry::Create(root, u"qel.Loop\\CurVer").defaultValue = u"qel.Loop";
                      Registry::Create(root, u"qel.Orphan.1\\CLSID").defaultValue = orphanClass;
                      Registry::Create(root, u"qel.BadId\\CLSID").defaultValue = u"not a guid";
                      return true;
                  }),
              S_OK);
    // The user's keys come first: a per-user class shadows the machine-wide one.
    ASSERT_EQ(
        Registry::Update(
            Registry::Scope::User,
            [&](Registry::Key& root) {
                // Uses the same ProgID name as the machine store, but with another class and
                // library.
                Registry::Create(root, u"qel.Shadowed.1\\CLSID").defaultValue = otherClass;
                Registry::Create(root, u"CLSID\\" + otherClass + u"\\InprocServer32").defaultValue =
                    u"/home/u/user.so";
                return true;
            }),
        S_OK);

    CLSID expectedClass{};
    ASSERT_EQ(GuidFromString(kClassText, &expectedClass), S_OK);
    CLSID userClass{};
    ASSERT_EQ(GuidFromString(otherClass.c_str(), &userClass), S_OK);
    CLSID orphan{};
    ASSERT_EQ(GuidFromString(orphanClass.c_str(), &orphan), S_OK);

    const struct {
        const char16_t* progId;
        HRESULT expected;
        CLSID clsid;
        const char* library;
    } cases[] = {
        {u"qel.Thing.1", S_OK, expectedClass, "/opt/machine.so"},
        {u"qel.Thing", S_OK, expectedClass, "/opt/machine.so"},  // through CurVer
        {u"QEL.THING", S_OK, expectedClass, "/opt/machine.so"},
        {u"qel.Shadowed.1", S_OK, userClass, "/home/u/user.so"},
        {u"qel.Missing", CO_E_CLASSSTRING, CLSID_NULL, ""},
        {u"", CO_E_CLASSSTRING, CLSID_NULL, ""},
        {u"qel.Loop", CO_E_CLASSSTRING, CLSID_NULL, ""},
        {u"qel.BadId", CO_E_CLASSSTRING, CLSID_NULL, ""},
        {u"qel.Orphan.1", REGDB_E_CLASSNOTREG, orphan, ""},  // no library for the class
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            std::string(c.progId, c.progId + std::char_traits<char16_t>::length(c.progId)));
        CLSID clsid{};
        // The library starts non-empty, so every outcome must overwrite it. Failures with no
        // usable id leave clsid as CLSID_NULL, while the orphan gives its class id with
        // REGDB_E_CLASSNOTREG and an empty library.
        std::string library = "stale";
        EXPECT_EQ(Registry::ResolveProgID(c.progId, clsid, library), c.expected);
        EXPECT_TRUE(IsEqualGUID(clsid, c.clsid));
        EXPECT_EQ(library, c.library);
    }
}

TEST_F(RegistryStores, RefusesWhatIsPlantedAtTheStoreOrLockWithoutWaiting) {
    const fs::path folder = Registry::StoreFolder(Registry::Scope::User);
    const fs::path store = Registry::StoreFile(Registry::Scope::User);
    const fs::path lock = folder / ".lock";
    // This path lies outside the store folder, and the link planted at the lock points here, so
    // its existence would show the link was followed.
    const fs::path target = m_folder.path() / "target";
    const struct {
        const char* name;
        std::function<void()> plant;
        fs::file_type planted;
        fs::path at;
    } cases[] = {
        {"dangling link at the lock", [&] { fs::create_symlink(target, lock); },
         fs::file_type::symlink, lock},
        {"FIFO at the lock", [&] { ASSERT_EQ(mkfifo(lock.c_str(), 0644), 0); }, fs::file_type::fifo,
         lock},
        {"FIFO at the store", [&] { ASSERT_EQ(mkfifo(store.c_str(), 0644), 0); },
         fs::file_type::fifo, store},
        {"folder at the store", [&] { fs::create_directory(store); }, fs::file_type::directory,
         store},
    };
    const auto addKey = [] {
        return Registry::Update(Registry::Scope::User, [](Registry::Key& root) {
            Registry::Create(root, u"X");
            return true;
        });
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty store folder that holds only the planted entry.
        fs::remove_all(folder);
        fs::create_directories(folder);
        c.plant();

        EXPECT_EQ(WithoutWaitingOn(c.at, addKey), E_FAIL);

        // symlink_status doesn't follow links, so this checks that the planted entry itself is
        // still of the planted type.
        EXPECT_EQ(fs::symlink_status(c.at).type(), c.planted);
        EXPECT_FALSE(fs::exists(target)) << "a link at the lock was followed";
        if (c.at == lock) {
            EXPECT_FALSE(fs::exists(store));
        }
        Registry::Key root;
        // With the plant at the lock there is no store, so Read returns S_OK. With a FIFO or
        // folder at the store, Read returns E_FAIL, and it must not block on the FIFO.
        EXPECT_EQ(
            WithoutWaitingOn(c.at, [&] { return Registry::Read(Registry::Scope::User, root); }),
            c.at == store ? E_FAIL : S_OK);
    }
}
