#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "diagnostics/CLCValidResult.h"
#include "validation/ErrorColumnSet.h"
#include "validation/RuleResult.h"

class CLCAccCsvAccReport;

// The built-in rules of a specific-account report that relate several columns of one record
// (totals, differences, amounts a withholding account must fill in, tax ceilings) and several
// records of one account holder (record count per holder, totals equal across the holder).
// Columns are named by their fixed 1-based numbers; the 198-column and the 224-column form differ
// in some rules. Findings are collected in a private list that the caller hands to the error
// store after the last record.
class CLCAccValidInterrelated {
public:
    CLCAccValidInterrelated();
    virtual ~CLCAccValidInterrelated();

    CLCAccValidInterrelated(const CLCAccValidInterrelated&) = delete;
    CLCAccValidInterrelated& operator=(const CLCAccValidInterrelated&) = delete;

    // Selects the form: 198 columns, or the longer form for any other count. Called once with
    // the column count of the loaded definition, before the first record.
    void SetColumnNum(int32_t columnNum);

    // The sum rules (warnings HCD6089W), checked once per holder: 0, or 1 on an internal failure.
    // holderKey is the text MakeGroupCodeValidateRecordCount made for this record, or empty.
    RuleResult ValidateInterColumn1(CLCAccCsvAccReport* report, int32_t recordIndex,
                                    std::string_view holderKey);
    // The cross-column rules of one record (kind of account, transfers, dividends): 0, 1 on an
    // internal failure, or the message id of the last finding.
    RuleResult ValidateInterColumn2(CLCAccCsvAccReport* report, int32_t recordIndex);

    // Builds the holder key of the record into holderKey and counts the record for its holder;
    // beyond limit records (the definition's maxOccurs) the record gets HCD6122W. 0, or 1 on an
    // internal failure.
    RuleResult MakeGroupCodeValidateRecordCount(CLCAccCsvAccReport* report, int32_t recordIndex,
                                                std::string& holderKey, uint32_t limit);
    // Compares the holder's same-value columns with the holder's first checked record (the first
    // checked record stores them): 0, 1 on an internal failure, or in the 224-column form the id
    // of HCD6151E when a difference was found (the 198-column form reports warnings only).
    RuleResult ValidateInterRecord(CLCAccCsvAccReport* report, int32_t recordIndex,
                                   std::string_view holderKey);

    // The deferred findings (row 1-based, column 1-based). The caller asks HasError on it, hands
    // its entries to the error store with AddErrors after the last record, and empties it with
    // ClearEntries when the run is cancelled.
    CLCValidResult& DeferredErrors() { return deferredErrors; }
    const CLCValidResult& DeferredErrors() const { return deferredErrors; }

    // Highest column number any rule names.
    static constexpr int32_t kMaxRuleColumn = 224;

private:
    // What the per-record caches hold for one column or group.
    struct AmountSlot {
        bool cached = false;
        bool present = false;
        int64_t value = 0;
    };
    enum class Tri : uint8_t { Unknown, False, True };

    void ResetRecordState(CLCAccCsvAccReport* report, int32_t recordIndex);
    // The text of a 1-based column of the current record; empty when the cell is missing.
    std::string_view CellText(int32_t column) const;

    // Values of the current record (csvReport at row); columns 1-based.
    const AmountSlot& GetAmount(int32_t column);
    int64_t GetAmountOrZero(int32_t column);
    bool FlagIsOn(int32_t column);
    bool FlagIsOff();
    bool Withholding();  // column 27 (源泉徴収の選択) is 1
    bool AnyTransfer();  // some transfer amount is not zero
    bool AnyDividend();  // some dividend amount of the form is not zero
    bool ItAmountExists(int32_t column);
    bool ItAmountDoesNotExist(int32_t column);
    bool ItAmountExistsWithoutZero(int32_t column);
    bool ItAmountDoesNotExistOrZeroExist();
    bool ItAmount_EQ_0(int32_t column);
    bool ItAmount_GT_0(int32_t column);
    bool ItAmount_LT_0();
    bool ItAmount_LE_0();
    bool AnyAmountExists(int32_t group);
    bool AnyAmountExistsOrZeroExists(int32_t group);
    bool AmountA_LE_AmountB(int32_t a, int32_t b);
    bool AmountA_LT_AmountB(double rate, int32_t a, int32_t b);

    // Whether a column, or any column of a group, is among the record's error columns.
    bool NoError(int32_t column) const;
    bool NoErrorGroup(int32_t group) const;
    bool AnError(int32_t column) const;
    // Stand for a group in a list of columns that must be free of errors: T for the transfer
    // amounts, D for the dividend amounts of the form.
    static constexpr int32_t T = -1;
    static constexpr int32_t D = -2;
    // Columns and groups, ended by 0 when fewer than nine.
    using CleanColumns = std::array<int32_t, 9>;
    // None of the listed columns or groups has an error.
    bool NoErrors(const CleanColumns& columnsAndGroups) const;

    // The forms a cross-column rule applies to.
    enum class Form : uint8_t { Any, Only198, Longer };
    // One cross-column rule: in a form it applies to, when none of `clean` has an error and the
    // record `breaks` it, the record gets finding `messageId` at `column`.
    struct CrossRule {
        Form form;
        CleanColumns clean;
        bool (*breaks)(CLCAccValidInterrelated& record);
        int32_t messageId;
        int32_t column;
    };
    // Rules checked together; an amount that is no integer ends the chain as an internal failure,
    // traced under functionName, and the findings reported before it stay.
    struct RuleChain {
        const char* functionName;
        std::span<const CrossRule> rules;
    };
    static const CrossRule kAccountKindRules[];
    static const CrossRule kTransferRules[];
    static const CrossRule kDividendRules[];
    static const RuleChain kCrossRuleChains[3];
    // Checks the chain's rules in order; last receives each finding's message id. false after an
    // internal failure.
    bool RunChain(const RuleChain& chain, RuleResult& last);

    void Report(int32_t messageId, int32_t column, RuleResult& last);
    const std::vector<int32_t>& Group(int32_t group) const;

    CLCValidResult deferredErrors;
    // A same-value column of a holder's first checked record, converted when it was stored.
    struct StoredAmount {
        bool converted = false;  // false: the text was not an integer
        int64_t value = 0;
    };
    // By holder key, hashed; looked up with the key as a view.
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const {
            return std::hash<std::string_view>{}(key);
        }
    };
    std::unordered_map<std::string, std::vector<StoredAmount>, KeyHash, std::equal_to<>>
        holderValues;
    std::unordered_map<std::string, uint32_t, KeyHash, std::equal_to<>> holderCounts;
    CLCAccCsvAccReport* csvReport = nullptr;
    int32_t row = 0;
    // The set of the record's error columns (those of its column findings) for the cross-column
    // rules, and whether there is any.
    ErrorColumnSet errorColumnSet;
    bool anyErrorColumn = false;
    std::vector<int32_t> errorColumnList;  // scratch of ErrorColumnSet::AssignRow
    std::array<Tri, kMaxRuleColumn + 1> flagCache{};
    std::array<Tri, 3> anyAmountCache{};
    std::array<Tri, 3> anyAmountOrZeroCache{};
    std::array<AmountSlot, kMaxRuleColumn + 1> amountCache{};
    int32_t columnNum = 0;
    bool is198Columns = false;
    bool hasExtraColumns = false;
};
