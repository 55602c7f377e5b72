#include "common/CLCAccCommon.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <source_location>
#include <stdexcept>

#include "diagnostics/InternalError.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"

namespace {

// Runs body; on any exception writes the unexpected-failure trace entry under functionName and
// lets the exception reach the caller, which records it as HCD6000E.
template <typename Body>
auto Guarded(const char* functionName, Body&& body,
             std::source_location where = std::source_location::current()) -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        internalerror::Trace(functionName, internalerror::kUnexpected, where);
        throw;
    }
}

// First byte of a double-byte character in code page 932.
inline bool IsSjisLead(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Second byte of a double-byte character in code page 932. A lead byte followed by anything else
// stands alone, as the code-page conversion reads it.
inline bool IsSjisTrail(unsigned char c) {
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

// True when a double-byte character starts at text[i].
inline bool IsDoubleByteAt(std::string_view text, size_t i) {
    return i + 1 < text.size() && IsSjisLead(static_cast<unsigned char>(text[i])) &&
           IsSjisTrail(static_cast<unsigned char>(text[i + 1]));
}

inline bool IsBlankByte(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

inline bool IsBlankWide(char16_t c) {
    return c == u' ' || c == u'\u3000' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' ||
           c == u'\v';
}

// --- Katakana table (JIS X 0201 half-width katakana to JIS X 0208, both as Shift-JIS) ----------

// Plain results of the bytes 0xA1 to 0xDF.
constexpr const char* kKanaPlain[0xDF - 0xA1 + 1] = {
    "\x81\x42", "\x81\x75", "\x81\x76", "\x81\x41", "\x81\x45", "\x83\x92", "\x83\x40", "\x83\x42",
    "\x83\x44", "\x83\x46", "\x83\x48", "\x83\x83", "\x83\x85", "\x83\x87", "\x83\x62", "\x81\x5B",
    "\x83\x41", "\x83\x43", "\x83\x45", "\x83\x47", "\x83\x49", "\x83\x4A", "\x83\x4C", "\x83\x4E",
    "\x83\x50", "\x83\x52", "\x83\x54", "\x83\x56", "\x83\x58", "\x83\x5A", "\x83\x5C", "\x83\x5E",
    "\x83\x60", "\x83\x63", "\x83\x65", "\x83\x67", "\x83\x69", "\x83\x6A", "\x83\x6B", "\x83\x6C",
    "\x83\x6D", "\x83\x6E", "\x83\x71", "\x83\x74", "\x83\x77", "\x83\x7A", "\x83\x7D", "\x83\x7E",
    "\x83\x80", "\x83\x81", "\x83\x82", "\x83\x84", "\x83\x86", "\x83\x88", "\x83\x89", "\x83\x8A",
    "\x83\x8B", "\x83\x8C", "\x83\x8D", "\x83\x8F", "\x83\x93", "\x81\x4A", "\x81\x4B",
};
// ｶ to ﾄ (0xB6-0xC4) with the voiced mark: ガ to ド.
constexpr const char* kKanaVoicedKaTo[0xC4 - 0xB6 + 1] = {
    "\x83\x4B", "\x83\x4D", "\x83\x4F", "\x83\x51", "\x83\x53", "\x83\x55", "\x83\x57", "\x83\x59",
    "\x83\x5B", "\x83\x5D", "\x83\x5F", "\x83\x61", "\x83\x64", "\x83\x66", "\x83\x68",
};
// ﾊ to ﾎ (0xCA-0xCE) with the voiced mark: バ to ボ; with the semi-voiced mark: パ to ポ.
constexpr const char* kKanaVoicedHaHo[0xCE - 0xCA + 1] = {
    "\x83\x6F", "\x83\x72", "\x83\x75", "\x83\x78", "\x83\x7B",
};
constexpr const char* kKanaSemiVoicedHaHo[0xCE - 0xCA + 1] = {
    "\x83\x70", "\x83\x73", "\x83\x76", "\x83\x79", "\x83\x7C",
};
constexpr unsigned char kVoicedMark = 0xDE;
constexpr unsigned char kSemiVoicedMark = 0xDF;
constexpr char kIdeographicSpace[] = "\x81\x40";

// --- Time pictures ---------------------------------------------------------------------------

struct LocalTime {
    std::tm tm{};
    int milliseconds = 0;
};

LocalTime ReadLocalTime() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    LocalTime t;
    localtime_r(&seconds, &t.tm);
    const auto sinceEpoch = now.time_since_epoch();
    t.milliseconds = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000);
    if (t.milliseconds < 0) t.milliseconds += 1000;
    return t;
}

void AppendNumber(std::string& out, int value, int minDigits) {
    char buffer[16];
    const int n = std::snprintf(buffer, sizeof buffer, "%0*d", minDigits, value);
    if (n > 0) out.append(buffer, static_cast<size_t>(n));
}

// Copies quoted text from just after the opening quote up to and past the closing one ('' gives
// one quote); returns the index after it.
size_t AppendQuoted(std::string& out, std::string_view picture, size_t i) {
    const size_t n = picture.size();
    while (i < n) {
        if (IsDoubleByteAt(picture, i)) {
            out.append(picture, i, 2);
            i += 2;
            continue;
        }
        if (picture[i] == '\'') {
            if (i + 1 < n && picture[i + 1] == '\'') {
                out += '\'';
                i += 2;
                continue;
            }
            return i + 1;
        }
        out += picture[i];
        ++i;
    }
    return i;
}

// Appends the date field of a run of `run` letters c; false when c names no date field.
bool AppendDateField(std::string& out, unsigned char c, size_t run, const std::tm& tm) {
    switch (c) {
        case 'y': {
            const int year = tm.tm_year + 1900;
            if (run == 1)
                AppendNumber(out, year % 100, 1);
            else if (run == 2)
                AppendNumber(out, year % 100, 2);
            else
                AppendNumber(out, year, 4);
            return true;
        }
        case 'M':
            AppendNumber(out, tm.tm_mon + 1, run == 1 ? 1 : 2);
            return true;
        case 'd':
            AppendNumber(out, tm.tm_mday, run == 1 ? 1 : 2);
            return true;
        default:
            return false;
    }
}

// Appends the time field of a run of `run` letters c; false when c names no time field.
bool AppendTimeField(std::string& out, unsigned char c, size_t run, const std::tm& tm) {
    switch (c) {
        case 'H':
            AppendNumber(out, tm.tm_hour, run == 1 ? 1 : 2);
            return true;
        case 'h': {
            const int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
            AppendNumber(out, hour12, run == 1 ? 1 : 2);
            return true;
        }
        case 'm':
            AppendNumber(out, tm.tm_min, run == 1 ? 1 : 2);
            return true;
        case 's':
            AppendNumber(out, tm.tm_sec, run == 1 ? 1 : 2);
            return true;
        default:
            return false;
    }
}

// Formats a date (isDate) or time picture as the platform's date and time formatting does: runs
// of field letters are replaced by the field, text in single quotes is copied ('' gives one
// quote), every other character is copied. Shift-JIS characters are copied whole, so a trail byte
// that looks like a field letter stays text.
void AppendPicture(std::string& out, std::string_view picture, const std::tm& tm, bool isDate) {
    size_t i = 0;
    const size_t n = picture.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(picture[i]);
        if (IsDoubleByteAt(picture, i)) {
            out.append(picture, i, 2);
            i += 2;
            continue;
        }
        if (c == '\'') {
            i = AppendQuoted(out, picture, i + 1);
            continue;
        }
        size_t run = 1;
        while (i + run < n && picture[i + run] == static_cast<char>(c)) ++run;
        const bool field =
            isDate ? AppendDateField(out, c, run, tm) : AppendTimeField(out, c, run, tm);
        if (!field) out.append(picture, i, run);
        i += run;
    }
}

