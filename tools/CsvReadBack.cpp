#include "CsvReadBack.h"

#include <sys/stat.h>

#include "CsvInput.h"

CsvReadBack::CsvReadBack(std::string path, std::optional<std::string> passed)
    : path_(std::move(path)), bytes_(std::move(passed)), whole_(bytes_.has_value()) {}

const std::string* CsvReadBack::All() {
    if (!whole_) Read(static_cast<size_t>(-1));
    whole_ = true;
    return bytes_ ? &*bytes_ : nullptr;
}

std::string_view CsvReadBack::Start(size_t most) {
    if (!bytes_ && !whole_) Read(most);
    return bytes_ ? std::string_view(*bytes_) : std::string_view();
}

void CsvReadBack::Read(size_t most) {
    bytes_.reset();
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    std::string read, error;
    if (ReadCsvInput(path_, read, error, most)) bytes_ = std::move(read);
}
