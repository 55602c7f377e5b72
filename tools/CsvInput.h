#pragma once

#include <string>

// Reads the bytes that convert-data passes to the component: a file, or standard input for "-".
// A file or pipe is read to its end, whatever its size (the component judges the size); a path
// that can't be read is an error with the system's reason, never a crash: a directory, a device
// (a character or block device would be read for ever or means nothing as CSV), a missing or
// unreadable file. True with `bytes` filled, or false with `error` saying why. With `most`, only
// the first `most` bytes are read.
bool ReadCsvInput(const std::string& path, std::string& bytes, std::string& error,
                  size_t most = static_cast<size_t>(-1));