// The date picture, then the time picture, each left out when null.
void AppendDateAndTime(std::string& out, const char* datePicture, const char* timePicture,
                       const std::tm& tm) {
    if (datePicture != nullptr) AppendPicture(out, datePicture, tm, true);
    if (timePicture != nullptr) AppendPicture(out, timePicture, tm, false);
}

// --- Document ids ----------------------------------------------------------------------------

// Ids made within the same hundredth of a second are numbered. The last base id and its counter
// are kept per prefix, so that documents of different forms made in the same hundredth can never
// reset each other's sequence; all of it is process-wide and guarded by one lock.
struct IdSequence {
    std::mutex lock;
    std::map<std::u16string, std::pair<std::u16string, int>, std::less<>> lastByPrefix;
};

IdSequence& Sequence() {
    static IdSequence sequence;
    return sequence;
}

// Bounds the remembered prefixes; stale entries (of an earlier hundredth) are dropped first.
constexpr size_t kMaxRememberedPrefixes = 64;

// Makes the date and the id of one document from a 17-digit local time stamp
// (yyyyMMddHHmmssfff); the caller holds the sequence's lock.
void MakeDateAndID(IdSequence& sequence, std::u16string& date, std::u16string& id,
                   std::u16string_view prefix, std::string_view stamp17) {
    if (stamp17.size() != 17) throw std::invalid_argument("time stamp of 17 digits expected");
    const auto wide = [&](size_t pos, size_t count) {
        return std::u16string(stamp17.begin() + pos, stamp17.begin() + pos + count);
    };
    // yyyy-MM-dd
    std::u16string newDate = wide(0, 4) + u"-" + wide(4, 2) + u"-" + wide(6, 2);
    // prefix + yyMMddHHmmss + hundredths of a second
    std::u16string base(prefix);
    base += wide(2, 12);
    base += wide(14, 2);

    int counter = 1;
    auto& last = sequence.lastByPrefix;
    auto found = last.find(prefix);
    if (found == last.end()) {
        if (last.size() >= kMaxRememberedPrefixes) {
            for (auto it = last.begin(); it != last.end();) {
                it = it->second.first != base ? last.erase(it) : std::next(it);
            }
        }
        last.emplace(std::u16string(prefix), std::make_pair(base, 1));
    } else if (found->second.first != base) {
        found->second = {base, 1};
    } else {
        counter = ++found->second.second;
    }

    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%03d", counter);
    std::u16string newId = std::move(base);
    newId.append(digits, digits + (n > 0 ? n : 0));
    date = std::move(newDate);
    id = std::move(newId);
}

