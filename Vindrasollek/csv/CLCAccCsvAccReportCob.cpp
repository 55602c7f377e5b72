#include "csv/CLCAccCsvAccReportCob.h"

#include <string>

#include "diagnostics/CLCDebugDump.h"
#include "diagnostics/MessageCatalog.h"

namespace {

constexpr const char16_t* kUnexpected = u"想定しないエラーが発生しました。";

void UnexpectedError(const char* functionName) {
    CLCValidResult::GetInstance()->SetUnexpectedError();
    VS_TRACE(functionName, kUnexpected);
}

}  // namespace

CLCAccCsvAccReportCob::CLCAccCsvAccReportCob() = default;

CLCAccCsvAccReportCob::~CLCAccCsvAccReportCob() = default;

int CLCAccCsvAccReportCob::ValidateRecord(const CsvColumns& columns) {
    static constexpr const char* kFunction = "CLCAccCsvAccReportCob::ValidateRecord";
    try {
        int result = 0;
        if (CheckEmptyLineAndLimit(columns, kFunction, &result)) return result;

        const int32_t number = GetRecordNum() + 1;
        const auto fail = [&](uint32_t level, int32_t messageId, int32_t column) {
            levelResults[level - kFirstLevel].AddError(messageId, number, column);
            checkLevel = level;
            return 1;
        };
        const std::string_view kind = columns.View(0);
        if (checkLevel > 2 && kind.empty()) return fail(2, msg::HCD6133E, 1);
        if (checkLevel > 3 && kind != formKind) return fail(3, msg::HCD6134E, 1);
        if (checkLevel > 4 && columns.Count() != columnNum) return fail(4, msg::HCD6029E, 0);
        return 1;
    } catch (...) {
        UnexpectedError(kFunction);
        return 0;
    }
}

int CLCAccCsvAccReportCob::ValidateCsv() {
    static constexpr const char* kFunction = "CLCAccCsvAccReportCob::ValidateCsv";
    try {
        for (const CLCValidResult& level : levelResults) {
            if (!level.HasError()) continue;
            const ErrorEntry& entry = level.Entries().front();
            CLCValidResult::GetInstance()->AddError(entry.messageId, entry.row, entry.column);
            const std::u16string text(MessageText(entry.messageId));
            VS_TRACE(kFunction, text.c_str());
            return 0;
        }
        return 1;
    } catch (...) {
        UnexpectedError(kFunction);
        return 0;
    }
}
