#pragma once

#include <string>

#include "platform/ComInterfaces.h"

// Loads the component library at run time and hands out its exported entry points, as a host's
// object creation does. The library is looked for, in order: the path in $VINDRASOLLEK_LIBRARY;
// on Linux beside the host in a build tree, then in the installed library folder relative to the
// host; on Windows vindrasollek.dll beside vindrasollek.exe, then in the system's search path.
// ComponentLoaderPosix.cpp (dlopen) and ComponentLoaderWindows.cpp (LoadLibraryW) load it.
class ComponentLoader {
public:
    using GetClassObjectFn = HRESULT(STDMETHODCALLTYPE*)(REFCLSID, REFIID, void**);
    using PlainEntryFn = HRESULT(STDMETHODCALLTYPE*)();
    using InstallFn = HRESULT(STDMETHODCALLTYPE*)(BOOL, LPCWSTR);

    ComponentLoader() = default;
    ~ComponentLoader();
    ComponentLoader(const ComponentLoader&) = delete;
    ComponentLoader& operator=(const ComponentLoader&) = delete;

    // Loads the library; false with a reason in Error() when it cannot be found or loaded.
    bool Load();
    const std::string& Error() const { return m_error; }

    GetClassObjectFn GetClassObject() const;
    PlainEntryFn CanUnloadNow() const;
    PlainEntryFn RegisterServer() const;
    PlainEntryFn UnregisterServer() const;
    InstallFn Install() const;

private:
    void* Symbol(const char* name) const;

    void* m_handle = nullptr;
    std::string m_error;
};