// --- Telephone numbers -----------------------------------------------------------------------

inline bool IsPhoneSeparator(char c) { return c == '-' || c == '(' || c == ')'; }

// Splits like DevidePhoneNumberIntoThree; appends at most three accepted groups.
bool SplitPhoneNumber(std::vector<std::string>& parts, std::string_view text) {
    if (text.empty()) return true;
    constexpr size_t kLimits[3] = {6, 4, 4};
    size_t collected = 0;
    size_t i = 0;
    const size_t n = text.size();
    while (true) {
        while (i < n && IsPhoneSeparator(text[i])) ++i;
        if (i >= n) break;
        size_t end = i;
        while (end < n && !IsPhoneSeparator(text[end])) ++end;
        if (collected == 3) return false;
        if (end - i > kLimits[collected]) return false;
        parts.emplace_back(text.substr(i, end - i));
        ++collected;
        i = end;
    }
    return collected == 3;
}

void GetTelPart(std::string& out, std::string_view text, size_t which) {
    std::vector<std::string> parts;
    SplitPhoneNumber(parts, text);
    if (parts.size() == 3) out = parts[which];
}

}  // namespace

const CLCAccCommon::EraRow CLCAccCommon::kEraTable[CLCAccCommon::kEraRowCount] = {
    {"", "", "", 0, {0, 0, 0}, {0, 0, 0}},
    {"\x95\xBD\x90\xAC", "1989/01/08", "1989/04/30", 4, {1, 1, 8}, {1, 4, 30}},    // 平成
    {"\x97\xDF\x98\x61", "2019/05/01", "2043/12/31", 5, {1, 5, 1}, {25, 12, 31}},  // 令和
    {"\x95\xBD\x90\xAC", "2014/01/01", "2020/03/31", 4, {26, 1, 1}, {32, 3, 31}},  // 平成
};

CLCAccCommon::~CLCAccCommon() = default;

// --- Text ------------------------------------------------------------------------------------

std::u16string CLCAccCommon::ConvertToWide(std::string_view narrow) {
    return codepage::AnsiToWide(narrow);
}

std::string CLCAccCommon::ConvertToMultiByte(std::u16string_view wide) {
    return codepage::WideToAnsi(wide);
}

std::string_view CLCAccCommon::TrimStringView(std::string_view text) {
    if (text.empty()) return text;
    // Most texts have nothing to trim, which shows at their two ends: the first byte always
    // starts a character, and a last byte that is neither a blank byte nor 0x40 (the second byte
    // of the ideographic space 0x81 0x40) ends a character that is not blank, since trail bytes
    // never take the values of the blank bytes.
    const auto first = static_cast<unsigned char>(text.front());
    const auto last = static_cast<unsigned char>(text.back());
    if (!IsBlankByte(first) && first != 0x81 && !IsBlankByte(last) && last != 0x40) return text;

    // Character boundaries of Shift-JIS are only known walking forward, so the end of the last
    // non-blank character is tracked on the way.
    size_t start = std::string_view::npos;
    size_t end = 0;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t length = 1;
        bool blank;
        if (IsDoubleByteAt(text, i)) {
            length = 2;
            blank = c == 0x81 && static_cast<unsigned char>(text[i + 1]) == 0x40;
        } else {
            blank = IsBlankByte(c);
        }
        if (!blank) {
            if (start == std::string_view::npos) start = i;
            end = i + length;
        }
        i += length;
    }
    if (start == std::string_view::npos) return {};
    return text.substr(start, end - start);
}

