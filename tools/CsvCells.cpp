#include "CsvCells.h"

#include <algorithm>
#include <unordered_map>

#include "platform/CodePage.h"

namespace {

bool IsBlankByte(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The field without the blanks around it; Shift-JIS is walked character by character so that a
// trail byte is never taken for a blank, and the ideographic space (0x81 0x40) is one.
std::string_view TrimmedField(std::string_view text) {
    size_t start = std::string_view::npos;
    size_t end = 0;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool pair = codepage::IsLeadByte(c) && i + 1 < text.size();
        const bool blank =
            pair ? c == 0x81 && static_cast<unsigned char>(text[i + 1]) == 0x40 : IsBlankByte(c);
        const size_t length = pair ? 2 : 1;
        if (!blank) {
            if (start == std::string_view::npos) start = i;
            end = i + length;
        }
        i += length;
    }
    return start == std::string_view::npos ? std::string_view() : text.substr(start, end - start);
}

// Walks the fields of the data one by one, as the component's parser cuts them.
class FieldReader {
public:
    explicit FieldReader(std::string_view data) : m_data(data.substr(0, data.find('\0'))) {}

    bool AtEnd() const { return m_at >= m_data.size() && !m_pendingEmpty; }

    // Reads the next field into `field` (its raw text; quoted fields unquoted into `scratch`);
    // true when the field ends its line.
    bool Next(std::string_view& field, std::string& scratch, bool wanted) {
        m_pendingEmpty = false;
        if (m_at < m_data.size() && m_data[m_at] == '"') {
            field = ReadQuoted(scratch, wanted);
        } else {
            const size_t start = m_at;
            m_at = EndOfField(m_at);
            field = m_data.substr(start, m_at - start);
        }
        if (m_at >= m_data.size()) return true;
        const char c = m_data[m_at++];
        if (c == ',') {
            // A comma at the very end still leaves one empty field after it.
            m_pendingEmpty = m_at >= m_data.size();
            return false;
        }
        if (c == '\r' && m_at < m_data.size() && m_data[m_at] == '\n') ++m_at;
        return true;
    }

private:
    size_t EndOfField(size_t from) const {
        size_t at = from;
        while (at < m_data.size() && !IsFieldEnd(m_data[at])) ++at;
        return at;
    }

    static bool IsFieldEnd(char c) { return c == ',' || c == '\r' || c == '\n'; }

    std::string_view ReadQuoted(std::string& scratch, bool wanted) {
        scratch.clear();
        ++m_at;
        for (;;) {
            const size_t quote = m_data.find('"', m_at);
            const size_t runEnd = quote == std::string_view::npos ? m_data.size() : quote;
            if (wanted) scratch.append(m_data.substr(m_at, runEnd - m_at));
            m_at = runEnd;
            if (quote == std::string_view::npos) break;  // the data ends inside the quotes
            if (m_at + 1 < m_data.size() && m_data[m_at + 1] == '"') {
                if (wanted) scratch.push_back('"');
                m_at += 2;
                continue;
            }
            ++m_at;  // the closing quote
            break;
        }
        // After the closing quote the field goes on unquoted.
        const size_t end = EndOfField(m_at);
        if (wanted) scratch.append(m_data.substr(m_at, end - m_at));
        m_at = end;
        return scratch;
    }

    std::string_view m_data;
    size_t m_at = 0;
    bool m_pendingEmpty = false;
};

// The UTF-8 text of a cell's bytes, shared with the cells of the same bytes made before. Only bytes
// of the data are remembered (a quoted field's text lies in a buffer that the next one reuses).
SharedText TextOf(std::string_view cell, std::unordered_map<std::string_view, SharedText>& texts,
                  std::u16string& wide, bool ofTheData) {
    if (ofTheData) {
        if (const auto found = texts.find(cell); found != texts.end()) return found->second;
    }
    wide.clear();
    codepage::AppendAnsiToWide(cell, wide);
    SharedText text(codepage::WideToUtf8(wide));
    if (ofTheData) texts.emplace(cell, text);
    return text;
}

}  // namespace

CsvCells::CsvCells(std::string_view bytes, std::vector<CellPosition> positions)
    : m_positions(std::move(positions)) {
    // Findings mostly come sorted already.
    if (!std::is_sorted(m_positions.begin(), m_positions.end())) {
        std::sort(m_positions.begin(), m_positions.end());
    }
    m_positions.erase(std::unique(m_positions.begin(), m_positions.end()), m_positions.end());
    m_texts.resize(m_positions.size());
    m_found.assign(m_positions.size(), false);

    FieldReader reader(bytes);
    std::string scratch;
    // The fields of the current line that were asked for, kept until the line proves a record.
    std::vector<std::pair<size_t, SharedText>> lineCells;
    // The texts made so far by their bytes: many findings point at cells of the same value.
    std::unordered_map<std::string_view, SharedText> texts;
    std::u16string wide;
    size_t next = 0;  // the first position not yet passed
    int record = 0;
    bool firstLine = true;
    while (!reader.AtEnd()) {
        const int number = record + 1;  // the line's number if it is a record
        while (next < m_positions.size() && m_positions[next].row < number) ++next;
        // The lines after the last cell asked for change nothing.
        if (next == m_positions.size() && !firstLine) return;
        const bool rowWanted = next < m_positions.size() && m_positions[next].row == number;
        lineCells.clear();
        size_t wantedAt = next;
        int fields = 0;
        bool lineEnded = false;
        bool firstFieldEmpty = true;
        while (!lineEnded) {
            const int column = ++fields;
            const bool wanted = rowWanted && wantedAt < m_positions.size() &&
                                m_positions[wantedAt].row == number &&
                                m_positions[wantedAt].column == column;
            std::string_view field;
            lineEnded = reader.Next(field, scratch, wanted || column == 1);
            if (column == 1) firstFieldEmpty = TrimmedField(field).empty();
            if (wanted) {
                const bool quoted = field.data() == scratch.data();  // unquoted into scratch
                lineCells.emplace_back(wantedAt++,
                                       TextOf(TrimmedField(field), texts, wide, !quoted));
            }
            while (rowWanted && wantedAt < m_positions.size() &&
                   m_positions[wantedAt].row == number && m_positions[wantedAt].column <= column) {
                ++wantedAt;
            }
        }
        if (firstLine) {
            m_firstLineFields = fields;
            firstLine = false;
        }
        if (fields < 2) {  // not a record
            // A line of one field that isn't blank gets findings under the next record's number.
            if (!firstFieldEmpty) m_ambiguousRows.push_back(number);
            continue;
        }
        ++record;
        for (auto& [index, text] : lineCells) {
            m_texts[index] = std::move(text);
            m_found[index] = true;
        }
    }
    m_reachedEnd = true;
}

const SharedText* CsvCells::Find(CellPosition position) const {
    size_t index = m_lastFound;
    // The cell last found, or the next one; else a search.
    if (index < m_positions.size() && !(m_positions[index] == position)) ++index;
    if (index >= m_positions.size() || !(m_positions[index] == position)) {
        const auto at = std::lower_bound(m_positions.begin(), m_positions.end(), position);
        if (at == m_positions.end() || !(*at == position)) return nullptr;
        index = static_cast<size_t>(at - m_positions.begin());
    }
    m_lastFound = index;
    if (std::binary_search(m_ambiguousRows.begin(), m_ambiguousRows.end(), position.row)) {
        return nullptr;
    }
    return m_found[index] ? &m_texts[index] : nullptr;
}
