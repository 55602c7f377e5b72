#include "csv/CLCAccCsvFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <optional>

#include "common/CLCAccCommon.h"
#include "csv/CSVConvRequest.h"
#include "diagnostics/CLCValidResult.h"
#include "diagnostics/InternalError.h"
#include "diagnostics/MessageCatalog.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"

namespace {

constexpr const char16_t* kAllocationFailed = u"メモリ確保に失敗しました。";

bool IsCancelled(const CSVConvRequest* request) {
    return request != nullptr && request->IsCancelled();
}

// Whether the first line of text (a prefix of the data) ends within it: its line end (CR or LF
// outside a quoted section, as the report parsers read the grammar) or a zero byte is there, so
// that a first-row parse of the prefix sees the same first line as one of the whole data.
bool FirstLineEnds(std::string_view text) {
    size_t i = 0;
    bool fieldStart = true;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\0' || c == '\r' || c == '\n') return true;
        if (c == '"' && fieldStart) {
            // A quoted section: "" is a quote, one quote closes it, anything else is data.
            for (++i;; ++i) {
                if (i >= text.size()) return false;
                if (text[i] == '\0') return true;
                if (text[i] != '"') continue;
                if (i + 1 >= text.size()) return false;  // a second quote may follow
                if (text[i + 1] != '"') break;
                ++i;
            }
            fieldStart = false;
            ++i;
            continue;
        }
        fieldStart = c == ',';
        ++i;
    }
    return false;
}

// A large file's buffer is memory mapped for it alone, aligned to and in whole pages of 2 MiB,
// and offered to the system for huge pages: the buffer is touched for the first time as the file
// is read into it, and in pages of 4 KiB that first touch costs a fault every 4 KiB, which is most
// of what reading a large file costs. The same mapping takes the column offsets of the stored
// records after the text (starts, startCount entries); only the part they fill is ever touched.
// Smaller buffers come from the heap, without room for offsets (starts null).
constexpr size_t kHugePage = size_t{2} * 1024 * 1024;
constexpr size_t kMappedBufferFrom = 2 * kHugePage;

std::shared_ptr<char[]> AllocateFileBuffer(size_t bytes, size_t startCount, uint32_t*& starts) {
    starts = nullptr;
    const size_t startsOffset = (bytes + alignof(uint32_t) - 1) / alignof(uint32_t) *
                                alignof(uint32_t);
    if (bytes >= kMappedBufferFrom && startCount <= (SIZE_MAX / 2 - startsOffset) / 4) {
        const size_t used = startsOffset + startCount * sizeof(uint32_t);
        std::shared_ptr<char[]> owner = fsys::AllocateHugePageBuffer(used);
        if (owner) {
            starts = reinterpret_cast<uint32_t*>(owner.get() + startsOffset);
            return owner;
        }
    }
    return std::shared_ptr<char[]>(new (std::nothrow) char[bytes]);
}

// Whether anything but zero bytes follows the zero byte at `zero` in the file's bytes up to `end`.
bool DataAfterZeroByte(const char* zero, const char* end) {
    return std::find_if(zero, end, [](char c) { return c != '\0'; }) != end;
}

// First-row reads take the file in growing pieces until its first line is complete, instead of
// the whole file: only the first line is parsed, and a large file need not be loaded. They read
// at most kMaxFileSize bytes: the first line of a file that a full read accepts ends within them
// (columns are trimmed before any length is checked, so no column count or column length of a
// form bounds a record more tightly than the file does).
constexpr size_t kFirstRowPiece = 64 * 1024;

}  // namespace

CLCAccCsvFile::~CLCAccCsvFile() = default;

StepResult CLCAccCsvFile::Parse(const char*, const CSVConvRequest*, bool) { return kStepFailed; }
StepResult CLCAccCsvFile::ValidateRecord(const CsvColumns&) { return kStepFailed; }
StepResult CLCAccCsvFile::ValidateCsv() { return kStepFailed; }
StepResult CLCAccCsvFile::CopyRecords() { return kStepFailed; }
CLCAccGeneric* CLCAccCsvFile::GetAccReport() { return nullptr; }
const char* CLCAccCsvFile::GetColumnValue(int32_t, int32_t) { return nullptr; }

StepResult CLCAccCsvFile::ReadFile(std::u16string_view path, std::u16string_view kind,
                                   int32_t columnCount, const CSVConvRequest* request,
                                   bool firstRowOnly) {
    static constexpr const char* kFunction = "CLCAccCsvFile::ReadFile";
    try {
        formKind = CLCAccCommon::ConvertToMultiByte(kind);
        columnNum = columnCount;

        const std::string utf8Path = codepage::WideToUtf8(path);
        fsys::File file(utf8Path.c_str(), fsys::File::Mode::Read);
        if (!file.IsOpen()) {
            internalerror::Record(kFunction);
            return kStepFailed;
        }
        const std::optional<uint64_t> fileSize = file.Size();
        if (!fileSize) {
            internalerror::Record(kFunction);
            return kStepFailed;
        }
        const uint64_t size = *fileSize;
        if (!firstRowOnly && size > kMaxFileSize) {
            CLCValidResult::GetInstance()->AddError(msg::HCD6063E, 0, 0);
            return kStepFailed;
        }
        if (size >= SIZE_MAX) {
            internalerror::Record(kFunction, kAllocationFailed);
            return kStepFailed;
        }
        return firstRowOnly ? ReadFirstRow(file, size, request)
                            : ReadWholeFile(file, static_cast<size_t>(size), request);
    } catch (...) {
        internalerror::Record(kFunction);
        return kStepFailed;
    }
}

