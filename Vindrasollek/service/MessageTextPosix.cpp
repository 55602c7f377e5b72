// The catalogue's texts for hosts that load the library: the detail text names findings by code
// only. The Windows DLL exports its five entry points alone, so this stays on this platform.

#include <string_view>

#include "diagnostics/MessageCatalog.h"
#include "platform/Bstr.h"
#include "service/CAICsvConvXML.h"

extern "C" HRESULT STDAPICALLTYPE VsGetMessageText(LPCOLESTR code, BSTR* text) {
    if (text == nullptr) return E_POINTER;
    *text = nullptr;
    const int id = code == nullptr ? 0 : MessageIdFromCode(std::u16string_view(code));
    const std::u16string_view message = MessageText(id);
    *text = SysAllocStringLen(message.data(), static_cast<UINT>(message.size()));
    if (*text == nullptr) return E_OUTOFMEMORY;
    return id == 0 ? S_FALSE : S_OK;
}
