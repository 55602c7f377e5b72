#pragma once

#include <string>
#include <string_view>

// A hint for a CSV file that is likely not in Shift-JIS, which is all the component reads: UTF-8
// (with or without a byte-order mark) or UTF-16 with one. It names the likely encoding and a
// command that converts the file. Empty when the bytes may well be Shift-JIS (ASCII is both).
// `bytes` may be the start of the file only; `fileName` is the name the command line gave ("-"
// for standard input).
std::string EncodingHint(std::string_view bytes, const std::string& fileName);
