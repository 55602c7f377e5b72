#pragma once

// A fresh folder of its own under the temporary folder for one test, removed with everything in
// it when the object goes, and the paths in it in the forms the tests need: std::filesystem for
// the test's own reading and writing, UTF-16 for the component's calls.

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/CodePage.h"

namespace support {

namespace fs = std::filesystem;

// A path from UTF-8 text; a plain std::string would be read in the ANSI code page on Windows.
inline fs::path Utf8Path(std::string_view utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A path as the component's calls take it.
inline std::u16string Wide(const fs::path& path) { return codepage::Utf8ToWide(Utf8(path)); }

// The UTF-8 names of the entries of a folder, sorted.
inline std::vector<std::string> FileNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(Utf8(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline void WriteBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TempDir {
public:
    // The folder's name starts with `prefix`; a random part keeps parallel tests apart.
    explicit TempDir(std::string_view prefix = "vs_test") {
        static std::atomic<unsigned> counter{0};
        std::random_device random;
        const fs::path base = fs::temp_directory_path();
        do {
            m_path = base / (std::string(prefix) + "_" + std::to_string(random()) + "_" +
                             std::to_string(counter++));
        } while (!fs::create_directories(m_path));
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return m_path; }
    std::u16string wide() const { return Wide(m_path); }
    // The UTF-16 path of an entry of the folder.
    std::u16string PathOf(std::string_view name) const { return Wide(m_path / Utf8Path(name)); }
    // Writes the bytes into the named file and returns its UTF-16 path.
    std::u16string Write(std::string_view name, std::string_view bytes) const {
        WriteBytes(m_path / Utf8Path(name), bytes);
        return PathOf(name);
    }
    // A folder inside, created when missing.
    fs::path Sub(std::string_view name) const {
        const fs::path folder = m_path / Utf8Path(name);
        fs::create_directories(folder);
        return folder;
    }
    std::vector<std::string> Files() const { return FileNames(m_path); }

private:
    fs::path m_path;
};

}  // namespace support
