#pragma once

#include <string>

#include "platform/ComInterfaces.h"

// Loads the component library at run time and hands out its exported entry points, as a host's
// object creation does. The library is looked for, in order: the path in $VINDRASOLLEK_LIBRARY;
// beside the host in a build tree; in the installed library folder relative to the host.
class ComponentLoader {
public:
    using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
    using PlainEntryFn = HRESULT (*)();
    using InstallFn = HRESULT (*)(BOOL, LPCWSTR);

    ComponentLoader() = default;
    ~ComponentLoader();
    ComponentLoader(const ComponentLoader&) = delete;
    ComponentLoader& operator=(const ComponentLoader&) = delete;

    // Loads the library; false with a reason in Error() when it cannot be found or loaded.
    bool Load();
    const std::string& Error() const { return error_; }

    GetClassObjectFn GetClassObject() const;
    PlainEntryFn CanUnloadNow() const;
    PlainEntryFn RegisterServer() const;
    PlainEntryFn UnregisterServer() const;
    InstallFn Install() const;

private:
    void* Symbol(const char* name) const;

    void* handle_ = nullptr;
    std::string error_;
};
