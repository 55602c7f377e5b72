#include "Finding.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "ColumnLabels.h"
#include "CsvCells.h"

namespace {

// A value is cut to this many columns of a terminal (the last of them the ellipsis), so that a
// finding with its label and message still reads as one line.
constexpr size_t kMostValueColumns = 60;

void AppendNumber(int number, std::string& out) {
    char digits[16];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), number);
    out.append(digits, result.ptr);
}

// The length of the UTF-8 sequence a byte starts (1 for a byte that starts none).
size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

// The code point of one well-formed UTF-8 character; a malformed one gives U+FFFD.
char32_t CodePoint(std::string_view character) {
    const auto byte = [&](size_t i) { return static_cast<char32_t>(character[i] & 0x3F); };
    const auto lead = static_cast<unsigned char>(character[0]);
    switch (character.size()) {
        case 1:
            return lead;
        case 2:
            return (static_cast<char32_t>(lead & 0x1F) << 6) | byte(1);
        case 3:
            return (static_cast<char32_t>(lead & 0x0F) << 12) | (byte(1) << 6) | byte(2);
        case 4:
            return (static_cast<char32_t>(lead & 0x07) << 18) | (byte(1) << 12) | (byte(2) << 6) |
                   byte(3);
        default:
            return 0xFFFD;
    }
}

// The columns a character takes on a terminal: two for the wide characters of East Asian
// scripts (kanji, kana, full-width forms, Hangul), one for the rest (half-width katakana too).
size_t ColumnsOf(std::string_view character) {
    const char32_t c = CodePoint(character);
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

// Appends one UTF-8 character, a control character as something visible: C0 controls and DEL as
// their pictures (U+2400 block), C1 controls as U+FFFD.
void AppendVisible(std::string_view character, std::string& out) {
    const auto lead = static_cast<unsigned char>(character[0]);
    if (character.size() == 1 && (lead < 0x20 || lead == 0x7F)) {
        const unsigned picture = lead == 0x7F ? 0x2421 : 0x2400 + lead;
        out += static_cast<char>(0xE0 | (picture >> 12));
        out += static_cast<char>(0x80 | ((picture >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (picture & 0x3F));
        return;
    }
    if (character.size() == 2 && lead == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0) {
        out += "\xEF\xBF\xBD";
        return;
    }
    out += character;
}

// The bytes that keep a text from showing as it is: 1, any text (C0 controls, DEL, and 0xC2,
// which leads the C1 controls and some printable characters that then take the long way); 2, a
// quoted one (the quote, doubled).
struct ByteCareTable {
    unsigned char care[256] = {};
    constexpr ByteCareTable() {
        for (int byte = 0; byte < 0x20; ++byte) care[byte] = 1;
        care[0x7F] = 1;
        care[0xC2] = 1;
        care[static_cast<unsigned char>('"')] = 2;
    }
};
constexpr ByteCareTable kByteCare;

// Whether the text shows as it is: no control character, no quote to double when `quoted`, and
// too short to be cut (a character never takes more columns than it has bytes).
bool ShowsAsItIs(std::string_view text, size_t most, bool quoted) {
    if (text.size() >= most) return false;
    const unsigned char mask = quoted ? 3 : 1;
    for (const char c : text) {
        if ((kByteCare.care[static_cast<unsigned char>(c)] & mask) != 0) return false;
    }
    return true;
}

// Appends the text with its control characters made visible, cut to `most` columns (the last one
// an ellipsis) when it is wider; quotes doubled when `quoted`.
void AppendDisplayed(std::string_view text, size_t most, bool quoted, std::string& out) {
    if (ShowsAsItIs(text, most, quoted)) {
        out += text;
        return;
    }
    size_t columns = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t length =
            std::min(SequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
        const std::string_view character = text.substr(i, length);
        columns += ColumnsOf(character);
        // Room is kept for the ellipsis unless this is the last character and it fits.
        const bool last = i + length == text.size();
        if (columns > most || (!last && columns == most)) {
            out += "\xE2\x80\xA6";  // …
            break;
        }
        if (quoted && character == "\"") out += '"';
        AppendVisible(character, out);
        i += length;
    }
}

void AppendPosition(const Finding& finding, std::string& out) {
    if (finding.row == kArgumentRow) {
        out += "argument ";
        out += ArgumentName(finding.column);
        return;
    }
    if (finding.row == 0) {
        out += "file";
        return;
    }
    out += "row ";
    AppendNumber(finding.row, out);
    if (finding.column == 0) return;
    out += ", column ";
    AppendNumber(finding.column, out);
}

std::vector<CellPosition> CellPositions(const std::vector<Finding>& findings) {
    std::vector<CellPosition> positions;
    for (const Finding& finding : findings) {
        if (finding.IsAboutCell()) positions.push_back({finding.row, finding.column});
    }
    return positions;
}

// The cells, read from as short a start of the data as holds them all: the findings of a run the
// component cut short at its limit lie in the first records of a large file.
CsvCells ReadCells(const FindingSources& sources, std::vector<CellPosition> positions) {
    constexpr size_t kFirstStart = 1 << 20;
    size_t lastSize = 0;
    for (size_t most = kFirstStart;; most = most > SIZE_MAX / 4 ? SIZE_MAX : most * 4) {
        const std::string* bytes = sources.readCsv ? sources.readCsv(most) : nullptr;
        if (bytes == nullptr) return CsvCells();
        const bool all = bytes->size() < most || bytes->size() == lastSize;
        CsvCells cells(*bytes, all ? std::move(positions) : positions);
        if (all || !cells.NeedsMoreBytes()) return cells;
        lastSize = bytes->size();
    }
}

}  // namespace

std::string ArgumentName(int column) {
    static const char* const kNames[] = {"the call",      "CSV_FILE",   "--type",    "--version",
                                         "--definitions", "--software", "--creator", "--output"};
    return column >= 0 && column <= 7 ? kNames[column] : "argument " + std::to_string(column);
}

void AddFindingDetails(std::vector<Finding>& findings, const FindingSources& sources) {
    for (Finding& finding : findings) {
        if (finding.row == kArgumentRow) finding.argument = ArgumentName(finding.column);
    }
    std::vector<CellPosition> positions = CellPositions(findings);
    if (positions.empty()) return;
    // Without the bytes there are no values, and no labels of a form told apart by its first
    // line; the other forms still have theirs.
    const CsvCells cells = ReadCells(sources, std::move(positions));
    const ColumnLabels labels = ColumnLabels::Load(
        sources.definitions,
        ColumnLabels::FormId(sources.kind, sources.type, cells.FirstLineFields()), sources.version);
    for (Finding& finding : findings) {
        if (!finding.IsAboutCell()) continue;
        finding.columnLabel = labels.Of(finding.column);
        if (const SharedText* text = cells.Find({finding.row, finding.column})) {
            finding.value = *text;
        }
    }
}

void AppendFindingLine(const Finding& finding, std::string& out) {
    AppendPosition(finding, out);
    if (!finding.columnLabel.empty()) {
        out += " (";
        AppendDisplayed(finding.columnLabel.str(), std::string::npos, false, out);
        out += ')';
    }
    if (finding.value) {
        out += " \"";
        AppendDisplayed(finding.value->str(), kMostValueColumns, true, out);
        out += '"';
    }
    out += ": ";
    out += finding.code;
    out += ' ';
    out += finding.message.str();
}

std::string FindingLine(const Finding& finding) {
    std::string line;
    AppendFindingLine(finding, line);
    return line;
}
