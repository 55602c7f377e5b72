#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// Static helpers shared by every layer above this one: text conversion, trimming and escaping,
// file-name cleaning, whole-file reading and writing, the time stamp and document id of an output
// document, the Japanese era conversions of the balance certificate, half-width to full-width
// katakana and the splitting of telephone numbers.
//
// Narrow text is Shift-JIS (code page 932); wide text is UTF-16. Output strings are written
// (assigned) unless an operation says it appends. A screen-data flag is the record view's flag that
// marks records handed over in memory by the host screen.
class CLCAccCommon {
public:
    // One row of the era table. Era names are Shift-JIS; the Gregorian days are "yyyy/MM/dd" texts;
    // the era-term days are (era year, month, day).
    struct EraDate {
        int32_t year;
        int32_t month;
        int32_t day;
    };
    struct EraRow {
        const char* name;            // Shift-JIS, "" for row 0
        const char* firstGregorian;  // "1989/01/08"
        const char* lastGregorian;   // "1989/04/30"
        int32_t eraCode;  // 4 平成, 5 令和 (codes as the CSV and the documents write them)
        EraDate first;    // first day of the row in era terms
        EraDate last;     // last day of the row in era terms
    };
    // Row 0 never matches; rows 1 to 3 place an era year, month and day given without its era.
    static constexpr int kEraRowCount = 4;
    static const EraRow kEraTable[kEraRowCount];

    virtual ~CLCAccCommon();

    // --- Text ---------------------------------------------------------------------------------
    // Shift-JIS to UTF-16.
    static std::u16string ConvertToWide(std::string_view narrow);
    // UTF-16 to Shift-JIS; characters the code page cannot represent become "?".
    static std::string ConvertToMultiByte(std::u16string_view wide);
    // Copy without leading and trailing half-width spaces, ideographic spaces (0x81 0x40), TAB, CR,
    // LF, FF and VT, taken as whole Shift-JIS characters (no byte of a double-byte character other
    // than an ideographic space is ever removed).
    static std::string TrimString(std::string_view text);
    // The same as a view into the text (no allocation).
    static std::string_view TrimStringView(std::string_view text);
    // Copy without leading and trailing space, U+3000, TAB, CR, LF, FF and VT.
    static std::u16string TrimWString(std::u16string_view text);
    // The same as a view into the text (no allocation).
    static std::u16string_view TrimWStringView(std::u16string_view text);
    // Appends the text to out with & < > " ' written as &amp; &lt; &gt; &quot; &apos;.
    static void EscapeXmlText(std::u16string_view text, std::u16string& out);
    // Converts Shift-JIS text to UTF-16 and appends it escaped as EscapeXmlText does.
    static void AppendXmlText(std::string_view narrow, std::u16string& out);
    // Copy in which every double quote is doubled.
    static std::u16string DoubleQuoteForCsv(std::u16string_view text);
    // Copy in which \ / : * ? " < > | and the control characters 7 to 13 become "_".
    static std::u16string ReplaceInvalidFileNameChar(std::u16string_view text);

    // --- Files --------------------------------------------------------------------------------
    // Sets out to the whole file up to its first zero byte. Throws std::runtime_error (after a
    // trace entry) when the file cannot be opened, sized or read, or holds more than maxBytes
    // (then nothing of it is read).
    static void LoadResourceString(std::string& out, std::u16string_view path,
                                   size_t maxBytes = SIZE_MAX);
    // Creates (or replaces) the file and writes the bytes. False when the file cannot be created or
    // the write fails; a file created before a failed write is left in place.
    static bool WriteToFile(std::u16string_view path, const void* bytes, size_t byteCount);

    // --- Date and id --------------------------------------------------------------------------
    // Appends the current local date formatted with datePicture (when not null), then the local
    // time formatted with timePicture (when not null), then, with the flag set, the milliseconds
    // as three digits. Pictures: yyyy yy y MM M dd d HH H hh h mm m ss s, text in single quotes
    // copied ('' is one quote); other characters copied. Gregorian calendar.
    static void GetLocalTimeString(std::string& out, const char* datePicture,
                                   const char* timePicture, bool withMilliseconds);
    // The same for a given second (seconds since the epoch) instead of now, without milliseconds.
    static void GetLocalTimeStringAt(std::string& out, const char* datePicture,
                                     const char* timePicture, std::time_t seconds);
    // Sets date to the local date as yyyy-MM-dd and id to prefix + yyMMddHHmmss + hundredths of a
    // second + a three-digit sequence that counts ids made within the same hundredth (process-wide,
    // thread-safe: no two calls ever get the same id for the same prefix).
    static void GetDateAndID(std::u16string& date, std::u16string& id, std::u16string_view prefix);
    // The same for a given time stamp of 17 digits yyyyMMddHHmmssfff (the clock read by
    // GetDateAndID); shares GetDateAndID's sequence.
    static void GetDateAndIDAt(std::u16string& date, std::u16string& id, std::u16string_view prefix,
                               std::string_view stamp17);

    // --- Era and year -------------------------------------------------------------------------
    // The integer arguments are CSV column values converted with a C-style decimal conversion.
    // Each operation but GetEraIdx2 assigns a decimal number (minus sign when negative) to out.
    static bool GetEraIdx2(int32_t& index, int32_t year, int32_t month, int32_t day);
    static bool GetEra1(std::string& out, int32_t year, bool screenData);
    static bool GetEra2(std::string& out, int32_t year, int32_t month, int32_t day,
                        bool screenData);
    static bool GetEra3(std::string& out, int32_t value, bool screenData);
    static bool GetYy1(std::string& out, int32_t year, bool screenData);
    static bool GetYy2(std::string& out, int32_t year, int32_t month, int32_t day, bool screenData);

    // --- Katakana and telephone ---------------------------------------------------------------
    // Appends the full-width form of half-width katakana text (combining voiced and semi-voiced
    // marks); with screenData set, replaces out by the text unchanged. An empty text changes
    // nothing.
    static void Hankana2Zenkana(std::string& out, std::string_view text, bool screenData);
    // Appends the groups of a telephone number split at runs of "-", "(" and ")" to parts; true
    // when there are exactly three groups of at most 6, 4 and 4 bytes (or the text is empty).
    static bool DevidePhoneNumberIntoThree(std::vector<std::string>& parts, std::string_view text);
    // The first, second or third group when the text has at least three groups within the limits
    // (a fourth group is ignored here); otherwise out is left unchanged.
    static void GetTel1(std::string& out, std::string_view text);
    static void GetTel2(std::string& out, std::string_view text);
    static void GetTel3(std::string& out, std::string_view text);
    static bool IsPhoneNumberThreeElements(std::string_view text);
};
