#pragma once

#include <cstdint>
#include <span>

class CLCXDom;

// The numbers of a definition file, checked as it is loaded. The loaders read a number the way the
// shell's text-to-integer function does, which gives 0 for a text without digits and wraps around
// at 2^31, and read 0 or a negative column as "no column": a mistyped number would silently empty
// an element, or skip a rule or its condition. So every number a load reads must be a whole number
// within what its attribute can mean; otherwise the load fails with the internal error (HCD6000E)
// and a trace entry that names the element and the attribute.
//
// What each number may be:
// - report "columnNum": 1 to 2^31 - 1 (0 would switch the column-count check of the CSV off);
// - report "maxOccurs": any 32-bit value (0 and 1 let one record per holder through, a negative
//   value sets no limit);
// - "column" of an item, of a rule ("valid") or of a condition ("outer"), and the reference
//   columns of a template item ("refcol", "refcol2" .. "refcol5"): a column of the form, 1 to
//   columnNum. Left out, they keep their meaning: an item without a column, a rule on its item's
//   column, a condition that is not used;
// - the lengths of "length" ("value", "max"): 0 to 2^31 - 1, at least one of them given;
// - the bounds of "range" ("min", "max") and the number of "notEqualAsNumber" ("value"): 64-bit
//   integers as the rules read them (a sign and digits, nothing else), required, min <= max.
//
// Around a 32-bit number blanks are allowed (the loaders skip them); 64-bit numbers take none, as
// the rules that read them accept none.
namespace definitionnumbers {

// Reads "columnNum" and "maxOccurs" of the report element the parser is on. false when one is no
// number in range (internal error recorded, traced under functionName).
bool ReadReportNumbers(const CLCXDom& dom, int32_t& columnCount, int32_t& maxOccurs,
                       const char* functionName);

// Checks the numbers of the item element the parser is on: its column and, in the template load
// (withRules 0), the reference columns that its node family reads (referenceColumns); in the
// validation load (withRules 1), the columns and numbers of its rules and their conditions. The
// parser is back on the item afterwards. false when one is no number in range (internal error
// recorded, traced under functionName).
bool CheckItem(CLCXDom& dom, int32_t columnCount, std::span<const char16_t* const> referenceColumns,
               int withRules, const char* functionName);

}  // namespace definitionnumbers
