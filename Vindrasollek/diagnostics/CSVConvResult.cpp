/*
 * Holds the operation's detail text and its documents for the host. put_DetailErrorInfo turns any
 * failure into an internal error, while get_DetailErrorInfo lets a failed copy escape as
 * std::bad_alloc.
 */
#include "diagnostics/CSVConvResult.h"

#include <new>

#include "diagnostics/InternalError.h"
#include "platform/OleText.h"

HRESULT CSVConvResult::put_DetailErrorInfo(std::u16string_view text) {
    try {
        m_detailErrorInfo.emplace(text);
        return S_OK;
    } catch (...) {
        internalerror::Record("CSVConvResult::put_DetailErrorInfo");
        return E_FAIL;
    }
}

bool CSVConvResult::get_DetailErrorInfo(BSTR* out) const {
    if (out == nullptr) {
        internalerror::Trace("CSVConvResult::get_DetailErrorInfo",
                             u"無効なポインタが渡されました。");
        return false;
    }
    *out = nullptr;
    if (!m_detailErrorInfo) return true;
    const std::u16string& text = *m_detailErrorInfo;
    *out = SysAllocStringLen(AsOle(text.data()), static_cast<UINT>(text.size()));
    // A failed allocation throws instead of returning false, because false is reserved for a null
    // out pointer.
    if (*out == nullptr) throw std::bad_alloc();
    return true;
}

void CSVConvResult::ClearDocuments() {
    m_keys.clear();
    m_documents.clear();
}
