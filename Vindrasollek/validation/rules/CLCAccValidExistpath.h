#pragma once

#include <string>
#include <string_view>

#include "validation/CLCAccValidItem.h"

// "existPath" (arguments only): mode "file" needs an existing, readable, non-empty file; "dir"
// an existing path; "dir2" a folder in which a file can be created (a trial file is created and
// always deleted again).
class CLCAccValidExistpath : public CLCAccValidItem {
public:
    CLCAccValidExistpath(int32_t column, int32_t messageId, std::u16string_view mode);

    using CLCAccValidItem::_validate;
    RuleResult _validate(std::u16string_view value) override;

    // Fallback of the writable-folder test: tries the names __0 ... __f, _10 ... _ff, 100 ... 3e7
    // in the folder, creates the first that does not exist and stores its path (UTF-8) in
    // `createdPath`. False when none could be created.
    static bool GetTempFileNameWEx(const std::string& folder, std::string& createdPath);

private:
    enum class Mode { File, Dir, Dir2, Unknown };

    RuleResult CheckFile(const std::string& path) const;
    RuleResult CheckDir(const std::string& path) const;
    RuleResult CheckDir2(const std::string& path) const;

    std::u16string m_mode;
    Mode m_modeKind;
    std::string m_pathBuffer;  // UTF-8 path, reused
};
