#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/StepResult.h"
#include "csv/CsvColumns.h"

class CLCAccGeneric;
struct CSVConvRequest;
namespace fsys {
class File;
}

// Base of the CSV report parsers: reads the CSV input (a file named by the host, or Shift-JIS text
// already in memory) as bytes and hands it to the parser of the derived class, then has the
// structural findings of a file reported. The CSV grammar itself lives in the derived Parse.
//
// The request may be null (no cancellation); otherwise only its cancel flag is read.
class CLCAccCsvFile {
public:
    // A full read refuses files above 19 MiB (19 x 1,048,576 bytes); first-row reads take any size
    // of file, but not a first line longer than that.
    static constexpr uint64_t kMaxFileSize = 19ull * 1024 * 1024;

    CLCAccCsvFile() = default;
    virtual ~CLCAccCsvFile();

    CLCAccCsvFile(const CLCAccCsvFile&) = delete;
    CLCAccCsvFile& operator=(const CLCAccCsvFile&) = delete;

    // Parses a zero-terminated Shift-JIS text. 1 success, 0 failure (the error store holds why).
    virtual StepResult Parse(const char* data, const CSVConvRequest* request, bool firstRowOnly);
    // Structural check of one record's columns while parsing: 1 go on, 0 stop parsing.
    virtual StepResult ValidateRecord(const CsvColumns& columns);
    // Reports the structural findings gathered while parsing: 1 none, 0 one was reported.
    virtual StepResult ValidateCsv();
    // Publishes the stored records to the record view: 1 success, 0 failure.
    virtual StepResult CopyRecords();
    // The record view (null in the base).
    virtual CLCAccGeneric* GetAccReport();
    // The text of one column of one stored record (both 0-based); null outside.
    virtual const char* GetColumnValue(int32_t recordIndex, int32_t columnIndex);

    // Reads a whole CSV file and parses it. kind is the document-kind code every record must carry
    // in column 1, columnCount the column count of every record (0: any). 1 when the file was
    // read and passed the structural checks (or reading stopped because of cancellation), else 0.
    // The data ends at the file's first zero byte; a file with anything but zero bytes after it is
    // refused with HCD6023E at the record and column of that byte, since the records after it would
    // be lost (zero bytes that only pad the end of the file are harmless).
    // A first-row read takes the first line only; one that does not end within kMaxFileSize
    // bytes gives HCD6063E as a full read of the file would.
    StepResult ReadFile(std::u16string_view path, std::u16string_view kind, int32_t columnCount,
                        const CSVConvRequest* request, bool firstRowOnly);
    // Parses in-memory CSV text (zero-terminated Shift-JIS, held by the caller). Structural
    // findings are not reported; only the record limit takes effect. 1 when parsed (also when
    // stopped by cancellation), else 0.
    StepResult ReadData(const char* data, std::u16string_view kind, const CSVConvRequest* request);
    // As ReadData, but takes the text over and parses it in its own memory, as ReadFile does a
    // file's buffer: the stored records keep no copy of their texts.
    StepResult ReadDataInPlace(std::string text, std::u16string_view kind,
                               const CSVConvRequest* request);

protected:
    // Where Parse met the zero byte that ended the data, with the number of the record and the
    // column it stands in (1-based, as findings count them): the terminating zero byte of the text,
    // or a zero byte inside it. Null when parsing stopped before the end of the data.
    struct DataEnd {
        const char* at = nullptr;
        int32_t record = 0;
        int32_t column = 0;
    };
    DataEnd dataEnd;
    // Every stored record, in input order; the column texts are shared with the derived class's
    // record objects.
    std::vector<std::shared_ptr<const CsvColumns>> records;
    // The value column 1 of every record must hold (Shift-JIS), e.g. "385".
    std::string formKind;
    // The number of columns every record must have; 0 when not given.
    int32_t columnNum = 0;
    // The columns of the first line, filled only in first-row-only mode.
    CsvColumns firstRow;
    // While ReadFile parses a file (or ReadDataInPlace a text): its buffer, which the parser may
    // fill with the stored records' texts as it goes (each record takes no more bytes than it was
    // read from), so that the records need no memory of their own for their texts. Null
    // otherwise.
    std::shared_ptr<char[]> fileText;
    // The bytes of fileText that may be read: the file, its terminating zero byte and
    // kScanPadding zero bytes more, so that the parser can look at a block of bytes at once
    // wherever it stands before the terminator.
    size_t fileTextSize = 0;
    static constexpr size_t kScanPadding = 16;
    // With a large file's buffer, memory it also keeps for the column offsets of the stored
    // records: room for one offset per byte of the file and one more (a column takes at least its
    // separator byte, but the last). Null otherwise.
    uint32_t* fileStarts = nullptr;

private:
    // The two ways of ReadFile, once the file is open and its size is known.
    StepResult ReadFirstRow(fsys::File& file, uint64_t size, const CSVConvRequest* request);
    StepResult ReadWholeFile(fsys::File& file, size_t length, const CSVConvRequest* request);
};
