#include <fcntl.h>
#include <unistd.h>

#include "HostPlatform.h"

namespace hostplatform {

Arguments::Arguments(int argc, char** argv) : texts_(argv, argv + argc) {
    for (auto& text : texts_) pointers_.push_back(text.data());
    pointers_.push_back(nullptr);
}

void PrepareConsole() {}

int OpenForReading(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

int StandardInput() { return STDIN_FILENO; }

}  // namespace hostplatform
