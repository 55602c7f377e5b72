#pragma once

#include <string>

#include "platform/Variant.h"

// The CSV text of an in-memory conversion, made from the host's CSV data (a VARIANT) as soon as
// the call takes it over: the bytes a CSV file of the conversion would hold, in the ANSI code
// page. An array of strings gives one line per element, each followed by CR LF (a null element
// is an empty line); any other type with the VT_BSTR bit is converted to one text and taken
// whole. The text is the only copy the operation keeps of the data, and it is never longer
// than a CSV file may be (CLCAccCsvFile::kMaxFileSize): making it stops as soon as the data is
// known to be larger, so that data of any size costs no more memory than the largest file.
struct CsvDataText {
    // False when the data's type cannot be used (an array of something else than strings, a type
    // without the VT_BSTR bit, a value that does not convert); nothing else is set then.
    bool usable = false;
    // The data makes a longer text than a CSV file may hold; text is then empty.
    bool tooLarge = false;
    std::string text;

    // Throws std::bad_alloc when memory runs out.
    static CsvDataText FromVariant(const VARIANT& data);
};
