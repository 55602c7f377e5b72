/*
 * Fills a validator's ordered rule list in one of two ways: from a built-in table of argument
 * rules, or by walking a definition's `valid` and `outer` elements with the CLCXDom cursor. It
 * then runs the rules in order, stopping at the first nonzero result. Each Initialize first clears
 * the list. Both definition-reading methods step the cursor down into the children and back up to
 * the element they started on. Rule objects come only from CLCAccValidItem::CreateItem, which
 * records its own failures.
 */
#include "validation/CLCAccValidator.h"

#include <span>
#include <string>

#include "common/CLCXDom.h"
#include "csv/CLCAccCsvAccReport.h"
#include "diagnostics/CLCValidResult.h"
#include "diagnostics/InternalError.h"
#include "diagnostics/MessageCatalog.h"
#include "validation/NumberText.h"

namespace {

// Row reported for findings about a call argument.
constexpr int32_t kArgumentRow = 99999;

// One rule of a built-in argument set.
struct ArgumentRule {
    // Passed unchanged to CreateItem as the rule keyword.
    const char16_t* keyword;
    const char16_t* value;
    // Only the length rules of these tables set it; min is always passed empty.
    const char16_t* max;
    // Already a resolved id, so building a rule needs no catalogue lookup.
    int32_t messageId;
};

// The built-in argument rule sets, rules in evaluation order.
constexpr ArgumentRule kCsvFilePathRules[] = {
    {u"exist", u"", u"", msg::HCD6010E},
    {u"extension", u".csv .CSV .txt .TXT", u"", msg::HCD6012E},
    {u"existPath", u"file", u"", msg::HCD6013E},
};
// Chosen for DocumentKind::SpecificAccount; the next table is used for every other kind.
constexpr ArgumentRule kReportTypeRules[] = {{u"contain", u"385", u"", msg::HCD6072E}};
constexpr ArgumentRule kCertificateTypeRules[] = {{u"contain", u"001", u"", msg::HCD6135E}};
constexpr ArgumentRule kFormVersionRules[] = {{u"exist", u"", u"", msg::HCD6073E}};
// Shared by ValidationDefinitionFile and TemplateDefinitionFile.
constexpr ArgumentRule kDefinitionFileRules[] = {{u"existPath", u"file", u"", msg::HCD6020E}};
constexpr ArgumentRule kPropertyFolderRules[] = {
    {u"exist", u"", u"", msg::HCD6011E},
    {u"existPath", u"dir", u"", msg::HCD6020E},
};
// The list stops at the first nonzero result, so the order decides which message a bad argument
// gets.
constexpr ArgumentRule kSoftwareNameRules[] = {
    {u"exist", u"", u"", msg::HCD6031E},
    {u"tvnString", u"", u"", msg::HCD6017E},
    {u"length", u"", u"30", msg::HCD6032E},
};
constexpr ArgumentRule kCreatorNameRules[] = {
    {u"tvnString", u"", u"", msg::HCD6017E},
    {u"length", u"", u"100", msg::HCD6066E},
};
constexpr ArgumentRule kOutputFolderRules[] = {
    {u"existPath", u"dir", u"", msg::HCD6016E},
    {u"existPath", u"dir2", u"", msg::HCD6018E},
};

// The attributes of a `valid` or `outer` element that build a rule.
struct RuleAttributes {
    // The rule keyword handed to CreateItem.
    std::u16string id;
    std::u16string value;
    std::u16string min;
    std::u16string max;
    int32_t messageId = 0;
    int32_t column = 0;  // 1-based as written; below 1 when absent or not a number
};

// Reads from the element under the cursor without moving it.
RuleAttributes ReadRuleAttributes(const CLCXDom& parser) {
    RuleAttributes attributes;
    attributes.id = parser.GetAttribute(u"id");
    attributes.value = parser.GetAttribute(u"value");
    attributes.min = parser.GetAttribute(u"min");
    attributes.max = parser.GetAttribute(u"max");
    // The code is resolved here, once, so that checking a record involves no lookup.
    attributes.messageId = MessageIdFromCode(parser.GetAttribute(u"messageId"));
    attributes.column = numbertext::LeadingNumber(parser.GetAttribute(u"column"));
    return attributes;
}

}  // namespace

CLCAccValidator::CLCAccValidator() = default;

CLCAccValidator::~CLCAccValidator() = default;

// Destroys the rule objects, including their conditions.
void CLCAccValidator::Clear() { items.clear(); }

void CLCAccValidator::AddItem(std::unique_ptr<CLCAccValidItem> rule) {
    if (rule) items.push_back(std::move(rule));
}

// Because the list is cleared first, a failed call always leaves it empty. The DocumentTypeCode
// table is picked from documentKind at call time, so SetDocumentKind must be called before this.
// Each rule gets column -1. For example, ruleSet 5 falls into the default branch and returns 0.
int CLCAccValidator::Initialize(int ruleSet) {
    constexpr const char* kFunction = "CLCAccValidator::Initialize";
    Clear();
    try {
        std::span<const ArgumentRule> rules;
        switch (ruleSet) {
            case CsvFilePath:
                rules = kCsvFilePathRules;
                break;
            case DocumentTypeCode:
                rules = documentKind == DocumentKind::SpecificAccount ? kReportTypeRules
                                                                      : kCertificateTypeRules;
                break;
            case FormVersion:
                rules = kFormVersionRules;
                break;
            case ValidationDefinitionFile:
            case TemplateDefinitionFile:
                rules = kDefinitionFileRules;
                break;
            case PropertyFolder:
                rules = kPropertyFolderRules;
                break;
            case SoftwareName:
                rules = kSoftwareNameRules;
                break;
            case CreatorName:
                rules = kCreatorNameRules;
                break;
            case OutputFolder:
                rules = kOutputFolderRules;
                break;
            default:
                internalerror::Record(kFunction);
                return 0;
        }
        for (const ArgumentRule& rule : rules) {
            std::unique_ptr<CLCAccValidItem> item = CLCAccValidItem::CreateItem(
                rule.keyword, -1, rule.value, u"", rule.max, rule.messageId);
            // CreateItem has already recorded the failure; clearing avoids leaving a partial set
            // behind.
            if (!item) {
                Clear();
                return 0;
            }
            items.push_back(std::move(item));
        }
        return 1;
    } catch (...) {
        Clear();
        internalerror::Record(kFunction);
        return 0;
    }
}

