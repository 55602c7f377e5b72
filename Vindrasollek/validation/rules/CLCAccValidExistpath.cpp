#include "validation/rules/CLCAccValidExistpath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "diagnostics/CLCDebugDump.h"
#include "diagnostics/MessageCatalog.h"
#include "platform/CodePage.h"
#include "validation/RuleTrace.h"

namespace {

constexpr const char* kFunction = "CLCAccValidExistpath::_validate";

bool PathExists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// Deletes the trial file when the check ends, whichever way it ends.
class TrialFile {
public:
    ~TrialFile() {
        if (!path.empty()) ::unlink(path.c_str());
    }
    std::string path;
};

}  // namespace

CLCAccValidExistpath::CLCAccValidExistpath(int32_t column, int32_t messageId,
                                           std::u16string_view mode)
    : CLCAccValidItem(column, messageId), mode(mode) {
    if (mode == u"file") {
        modeKind = Mode::File;
    } else if (mode == u"dir") {
        modeKind = Mode::Dir;
    } else if (mode == u"dir2") {
        modeKind = Mode::Dir2;
    } else {
        modeKind = Mode::Unknown;
    }
}

RuleResult CLCAccValidExistpath::_validate(std::u16string_view value) {
    try {
        if (value.empty()) return kPass;
        pathBuffer.clear();
        codepage::AppendWideToUtf8(value, pathBuffer);
        switch (modeKind) {
            case Mode::File:
                return CheckFile(pathBuffer);
            case Mode::Dir:
                return CheckDir(pathBuffer);
            case Mode::Dir2:
                return CheckDir2(pathBuffer);
            case Mode::Unknown:
                break;
        }
        VS_TRACE(kFunction, kTraceUnexpected);
        return kInternalFailure;
    } catch (...) {
        VS_TRACE(kFunction, kTraceUnexpected);
        return kInternalFailure;
    }
}

RuleResult CLCAccValidExistpath::CheckFile(const std::string& path) const {
    const RuleResult failure = MessageIdOr(msg::HCD6013E);
    struct stat info;
    // A folder cannot be opened as a file.
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return failure;
    // Non-blocking, so that a FIFO cannot hang the check; it then fails as an empty file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return failure;
    struct stat opened;
    const bool nonEmpty =
        ::fstat(fd, &opened) == 0 && !S_ISDIR(opened.st_mode) && opened.st_size != 0;
    ::close(fd);
    return nonEmpty ? kPass : failure;
}

RuleResult CLCAccValidExistpath::CheckDir(const std::string& path) const {
    // Any existing path passes, a file of that name too.
    return PathExists(path) ? kPass : MessageIdOr(msg::HCD6016E);
}

RuleResult CLCAccValidExistpath::CheckDir2(const std::string& path) const {
    TrialFile trial;
    // The system picks a free name in the folder and creates the file.
    std::string pattern = path + "/XXXXXX.tmp";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemps(name.data(), 4);
    if (fd >= 0) {
        ::close(fd);
        trial.path.assign(name.data());
        return kPass;
    }
    if (GetTempFileNameWEx(path, trial.path)) return kPass;
    return MessageIdOr(msg::HCD6018E);
}

bool CLCAccValidExistpath::GetTempFileNameWEx(const std::string& folder, std::string& createdPath) {
    try {
        std::string candidate;
        for (unsigned i = 0; i < 1000; ++i) {
            // Three-character names up to 0xfff: "__" + one hex digit, "_" + two, then three.
            char name[16];
            const char* prefix = i < 16 ? "__" : (i < 256 ? "_" : "");
            std::snprintf(name, sizeof name, "%s%x", prefix, i);
            candidate = folder;
            candidate += '/';
            candidate += name;
            if (PathExists(candidate)) continue;
            // O_EXCL: a file that appeared since the test above is left alone, never replaced.
            const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0) continue;
            ::close(fd);
            createdPath = candidate;
            return true;
        }
        return false;
    } catch (...) {
        VS_TRACE("CLCAccValidExistpath::GetTempFileNameWEx", kTraceUnexpected);
        return false;
    }
}
