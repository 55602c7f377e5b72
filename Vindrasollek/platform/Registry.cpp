#include "platform/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/CodePage.h"
#include "platform/ComInterfaces.h"

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* kStoreFileName = "classes.json";
constexpr const char* kLockFileName = ".lock";
// A chain of CurVer keys longer than this is taken for a loop.
constexpr int kCurVerHops = 8;

char16_t FoldCase(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

HRESULT FromErrno(int error) {
    return (error == EACCES || error == EPERM || error == EROFS) ? E_ACCESSDENIED : E_FAIL;
}

// The names of a backslash-separated path; empty names (doubled or outer separators) are skipped.
std::vector<std::u16string> SplitPath(std::u16string_view path) {
    std::vector<std::u16string> names;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) end = path.size();
        if (end > start) names.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// ---------------------------------------------------------------------------------------------
// The file format: each key is an object with an optional "default" text, an optional "values"
// object of texts and an optional "keys" object of keys; the file holds the root key. UTF-8.

Json ToJson(const Registry::Key& key) {
    Json json = Json::object();
    if (key.defaultValue) json["default"] = codepage::WideToUtf8(*key.defaultValue);
    if (!key.values.empty()) {
        Json& values = json["values"] = Json::object();
        for (const auto& [name, value] : key.values) {
            values[codepage::WideToUtf8(name)] = codepage::WideToUtf8(value);
        }
    }
    if (!key.subkeys.empty()) {
        Json& subkeys = json["keys"] = Json::object();
        for (const auto& [name, subkey] : key.subkeys) {
            subkeys[codepage::WideToUtf8(name)] = ToJson(subkey);
        }
    }
    return json;
}

// False when the JSON is not a key. Depth is bounded so that a crafted file can't exhaust the
// stack.
bool FromJson(const Json& json, Registry::Key& key, int depth = 0) {
    if (!json.is_object() || depth > 512) return false;
    for (const auto& [field, value] : json.items()) {
        if (field == "default") {
            if (!value.is_string()) return false;
            key.defaultValue = codepage::Utf8ToWide(value.get<std::string>());
        } else if (field == "values") {
            if (!value.is_object()) return false;
            for (const auto& [name, text] : value.items()) {
                if (!text.is_string()) return false;
                key.values[codepage::Utf8ToWide(name)] =
                    codepage::Utf8ToWide(text.get<std::string>());
            }
        } else if (field == "keys") {
            if (!value.is_object()) return false;
            for (const auto& [name, subkey] : value.items()) {
                if (!FromJson(subkey, key.subkeys[codepage::Utf8ToWide(name)], depth + 1)) {
                    return false;
                }
            }
        } else {
            return false;
        }
    }
    return true;
}

bool IsRegularFile(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

HRESULT ReadFile(const fs::path& file, Registry::Key& root) {
    root = Registry::Key{};
    // Non-blocking: a FIFO under the store's name would block the open until a writer came. It
    // is refused below, as everything that is not a regular file (a directory, a device).
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? S_OK : FromErrno(errno);
    if (!IsRegularFile(fd)) {
        ::close(fd);
        return E_FAIL;
    }
    std::string bytes;
    char buffer[16384];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return FromErrno(error);
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    if (bytes.empty()) return S_OK;
    Json json = Json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded() || !FromJson(json, root)) return E_FAIL;
    return S_OK;
}

bool WriteAll(int fd, const std::string& bytes) {
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

// Writes the root into a temporary file beside the store and renames it over the store: the
// store is either the old or the new one, never a part of it.
HRESULT WriteFile(const fs::path& file, const Registry::Key& root) {
    const std::string bytes =
        ToJson(root).dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    std::string temporary = file.string() + ".XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) return FromErrno(errno);
    // Every user reads the machine-wide store.
    bool written = ::fchmod(fd, 0644) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && ::rename(temporary.c_str(), file.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        return FromErrno(error);
    }
    return S_OK;
}

// An exclusive lock on the store's lock file, held while one writer reads, edits and writes.
// The lock file is only ever a regular file made here: a link planted under its name is not
// followed (the open would create the link's target) and anything else there is refused.
class StoreLock {
public:
    explicit StoreLock(const fs::path& folder) {
        m_fd = ::open((folder / kLockFileName).c_str(),
                      O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (m_fd < 0) {
            m_result = FromErrno(errno);
            return;
        }
        if (!IsRegularFile(m_fd)) {
            m_result = E_FAIL;
            return;
        }
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_result = FromErrno(errno);
                return;
            }
        }
    }
    ~StoreLock() {
        if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    HRESULT Result() const { return m_result; }

private:
    int m_fd = -1;
    HRESULT m_result = S_OK;
};

// The key at `path` as the merged classes root shows it: the user's, else the machine's.
std::optional<Registry::Key> FindMerged(const Registry::Key* roots[2], std::u16string_view path) {
    for (int i = 0; i < 2; ++i) {
        if (roots[i] == nullptr) continue;
        if (const Registry::Key* key = Registry::Find(*roots[i], path)) return *key;
    }
    return std::nullopt;
}

}  // namespace

bool Registry::NameLess::operator()(const std::u16string& a, const std::u16string& b) const {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const char16_t x = FoldCase(a[i]);
        const char16_t y = FoldCase(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

fs::path Registry::StoreFolder(Scope scope) {
    if (const char* moved = std::getenv("VINDRASOLLEK_REGISTRY_DIR");
        moved != nullptr && *moved != '\0') {
        return fs::path(moved) / (scope == Scope::Machine ? "machine" : "user");
    }
    if (scope == Scope::Machine) return "/var/lib/vindrasollek/registry";
    fs::path data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
        data = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        data = fs::path(home) / ".local" / "share";
    } else {
        data = fs::path("/tmp");
    }
    return data / "vindrasollek" / "registry";
}

fs::path Registry::StoreFile(Scope scope) { return StoreFolder(scope) / kStoreFileName; }

HRESULT Registry::Read(Scope scope, Key& root) {
    try {
        return ReadFile(StoreFile(scope), root);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT Registry::Update(Scope scope, const std::function<bool(Key& root)>& edit) {
    try {
        const fs::path folder = StoreFolder(scope);
        const fs::path file = folder / kStoreFileName;
        std::error_code error;
        if (!fs::exists(file, error)) {
            // Nothing to remove from a store that does not exist: leave no folder behind.
            Key empty;
            if (!edit(empty)) return S_OK;
            fs::create_directories(folder, error);
            if (error) return FromErrno(error.value());
        }
        StoreLock lock(folder);
        if (FAILED(lock.Result())) return lock.Result();
        Key root;
        HRESULT hr = ReadFile(file, root);
        if (FAILED(hr)) return hr;
        if (!edit(root)) return S_OK;
        return WriteFile(file, root);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

const Registry::Key* Registry::Find(const Key& key, std::u16string_view path) {
    const Key* current = &key;
    for (const std::u16string& name : SplitPath(path)) {
        auto found = current->subkeys.find(name);
        if (found == current->subkeys.end()) return nullptr;
        current = &found->second;
    }
    return current;
}

Registry::Key& Registry::Create(Key& key, std::u16string_view path) {
    Key* current = &key;
    for (std::u16string& name : SplitPath(path)) current = &current->subkeys[std::move(name)];
    return *current;
}

bool Registry::Remove(Key& key, std::u16string_view path) {
    std::vector<std::u16string> names = SplitPath(path);
    if (names.empty()) return false;
    const std::u16string last = std::move(names.back());
    names.pop_back();
    Key* parent = &key;
    for (const std::u16string& name : names) {
        auto found = parent->subkeys.find(name);
        if (found == parent->subkeys.end()) return false;
        parent = &found->second;
    }
    return parent->subkeys.erase(last) != 0;
}

HRESULT Registry::ResolveProgID(std::u16string_view progId, CLSID& clsid,
                                std::string& libraryPath) {
    try {
        clsid = CLSID_NULL;
        libraryPath.clear();
        // A store that can't be read is passed over, as a host sees only what it may read.
        Key user, machine;
        const Key* roots[2] = {nullptr, nullptr};
        if (SUCCEEDED(Read(Scope::User, user))) roots[0] = &user;
        if (SUCCEEDED(Read(Scope::Machine, machine))) roots[1] = &machine;

        std::u16string name(progId);
        std::optional<std::u16string> classText;
        for (int hop = 0; hop <= kCurVerHops && !classText; ++hop) {
            if (name.empty() || name.find(u'\\') != std::u16string::npos) break;
            std::optional<Key> key = FindMerged(roots, name);
            if (!key) break;
            if (const Key* classId = Find(*key, u"CLSID"); classId && classId->defaultValue) {
                classText = classId->defaultValue;
            } else if (const Key* curVer = Find(*key, u"CurVer"); curVer && curVer->defaultValue) {
                name = *curVer->defaultValue;
            } else {
                break;
            }
        }
        if (!classText || FAILED(GuidFromString(classText->c_str(), &clsid))) {
            clsid = CLSID_NULL;
            return CO_E_CLASSSTRING;
        }

        char16_t classKey[40] = {};
        StringFromGUID2(clsid, classKey, 40);
        std::optional<Key> server =
            FindMerged(roots, u"CLSID\\" + std::u16string(classKey) + u"\\InprocServer32");
        if (!server || !server->defaultValue || server->defaultValue->empty()) {
            return REGDB_E_CLASSNOTREG;
        }
        libraryPath = codepage::WideToUtf8(*server->defaultValue);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}
