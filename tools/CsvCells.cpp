#include "CsvCells.h"

#include <algorithm>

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
    explicit FieldReader(std::string_view data) : data_(data.substr(0, data.find('\0'))) {}

    bool AtEnd() const { return at_ >= data_.size() && !pendingEmpty_; }

    // Reads the next field into `field` (its raw text; quoted fields unquoted into `scratch`);
    // true when the field ends its line.
    bool Next(std::string_view& field, std::string& scratch, bool wanted) {
        pendingEmpty_ = false;
        if (at_ < data_.size() && data_[at_] == '"') {
            field = ReadQuoted(scratch, wanted);
        } else {
            const size_t start = at_;
            at_ = EndOfField(at_);
            field = data_.substr(start, at_ - start);
        }
        if (at_ >= data_.size()) return true;
        const char c = data_[at_++];
        if (c == ',') {
            // A comma at the very end still leaves one empty field after it.
            pendingEmpty_ = at_ >= data_.size();
            return false;
        }
        if (c == '\r' && at_ < data_.size() && data_[at_] == '\n') ++at_;
        return true;
    }

private:
    size_t EndOfField(size_t from) const {
        const size_t end = data_.find_first_of(",\r\n", from);
        return end == std::string_view::npos ? data_.size() : end;
    }

    std::string_view ReadQuoted(std::string& scratch, bool wanted) {
        scratch.clear();
        ++at_;
        for (;;) {
            const size_t quote = data_.find('"', at_);
            const size_t runEnd = quote == std::string_view::npos ? data_.size() : quote;
            if (wanted) scratch.append(data_.substr(at_, runEnd - at_));
            at_ = runEnd;
            if (quote == std::string_view::npos) break;  // the data ends inside the quotes
            if (at_ + 1 < data_.size() && data_[at_ + 1] == '"') {
                if (wanted) scratch.push_back('"');
                at_ += 2;
                continue;
            }
            ++at_;  // the closing quote
            break;
        }
        // After the closing quote the field goes on unquoted.
        const size_t end = EndOfField(at_);
        if (wanted) scratch.append(data_.substr(at_, end - at_));
        at_ = end;
        return scratch;
    }

    std::string_view data_;
    size_t at_ = 0;
    bool pendingEmpty_ = false;
};

}  // namespace

CsvCells::CsvCells(std::string_view bytes, std::vector<CellPosition> positions)
    : positions_(std::move(positions)) {
    std::sort(positions_.begin(), positions_.end());
    positions_.erase(std::unique(positions_.begin(), positions_.end()), positions_.end());
    texts_.resize(positions_.size());
    found_.assign(positions_.size(), false);

    FieldReader reader(bytes);
    std::string scratch;
    // The fields of the current line that were asked for, kept until the line proves a record.
    std::vector<std::pair<size_t, std::string>> lineCells;
    size_t next = 0;  // the first position not yet passed
    int record = 0;
    bool firstLine = true;
    while (!reader.AtEnd()) {
        const int number = record + 1;  // the line's number if it is a record
        while (next < positions_.size() && positions_[next].row < number) ++next;
        const bool rowWanted = next < positions_.size() && positions_[next].row == number;
        lineCells.clear();
        size_t wantedAt = next;
        int fields = 0;
        bool lineEnded = false;
        bool firstFieldEmpty = true;
        while (!lineEnded) {
            const int column = ++fields;
            const bool wanted = rowWanted && wantedAt < positions_.size() &&
                                positions_[wantedAt].row == number &&
                                positions_[wantedAt].column == column;
            std::string_view field;
            lineEnded = reader.Next(field, scratch, wanted || column == 1);
            if (column == 1) firstFieldEmpty = TrimmedField(field).empty();
            if (wanted) {
                lineCells.emplace_back(
                    wantedAt++, codepage::WideToUtf8(codepage::AnsiToWide(TrimmedField(field))));
            }
            while (rowWanted && wantedAt < positions_.size() &&
                   positions_[wantedAt].row == number && positions_[wantedAt].column <= column) {
                ++wantedAt;
            }
        }
        if (firstLine) {
            firstLineFields_ = fields;
            firstLine = false;
        }
        if (fields < 2) {  // not a record
            // A line of one field that isn't blank gets findings under the next record's number.
            if (!firstFieldEmpty) ambiguousRows_.push_back(number);
            continue;
        }
        ++record;
        for (auto& [index, text] : lineCells) {
            texts_[index] = std::move(text);
            found_[index] = true;
        }
    }
}

const std::string* CsvCells::Find(CellPosition position) const {
    const auto at = std::lower_bound(positions_.begin(), positions_.end(), position);
    if (at == positions_.end() || !(*at == position)) return nullptr;
    if (std::binary_search(ambiguousRows_.begin(), ambiguousRows_.end(), position.row)) {
        return nullptr;
    }
    const size_t index = static_cast<size_t>(at - positions_.begin());
    return found_[index] ? &texts_[index] : nullptr;
}
