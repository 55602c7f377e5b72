#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "common/DocumentKind.h"
#include "common/StepResult.h"
#include "validation/CLCAccValidItem.h"
#include "validation/RuleResult.h"

class CLCXDom;
class CLCAccCsvAccReport;

// An ordered list of rules run against one value. Filled either from a built-in argument rule
// set (to check one call argument) or from the `valid` elements of one item of a validation
// definition (to check that item's column of every record).
class CLCAccValidator {
public:
    // The built-in argument rule sets; numbers 5 and 7 are not sets.
    enum ArgumentRuleSet : int {
        CsvFilePath = 1,
        DocumentTypeCode = 2,
        FormVersion = 3,
        ValidationDefinitionFile = 4,
        TemplateDefinitionFile = 6,
        PropertyFolder = 8,
        SoftwareName = 9,
        CreatorName = 10,
        OutputFolder = 11,
    };

    CLCAccValidator();
    virtual ~CLCAccValidator();

    CLCAccValidator(const CLCAccValidator&) = delete;
    CLCAccValidator& operator=(const CLCAccValidator&) = delete;

    // Deletes every rule.
    void Clear();

    // Selects the code list of the DocumentTypeCode set ("385" or "001").
    void SetDocumentKind(DocumentKind kind) { documentKind = kind; }

    // Argument form: builds the rules of a numbered set (column -1, no conditions). 1 success;
    // 0 for a number that is not a set (HCD6000E recorded, trace entry).
    StepResult Initialize(int ruleSet);

    // Definition form: the parser's cursor is on an `item` element; reads its `valid` children
    // (and their `outer` children) into rules. `defaultColumn` is the item's 0-based column (-1
    // when none); `csvReport` is stored into every main rule. The cursor ends on the item.
    // 1 success, 0 failure (HCD6000E recorded).
    StepResult Initialize(int32_t defaultColumn, CLCXDom* parser, CLCAccCsvAccReport* csvReport);

    // The parser's cursor is on a `valid` element: reads its `outer` children into condition
    // rules of `rule`. The cursor ends on the `valid` element. 1 success, 0 failure.
    StepResult SetUpOuter(CLCXDom* parser, CLCAccValidItem* rule);

    // Checks a call argument with every rule in order; a finding is recorded at row 99999 and the
    // given column (the argument's position). Returns 0 or the first nonzero rule result.
    RuleResult Validate(std::u16string_view value, int32_t column);

    // Checks one record (0-based index) with every rule in order; returns 0 or the first nonzero
    // rule result (warnings do not stop the list).
    RuleResult ValidateCsv(CLCAccCsvAccReport* report, int32_t recordIndex);

    // Appends a rule (taking ownership); for callers that assemble a validator themselves.
    void AddItem(std::unique_ptr<CLCAccValidItem> rule);

    const std::vector<std::unique_ptr<CLCAccValidItem>>& GetItems() const { return items; }
    DocumentKind GetDocumentKind() const { return documentKind; }

private:
    std::vector<std::unique_ptr<CLCAccValidItem>> items;
    DocumentKind documentKind = DocumentKind::SpecificAccount;
};