std::string CLCAccCommon::TrimString(std::string_view text) {
    return std::string(TrimStringView(text));
}

std::u16string_view CLCAccCommon::TrimWStringView(std::u16string_view text) {
    size_t start = 0;
    size_t end = text.size();
    while (start < end && IsBlankWide(text[start])) ++start;
    while (end > start && IsBlankWide(text[end - 1])) --end;
    return text.substr(start, end - start);
}

std::u16string CLCAccCommon::TrimWString(std::u16string_view text) {
    return std::u16string(TrimWStringView(text));
}

void CLCAccCommon::EscapeXmlText(std::u16string_view text, std::u16string& out) {
    out.reserve(out.size() + text.size());
    size_t runStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        std::u16string_view entity;
        switch (text[i]) {
            case u'&':
                entity = u"&amp;";
                break;
            case u'<':
                entity = u"&lt;";
                break;
            case u'>':
                entity = u"&gt;";
                break;
            case u'"':
                entity = u"&quot;";
                break;
            case u'\'':
                entity = u"&apos;";
                break;
            default:
                continue;
        }
        out.append(text, runStart, i - runStart);
        out.append(entity);
        runStart = i + 1;
    }
    out.append(text, runStart, text.size() - runStart);
}

void CLCAccCommon::AppendXmlText(std::string_view narrow, std::u16string& out) {
    // Converted in place: most cells hold nothing to escape and cost no allocation. (No
    // per-thread buffer: on Windows a thread-local object with a destructor holds the library
    // loaded until its thread's exit notifications have run.)
    const size_t start = out.size();
    codepage::AppendAnsiToWide(narrow, out);
    const std::u16string_view converted(out.data() + start, out.size() - start);
    if (converted.find_first_of(u"&<>\"'") == std::u16string_view::npos) return;
    const std::u16string wide(converted);
    out.resize(start);
    EscapeXmlText(wide, out);
}

std::u16string CLCAccCommon::DoubleQuoteForCsv(std::u16string_view text) {
    std::u16string result;
    result.reserve(text.size() + 2);
    size_t runStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'"') continue;
        result.append(text, runStart, i + 1 - runStart);
        result += u'"';
        runStart = i + 1;
    }
    result.append(text, runStart, text.size() - runStart);
    return result;
}

std::u16string CLCAccCommon::ReplaceInvalidFileNameChar(std::u16string_view text) {
    std::u16string result(text);
    for (char16_t& c : result) {
        switch (c) {
            case u'\\':
            case u'/':
            case u':':
            case u'*':
            case u'?':
            case u'"':
            case u'<':
            case u'>':
            case u'|':
                c = u'_';
                break;
            default:
                if (c >= 7 && c <= 13) c = u'_';
        }
    }
    return result;
}

// --- Files -----------------------------------------------------------------------------------

void CLCAccCommon::LoadResourceString(std::string& out, std::u16string_view path, size_t maxBytes) {
    static constexpr char kFunction[] = "CLCAccCommon::LoadResourceString";
    const std::string utf8Path = codepage::WideToUtf8(path);
    fsys::File file(utf8Path.c_str(), fsys::File::Mode::Read);
    if (!file.IsOpen()) {
        internalerror::Trace(kFunction, u"プロパティファイルオープンエラーが発生しました。");
        throw std::runtime_error("definition file cannot be opened");
    }
    const std::optional<uint64_t> fileSize = file.Size();
    if (!fileSize) {
        internalerror::Trace(kFunction, u"プロパティファイルサイズエラーが発生しました。");
        throw std::runtime_error("definition file size cannot be read");
    }
    if (*fileSize > maxBytes) {
        internalerror::Trace(kFunction, u"プロパティファイルサイズエラーが発生しました。");
        throw std::runtime_error("definition file too large");
    }
    const size_t size = static_cast<size_t>(*fileSize);

    std::string buffer;
    try {
        buffer.assign(size, '\0');
    } catch (const std::bad_alloc&) {
        internalerror::Trace("CLCAccCommon::CoTaskMemAlloc", u"メモリ確保に失敗しました。");
        out.clear();
        return;
    }

    size_t done = 0;  // less than size when the file shrank since its size was read
    if (!file.Read(buffer.data(), size, done)) {
        internalerror::Trace(kFunction, u"プロパティファイルリードエラーが発生しました。");
        throw std::runtime_error("definition file cannot be read");
    }
    buffer.resize(done);
    const size_t zero = buffer.find('\0');
    if (zero != std::string::npos) buffer.resize(zero);
    out = std::move(buffer);
}

