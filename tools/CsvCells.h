#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "SharedText.h"

// Where a finding points in a CSV file: its record and column, 1-based, as findings count them.
struct CellPosition {
    int row = 0;
    int column = 0;
    friend bool operator<(const CellPosition& a, const CellPosition& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    }
    friend bool operator==(const CellPosition& a, const CellPosition& b) {
        return a.row == b.row && a.column == b.column;
    }
};

// The texts of the cells of a CSV file (Shift-JIS bytes) that findings point at, as UTF-8, read
// the way the component reads its records: fields end at a comma or a line end (CR LF, CR or LF)
// outside quotes; a field that starts with a quote is quoted up to the next lone quote ("" is one
// quote) and goes on unquoted after it; blanks around a field (the ideographic space too) are
// not part of it; a line of one field is no record (an empty line, say); the data ends at its
// first zero byte.
//
// A line of one field that isn't empty is checked as a record would be but not counted: its
// findings carry the number of the record that follows it. No cell of that number is given, as
// it could be either line's.
//
// Only the asked-for cells are kept, and the bytes are walked once whatever their number, and no
// further than the last line asked for: a file of 19 MB may have millions of findings.
class CsvCells {
public:
    CsvCells() = default;
    CsvCells(std::string_view bytes, std::vector<CellPosition> positions);

    // The text of a cell that was asked for; null when it wasn't, or the file has no such cell.
    const SharedText* Find(CellPosition position) const;
    // The number of fields in the first line of the data (a line of the grammar: a quoted line
    // end doesn't end it); the specific-account forms are told apart by it. 0 without data.
    int FirstLineFields() const { return m_firstLineFields; }
    // Whether the walk came to the end of the bytes before it passed every cell asked for: when
    // the bytes were only the start of the data, the rest may hold those cells or end the line
    // the bytes cut.
    bool NeedsMoreBytes() const { return m_reachedEnd; }

private:
    std::vector<CellPosition> m_positions;  // sorted, unique
    std::vector<SharedText> m_texts;        // the text of each position
    std::vector<bool> m_found;              // whether the file has the cell
    std::vector<int> m_ambiguousRows;       // sorted: numbers a one-field line shares
    int m_firstLineFields = 0;
    bool m_reachedEnd = false;
    // Where the last Find ended: findings ask for their cells mostly in order.
    mutable size_t m_lastFound = 0;
};
