#include "validation/CLCAccValidInterrelated.h"

#include <algorithm>
#include <charconv>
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

        std::string recordErrorColumnText;
        CLCValidResult::GetInstance()->AppendErrorColumns(recordErrorColumnText, recordIndex + 1);
        ErrorColumnSet recordErrorColumns;
        recordErrorColumns.Assign(recordErrorColumnText);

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
        CLCValidResult::GetInstance()->AppendErrorColumnsForInterColumn(errorColumns,
                                                                        recordIndex + 1);
        errorColumnSet.Assign(errorColumns);

        RuleResult remembered = ValidateInterColumn2_Kanj();
        if (remembered == kInternalFailure) return kInternalFailure;

        const RuleResult transfers = ValidateInterColumn2_Jout();
        if (transfers == kInternalFailure) return kInternalFailure;
        if (transfers != kPass) remembered = transfers;

        const RuleResult dividends = ValidateInterColumn2_Hait();
        if (dividends != kPass) return dividends;
        return remembered;
    } catch (...) {
        return InternalFailure(kFunction);
    }
}

void CLCAccValidInterrelated::ResetRecordState(CLCAccCsvAccReport* report, int32_t recordIndex) {
    csvReport = report;
    row = recordIndex;
    errorColumns.clear();
    errorColumnSet.Assign({});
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

bool CLCAccValidInterrelated::NoErrors(std::initializer_list<int32_t> columnsAndGroups) const {
    if (errorColumns.empty()) return true;
    for (const int32_t item : columnsAndGroups) {
        const bool clean = item == kTransfers   ? NoErrorGroup(kGroupTransfer)
                           : item == kDividends ? NoErrorGroup(kGroupDividend198)
                                                : NoError(item);
        if (!clean) return false;
    }
    return true;
}

void CLCAccValidInterrelated::Report(int32_t messageId, int32_t column, RuleResult& last) {
    deferredErrors.AddError(messageId, row + 1, column);
    last = messageId;
}

RuleResult CLCAccValidInterrelated::ValidateInterColumn2_Kanj() {
    constexpr int32_t T = kTransfers;
    constexpr int32_t D = kDividends;
    try {
        RuleResult last = kPass;
        const auto W = [this] { return FlagIsOn(27); };
        const auto anyNzT = [this] { return AnyAmountExists(kGroupTransfer); };
        const auto anyNzD = [this] { return AnyAmountExists(kGroupDividend198); };

        // K1: a withholding account with transfer amounts names 保管 or 信用.
        if (NoErrors({27, T, 21, 22}) && W() && anyNzT() && !FlagIsOn(21) && !FlagIsOn(22)) {
            Report(msg::HCD6096E, 21, last);
        }
        // K2: listed-share amounts need 保管.
        if (NoErrors({27, T, 21, 79, 81}) && W() && anyNzT() &&
            (ItAmountExists(79) || ItAmountExists(81)) && !FlagIsOn(21)) {
            Report(msg::HCD6100E, 21, last);
        }
        // K3: dividend amounts need 配当.
        if (NoErrors({27, D, 23}) && W() && anyNzD() && !FlagIsOn(23)) {
            Report(msg::HCD6103E, 23, last);
        }
        return last;
    } catch (...) {
        return InternalFailure("CLCAccValidInterrelated::ValidateInterColumn2_Kanj");
    }
}

RuleResult CLCAccValidInterrelated::ValidateInterColumn2_Jout() {
    constexpr int32_t T = kTransfers;
    constexpr int32_t D = kDividends;
    try {
        RuleResult last = kPass;
        const auto W = [this] { return FlagIsOn(27); };
        const auto anyNzT = [this] { return AnyAmountExists(kGroupTransfer); };
        const auto has = [this](int32_t c) { return ItAmountExists(c); };
        const auto v = [this](int32_t c) { return GetAmountOrZero(c); };

        // J1, J2: something must be filled in.
        if (NoErrors({27, T, D}) && W() && !AnyAmountExistsOrZeroExists(kGroupTransfer) &&
            !AnyAmountExistsOrZeroExists(kGroupDividend198)) {
            Report(msg::HCD6092E, 76, last);
        }
        if (NoErrors({27, T}) && !W() && !AnyAmountExistsOrZeroExists(kGroupTransfer)) {
            Report(msg::HCD6093E, 76, last);
        }
        // J3 to J6: withheld tax on transfers.
        if (NoErrors({27, T, 76}) && W() && anyNzT() && !has(76)) {
            Report(msg::HCD6098E, 76, last);
        }
        if (NoErrors({27, T, 87, 76}) && W() && anyNzT() && ItAmount_GT_0(87) &&
            !AmountA_LE_AmountB(76, 87)) {
            Report(msg::HCD6112E, 76, last);
        }
        if (NoErrors({27, T, 89, 76}) && W() && anyNzT() && ItAmount_GT_0(89) &&
            !AmountA_LT_AmountB(kIncomeTaxRate, 76, 89)) {
            Report(msg::HCD6113E, 76, last);
        }
        if (NoErrors({27, T, 89, 76}) && W() && anyNzT() && ItAmount_LE_0() && has(76) &&
            !ItAmount_EQ_0(76)) {
            Report(msg::HCD6126E, 76, last);
        }
        // J7 to J9: local tax on transfer income.
        if (NoErrors({27, T, 77}) && W() && anyNzT() && !has(77)) {
            Report(msg::HCD6099E, 77, last);
        }
        if (NoErrors({27, T, 89, 77}) && W() && anyNzT() && ItAmount_GT_0(89) &&
            !AmountA_LT_AmountB(kLocalTaxRate, 77, 89)) {
            Report(msg::HCD6114E, 77, last);
        }
        if (NoErrors({27, T, 89, 77}) && W() && anyNzT() && ItAmount_LE_0() && has(77) &&
            !ItAmount_EQ_0(77)) {
            Report(msg::HCD6127E, 77, last);
        }
        // J10 to J15: listed shares.
        if (NoErrors({27, T, 21, 79}) && W() && anyNzT() && FlagIsOn(21) && !has(79)) {
            Report(msg::HCD6101E, 79, last);
        }
        if (NoErrors({27, 79, 81}) && !W() && has(81) && !has(79)) {
            Report(msg::HCD6109E, 79, last);
        }
        if (NoErrors({27, 79, 81, 84, 85}) && !W() && !has(79) && !has(81) && !has(84) &&
            !has(85)) {
            Report(msg::HCD6115E, 79, last);
        }
        if (NoErrors({27, T, 21, 81}) && W() && anyNzT() && FlagIsOn(21) && !has(81)) {
            Report(msg::HCD6101E, 81, last);
        }
        if (NoErrors({27, 79, 81}) && !W() && has(79) && !has(81)) {
            Report(msg::HCD6109E, 81, last);
        }
        if (NoErrors({83, 79, 81}) && v(83) != Sub(v(79), v(81))) {
            Report(msg::HCD6091E, 83, last);
        }
        // J16 to J20: margin trading.
        if (NoErrors({27, T, 22, 84}) && W() && anyNzT() && FlagIsOn(22) && !has(84)) {
            Report(msg::HCD6102E, 84, last);
        }
        if (NoErrors({27, 84, 85}) && !W() && has(85) && !has(84)) {
            Report(msg::HCD6110E, 84, last);
        }
        if (NoErrors({27, T, 22, 85}) && W() && anyNzT() && FlagIsOn(22) && !has(85)) {
            Report(msg::HCD6102E, 85, last);
        }
        if (NoErrors({27, 84, 85}) && !W() && has(84) && !has(85)) {
            Report(msg::HCD6110E, 85, last);
        }
        if (NoErrors({86, 84, 85}) && v(86) != Sub(v(84), v(85))) {
            Report(msg::HCD6091E, 86, last);
        }
        return last;
    } catch (...) {
        return InternalFailure("CLCAccValidInterrelated::ValidateInterColumn2_Jout");
    }
}

RuleResult CLCAccValidInterrelated::ValidateInterColumn2_Hait() {
    constexpr int32_t T = kTransfers;
    constexpr int32_t D = kDividends;
    try {
        RuleResult last = kPass;
        const auto W = [this] { return FlagIsOn(27); };
        const auto anyNzD = [this] { return AnyAmountExists(kGroupDividend198); };
        const auto has = [this](int32_t c) { return ItAmountExists(c); };
        const auto v = [this](int32_t c) { return GetAmountOrZero(c); };
        const auto d = [](int64_t value) { return static_cast<double>(value); };

        // H1: a transfer loss in a withholding account with 配当 set needs dividends.
        if (NoErrors({27, T, 89, 23, D}) && W() && AnyAmountExists(kGroupTransfer) &&
            ItAmount_LT_0() && FlagIsOn(23) && !anyNzD()) {
            Report(msg::HCD6097E, 142, last);
        }
        // H2, H3: dividend totals and the difference after the transfer loss.
        if (NoErrors({27, D, 159, 181}) && W() && anyNzD() && !has(159) && !has(181)) {
            Report(msg::HCD6104E, 159, last);
        }
        if (NoErrors({159, 181, 186, 187})) {
            const int64_t c = Sub(Add(v(159), v(181)), v(186));
            if ((c < 0 && v(187) != 0) || (c >= 0 && v(187) != c)) {
                Report(msg::HCD6117E, 187, last);
            }
        }
        // H4 to H8: tax paid, withheld tax, and its ceiling.
        if (NoErrors({27, D, 188}) && W() && anyNzD() && !has(188)) {
            Report(msg::HCD6118E, 188, last);
        }
        if (NoErrors({27, D, 159, 181, 188}) && W() && anyNzD() && v(188) > Add(v(159), v(181))) {
            Report(msg::HCD6119E, 188, last);
        }
        if (is198Columns && NoErrors({27, D, 188, 187}) && W() && anyNzD() &&
            !AmountA_LT_AmountB(kIncomeTaxRate, 188, 187)) {
            Report(msg::HCD6113E, 188, last);
        }
        if (hasExtraColumns && NoErrors({27, D, 186, 187, 188, 215, 223}) && W() && anyNzD() &&
            !ItAmountExistsWithoutZero(186) &&
            d(Add(Add(v(188), v(215)), v(223))) > Ceiling(d(v(187)), kIncomeTaxRate, 99.0)) {
            Report(msg::HCD6113E, 188, last);
        }
        if (hasExtraColumns && NoErrors({27, D, 186, 159, 181, 187, 188, 215, 223}) && W() &&
            anyNzD() && ItAmountExistsWithoutZero(186)) {
            const double deducted = d(Add(v(215), v(223)));
            const double ceiling =
                std::max(0.0, Ceiling(d(v(187)), kIncomeTaxRate, 0.0) - deducted) + 99.0;
            if (d(v(188)) > ceiling &&
                deducted > Ceiling(d(Add(v(159), v(181))), kIncomeTaxRate, 99.0)) {
                Report(msg::HCD6113E, 188, last);
            }
        }
        if (NoErrors({27, D, 189}) && W() && anyNzD() && !has(189)) {
            Report(msg::HCD6120E, 189, last);
        }
        // H10, H11: refunded tax.
        if (NoErrors({190, 160, 182, 188}) && v(190) != Sub(Add(v(160), v(182)), v(188))) {
            Report(msg::HCD6131E, 190, last);
        }
        if (NoErrors({191, 161, 183, 189}) && v(191) != Sub(Add(v(161), v(183)), v(189))) {
            Report(msg::HCD6131E, 191, last);
        }
        // H12 to H19: deductions of the longer form.
        if (hasExtraColumns) {
            if (NoErrors({27, D, 159, 215}) && W() && anyNzD() && has(159) && !has(215)) {
                Report(msg::HCD6104E, 215, last);
            }
            if (NoErrors({27, D, 215, 159}) && W() && anyNzD() && v(215) > v(159)) {
                Report(msg::HCD6153E, 215, last);
            }
            if (NoErrors({27, D, 159, 216}) && W() && anyNzD() && has(159) && !has(216)) {
                Report(msg::HCD6104E, 216, last);
            }
            if (NoErrors({27, D, 216, 215}) && W() && anyNzD() && v(216) > v(215)) {
                Report(msg::HCD6154E, 216, last);
            }
            if (NoErrors({27, D, 181, 223}) && W() && anyNzD() && has(181) && !has(223)) {
                Report(msg::HCD6104E, 223, last);
            }
            if (NoErrors({27, D, 223, 181}) && W() && anyNzD() && v(223) > v(181)) {
                Report(msg::HCD6153E, 223, last);
            }
            if (NoErrors({27, D, 181, 224}) && W() && anyNzD() && has(181) && !has(224)) {
                Report(msg::HCD6104E, 224, last);
            }
            if (NoErrors({27, D, 224, 223}) && W() && anyNzD() && v(224) > v(223)) {
                Report(msg::HCD6154E, 224, last);
            }
        }
        return last;
    } catch (...) {
        return InternalFailure("CLCAccValidInterrelated::ValidateInterColumn2_Hait");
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
