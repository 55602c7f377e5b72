/*
 * Keeps the CSV bytes of an operation for later reading: bytes passed in memory count as whole
 * from the start, otherwise a regular file is read through ReadCsvInput up to a byte limit. All
 * and Start both go through AtLeast, which reads again only while the held bytes are not whole and
 * shorter than asked. m_whole is also set when the file can't be read, so a failed read is never
 * retried.
 */
#include "CsvReadBack.h"

#include <filesystem>
#include <system_error>

#include "CsvInput.h"
#include "Utf8Path.h"

CsvReadBack::CsvReadBack(std::string path, std::optional<std::string> passed)
    : m_path(std::move(path)), m_bytes(std::move(passed)), m_whole(m_bytes.has_value()) {}

const std::string* CsvReadBack::All() { return AtLeast(static_cast<size_t>(-1)); }

const std::string* CsvReadBack::AtLeast(size_t most) {
    if (!m_whole && (!m_bytes || m_bytes->size() < most)) Read(most);
    return m_bytes ? &*m_bytes : nullptr;
}

std::string_view CsvReadBack::Start(size_t most) {
    const std::string* bytes = AtLeast(most);
    return bytes != nullptr ? std::string_view(*bytes) : std::string_view();
}

void CsvReadBack::Read(size_t most) {
    m_bytes.reset();
    m_whole = true;  // unless a part of the file is read below
    std::error_code error;
    if (!std::filesystem::is_regular_file(Utf8Path(m_path), error)) return;
    std::string read, problem;
    if (!ReadCsvInput(m_path, read, problem, most)) return;
    // Fewer bytes than asked means the read met the end: with most 4096, a 1000-byte file is
    // whole, while exactly 4096 bytes may be a cut start.
    m_whole = read.size() < most;
    m_bytes = std::move(read);
}
