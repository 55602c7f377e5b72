/*
 * Reads a form's column labels from a tab-separated file into a map keyed by column number, and
 * finds the form id the component would pick for a kind, a type code and a first-line field count.
 * Load builds the file path from the trimmed folder and version. FormId walks kForms in order and
 * returns the first row that fits. Of returns a label, or a shared empty one for columns without a
 * label, so callers never have to check for a miss.
 */
#include "ColumnLabels.h"

#include <charconv>
#include <fstream>

#include "Utf8Path.h"

namespace {

// One row of the form table; a fields value of 0 matches any first-line field count.
struct FormRow {
    std::string_view kind;
    std::string_view type;
    int fields;  // 0: any
    std::string_view formId;
};
// The forms the component picks, as it picks them.
constexpr FormRow kForms[] = {
    {"specific-account", "385", 198, "TEG203"},
    {"specific-account", "385", 224, "TEG204"},
    {"certificate-of-balance", "001", 0, "TEG900"},
};

// Strips the blanks at both ends, so "  385 \r" gives "385". Empty or all-blank text gives an
// empty view, because find_first_not_of returns npos.
std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n\f\v";
    const size_t start = text.find_first_not_of(kBlanks);
    if (start == std::string_view::npos) return {};
    return text.substr(start, text.find_last_not_of(kBlanks) - start + 1);
}

}  // namespace

ColumnLabels ColumnLabels::Load(const std::string& folder, std::string_view formId,
                                std::string_view version) {
    ColumnLabels labels;
    // An empty folder or form id returns no labels and never touches the file system.
    if (folder.empty() || formId.empty()) return labels;
    // The component joins folder and file name the same way.
    const std::string path = std::string(Trimmed(folder)) + "/" + std::string(formId) + "_" +
                             std::string(Trimmed(version)) + "_labels.tsv";
    // A file that is absent or can't be opened leaves the stream failed, so the loop never runs
    // and the result is empty.
    std::ifstream in(Utf8Path(path), std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        // Drops the CR of CRLF line endings, so that labels don't end in '\r'.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        int column = 0;
        const auto [end, error] = std::from_chars(line.data(), line.data() + tab, column);
        // The number must fill everything before the tab and be at least 1. "3\tDate" gives column
        // 3, while "#\tnote", "3a\tX" and "0\tX" are skipped.
        if (error != std::errc() || end != line.data() + tab || column < 1) continue;
        // When a column number appears twice, the later line wins.
        labels.m_labels[column] = line.substr(tab + 1);
    }
    return labels;
}

std::string ColumnLabels::FormId(std::string_view kind, std::string_view type,
                                 int firstLineFields) {
    for (const FormRow& row : kForms) {
        // Only the type is trimmed, not the kind. For example, specific-account, " 385" and 224
        // fields fail the first row (198 ≠ 224) and match TEG204; certificate-of-balance with
        // "001" gives TEG900 for any field count.
        if (row.kind != kind || row.type != Trimmed(type)) continue;
        if (row.fields != 0 && row.fields != firstLineFields) continue;
        return std::string(row.formId);
    }
    return {};
}

const SharedText& ColumnLabels::Of(int column) const {
    // A static empty value, so a reference can still be returned for a column with no label.
    static const SharedText kNone;
    const auto found = m_labels.find(column);
    return found == m_labels.end() ? kNone : found->second;
}
