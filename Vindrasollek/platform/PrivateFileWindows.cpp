#include "platform/FileSystem.h"
#include "platform/PrivateFile.h"

namespace privatefile {

// The user's temporary folder on Windows is the user's own; the file is still opened without
// following a reparse point and written only when it is a regular disk file.
bool Append(const std::string& path, std::string_view bytes) {
    fsys::File file(path.c_str(), fsys::File::Mode::AppendLog);
    if (!file.IsOpen() || !file.IsRegularFile()) return false;
    file.WriteAll(bytes.data(), bytes.size());
    return true;
}

}  // namespace privatefile
