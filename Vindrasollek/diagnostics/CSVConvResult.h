#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Bstr.h"
#include "platform/WinTypes.h"

// What an operation leaves in its service object for the host: the error-detail text (GetError),
// the produced documents with their read position (GetFirst/GetNext), and the files the current
// conversion wrote (deleted again when it is cancelled). One per service object; not locked: the
// host reads it only after the operation's OnStopBinding.
class CSVConvResult {
public:
    // One produced document: its line of the result list (ends with the quoted file name) and its
    // XML text without declaration, in UTF-8 (what its file holds; GetFirst and GetNext convert
    // one document at a time for the host).
    using Document = std::pair<std::u16string, std::string>;
    using DocumentMap = std::map<std::u16string, Document>;

    CSVConvResult() = default;
    virtual ~CSVConvResult() = default;

    // Stores a copy of the text. S_OK, or E_FAIL on an unexpected failure (then HCD6000E is
    // recorded and a trace entry written).
    HRESULT put_DetailErrorInfo(std::u16string_view text);
    // Null out: trace entry and false. Otherwise *out receives a newly allocated copy of the
    // detail text (a null BSTR if it was never set) and the result is true.
    bool get_DetailErrorInfo(BSTR* out) const;
    // The detail text; nullopt until first set.
    const std::optional<std::u16string>& DetailErrorInfo() const { return m_detailErrorInfo; }

    // Document keys in order of first appearance, and the map from key to document. The writers
    // add a key to both together.
    std::vector<std::u16string>& Keys() { return m_keys; }
    const std::vector<std::u16string>& Keys() const { return m_keys; }
    DocumentMap& Documents() { return m_documents; }
    const DocumentMap& Documents() const { return m_documents; }
    // Empties keys and documents; the read position is reset by the operation.
    void ClearDocuments();

    // Index into Keys() of the next key for GetNext.
    size_t ReadPosition() const { return m_readPosition; }
    void SetReadPosition(size_t position) { m_readPosition = position; }

    // Full paths of the files the current conversion wrote.
    std::vector<std::u16string>& FilesWritten() { return m_filesWritten; }
    const std::vector<std::u16string>& FilesWritten() const { return m_filesWritten; }
    void ClearFilesWritten() { m_filesWritten.clear(); }

private:
    size_t m_readPosition = 0;
    std::optional<std::u16string> m_detailErrorInfo;
    std::vector<std::u16string> m_keys;
    DocumentMap m_documents;
    std::vector<std::u16string> m_filesWritten;
};
