#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/CLCValidResult.h"
#include "validation/ErrorColumnSet.h"
#include "validation/RuleResult.h"

class CLCAccCsvAccReport;

// The built-in rules of a year-end balance certificate that look at more than one column or
// record: records sharing a debtor grouping code must agree and be few enough, the from and to
// year-months must be real era year-months in order, and the joint-debtor and prepaid-rent flags
// must match the columns they govern. Columns are fixed 1-based numbers. Findings are collected in
// a private list that the caller hands to the error store after the last record.
//
// For each record the caller runs ValidateInterRecord (only when the record has no error yet),
// then ValidateInterColumn1, ValidateInterColumn2 and ValidateInterColumn3 in this order: the last
// two use the error columns that ValidateInterColumn1 took for the record.
class CLCAccValidInterrelatedCob {
public:
    CLCAccValidInterrelatedCob();
    virtual ~CLCAccValidInterrelatedCob();

    CLCAccValidInterrelatedCob(const CLCAccValidInterrelatedCob&) = delete;
    CLCAccValidInterrelatedCob& operator=(const CLCAccValidInterrelatedCob&) = delete;

    // The grouping rules: count of records per grouping code (limit: the definition's maxOccurs)
    // and agreement of the group-constant columns. 0, 1 on an internal failure, or the id of the
    // last finding (HCD6137E, else HCD6136E).
    RuleResult ValidateInterRecord(CLCAccCsvAccReport* report, int32_t row, int32_t limit);
    // Takes the record's error columns from the error store, then checks the from and to
    // year-months (HCD6052E) and their order (HCD6053E).
    RuleResult ValidateInterColumn1(CLCAccCsvAccReport* report, int32_t row);
    // The joint-debtor flag against joint debtors 1 to 5 (HCD6140E, HCD6145E).
    RuleResult ValidateInterColumn2(CLCAccCsvAccReport* report, int32_t row);
    // The prepaid-rent flag against the loan amount (HCD6142E, HCD6147E).
    RuleResult ValidateInterColumn3(CLCAccCsvAccReport* report, int32_t row);

    // Whether the 1-based column is free of errors in the error columns of the current record.
    bool NoError(int32_t column) const;
    bool AnError(int32_t column) const;
    // Whether any listed column has an error; the list ends at its end or at the first -1.
    bool AnError(std::initializer_list<int32_t> columns) const;

    // The deferred findings (row 1-based, column 1-based). The caller asks HasError on it, hands
    // its entries to the error store with AddErrors after the last record, and empties it with
    // ClearEntries when the run is cancelled.
    CLCValidResult& DeferredErrors() { return deferredErrors; }
    const CLCValidResult& DeferredErrors() const { return deferredErrors; }

private:
    CLCValidResult deferredErrors;
    std::map<std::string, std::vector<std::string>> groupValues;
    std::map<std::string, int32_t> groupCounts;
    // The columns of the record's error entries (non-warning) as a set, and whether there is any.
    ErrorColumnSet errorColumnSet;
    int32_t hasError = 0;
    std::vector<int32_t> errorColumnList;  // scratch of ErrorColumnSet::AssignRow
};
