#include "definition/DefinitionNumbers.h"

#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "common/CLCXDom.h"
#include "definition/NodeTree.h"
#include "diagnostics/InternalError.h"
#include "validation/NumberText.h"

namespace definitionnumbers {
namespace {

// What a number may be: a span of values, and whether it is read as a 64-bit integer (which takes
// no blanks around it).
struct Range {
    int64_t low;
    int64_t high;
    bool wide = false;
};

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr Range kAnyInt32{std::numeric_limits<int32_t>::min(), kInt32Max};
constexpr Range kColumnCount{1, kInt32Max};
constexpr Range kLength{0, kInt32Max};
constexpr Range kAnyInt64{std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                          true};

// The blanks that the shell's text-to-integer reading skips.
bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

// The text without the blanks around it.
std::u16string_view TrimBlanks(std::u16string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::u16string Decimal(int64_t value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

// name="value", as the element is written.
std::u16string Quoted(std::u16string_view name, std::u16string_view value) {
    std::u16string text(name);
    text += u"=\"";
    text += value;
    text += u'"';
    return text;
}

// The internal error of a number fault: the usual trace message, then the element (where) and
// what is wrong with it.
bool Fault(const char* functionName, std::u16string_view where, std::u16string_view what) {
    std::u16string message = internalerror::kUnexpected;
    message += u'\n';
    message += where;
    message += u": ";
    message += what;
    internalerror::Record(functionName, message.c_str());
    return false;
}

// Reads the number of attribute `name` of the element the parser is on into value (nullopt when
// the attribute is left out and not required). false, with the fault recorded, when it is no
// number within range.
bool ReadNumber(const CLCXDom& dom, std::u16string_view where, const char16_t* name, Range range,
                bool required, std::optional<int64_t>& value, const char* functionName) {
    const std::u16string text = dom.GetAttribute(name);
    value.reset();
    if (text.empty() && !required) return true;
    // A sign and digits, and for a 32-bit number the blanks around them.
    const std::u16string_view digits = range.wide ? std::u16string_view(text) : TrimBlanks(text);
    int64_t number = 0;
    if (numbertext::ToInt64(digits, number) && number >= range.low && number <= range.high) {
        value = number;
        return true;
    }
    return Fault(functionName, where,
                 Quoted(name, text) + u" is not a whole number from " + Decimal(range.low) +
                     u" to " + Decimal(range.high));
}

bool CheckColumn(const CLCXDom& dom, std::u16string_view where, const char16_t* name,
                 int32_t columnCount, const char* functionName) {
    std::optional<int64_t> column;
    return ReadNumber(dom, where, name, Range{1, columnCount}, false, column, functionName);
}

// The numbers that the rule keyword of the element reads: the lengths of "length", the bounds of
// "range", the number of "notEqualAsNumber". Other rules read no number.
bool CheckRuleNumbers(const CLCXDom& dom, std::u16string_view where, const char* functionName) {
    const std::u16string keyword = dom.GetAttribute(u"id");
    std::optional<int64_t> first;
    std::optional<int64_t> second;
    if (keyword == u"length") {
        if (!ReadNumber(dom, where, u"value", kLength, false, first, functionName) ||
            !ReadNumber(dom, where, u"max", kLength, false, second, functionName)) {
            return false;
        }
        // Without either, the rule could only fail every text as an internal error.
        if (!first && !second) return Fault(functionName, where, u"neither value nor max is given");
        return true;
    }
    if (keyword == u"range") {
        if (!ReadNumber(dom, where, u"min", kAnyInt64, true, first, functionName) ||
            !ReadNumber(dom, where, u"max", kAnyInt64, true, second, functionName)) {
            return false;
        }
        if (*first > *second) {
            return Fault(functionName, where,
                         Quoted(u"min", dom.GetAttribute(u"min")) + u" is above " +
                             Quoted(u"max", dom.GetAttribute(u"max")));
        }
        return true;
    }
    if (keyword == u"notEqualAsNumber") {
        return ReadNumber(dom, where, u"value", kAnyInt64, true, first, functionName);
    }
    return true;
}

// Calls check() on every child element named `name` of the element the parser is on, in order,
// until one gives false; the parser is back on the element afterwards.
template <class Check>
bool EachChild(CLCXDom& dom, std::u16string_view name, Check check, const char* functionName) {
    if (dom.MoveToFirstChild() != 0) return true;
    bool passed = true;
    do {
        if (dom.GetNodeName() == name) passed = check();
    } while (passed && dom.MoveToNextSibling() == 0);
    if (dom.MoveToParent() != 0) {
        internalerror::Record(functionName);
        return false;
    }
    return passed;
}

// The rules of an item ("valid") and their conditions ("outer"), as the validator reads them: a
// condition without a column is not used, so its numbers are not read either.
bool CheckRules(CLCXDom& dom, std::u16string_view item, int32_t columnCount,
                const char* functionName) {
    return EachChild(
        dom, u"valid",
        [&] {
            const std::u16string rule =
                std::u16string(item) + u", valid " + Quoted(u"id", dom.GetAttribute(u"id"));
            if (!CheckColumn(dom, rule, u"column", columnCount, functionName) ||
                !CheckRuleNumbers(dom, rule, functionName)) {
                return false;
            }
            return EachChild(
                dom, u"outer",
                [&] {
                    if (dom.GetAttribute(u"column").empty()) return true;
                    const std::u16string condition =
                        rule + u", outer " + Quoted(u"id", dom.GetAttribute(u"id"));
                    return CheckColumn(dom, condition, u"column", columnCount, functionName) &&
                           CheckRuleNumbers(dom, condition, functionName);
                },
                functionName);
        },
        functionName);
}

}  // namespace

bool ReadReportNumbers(const CLCXDom& dom, int32_t& columnCount, int32_t& maxOccurs,
                       const char* functionName) {
    const std::u16string where = u"report " + Quoted(u"reportId", dom.GetAttribute(u"reportId"));
    std::optional<int64_t> count;
    std::optional<int64_t> limit;
    if (!ReadNumber(dom, where, u"columnNum", kColumnCount, true, count, functionName) ||
        !ReadNumber(dom, where, u"maxOccurs", kAnyInt32, true, limit, functionName)) {
        return false;
    }
    columnCount = static_cast<int32_t>(*count);
    maxOccurs = static_cast<int32_t>(*limit);
    return true;
}

bool CheckItem(CLCXDom& dom, int32_t columnCount, std::span<const char16_t* const> referenceColumns,
               int withRules, const char* functionName) {
    const std::u16string item = u"item " + Quoted(u"id", dom.GetAttribute(u"id"));
    if (!CheckColumn(dom, item, u"column", columnCount, functionName)) return false;
    if (withRules == 1) return CheckRules(dom, item, columnCount, functionName);
    for (const char16_t* name : referenceColumns) {
        if (!CheckColumn(dom, item, name, columnCount, functionName)) return false;
    }
    return true;
}

}  // namespace definitionnumbers