bool CLCAccCommon::WriteToFile(std::u16string_view path, const void* bytes, size_t byteCount) {
    if (bytes == nullptr && byteCount != 0) return false;
    const std::string utf8Path = codepage::WideToUtf8(path);
    fsys::File file(utf8Path.c_str(), fsys::File::Mode::CreateOrTruncate);
    if (!file.IsOpen()) return false;
    bool ok = file.WriteAll(bytes, byteCount);
    // A failing close can mean the data never reached the file.
    if (!file.Close()) ok = false;
    return ok;
}

// --- Date and id -----------------------------------------------------------------------------

void CLCAccCommon::GetLocalTimeString(std::string& out, const char* datePicture,
                                      const char* timePicture, bool withMilliseconds) {
    const LocalTime now = ReadLocalTime();
    AppendDateAndTime(out, datePicture, timePicture, now.tm);
    if (withMilliseconds) AppendNumber(out, now.milliseconds, 3);
}

void CLCAccCommon::GetLocalTimeStringAt(std::string& out, const char* datePicture,
                                        const char* timePicture, std::time_t seconds) {
    std::tm local{};
    localtime_r(&seconds, &local);
    AppendDateAndTime(out, datePicture, timePicture, local);
}

void CLCAccCommon::GetDateAndID(std::u16string& date, std::u16string& id,
                                std::u16string_view prefix) {
    Guarded("CLCAccCommon::GetDateAndID", [&] {
        // The clock is read under the lock: read outside it, a thread could hold an older
        // hundredth while another has already numbered a newer one, and the older one would
        // restart the newer one's sequence on its way in.
        IdSequence& sequence = Sequence();
        std::lock_guard<std::mutex> guard(sequence.lock);
        const LocalTime now = ReadLocalTime();
        char stamp[32];
        const int n = std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d%03d",
                                    now.tm.tm_year + 1900, now.tm.tm_mon + 1, now.tm.tm_mday,
                                    now.tm.tm_hour, now.tm.tm_min, now.tm.tm_sec, now.milliseconds);
        MakeDateAndID(sequence, date, id, prefix, std::string_view(stamp, n > 0 ? size_t(n) : 0));
    });
}

void CLCAccCommon::GetDateAndIDAt(std::u16string& date, std::u16string& id,
                                  std::u16string_view prefix, std::string_view stamp17) {
    Guarded("CLCAccCommon::GetDateAndID", [&] {
        IdSequence& sequence = Sequence();
        std::lock_guard<std::mutex> guard(sequence.lock);
        MakeDateAndID(sequence, date, id, prefix, stamp17);
    });
}

// --- Era and year ----------------------------------------------------------------------------

bool CLCAccCommon::GetEraIdx2(int32_t& index, int32_t year, int32_t month, int32_t day) {
    return Guarded("CLCAccCommon::GetEraIdx2", [&] {
        if (year == 0 || month == 0 || day == 0) return false;
        const auto key = [](int64_t y, int64_t m, int64_t d) { return y * 10000 + m * 100 + d; };
        const int64_t value = key(year, month, day);
        // Row 0 is the empty era and never matches, even for a value of 0 made of odd signs.
        for (int row = 1; row < kEraRowCount; ++row) {
            const EraRow& era = kEraTable[row];
            if (key(era.first.year, era.first.month, era.first.day) <= value &&
                value <= key(era.last.year, era.last.month, era.last.day)) {
                index = row;
                return true;
            }
        }
        return false;
    });
}

