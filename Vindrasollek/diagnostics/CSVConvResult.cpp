#include "diagnostics/CSVConvResult.h"

#include <new>

#include "diagnostics/CLCDebugDump.h"
#include "diagnostics/CLCValidResult.h"
#include "platform/OleText.h"

HRESULT CSVConvResult::put_DetailErrorInfo(std::u16string_view text) {
    try {
        m_detailErrorInfo.emplace(text);
        return S_OK;
    } catch (...) {
        CLCValidResult::GetInstance()->SetUnexpectedError();
        VS_TRACE("CSVConvResult::put_DetailErrorInfo", u"想定しないエラーが発生しました。");
        return E_FAIL;
    }
}

bool CSVConvResult::get_DetailErrorInfo(BSTR* out) const {
    if (out == nullptr) {
        VS_TRACE("CSVConvResult::get_DetailErrorInfo", u"無効なポインタが渡されました。");
        return false;
    }
    *out = nullptr;
    if (!m_detailErrorInfo) return true;
    const std::u16string& text = *m_detailErrorInfo;
    *out = SysAllocStringLen(AsOle(text.data()), static_cast<UINT>(text.size()));
    if (*out == nullptr) throw std::bad_alloc();
    return true;
}

void CSVConvResult::ClearDocuments() {
    m_keys.clear();
    m_documents.clear();
}
