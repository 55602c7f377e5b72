#include "validation/CLCAccValidInterrelated.h"

#include <algorithm>
#include <charconv>
#include <span>
#include <stdexcept>

#include "csv/CLCAccCsvAccReport.h"
#include "diagnostics/InternalError.h"
#include "diagnostics/MessageCatalog.h"
#include "validation/ErrorColumnSet.h"
#include "validation/NumberText.h"

namespace {

// Raised when an amount column holds a text that is not an integer; the rule function that asked
// for the amount turns it into an internal failure.
class AmountConversionError : public std::runtime_error {
public:
    AmountConversionError() : std::runtime_error("amount is not an integer") {}
};

// Column groups, 1-based columns: the transfer amounts and the dividend amounts of each form.
const std::vector<int32_t> kTransferGroup = {76, 77, 78, 79, 81, 83, 84, 85, 86, 87, 88, 89};
const std::vector<int32_t> kDividendGroup198 = {142, 145, 148, 151, 155, 158, 159, 163, 164, 167,
                                                170, 173, 177, 180, 181, 185, 186, 187, 188, 189};
const std::vector<int32_t> kDividendGroup224 = [] {
    std::vector<int32_t> columns = kDividendGroup198;
    for (int32_t c = 207; c <= 224; ++c) columns.push_back(c);
    return columns;
}();

constexpr int32_t kGroupTransfer = 0;
constexpr int32_t kGroupDividend198 = 1;
constexpr int32_t kGroupDividend224 = 2;

// One row of the sum table: total = first term, then + or - each further term.
struct SumRow {
    int32_t total;
    int32_t terms[5];
    char signs[5];
    int32_t termCount;
};

// Rows 0 to 12 apply to the 198-column form, all 17 rows to the longer form.
constexpr SumRow kSumTable[] = {
    {87, {79, 84}, {'+', '+'}, 2},
    {88, {81, 85}, {'+', '+'}, 2},
    {89, {87, 88}, {'+', '-'}, 2},
    {159, {142, 145, 148, 151, 155}, {'+', '+', '+', '+', '+'}, 5},
    {160, {143, 146, 149, 152, 156}, {'+', '+', '+', '+', '+'}, 5},
    {161, {144, 147, 150, 153, 157}, {'+', '+', '+', '+', '+'}, 5},
    {162, {154}, {'+'}, 1},
    {163, {158}, {'+'}, 1},
    {181, {164, 167, 170, 173, 177}, {'+', '+', '+', '+', '+'}, 5},
    {182, {165, 168, 171, 174, 178}, {'+', '+', '+', '+', '+'}, 5},
    {183, {166, 169, 172, 175, 179}, {'+', '+', '+', '+', '+'}, 5},
    {184, {176}, {'+'}, 1},
    {185, {180}, {'+'}, 1},
    {215, {207, 209, 211, 213}, {'+', '+', '+', '+'}, 4},
    {216, {208, 210, 212, 214}, {'+', '+', '+', '+'}, 4},
    {223, {217, 219, 221}, {'+', '+', '+'}, 3},
    {224, {218, 220, 222}, {'+', '+', '+'}, 3},
};
constexpr size_t kSumRows198 = 13;
constexpr size_t kSumRowsLonger = 17;

// Columns whose values must agree in all records of one holder.
const std::vector<int32_t> kSameValueColumns198 = {87,  88,  89,  159, 160, 161, 162,
                                                   163, 181, 182, 183, 184, 185};
const std::vector<int32_t> kSameValueColumnsLonger = [] {
    std::vector<int32_t> columns;
    for (int32_t c = 76; c <= 89; ++c) columns.push_back(c);
    for (int32_t c = 142; c <= 191; ++c) columns.push_back(c);
    for (int32_t c = 207; c <= 224; ++c) columns.push_back(c);
    return columns;
}();

// Columns whose leading-number values follow column 15 in the holder key.
constexpr int32_t kHolderKeyNumberColumns[] = {17, 18, 19, 20, 24, 25, 26};

// Signed 64-bit sums and differences of amounts wrap around instead of overflowing: amounts of up
// to 19 digits are accepted by the conversion, and a sum beyond the range is simply unequal.
int64_t Add(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t Sub(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

// The tax ceiling of the rate: amount / 100 x rate + addend, in double precision.
double Ceiling(double amount, double rate, double addend) { return amount / 100.0 * rate + addend; }

double AsDouble(int64_t value) { return static_cast<double>(value); }

// The record a cross-column rule looks at.
using Record = CLCAccValidInterrelated;

constexpr double kIncomeTaxRate = 15.315;
constexpr double kLocalTaxRate = 5.0;

// The cell text of a 1-based column of a record; empty when the record or column is missing.
std::string_view Cell(CLCAccCsvAccReport* report, int32_t row, int32_t column) {
    const char* text = report->GetColumnValue(row, column - 1);
    return text != nullptr ? std::string_view(text) : std::string_view();
}

// The integer conversion with an empty text read as 0.
bool ToInt64OrZero(std::string_view text, int64_t& value) {
    if (text.empty()) {
        value = 0;
        return true;
    }
    return numbertext::ToInt64(text, value);
}

}  // namespace

CLCAccValidInterrelated::CLCAccValidInterrelated() = default;

CLCAccValidInterrelated::~CLCAccValidInterrelated() = default;

void CLCAccValidInterrelated::SetColumnNum(int32_t count) {
    columnNum = count;
    is198Columns = count == 198;
    hasExtraColumns = count != 198;
}

// ---------------------------------------------------------------------------------------------
// Sum rules

RuleResult CLCAccValidInterrelated::ValidateInterColumn1(CLCAccCsvAccReport* report,
                                                         int32_t recordIndex,
                                                         std::string_view holderKey) {
    constexpr const char* kFunction = "CLCAccValidInterrelated::ValidateInterColumn1";
    try {
        if (report == nullptr) return InternalFailure(kFunction);

        // The sums are checked once per holder: on the holder's first error-free record.
        if (holderValues.find(holderKey) != holderValues.end()) return kPass;

        ErrorColumnSet recordErrorColumns;
        recordErrorColumns.AssignRow(*CLCValidResult::GetInstance(), recordIndex + 1, false,
                                     errorColumnList);

        const size_t rowCount = is198Columns ? kSumRows198 : kSumRowsLonger;
        for (size_t r = 0; r < rowCount; ++r) {
            const SumRow& sumRow = kSumTable[r];
            if (recordErrorColumns.Contains(sumRow.total)) continue;

            int64_t total = 0;
            if (!ToInt64OrZero(Cell(report, recordIndex, sumRow.total), total)) {
                return InternalFailure(kFunction);
            }
            int64_t sum = 0;
            for (int32_t t = 0; t < sumRow.termCount; ++t) {
                const int32_t term = sumRow.terms[t];
                if (recordErrorColumns.Contains(term)) continue;
                int64_t value = 0;
                if (!ToInt64OrZero(Cell(report, recordIndex, term), value)) {
                    return InternalFailure(kFunction);
                }
                if (t == 0) {
                    sum = value;
                } else {
                    sum = sumRow.signs[t] == '+' ? Add(sum, value) : Sub(sum, value);
                }
            }
            if (total != sum) deferredErrors.AddError(msg::HCD6089W, recordIndex + 1, sumRow.total);
        }
        return kPass;
    } catch (...) {
        return InternalFailure(kFunction);
    }
}

// ---------------------------------------------------------------------------------------------
// Cross-column rules

RuleResult CLCAccValidInterrelated::ValidateInterColumn2(CLCAccCsvAccReport* report,
                                                         int32_t recordIndex) {
    constexpr const char* kFunction = "CLCAccValidInterrelated::ValidateInterColumn2";
    try {
        if (report == nullptr) return InternalFailure(kFunction);
        ResetRecordState(report, recordIndex);
        anyErrorColumn = errorColumnSet.AssignRow(*CLCValidResult::GetInstance(), recordIndex + 1,
                                                  true, errorColumnList);

        // The result is the last finding of the record; a chain that fails ends the record.
        RuleResult last = kPass;
        for (const RuleChain& chain : kCrossRuleChains) {
            if (!RunChain(chain, last)) return kInternalFailure;
        }
        return last;
    } catch (...) {
        return InternalFailure(kFunction);
    }
}

void CLCAccValidInterrelated::ResetRecordState(CLCAccCsvAccReport* report, int32_t recordIndex) {
    csvReport = report;
    row = recordIndex;
    errorColumnSet.AssignColumns({});
    anyErrorColumn = false;
    flagCache.fill(Tri::Unknown);
    anyAmountCache.fill(Tri::Unknown);
    anyAmountOrZeroCache.fill(Tri::Unknown);
    amountCache.fill(AmountSlot{});
}

std::string_view CLCAccValidInterrelated::CellText(int32_t column) const {
    return Cell(csvReport, row, column);
}

const CLCAccValidInterrelated::AmountSlot& CLCAccValidInterrelated::GetAmount(int32_t column) {
    AmountSlot& slot = amountCache.at(static_cast<size_t>(column));
    if (slot.cached) return slot;

    const std::string_view text = CellText(column);
    if (!text.empty()) {
        if (!numbertext::ToInt64(text, slot.value)) {
            internalerror::Trace("CLCAccValidInterrelated::GetAmount", internalerror::kUnexpected);
            throw AmountConversionError();
        }
        slot.present = true;
    }
    slot.cached = true;
    return slot;
}

int64_t CLCAccValidInterrelated::GetAmountOrZero(int32_t column) {
    const AmountSlot& slot = GetAmount(column);
    return slot.present ? slot.value : 0;
}

bool CLCAccValidInterrelated::FlagIsOn(int32_t column) {
    Tri& cached = flagCache.at(static_cast<size_t>(column));
    if (cached == Tri::Unknown) {
        cached = CellText(column) == "1" ? Tri::True : Tri::False;
    }
    return cached == Tri::True;
}

bool CLCAccValidInterrelated::FlagIsOff() { return !FlagIsOn(27); }

bool CLCAccValidInterrelated::Withholding() { return FlagIsOn(27); }

bool CLCAccValidInterrelated::AnyTransfer() { return AnyAmountExists(kGroupTransfer); }

bool CLCAccValidInterrelated::AnyDividend() { return AnyAmountExists(kGroupDividend198); }

bool CLCAccValidInterrelated::ItAmountExists(int32_t column) { return GetAmount(column).present; }

bool CLCAccValidInterrelated::ItAmountDoesNotExist(int32_t column) {
    return !ItAmountExists(column);
}

bool CLCAccValidInterrelated::ItAmountExistsWithoutZero(int32_t column) {
    const AmountSlot& slot = GetAmount(column);
    return slot.present && slot.value != 0;
}

bool CLCAccValidInterrelated::ItAmountDoesNotExistOrZeroExist() {
    return !ItAmountExistsWithoutZero(186);
}

bool CLCAccValidInterrelated::ItAmount_EQ_0(int32_t column) {
    const AmountSlot& slot = GetAmount(column);
    return slot.present && slot.value == 0;
}

bool CLCAccValidInterrelated::ItAmount_GT_0(int32_t column) {
    const AmountSlot& slot = GetAmount(column);
    return slot.present && slot.value > 0;
}

bool CLCAccValidInterrelated::ItAmount_LT_0() {
    const AmountSlot& slot = GetAmount(89);
    return slot.present && slot.value < 0;
}

bool CLCAccValidInterrelated::ItAmount_LE_0() {
    const AmountSlot& slot = GetAmount(89);
    return slot.present && slot.value <= 0;
}

const std::vector<int32_t>& CLCAccValidInterrelated::Group(int32_t group) const {
    if (group == kGroupTransfer) return kTransferGroup;
    if (group == kGroupDividend198 && !hasExtraColumns) return kDividendGroup198;
    return kDividendGroup224;
}

bool CLCAccValidInterrelated::AnyAmountExists(int32_t group) {
    if (group == kGroupDividend198 && hasExtraColumns) group = kGroupDividend224;
    Tri& cached = anyAmountCache.at(static_cast<size_t>(group));
    if (cached == Tri::Unknown) {
        const auto& columns = Group(group);
        const bool any = std::any_of(columns.begin(), columns.end(),
                                     [this](int32_t c) { return ItAmountExistsWithoutZero(c); });
        cached = any ? Tri::True : Tri::False;
    }
    return cached == Tri::True;
}

bool CLCAccValidInterrelated::AnyAmountExistsOrZeroExists(int32_t group) {
    if (group == kGroupDividend198 && hasExtraColumns) group = kGroupDividend224;
    Tri& cached = anyAmountOrZeroCache.at(static_cast<size_t>(group));
    if (cached == Tri::Unknown) {
        const auto& columns = Group(group);
        const bool any = std::any_of(columns.begin(), columns.end(),
                                     [this](int32_t c) { return ItAmountExists(c); });
        cached = any ? Tri::True : Tri::False;
    }
    return cached == Tri::True;
}

bool CLCAccValidInterrelated::AmountA_LE_AmountB(int32_t a, int32_t b) {
    return GetAmountOrZero(a) <= GetAmountOrZero(b);
}

bool CLCAccValidInterrelated::AmountA_LT_AmountB(double rate, int32_t a, int32_t b) {
    const double amountA = static_cast<double>(GetAmountOrZero(a));
    const double amountB = static_cast<double>(GetAmountOrZero(b));
    return amountA < Ceiling(amountB, rate, 100.0);
}

bool CLCAccValidInterrelated::NoError(int32_t column) const {
    return !errorColumnSet.Contains(column);
}

bool CLCAccValidInterrelated::NoErrorGroup(int32_t group) const {
    const auto& columns = Group(group);
    return std::none_of(columns.begin(), columns.end(),
                        [this](int32_t c) { return errorColumnSet.Contains(c); });
}

bool CLCAccValidInterrelated::AnError(int32_t column) const { return !NoError(column); }

bool CLCAccValidInterrelated::NoErrors(const CleanColumns& columnsAndGroups) const {
    if (!anyErrorColumn) return true;
    for (const int32_t item : columnsAndGroups) {
        if (item == 0) break;
        const bool clean = item == T   ? NoErrorGroup(kGroupTransfer)
                           : item == D ? NoErrorGroup(kGroupDividend198)
                                       : NoError(item);
        if (!clean) return false;
    }
    return true;
}

void CLCAccValidInterrelated::Report(int32_t messageId, int32_t column, RuleResult& last) {
    deferredErrors.AddError(messageId, row + 1, column);
    last = messageId;
}

// The cross-column rules, in the order their findings are recorded. A rule is checked when none
// of its columns or groups has an error of its own; `T` stands for the transfer amounts, `D` for
// the dividend amounts of the form, "withholding" for column 27 (源泉徴収の選択) set to 1.

// The account's kind flags (21 保管, 22 信用, 23 配当等) against the amounts it reports.
const CLCAccValidInterrelated::CrossRule CLCAccValidInterrelated::kAccountKindRules[] = {
    // A withholding account with transfer amounts names 保管 or 信用.
    {Form::Any,
     {27, T, 21, 22},
     [](Record& r) {
         return r.Withholding() && r.AnyTransfer() && !r.FlagIsOn(21) && !r.FlagIsOn(22);
     },
     msg::HCD6096E,
     21},
    // Listed-share amounts need 保管.
    {Form::Any,
     {27, T, 21, 79, 81},
     [](Record& r) {
         return r.Withholding() && r.AnyTransfer() &&
                (r.ItAmountExists(79) || r.ItAmountExists(81)) && !r.FlagIsOn(21);
     },
     msg::HCD6100E,
     21},
    // Dividend amounts need 配当等.
    {Form::Any,
     {27, D, 23},
     [](Record& r) { return r.Withholding() && r.AnyDividend() && !r.FlagIsOn(23); },
     msg::HCD6103E,
     23},
};

// The transfer amounts (columns 76 to 89).
const CLCAccValidInterrelated::CrossRule CLCAccValidInterrelated::kTransferRules[] = {
    // Something must be filled in: a withholding account reports transfers or dividends,
    // any other account transfers.
    {Form::Any,
     {27, T, D},
     [](Record& r) {
         return r.Withholding() && !r.AnyAmountExistsOrZeroExists(kGroupTransfer) &&
                !r.AnyAmountExistsOrZeroExists(kGroupDividend198);
     },
     msg::HCD6092E,
     76},
    {Form::Any,
     {27, T},
     [](Record& r) { return !r.Withholding() && !r.AnyAmountExistsOrZeroExists(kGroupTransfer); },
     msg::HCD6093E,
     76},
    // Income tax withheld on transfers (76): present, at most the proceeds (87), within the
    // rate of the income (89), and zero when there is no income.
    {Form::Any,
     {27, T, 76},
     [](Record& r) { return r.Withholding() && r.AnyTransfer() && !r.ItAmountExists(76); },
     msg::HCD6098E,
     76},
    {Form::Any,
     {27, T, 87, 76},
     [](Record& r) {
         return r.Withholding() && r.AnyTransfer() && r.ItAmount_GT_0(87) &&
                !r.AmountA_LE_AmountB(76, 87);
     },
     msg::HCD6112E,
     76},
    {Form::Any,
     {27, T, 89, 76},
     [](Record& r) {
         return r.Withholding() && r.AnyTransfer() && r.ItAmount_GT_0(89) &&
                !r.AmountA_LT_AmountB(kIncomeTaxRate, 76, 89);
     },
     msg::HCD6113E,
     76},
    {Form::Any,
     {27, T, 89, 76},
     [](Record& r) {
         return r.Withholding() && r.AnyTransfer() && r.ItAmount_LE_0() && r.ItAmountExists(76) &&
                !r.ItAmount_EQ_0(76);
     },
     msg::HCD6126E,
     76},
    // Local tax on transfer income (77): present, within its rate, zero without income.
    {Form::Any,
     {27, T, 77},
     [](Record& r) { return r.Withholding() && r.AnyTransfer() && !r.ItAmountExists(77); },
     msg::HCD6099E,
     77},
    {Form::Any,
     {27, T, 89, 77},
     [](Record& r) {
         return r.Withholding() && r.AnyTransfer() && r.ItAmount_GT_0(89) &&
                !r.AmountA_LT_AmountB(kLocalTaxRate, 77, 89);
     },
     msg::HCD6114E,
     77},
    {Form::Any,
     {27, T, 89, 77},
     [](Record& r) {
         return r.Withholding() && r.AnyTransfer() && r.ItAmount_LE_0() && r.ItAmountExists(77) &&
                !r.ItAmount_EQ_0(77);
     },
     msg::HCD6127E,
     77},
    // Listed shares: proceeds (79) and costs (81) come together, and 83 is their difference.
    {Form::Any,
     {27, T, 21, 79},
     [](Record& r) {
         return r.Withholding() && r.AnyTransfer() && r.FlagIsOn(21) && !r.ItAmountExists(79);
     },
     msg::HCD6101E,
     79},
    {Form::Any,
     {27, 79, 81},
     [](Record& r) { return !r.Withholding() && r.ItAmountExists(81) && !r.ItAmountExists(79); },
     msg::HCD6109E,
     79},
    {Form::Any,
     {27, 79, 81, 84, 85},
     [](Record& r) {
         return !r.Withholding() && !r.ItAmountExists(79) && !r.ItAmountExists(81) &&
                !r.ItAmountExists(84) && !r.ItAmountExists(85);
     },
     msg::HCD6115E,
     79},
    {Form::Any,
     {27, T, 21, 81},
     [](Record& r) {
         return r.Withholding() && r.AnyTransfer() && r.FlagIsOn(21) && !r.ItAmountExists(81);
     },
     msg::HCD6101E,
     81},
    {Form::Any,
     {27, 79, 81},
     [](Record& r) { return !r.Withholding() && r.ItAmountExists(79) && !r.ItAmountExists(81); },
     msg::HCD6109E,
     81},
    {Form::Any,
     {83, 79, 81},
     [](Record& r) {
         return r.GetAmountOrZero(83) != Sub(r.GetAmountOrZero(79), r.GetAmountOrZero(81));
     },
     msg::HCD6091E,
     83},
    // Margin trading: proceeds (84) and costs (85) come together, and 86 is their difference.
    {Form::Any,
     {27, T, 22, 84},
     [](Record& r) {
         return r.Withholding() && r.AnyTransfer() && r.FlagIsOn(22) && !r.ItAmountExists(84);
     },
     msg::HCD6102E,
     84},
    {Form::Any,
     {27, 84, 85},
     [](Record& r) { return !r.Withholding() && r.ItAmountExists(85) && !r.ItAmountExists(84); },
     msg::HCD6110E,
     84},
    {Form::Any,
     {27, T, 22, 85},
     [](Record& r) {
         return r.Withholding() && r.AnyTransfer() && r.FlagIsOn(22) && !r.ItAmountExists(85);
     },
     msg::HCD6102E,
     85},
    {Form::Any,
     {27, 84, 85},
     [](Record& r) { return !r.Withholding() && r.ItAmountExists(84) && !r.ItAmountExists(85); },
     msg::HCD6110E,
     85},
    {Form::Any,
     {86, 84, 85},
     [](Record& r) {
         return r.GetAmountOrZero(86) != Sub(r.GetAmountOrZero(84), r.GetAmountOrZero(85));
     },
     msg::HCD6091E,
     86},
};

// The dividend amounts (columns 142 to 191, and 207 to 224 of the longer form).
const CLCAccValidInterrelated::CrossRule CLCAccValidInterrelated::kDividendRules[] = {
    // A transfer loss in a withholding account with 配当等 set needs dividends to offset.
    {Form::Any,
     {27, T, 89, 23, D},
     [](Record& r) {
         return r.Withholding() && r.AnyTransfer() && r.ItAmount_LT_0() && r.FlagIsOn(23) &&
                !r.AnyDividend();
     },
     msg::HCD6097E,
     142},
    // Dividend totals (159, 181) are present, and 187 is what remains after the transfer
    // loss (186), never below zero.
    {Form::Any,
     {27, D, 159, 181},
     [](Record& r) {
         return r.Withholding() && r.AnyDividend() && !r.ItAmountExists(159) &&
                !r.ItAmountExists(181);
     },
     msg::HCD6104E,
     159},
    {Form::Any,
     {159, 181, 186, 187},
     [](Record& r) {
         const int64_t remaining =
             Sub(Add(r.GetAmountOrZero(159), r.GetAmountOrZero(181)), r.GetAmountOrZero(186));
         const int64_t stated = r.GetAmountOrZero(187);
         return (remaining < 0 && stated != 0) || (remaining >= 0 && stated != remaining);
     },
     msg::HCD6117E,
     187},
    // Income tax withheld on dividends (188): present, at most the dividends, and within the
    // rate of what remains after the loss; the longer form counts the deductions (215, 223)
    // in, and with a transfer loss also holds the deductions against the dividends' ceiling.
    {Form::Any,
     {27, D, 188},
     [](Record& r) { return r.Withholding() && r.AnyDividend() && !r.ItAmountExists(188); },
     msg::HCD6118E,
     188},
    {Form::Any,
     {27, D, 159, 181, 188},
     [](Record& r) {
         return r.Withholding() && r.AnyDividend() &&
                r.GetAmountOrZero(188) > Add(r.GetAmountOrZero(159), r.GetAmountOrZero(181));
     },
     msg::HCD6119E,
     188},
    {Form::Only198,
     {27, D, 188, 187},
     [](Record& r) {
         return r.Withholding() && r.AnyDividend() &&
                !r.AmountA_LT_AmountB(kIncomeTaxRate, 188, 187);
     },
     msg::HCD6113E,
     188},
    {Form::Longer,
     {27, D, 186, 187, 188, 215, 223},
     [](Record& r) {
         return r.Withholding() && r.AnyDividend() && !r.ItAmountExistsWithoutZero(186) &&
                AsDouble(Add(Add(r.GetAmountOrZero(188), r.GetAmountOrZero(215)),
                             r.GetAmountOrZero(223))) >
                    Ceiling(AsDouble(r.GetAmountOrZero(187)), kIncomeTaxRate, 99.0);
     },
     msg::HCD6113E,
     188},
    {Form::Longer,
     {27, D, 186, 159, 181, 187, 188, 215, 223},
     [](Record& r) {
         if (!r.Withholding() || !r.AnyDividend() || !r.ItAmountExistsWithoutZero(186)) {
             return false;
         }
         const double deducted = AsDouble(Add(r.GetAmountOrZero(215), r.GetAmountOrZero(223)));
         const double ceiling =
             std::max(0.0,
                      Ceiling(AsDouble(r.GetAmountOrZero(187)), kIncomeTaxRate, 0.0) - deducted) +
             99.0;
         return AsDouble(r.GetAmountOrZero(188)) > ceiling &&
                deducted > Ceiling(AsDouble(Add(r.GetAmountOrZero(159), r.GetAmountOrZero(181))),
                                   kIncomeTaxRate, 99.0);
     },
     msg::HCD6113E,
     188},
    // Local tax withheld on dividends (配当割額, 189) is present.
    {Form::Any,
     {27, D, 189},
     [](Record& r) { return r.Withholding() && r.AnyDividend() && !r.ItAmountExists(189); },
     msg::HCD6120E,
     189},
    // Refunded tax: income tax (190) and local tax (191) are what the two dividend totals
    // withheld (160 + 182, 161 + 183) less what is paid (188, 189).
    {Form::Any,
     {190, 160, 182, 188},
     [](Record& r) {
         return r.GetAmountOrZero(190) !=
                Sub(Add(r.GetAmountOrZero(160), r.GetAmountOrZero(182)), r.GetAmountOrZero(188));
     },
     msg::HCD6131E,
     190},
    {Form::Any,
     {191, 161, 183, 189},
     [](Record& r) {
         return r.GetAmountOrZero(191) !=
                Sub(Add(r.GetAmountOrZero(161), r.GetAmountOrZero(183)), r.GetAmountOrZero(189));
     },
     msg::HCD6131E,
     191},
    // The longer form's deductions: present where their dividend total is (215 and 216 with
    // 159, 223 and 224 with 181); 215 at most 159 and 223 at most 181, and the income tax
    // equivalents 216 and 224 at most those deductions.
    {Form::Longer,
     {27, D, 159, 215},
     [](Record& r) {
         return r.Withholding() && r.AnyDividend() && r.ItAmountExists(159) &&
                !r.ItAmountExists(215);
     },
     msg::HCD6104E,
     215},
    {Form::Longer,
     {27, D, 215, 159},
     [](Record& r) {
         return r.Withholding() && r.AnyDividend() &&
                r.GetAmountOrZero(215) > r.GetAmountOrZero(159);
     },
     msg::HCD6153E,
     215},
    {Form::Longer,
     {27, D, 159, 216},
     [](Record& r) {
         return r.Withholding() && r.AnyDividend() && r.ItAmountExists(159) &&
                !r.ItAmountExists(216);
     },
     msg::HCD6104E,
     216},
    {Form::Longer,
     {27, D, 216, 215},
     [](Record& r) {
         return r.Withholding() && r.AnyDividend() &&
                r.GetAmountOrZero(216) > r.GetAmountOrZero(215);
     },
     msg::HCD6154E,
     216},
    {Form::Longer,
     {27, D, 181, 223},
     [](Record& r) {
         return r.Withholding() && r.AnyDividend() && r.ItAmountExists(181) &&
                !r.ItAmountExists(223);
     },
     msg::HCD6104E,
     223},
    {Form::Longer,
     {27, D, 223, 181},
     [](Record& r) {
         return r.Withholding() && r.AnyDividend() &&
                r.GetAmountOrZero(223) > r.GetAmountOrZero(181);
     },
     msg::HCD6153E,
     223},
    {Form::Longer,
     {27, D, 181, 224},
     [](Record& r) {
         return r.Withholding() && r.AnyDividend() && r.ItAmountExists(181) &&
                !r.ItAmountExists(224);
     },
     msg::HCD6104E,
     224},
    {Form::Longer,
     {27, D, 224, 223},
     [](Record& r) {
         return r.Withholding() && r.AnyDividend() &&
                r.GetAmountOrZero(224) > r.GetAmountOrZero(223);
     },
     msg::HCD6154E,
     224},
};

const CLCAccValidInterrelated::RuleChain CLCAccValidInterrelated::kCrossRuleChains[] = {
    {"CLCAccValidInterrelated::ValidateInterColumn2_Kanj", kAccountKindRules},
    {"CLCAccValidInterrelated::ValidateInterColumn2_Jout", kTransferRules},
    {"CLCAccValidInterrelated::ValidateInterColumn2_Hait", kDividendRules},
};

bool CLCAccValidInterrelated::RunChain(const RuleChain& chain, RuleResult& last) {
    try {
        for (const CrossRule& rule : chain.rules) {
            if (rule.form == Form::Only198 && !is198Columns) continue;
            if (rule.form == Form::Longer && !hasExtraColumns) continue;
            if (NoErrors(rule.clean) && rule.breaks(*this)) {
                Report(rule.messageId, rule.column, last);
            }
        }
        return true;
    } catch (...) {
        InternalFailure(chain.functionName);
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Holder rules across records

RuleResult CLCAccValidInterrelated::MakeGroupCodeValidateRecordCount(CLCAccCsvAccReport* report,
                                                                     int32_t recordIndex,
                                                                     std::string& holderKey,
                                                                     uint32_t limit) {
    constexpr const char* kFunction = "CLCAccValidInterrelated::MakeGroupCodeValidateRecordCount";
    try {
        if (report == nullptr) return InternalFailure(kFunction);

        holderKey.assign(Cell(report, recordIndex, 15));
        for (const int32_t column : kHolderKeyNumberColumns) {
            char digits[16];
            const auto written =
                std::to_chars(digits, digits + sizeof digits,
                              numbertext::LeadingNumber(Cell(report, recordIndex, column)));
            holderKey.append(digits, written.ptr);
        }

        const auto found = holderCounts.find(holderKey);
        if (found == holderCounts.end()) {
            holderCounts.emplace(holderKey, 1u);
        } else if (found->second < limit) {
            ++found->second;
        } else {
            deferredErrors.AddError(msg::HCD6122W, recordIndex + 1, 0);
        }
        return kPass;
    } catch (...) {
        return InternalFailure(kFunction);
    }
}

RuleResult CLCAccValidInterrelated::ValidateInterRecord(CLCAccCsvAccReport* report,
                                                        int32_t recordIndex,
                                                        std::string_view holderKey) {
    constexpr const char* kFunction = "CLCAccValidInterrelated::ValidateInterRecord";
    try {
        if (report == nullptr) return InternalFailure(kFunction);

        const auto& columns = is198Columns ? kSameValueColumns198 : kSameValueColumnsLonger;
        const auto found = holderValues.find(holderKey);
        if (found == holderValues.end()) {
            // Converted once here rather than at every later record of the holder; a text that
            // is not an integer fails the later comparisons as it would then.
            std::vector<StoredAmount> amounts(columns.size());
            for (size_t i = 0; i < columns.size(); ++i) {
                amounts[i].converted =
                    ToInt64OrZero(Cell(report, recordIndex, columns[i]), amounts[i].value);
            }
            holderValues.emplace(holderKey, std::move(amounts));
            return kPass;
        }

        const int32_t message = is198Columns ? msg::HCD6090W : msg::HCD6151E;
        RuleResult result = kPass;
        const std::vector<StoredAmount>& stored = found->second;
        for (size_t i = 0; i < columns.size(); ++i) {
            // A column the first record did not have reads as an empty text: 0.
            const StoredAmount first = i < stored.size() ? stored[i] : StoredAmount{true, 0};
            int64_t current = 0;
            if (!first.converted ||
                !ToInt64OrZero(Cell(report, recordIndex, columns[i]), current)) {
                return InternalFailure(kFunction);
            }
            if (first.value == current) continue;
            deferredErrors.AddError(message, recordIndex + 1, columns[i]);
            if (!is198Columns) result = message;
        }
        return result;
    } catch (...) {
        return InternalFailure(kFunction);
    }
}
