#include "validation/rules/CLCAccValidExistpath.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "diagnostics/InternalError.h"
#include "diagnostics/MessageCatalog.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"

namespace {

constexpr const char* kFunction = "CLCAccValidExistpath::_validate";

bool PathExists(const std::string& path) { return fsys::Exists(path.c_str()); }

// Deletes the trial file when the check ends, whichever way it ends.
class TrialFile {
public:
    ~TrialFile() {
        if (!path.empty()) fsys::Remove(path.c_str());
    }
    std::string path;
};

}  // namespace

CLCAccValidExistpath::CLCAccValidExistpath(int32_t column, int32_t messageId,
                                           std::u16string_view mode)
    : CLCAccValidItem(column, messageId), m_mode(mode) {
    if (mode == u"file") {
        m_modeKind = Mode::File;
    } else if (mode == u"dir") {
        m_modeKind = Mode::Dir;
    } else if (mode == u"dir2") {
        m_modeKind = Mode::Dir2;
    } else {
        m_modeKind = Mode::Unknown;
    }
}

RuleResult CLCAccValidExistpath::_validate(std::u16string_view value) {
    try {
        if (value.empty()) return kPass;
        m_pathBuffer.clear();
        codepage::AppendWideToUtf8(value, m_pathBuffer);
        switch (m_modeKind) {
            case Mode::File:
                return CheckFile(m_pathBuffer);
            case Mode::Dir:
                return CheckDir(m_pathBuffer);
            case Mode::Dir2:
                return CheckDir2(m_pathBuffer);
            case Mode::Unknown:
                break;
        }
        internalerror::Trace(kFunction, internalerror::kUnexpected);
        return kInternalFailure;
    } catch (...) {
        internalerror::Trace(kFunction, internalerror::kUnexpected);
        return kInternalFailure;
    }
}

RuleResult CLCAccValidExistpath::CheckFile(const std::string& path) const {
    const RuleResult failure = MessageIdOr(msg::HCD6013E);
    // A folder cannot be opened as a file.
    if (fsys::IsDirectory(path.c_str())) return failure;
    // Non-blocking, so that a FIFO cannot hang the check; it then fails as an empty file.
    fsys::File file(path.c_str(), fsys::File::Mode::ReadNonBlocking);
    if (!file.IsOpen()) return failure;
    const std::optional<uint64_t> size = file.Size();
    const bool nonEmpty = !file.IsDirectory() && size && *size != 0;
    return nonEmpty ? kPass : failure;
}

RuleResult CLCAccValidExistpath::CheckDir(const std::string& path) const {
    // Any existing path passes, a file of that name too.
    return PathExists(path) ? kPass : MessageIdOr(msg::HCD6016E);
}

RuleResult CLCAccValidExistpath::CheckDir2(const std::string& path) const {
    TrialFile trial;
    // The system picks a free name in the folder and creates the file.
    if (fsys::CreateUniqueFile(path, trial.path)) return kPass;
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
            if (!fsys::File(candidate.c_str(), fsys::File::Mode::CreateNew).IsOpen()) continue;
            createdPath = candidate;
            return true;
        }
        return false;
    } catch (...) {
        internalerror::Trace("CLCAccValidExistpath::GetTempFileNameWEx",
                             internalerror::kUnexpected);
        return false;
    }
}
