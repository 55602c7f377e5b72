/*
 * Gives the host's platform calls their Linux form: the arguments as given with a trailing null
 * pointer, no console setup, and raw descriptors.
 */
#include <fcntl.h>
#include <unistd.h>

#include "HostPlatform.h"

namespace hostplatform {

Arguments::Arguments(int argc, char** argv) : m_texts(argv, argv + argc) {
    for (auto& text : m_texts) m_pointers.push_back(text.data());
    m_pointers.push_back(nullptr);
}

void PrepareConsole() {}

int OpenForReading(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

int StandardInput() { return STDIN_FILENO; }

}  // namespace hostplatform
