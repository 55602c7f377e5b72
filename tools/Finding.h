#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SharedText.h"

// Findings about a call argument carry this row; their column names the argument.
inline constexpr int kArgumentRow = 99999;

// One finding of an operation as it is shown to people and scripts: an item of the component's
// error-detail text ("00003-007-HCD6037E"), the catalogue's text for its code, and what the host
// adds so that it can be acted on. The text lines, the JSON objects and the findings report are
// all made from it. Texts are UTF-8.
struct Finding {
    int row = 0;  // the record (1-based); 0 the whole file; kArgumentRow a call argument
    int column = 0;
    std::string code;
    bool warning = false;
    SharedText message;
    // The column's label from the definitions folder; empty when it gives none.
    SharedText columnLabel;
    // The cell's text (as the component read it: without the blanks around it); none when the
    // finding is not about a cell or the cell could not be read back.
    std::optional<SharedText> value;
    // For a finding about a call argument: the option or operand that passes it ("--type",
    // "CSV_FILE"); empty otherwise.
    std::string argument;

    bool IsAboutCell() const { return row > 0 && row != kArgumentRow && column > 0; }
};

// What the labels and values of findings are looked up in.
struct FindingSources {
    std::string kind;         // "specific-account" or "certificate-of-balance"
    std::string type;         // the type code passed to the component
    std::string version;      // the form version passed to the component
    std::string definitions;  // the definitions folder; empty when none was given
    // Gives at least the first `most` bytes (Shift-JIS) of the CSV data the operation read (all
    // of them when there are fewer), kept by the caller; null when they can't be had. Called only
    // when a finding points at a cell: first for a start of the data, again for a longer one
    // when the cells lie beyond it.
    std::function<const std::string*(size_t most)> readCsv;
};

// The name of the option or operand that passes the call argument in a finding's column.
std::string ArgumentName(int column);

// Adds the argument names, column labels and cell values to findings made from a detail text.
void AddFindingDetails(std::vector<Finding>& findings, const FindingSources& sources);

// The finding as one line of text: `row 3, column 7 (label) "value": HCD6037E message`. The
// value is cut with an ellipsis when it is long; control characters in the label and the value
// are shown as their visible pictures, so that a line stays one line and writes nothing to a
// terminal but text.
std::string FindingLine(const Finding& finding);
// The same line appended to `out`, for writing many lines without a string each.
void AppendFindingLine(const Finding& finding, std::string& out);