int CLCAccValidator::Initialize(int32_t defaultColumn, CLCXDom* parser,
                                CLCAccCsvAccReport* csvReport) {
    constexpr const char* kFunction = "CLCAccValidator::Initialize";
    Clear();
    if (parser == nullptr) {
        internalerror::Record(kFunction);
        return 0;
    }
    try {
        // Nonzero means the item has no children; the cursor has not moved, so there is nothing to
        // undo.
        if (parser->MoveToFirstChild() != 0) return 1;  // no child element: no rules
        int result = 1;
        do {
            // A `continue` in this do-while still runs the loop condition, so siblings that are
            // not `valid` are skipped and the walk goes on.
            if (parser->GetNodeName() != u"valid") continue;
            const RuleAttributes attributes = ReadRuleAttributes(*parser);
            // column "3" gives index 2, while a missing column or one below 1 falls back to the
            // item's defaultColumn.
            const int32_t column = attributes.column >= 1 ? attributes.column - 1 : defaultColumn;
            std::unique_ptr<CLCAccValidItem> rule =
                CLCAccValidItem::CreateItem(attributes.id, column, attributes.value, attributes.min,
                                            attributes.max, attributes.messageId);
            if (!rule) {
                result = 0;
                break;
            }
            // Only main rules get the report; the conditions added by SetUpOuter keep a null one.
            rule->SetCsvReport(csvReport);
            // SetUpOuter moves the cursor into this `valid` element and returns it there, so the
            // sibling walk can continue.
            if (SetUpOuter(parser, rule.get()) == 0) {
                result = 0;
                break;
            }
            items.push_back(std::move(rule));
        } while (parser->MoveToNextSibling() == 0);
        // Runs after a break too, so the cursor ends on the item even on failure. Rules built
        // before the failing element stay in the list.
        if (parser->MoveToParent() != 0) {
            internalerror::Record(kFunction);
            return 0;
        }
        return result;
    } catch (...) {
        internalerror::Record(kFunction);
        return 0;
    }
}

int CLCAccValidator::SetUpOuter(CLCXDom* parser, CLCAccValidItem* rule) {
    constexpr const char* kFunction = "CLCAccValidator::SetUpOuter";
    if (parser == nullptr || rule == nullptr) {
        internalerror::Record(kFunction);
        return 0;
    }
    try {
        if (parser->MoveToFirstChild() != 0) return 1;  // no condition rules
        int result = 1;
        do {
            if (parser->GetNodeName() != u"outer") continue;
            const RuleAttributes attributes = ReadRuleAttributes(*parser);
            // Such an `outer` element is skipped without failing the rule.
            if (attributes.column < 1) continue;  // a condition needs a column of its own
            std::unique_ptr<CLCAccValidItem> condition =
                CLCAccValidItem::CreateItem(attributes.id, attributes.column - 1, attributes.value,
                                            attributes.min, attributes.max, attributes.messageId);
            if (!condition) {
                result = 0;
                break;
            }
            // A date rule reads the neighbouring cells of its record through the report it was
            // loaded with; a condition has none, so it could never judge its date.
            if (!condition->CanServeAsCondition()) {
                internalerror::Record(kFunction);
                result = 0;
                break;
            }
            // Conditions keep document order, and at check time the first one not met decides the
            // outcome.
            rule->AddOuterItem(std::move(condition));
        } while (parser->MoveToNextSibling() == 0);
        if (parser->MoveToParent() != 0) {
            internalerror::Record(kFunction);
            return 0;
        }
        return result;
    } catch (...) {
        internalerror::Record(kFunction);
        return 0;
    }
}

// The column is the argument's position, reported together with the fixed row 99999.
RuleResult CLCAccValidator::Validate(std::u16string_view value, int32_t column) {
    try {
        for (const auto& item : items) {
            const RuleResult result = item->Validate(value, kArgumentRow, column);
            if (result != kPass) return result;
        }
        return kPass;
    } catch (...) {
        return InternalFailure("CLCAccValidator::Validate");
    }
}

// The record is looked up once and shared by every rule. With a null report, each rule takes the
// full path and returns the internal failure. Warnings come back as kPass from RecordFinding, so
// they do not stop the list.
RuleResult CLCAccValidator::ValidateCsv(CLCAccCsvAccReport* report, int32_t recordIndex) {
    try {
        const CsvColumns* record =
            report != nullptr ? report->GetRecordColumns(recordIndex) : nullptr;
        for (const auto& item : items) {
            const RuleResult result = item->ValidateRecord(report, recordIndex, record);
            if (result != kPass) return result;
        }
        return kPass;
    } catch (...) {
        return InternalFailure("CLCAccValidator::ValidateCsv");
    }
}
