#include "platform/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

void WriteAll(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
}

// A file made by this user for itself: regular, owned by this user and reachable by no other
// name (a hard link planted beforehand would add one).
bool IsOwnPrivateFile(const struct stat& info) {
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1;
}

}  // namespace

namespace privatefile {

bool Append(const std::string& path, std::string_view bytes) {
    // O_NOFOLLOW: a symbolic link under the name is not followed. O_NONBLOCK: a FIFO without a
    // reader does not block the open (and is refused below).
    const int fd = ::open(
        path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat info {};
    const bool own = ::fstat(fd, &info) == 0 && IsOwnPrivateFile(info);
    if (own) WriteAll(fd, bytes);
    ::close(fd);
    return own;
}

}  // namespace privatefile
