#pragma once

#include <map>
#include <string>
#include <string_view>

#include "SharedText.h"

// The labels of a form's CSV columns, for showing findings to people. They are read from
// `<form>_<version>_labels.tsv` beside the definition files (UTF-8, one line per column: its
// number, a tab, its label; lines that don't start with a number, such as `#` comments, are
// skipped). The component never reads that file: a folder without it works the same, and its
// columns then simply have no label.
class ColumnLabels {
public:
    ColumnLabels() = default;

    // The labels of one form and version in a definitions folder; none when the file is absent or
    // can't be read.
    static ColumnLabels Load(const std::string& folder, std::string_view formId,
                             std::string_view version);

    // The form whose definitions the component reads for a kind ("specific-account" or
    // "certificate-of-balance"), a type code (385, 001) and the number of fields in the CSV's
    // first line, which tells the specific-account forms apart; empty when none fits. Blanks
    // around the type are ignored, as the component ignores them.
    static std::string FormId(std::string_view kind, std::string_view type, int firstLineFields);

    // The label of a column (1-based); empty when it has none.
    const SharedText& Of(int column) const;
    bool Empty() const { return m_labels.empty(); }

private:
    std::map<int, SharedText> m_labels;
};