StepResult CLCAccCsvFile::ReadFirstRow(fsys::File& file, uint64_t size,
                                       const CSVConvRequest* request) {
    const uint64_t readable = std::min(size, kMaxFileSize);
    std::string data;
    size_t read = 0;
    do {
        const size_t before = data.size();
        data.resize(std::min<uint64_t>(readable, std::max(before * 2, kFirstRowPiece)));
        if (!file.Read(data.data() + before, data.size() - before, read)) {
            internalerror::Record("CLCAccCsvFile::ReadFile");
            return kStepFailed;
        }
        data.resize(before + read);
    } while (read > 0 && data.size() < readable && !FirstLineEnds(data));
    file.Close();
    if (data.size() == kMaxFileSize && size > kMaxFileSize && !FirstLineEnds(data)) {
        // A first line this long makes the file larger than a full read takes.
        CLCValidResult::GetInstance()->AddError(msg::HCD6063E, 0, 0);
        return kStepFailed;
    }
    return Parse(data.c_str(), request, true) == kStepFailed ? kStepFailed : kStepSucceeded;
}

StepResult CLCAccCsvFile::ReadWholeFile(fsys::File& file, size_t length,
                                        const CSVConvRequest* request) {
    static constexpr const char* kFunction = "CLCAccCsvFile::ReadFile";
    // One allocation and one read of the whole file. The zero byte after the data ends the text;
    // a zero byte inside the file ends it earlier (checked after parsing). The zero bytes of
    // padding behind it are for the parser's block scans.
    const size_t bufferSize = length + 1 + kScanPadding;
    uint32_t* starts = nullptr;
    std::shared_ptr<char[]> buffer = AllocateFileBuffer(bufferSize, length + 1, starts);
    if (!buffer) {
        internalerror::Record(kFunction, kAllocationFailed);
        return kStepFailed;
    }
    size_t read = 0;
    if (!file.Read(buffer.get(), length, read)) {
        internalerror::Record(kFunction);
        return kStepFailed;
    }
    // Only the bytes the read did not fill are zeroed (the terminator and the padding, unless the
    // file shrank after it was sized).
    std::fill(buffer.get() + read, buffer.get() + bufferSize, '\0');
    file.Close();

    fileText = buffer;
    fileTextSize = bufferSize;
    fileStarts = starts;
    dataEnd = DataEnd{};
    const StepResult parsed = Parse(buffer.get(), request, false);
    fileText.reset();
    fileTextSize = 0;
    fileStarts = nullptr;
    if (parsed == kStepFailed) return kStepFailed;
    if (IsCancelled(request)) return kStepSucceeded;
    // The parser wrote the records' texts only behind the zero byte it stopped at, so the bytes
    // from there on are still the file's.
    if (dataEnd.at != nullptr && DataAfterZeroByte(dataEnd.at, buffer.get() + read)) {
        CLCValidResult::GetInstance()->AddError(msg::HCD6023E, dataEnd.record, dataEnd.column);
        const std::u16string text(MessageText(msg::HCD6023E));
        internalerror::Trace(kFunction, text.c_str());
        return kStepFailed;
    }
    return ValidateCsv();
}

StepResult CLCAccCsvFile::ReadDataInPlace(std::string text, std::u16string_view kind,
                                          const CSVConvRequest* request) {
    try {
        formKind = CLCAccCommon::ConvertToMultiByte(kind);
        // The text ends at its first zero byte; the zero bytes behind it are the terminator and
        // the padding of the parser's block scans, as after a file's bytes.
        const size_t length = text.size();
        auto owner = std::make_shared<std::string>(std::move(text));
        owner->resize(length + 1 + kScanPadding, '\0');
        fileText = std::shared_ptr<char[]>(owner, owner->data());
        fileTextSize = owner->size();
        fileStarts = nullptr;
        const int parsed = Parse(fileText.get(), request, false);
        fileText.reset();
        fileTextSize = 0;
        return parsed;
    } catch (...) {
        fileText.reset();
        fileTextSize = 0;
        internalerror::Record("CLCAccCsvFile::ReadData");
        return 0;
    }
}

StepResult CLCAccCsvFile::ReadData(const char* data, std::u16string_view kind,
                                   const CSVConvRequest* request) {
    try {
        formKind = CLCAccCommon::ConvertToMultiByte(kind);
        return Parse(data, request, false);
    } catch (...) {
        internalerror::Record("CLCAccCsvFile::ReadData");
        return 0;
    }
}
