#include "CsvReadBack.h"

#include <filesystem>
#include <system_error>

#include "CsvInput.h"
#include "Utf8Path.h"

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
    std::error_code error;
    if (!std::filesystem::is_regular_file(Utf8Path(path_), error)) return;
    std::string read, problem;
    if (ReadCsvInput(path_, read, problem, most)) bytes_ = std::move(read);
}