bool CLCAccCommon::GetEra1(std::string& out, int32_t year, bool screenData) {
    return Guarded("CLCAccCommon::GetEra1", [&] {
        if (screenData) {
            out = std::to_string(year / 100);
            return true;
        }
        for (int row = 2; row <= 3; ++row) {
            const EraRow& era = kEraTable[row];
            if (era.first.year <= year && year <= era.last.year) {
                out = std::to_string(era.eraCode);
                return true;
            }
        }
        // Era code 0: no era. (Assigning the literal here makes GCC 12 warn, falsely, that the
        // copy may overlap itself.)
        out.assign(1, '0');
        return false;
    });
}

bool CLCAccCommon::GetEra2(std::string& out, int32_t year, int32_t month, int32_t day,
                           bool screenData) {
    return Guarded("CLCAccCommon::GetEra2", [&] {
        if (screenData) {
            out = std::to_string(year / 100);
            return true;
        }
        int32_t index = 0;
        if (GetEraIdx2(index, year, month, day)) {
            out = std::to_string(kEraTable[index].eraCode);
            return true;
        }
        out.assign(1, '0');  // no era, as above
        return false;
    });
}

bool CLCAccCommon::GetEra3(std::string& out, int32_t value, bool screenData) {
    return Guarded("CLCAccCommon::GetEra3", [&] {
        int32_t code = value;
        if (!screenData) {
            if (value == 1)
                code = 3;
            else if (value == 3)
                code = 1;
        }
        out = std::to_string(code);
        return true;
    });
}

bool CLCAccCommon::GetYy1(std::string& out, int32_t year, bool screenData) {
    return Guarded("CLCAccCommon::GetYy1", [&] {
        out = std::to_string(screenData ? year % 100 : year);
        return true;
    });
}

bool CLCAccCommon::GetYy2(std::string& out, int32_t year, int32_t /*month*/, int32_t /*day*/,
                          bool screenData) {
    return Guarded("CLCAccCommon::GetYy2", [&] {
        out = std::to_string(screenData ? year % 100 : year);
        return true;
    });
}

// --- Katakana and telephone ------------------------------------------------------------------

void CLCAccCommon::Hankana2Zenkana(std::string& out, std::string_view text, bool screenData) {
    Guarded("CLCAccCommon::Hankana2Zenkana", [&] {
        if (text.empty()) return;
        if (screenData) {
            out.assign(text);
            return;
        }
        out.reserve(out.size() + text.size() * 2);
        size_t i = 0;
        const size_t n = text.size();
        while (i < n) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            const unsigned char next = i + 1 < n ? static_cast<unsigned char>(text[i + 1]) : 0;
            if (c == 0x20) {
                out += kIdeographicSpace;
                ++i;
            } else if (c >= 0xB6 && c <= 0xC4 && next == kVoicedMark) {
                out += kKanaVoicedKaTo[c - 0xB6];
                i += 2;
            } else if (c >= 0xCA && c <= 0xCE && next == kVoicedMark) {
                out += kKanaVoicedHaHo[c - 0xCA];
                i += 2;
            } else if (c >= 0xCA && c <= 0xCE && next == kSemiVoicedMark) {
                out += kKanaSemiVoicedHaHo[c - 0xCA];
                i += 2;
            } else if (c >= 0xA1 && c <= 0xDF) {
                out += kKanaPlain[c - 0xA1];
                ++i;
            } else if (IsDoubleByteAt(text, i)) {
                // A double-byte character is dropped whole: its second byte may lie in the
                // katakana range and must not turn into a katakana of its own.
                i += 2;
            } else {
                ++i;
            }
        }
    });
}

bool CLCAccCommon::DevidePhoneNumberIntoThree(std::vector<std::string>& parts,
                                              std::string_view text) {
    return Guarded("CLCAccCommon::DevidePhoneNumberIntoThree",
                   [&] { return SplitPhoneNumber(parts, text); });
}

void CLCAccCommon::GetTel1(std::string& out, std::string_view text) {
    Guarded("CLCAccCommon::GetTel1", [&] { GetTelPart(out, text, 0); });
}

void CLCAccCommon::GetTel2(std::string& out, std::string_view text) {
    Guarded("CLCAccCommon::GetTel2", [&] { GetTelPart(out, text, 1); });
}

void CLCAccCommon::GetTel3(std::string& out, std::string_view text) {
    Guarded("CLCAccCommon::GetTel3", [&] { GetTelPart(out, text, 2); });
}

bool CLCAccCommon::IsPhoneNumberThreeElements(std::string_view text) {
    return Guarded("CLCAccCommon::IsPhoneNumberThreeElements", [&] {
        std::vector<std::string> parts;
        return SplitPhoneNumber(parts, text);
    });
}
