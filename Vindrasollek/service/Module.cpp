#include "service/Module.h"

#include <atomic>
#include <string_view>

#include "platform/OleText.h"
#include "platform/Thread.h"
#include "service/CAICsvConvXML.h"
#include "service/ClassFactory.h"
#include "service/ServerUsage.h"

namespace {

std::atomic<bool> g_perUser{false};

bool EqualsIgnoringCase(const char16_t* text, std::u16string_view expected) {
    size_t i = 0;
    for (; text[i] != u'\0'; ++i) {
        if (i == expected.size()) return false;
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != expected[i]) return false;
    }
    return i == expected.size();
}

}  // namespace

HRESULT Module::CanUnloadNow() {
    // A worker may still be returning from OnStopBinding through the library's code after its
    // object has gone: it keeps the library in use until its last instruction here, and until
    // its thread has terminated where the system tells (threads::AllEnded).
    if (ServerUsage::LockCount() != 0 || ServerUsage::RunningWorkerCount() != 0) return S_FALSE;
    if (!threads::AllEnded()) return S_FALSE;
    return S_OK;
}

void Module::SetPerUser(bool perUser) { g_perUser.store(perUser); }

bool Module::PerUser() { return g_perUser.load(); }

// ---------------------------------------------------------------------------------------------
// Exported entry points. Nothing may escape them as an exception: the caller is a host that
// looked them up by name.

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (rclsid != CLSID_CACCsvConvXML) return Module::GetPlatformClassObject(rclsid, riid, object);
    return ClassFactory::Instance().QueryInterface(riid, object);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return Module::CanUnloadNow(); }

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
    try {
        return Module::RegisterServer();
    } catch (...) {
        return E_FAIL;
    }
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
    try {
        return Module::UnregisterServer();
    } catch (...) {
        return E_FAIL;
    }
}

extern "C" HRESULT STDAPICALLTYPE DllInstall(BOOL install, LPCWSTR commandLine) {
    if (commandLine != nullptr && EqualsIgnoringCase(AsU16(commandLine), u"user")) {
        Module::SetPerUser(true);
    }
    if (!install) return DllUnregisterServer();
    HRESULT hr = DllRegisterServer();
    // A failed registration takes back whatever part of it was written.
    if (FAILED(hr)) DllUnregisterServer();
    return hr;
}
