#pragma once

// Helpers shared by the fuzz targets: a file that holds the current input (the readers of the
// component take paths), and the check that stops the run when a property of the component does
// not hold.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "diagnostics/CLCValidResult.h"

namespace fuzzsupport {

// Stops the run with a message when a property does not hold; libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                          \
    do {                                                                               \
        if (!(condition)) {                                                            \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__,  \
                         #condition);                                                  \
            std::abort();                                                              \
        }                                                                              \
    } while (0)

// A file in memory (memfd) reachable by the path /proc/self/fd/<n>, rewritten for each input.
// Created once per process: the readers open the path afresh, so each read starts at offset 0.
class MemoryFile {
public:
    explicit MemoryFile(const char* name) {
        m_fd = memfd_create(name, 0);
        if (m_fd < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        m_path = u"/proc/self/fd/";
        for (char c : std::to_string(m_fd)) m_path.push_back(static_cast<char16_t>(c));
    }
    ~MemoryFile() { close(m_fd); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    void Write(std::string_view bytes) {
        if (ftruncate(m_fd, 0) != 0) std::abort();
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = pwrite(m_fd, bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(done));
            if (n <= 0) std::abort();
            done += static_cast<size_t>(n);
        }
    }
    const std::u16string& Path() const { return m_path; }

private:
    int m_fd = -1;
    std::u16string m_path;
};

// Every input starts with an empty process-wide error store.
inline void ResetStore() { CLCValidResult::DeleteInstance(); }

}  // namespace fuzzsupport
