/*
 * Keeps a per-thread count of COM initialisations together with the threading model chosen by the
 * first one, and converts GUIDs to and from their braced 38-character hexadecimal text.
 * CoInitializeEx records the model on a thread's first call; later calls must agree with it and
 * raise the count, which CoUninitialize lowers. StringFromGUID2 formats into a narrow buffer and
 * widens it, while GuidFromString checks length and punctuation before reading each hex field.
 */
#include "platform/ComInterfaces.h"

#include <cstdio>

namespace {

// COM initialisation state of the calling thread.
struct ThreadComState {
    // Successful initialisations not yet undone; model only matters while this is above zero.
    unsigned count = 0;
    DWORD model = COINIT_MULTITHREADED;
};

thread_local ThreadComState t_comState;

int HexValue(OLECHAR c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

// Reads `digits` hexadecimal digits at `text`; false on any other character.
bool ReadHex(LPCOLESTR text, int digits, uint32_t* value) {
    // At most eight digits are read, so the value fits in 32 bits without overflow.
    uint32_t result = 0;
    for (int i = 0; i < digits; ++i) {
        const int digit = HexValue(text[i]);
        if (digit < 0) return false;
        result = result * 16 + static_cast<uint32_t>(digit);
    }
    *value = result;
    return true;
}

}  // namespace

HRESULT CoInitializeEx(void*, DWORD coInit) {
    // Only the apartment bit decides the model; any other bits in coInit are ignored, so 0x6
    // counts as apartment-threaded.
    const DWORD model = coInit & COINIT_APARTMENTTHREADED;
    ThreadComState& state = t_comState;
    if (state.count == 0) {
        state.model = model;
        state.count = 1;
        return S_OK;
    }
    if (state.model != model) return RPC_E_CHANGED_MODE;
    ++state.count;
    return S_FALSE;
}

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
    ThreadComState& state = t_comState;
    if (state.count > 0) --state.count;
}

int StringFromGUID2(REFGUID guid, LPOLESTR text, int capacity) {
    constexpr int kLength = 39;  // 38 characters and the terminator
    if (text == nullptr || capacity < kLength) return 0;
    char buffer[kLength + 1];
    std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  guid.Data1, guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
                  guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    // Copies 39 bytes, the last being the terminator snprintf wrote at index 38; the ASCII digits
    // widen unchanged.
    for (int i = 0; i < kLength; ++i) text[i] = static_cast<OLECHAR>(buffer[i]);
    return kLength;
}

HRESULT GuidFromString(LPCOLESTR text, GUID* guid) {
    if (text == nullptr || guid == nullptr) return E_INVALIDARG;
    // Positions in "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
    for (int i = 0; i < 38; ++i) {
        if (text[i] == 0) return E_INVALIDARG;
    }
    // The scan above proves indices 0-37 are readable, so reading text[38] here is in bounds and
    // requires the terminator right after the brace.
    if (text[0] != u'{' || text[9] != u'-' || text[14] != u'-' || text[19] != u'-' ||
        text[24] != u'-' || text[37] != u'}' || text[38] != 0) {
        return E_INVALIDARG;
    }
    GUID result;
    uint32_t value;
    if (!ReadHex(text + 1, 8, &value)) return E_INVALIDARG;
    result.Data1 = value;
    if (!ReadHex(text + 10, 4, &value)) return E_INVALIDARG;
    result.Data2 = static_cast<uint16_t>(value);
    if (!ReadHex(text + 15, 4, &value)) return E_INVALIDARG;
    result.Data3 = static_cast<uint16_t>(value);
    // The last two groups give the eight Data4 bytes; position 24 is skipped because it holds the
    // dash.
    static constexpr int kBytePositions[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(text + kBytePositions[i], 2, &value)) return E_INVALIDARG;
        result.Data4[i] = static_cast<uint8_t>(value);
    }
    *guid = result;
    return S_OK;
}
