#pragma once

// The classes root of the registry on this platform: where in-process servers record their class
// ids, ProgIDs and library files, and where a host looks them up to create an object. There are
// two stores, one machine-wide and one per user; a lookup sees the user's keys first, as the
// merged classes root does. Each store is one JSON file, rewritten whole and atomically
// (temporary file, then rename) under an exclusive lock, so that a reader never sees half a write
// and two writers never lose each other's keys.
//
// Location: $VINDRASOLLEK_REGISTRY_DIR/machine and $VINDRASOLLEK_REGISTRY_DIR/user when the
// variable is set (tests move the stores there); otherwise /var/lib/vindrasollek/registry for the
// machine and $XDG_DATA_HOME (else ~/.local/share) + /vindrasollek/registry for the user.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/WinTypes.h"

// A ProgID that names no class.
inline constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);

class Registry {
public:
    enum class Scope { Machine, User };

    // Key and value names compare without regard to ASCII case, as registry names do; a name
    // keeps the spelling it was first written with.
    struct NameLess {
        bool operator()(const std::u16string& a, const std::u16string& b) const;
    };

    // One key: its default value (absent, or a text that may be empty), named text values and
    // subkeys.
    struct Key {
        std::optional<std::u16string> defaultValue;
        std::map<std::u16string, std::u16string, NameLess> values;
        std::map<std::u16string, Key, NameLess> subkeys;
    };

    // The folder of a store and its file.
    static std::filesystem::path StoreFolder(Scope scope);
    static std::filesystem::path StoreFile(Scope scope);

    // Reads a store into `root`; a store that does not exist yet reads as an empty root.
    // E_ACCESSDENIED when the file can't be read for lack of rights, E_FAIL when it is not a
    // store: not a regular file (a FIFO is refused without waiting for a writer), or not a
    // store's text. It is then never overwritten.
    static HRESULT Read(Scope scope, Key& root);

    // Reads the store, lets `edit` change the root and writes it back when `edit` returns true,
    // all under the store's lock. A store that does not exist is created only when there is
    // something to write. E_ACCESSDENIED when the folder or file can't be written for lack of
    // rights, E_FAIL for other failures (also when a link or anything but a regular file stands
    // at the lock file's name); nothing is changed then.
    static HRESULT Update(Scope scope, const std::function<bool(Key& root)>& edit);

    // Keys by path below `key`, names separated by backslashes ("CLSID\{...}\InprocServer32").
    static const Key* Find(const Key& key, std::u16string_view path);
    // Finds or creates every key of the path.
    static Key& Create(Key& key, std::u16string_view path);
    // Removes the last key of the path with everything below it; false when it did not exist.
    static bool Remove(Key& key, std::u16string_view path);

    // What a host's object creation does with a ProgID: finds its class id (following CurVer
    // from a version-independent ProgID) and the library file registered for the class under
    // InprocServer32 (UTF-8 path). CO_E_CLASSSTRING when the ProgID names no class,
    // REGDB_E_CLASSNOTREG when the class has no library file.
    static HRESULT ResolveProgID(std::u16string_view progId, CLSID& clsid,
                                 std::string& libraryPath);
};
