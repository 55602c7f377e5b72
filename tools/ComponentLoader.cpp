/*
 * Resolves the library's exported COM entry points by name through Symbol and casts each to its
 * function type. On the POSIX side, Symbol gives null when nothing is loaded or the export is
 * absent, so callers check for null before calling.
 */
#include "ComponentLoader.h"

// The entry points, found by name in the loaded library.

ComponentLoader::GetClassObjectFn ComponentLoader::GetClassObject() const {
    return reinterpret_cast<GetClassObjectFn>(Symbol("DllGetClassObject"));
}

ComponentLoader::PlainEntryFn ComponentLoader::CanUnloadNow() const {
    return reinterpret_cast<PlainEntryFn>(Symbol("DllCanUnloadNow"));
}

ComponentLoader::PlainEntryFn ComponentLoader::RegisterServer() const {
    return reinterpret_cast<PlainEntryFn>(Symbol("DllRegisterServer"));
}

ComponentLoader::PlainEntryFn ComponentLoader::UnregisterServer() const {
    return reinterpret_cast<PlainEntryFn>(Symbol("DllUnregisterServer"));
}

ComponentLoader::InstallFn ComponentLoader::Install() const {
    return reinterpret_cast<InstallFn>(Symbol("DllInstall"));
}
