#pragma once

#include <optional>
#include <string>
#include <string_view>

// The CSV bytes of an operation after it ran, for the values of findings' cells and the encoding
// hint: the bytes convert-data passed, or else the file read again. Only a regular file is read
// again (a pipe or a device would not give the same bytes twice), and only as far as asked.
class CsvReadBack {
public:
    // `path` is CSV_FILE as the command line gave it; `passed` the bytes handed over in memory,
    // when the operation was given them.
    CsvReadBack(std::string path, std::optional<std::string> passed);

    // All of the bytes; null when they can't be had.
    const std::string* All();
    // At least the first `most` bytes (all of them when there are fewer); null when they can't
    // be had. A longer start asked for later reads the file again.
    const std::string* AtLeast(size_t most);
    // The same as a view; empty when none.
    std::string_view Start(size_t most);

private:
    void Read(size_t most);

    std::string m_path;
    std::optional<std::string> m_bytes;
    bool m_whole;  // m_bytes holds all there is, or the file can't be read
};
