#include "CsvReadBack.h"

#include <filesystem>
#include <system_error>

#include "CsvInput.h"
#include "Utf8Path.h"

CsvReadBack::CsvReadBack(std::string path, std::optional<std::string> passed)
    : m_path(std::move(path)), m_bytes(std::move(passed)), m_whole(m_bytes.has_value()) {}

const std::string* CsvReadBack::All() {
    if (!m_whole) Read(static_cast<size_t>(-1));
    m_whole = true;
    return m_bytes ? &*m_bytes : nullptr;
}

std::string_view CsvReadBack::Start(size_t most) {
    if (!m_bytes && !m_whole) Read(most);
    return m_bytes ? std::string_view(*m_bytes) : std::string_view();
}

void CsvReadBack::Read(size_t most) {
    m_bytes.reset();
    std::error_code error;
    if (!std::filesystem::is_regular_file(Utf8Path(m_path), error)) return;
    std::string read, problem;
    if (ReadCsvInput(m_path, read, problem, most)) m_bytes = std::move(read);
}
