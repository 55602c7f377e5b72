#pragma once

// The in-process server around CCACCsvConvXML: tells from ServerUsage's counts whether the
// library may be unloaded, writes and removes the class's registration entries, and exports the
// entry points a host finds by name in libvindrasollek.so or vindrasollek.dll. What differs
// between the platforms (the load-time hooks, the library's own path, the registry) is in
// ModulePosix.cpp and ModuleWindows.cpp.

#include <string>

#include "platform/ComInterfaces.h"
#include "platform/WinTypes.h"

// Identifiers a host finds the component by, besides CLSID_CACCsvConvXML and IID_CAICsvConvXML.
// {D4BA7702-88BB-4DFE-A870-9A33807A4027}
inline constexpr GUID LIBID_VindrasollekLib = {
    0xD4BA7702, 0x88BB, 0x4DFE, {0xA8, 0x70, 0x9A, 0x33, 0x80, 0x7A, 0x40, 0x27}};
// {DB2E2F8B-0993-419F-AD9E-F07EB5133DB9}
inline constexpr GUID APPID_Vindrasollek = {
    0xDB2E2F8B, 0x0993, 0x419F, {0xAD, 0x9E, 0xF0, 0x7E, 0xB5, 0x13, 0x3D, 0xB9}};
inline constexpr const char16_t* kProgID = u"qel.CACCsvConvXML.1";
inline constexpr const char16_t* kVersionIndependentProgID = u"qel.CACCsvConvXML";
inline constexpr const char16_t* kClassDescription = u"CACCsvConvXML Class";

class Module {
public:
    // S_OK when nothing keeps the library in use (no lock and no running worker), else S_FALSE.
    static HRESULT CanUnloadNow();

    // Per-user registration (the user's classes) instead of machine-wide, for this and every
    // later registration call of the process.
    static void SetPerUser(bool perUser);
    static bool PerUser();

    // Full path of the loaded library file (UTF-8), as the loader found it.
    static std::string LibraryPath();

    static HRESULT RegisterServer();
    static HRESULT UnregisterServer();

    // Type information of CAICsvConvXML for IDispatch: how many (0 or 1) and the one.
    static UINT TypeInfoCount();
    static HRESULT GetTypeInfo(UINT index, ITypeInfo** typeInfo);
    // Type information of an interface or class the library's type library describes.
    static HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** typeInfo);

    // The class factory of a class that only this platform's library serves (the scripting
    // companion on Windows); CLASS_E_CLASSNOTAVAILABLE for any other class.
    static HRESULT GetPlatformClassObject(REFCLSID rclsid, REFIID riid, void** object);

    // Called by every worker thread first and last: what the platform needs around the work.
    static void WorkerStarted();
    static void WorkerEnded();
};

// Entry points of the library, looked up by name by a host. On Windows the module definition
// file exports them, with the system's calling convention for them; elsewhere the interface
// header declares them.
#ifdef _WIN32
#define VS_EXPORT
extern "C" {
VS_EXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, void** object);
VS_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow();
VS_EXPORT HRESULT STDAPICALLTYPE DllRegisterServer();
VS_EXPORT HRESULT STDAPICALLTYPE DllUnregisterServer();
VS_EXPORT HRESULT STDAPICALLTYPE DllInstall(BOOL install, LPCWSTR commandLine);
}
#else
#include "service/CAICsvConvXML.h"
#endif
