// The client header against the shared library as it is shipped: linked into the program and
// loaded at run time, through nothing but the names the library exports.

#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "vindrasollek/Client.h"

namespace {

namespace fs = std::filesystem;
using vindrasollek::Kind;

// Every sample and the definitions folder are resolved from this root, so the tests read the files
// kept beside the sources and not files relative to the working directory.
const fs::path kSource = VS_SOURCE_DIR;
const std::string kDefinitions = (kSource / "definitions").string();

// Pairs a trace label with a factory, so each test body runs once per way of obtaining the
// library; `make` is called inside the loop, so every pass works on its own `Library`.
struct LibraryCase {
    const char* name;
    vindrasollek::Library (*make)();
};
// The same tests must pass for the library linked into this program and for the one opened from
// VS_LIBRARY_FILE at run time through its exported names.
const LibraryCase kLibraries[] = {
    {"linked", [] { return vindrasollek::Library::Linked(); }},
    {"loaded", [] { return vindrasollek::Library::Load(VS_LIBRARY_FILE); }},
};

// Requests differ only in kind and type code: "385" for a specific account and "001" for any other
// kind. Callers may overwrite fields afterwards, as the failure test does with `type`.
vindrasollek::Request MakeRequest(Kind kind) {
    const bool specific = kind == Kind::SpecificAccount;
    return {kind, specific ? "385" : "001", "1.0", kDefinitions, "Client test", "Test Bank"};
}

// The lines of a Shift-JIS sample as UTF-16, as a host holds them on its screen.
std::vector<std::u16string> SampleLines(const fs::path& path) {
    std::vector<std::u16string> lines;
    std::istringstream in(support::ReadBytes(path));
    // The conversion runs in two steps: iconv turns the CP932 bytes into UTF-8, then ToUtf16 turns
    // that into UTF-16. The same handle is reused for every line and closed once at the end.
    iconv_t convert = iconv_open("UTF-8", "CP932");
    EXPECT_NE(convert, reinterpret_cast<iconv_t>(-1));
    for (std::string line; std::getline(in, line);) {
        // getline splits only on '\n', so a CRLF file leaves '\r' at the end of each line;
        // dropping it keeps the text equal to what the host shows.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A CP932 byte never becomes more than three UTF-8 bytes, so the whole line fits in one
        // iconv call. For example, a 10-byte line gets a 34-byte buffer.
        std::string utf8(line.size() * 3 + 4, '\0');
        char* from = line.data();
        size_t fromLeft = line.size();
        char* to = utf8.data();
        size_t toLeft = utf8.size();
        EXPECT_NE(iconv(convert, &from, &fromLeft, &to, &toLeft), static_cast<size_t>(-1));
        // toLeft is the unused tail of the buffer, so shrinking by it leaves exactly the converted
        // bytes.
        utf8.resize(utf8.size() - toLeft);
        lines.push_back(vindrasollek::ToUtf16(utf8));
    }
    iconv_close(convert);
    return lines;
}

// The row-column-code items of a sample's expected findings (the first column of each line).
std::vector<std::string> ExpectedItems(const fs::path& path) {
    std::vector<std::string> items;
    std::istringstream in(support::ReadBytes(path));
    for (std::string line; std::getline(in, line);) {
        // find returns npos on a line without a tab, and substr then keeps the whole line. Empty
        // lines, such as one after a final newline, add no item.
        if (!line.empty()) items.push_back(line.substr(0, line.find('\t')));
    }
    return items;
}

// Produces the same form as ExpectedItems: the row padded to five digits, the column to three,
// then the code. For example, row 3, column 7 and code HCD6037E give "00003-007-HCD6037E".
std::string Item(const vindrasollek::Finding& f) {
    char text[32];
    std::snprintf(text, sizeof text, "%05d-%03d-", f.row, f.column);
    return text + f.code;
}

// A sample with errors must yield, from both libraries, the expected findings in the same order,
// each with a message.
TEST(Client, ChecksAFileLinkedOrLoaded) {
    const auto expected = ExpectedItems(kSource / "samples/TEG203_errors.expected");
    ASSERT_FALSE(expected.empty());
    for (const auto& library : kLibraries) {
        SCOPED_TRACE(library.name);
        vindrasollek::Client client(library.make());
        unsigned long lastDone = 0, lastTotal = 0, calls = 0;
        vindrasollek::RunOptions options;
        // The callback keeps only its last arguments and a call count; the checks below require at
        // least one call and a final report with done equal to total.
        options.progress = [&](unsigned long done, unsigned long total) {
            lastDone = done, lastTotal = total, ++calls;
        };
        const auto result = client.check(MakeRequest(Kind::SpecificAccount),
                                         (kSource / "samples/TEG203_errors.csv").string(), options);
        // A checked file with errors ends in E_FAIL, is not cancelled and produces no documents,
        // yet it still carries every finding.
        EXPECT_EQ(result.status, E_FAIL);
        EXPECT_FALSE(result.succeeded());
        EXPECT_FALSE(result.cancelled);
        EXPECT_TRUE(result.documents.empty());
        ASSERT_EQ(result.findings.size(), expected.size()) << result.detail;
        for (size_t i = 0; i < expected.size(); ++i) {
            const auto& finding = result.findings[i];
            EXPECT_EQ(Item(finding), expected[i]);
            // A finding is a warning exactly when its code ends in 'W'.
            EXPECT_EQ(finding.warning, finding.code.back() == 'W') << expected[i];
            EXPECT_FALSE(finding.message.empty()) << expected[i];
        }
        EXPECT_GT(calls, 0u);
        EXPECT_GT(lastTotal, 0u);
        EXPECT_EQ(lastDone, lastTotal);
    }
}

TEST(Client, ConvertsFilesAndLinesOfBothKinds) {
    const struct {
        const char* name;
        Kind kind;
        const char* sample;
    } cases[] = {
        {"specific account", Kind::SpecificAccount, "samples/TEG204_valid.csv"},
        {"certificate of balance", Kind::CertificateOfBalance, "samples/TEG900_valid.csv"},
    };
    for (const auto& library : kLibraries) {
        vindrasollek::Client client(library.make());
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(library.name) + ", " + c.name);
            // A fresh folder for each case lets the file count below see only this conversion's
            // output.
            const support::TempDir out("vs_client");
            const auto written = client.convert(MakeRequest(c.kind), (kSource / c.sample).string(),
                                                out.path().string());
            EXPECT_EQ(written.status, S_OK) << written.detail;
            EXPECT_TRUE(written.findings.empty());
            ASSERT_FALSE(written.documents.empty());
            // One file per document, and the result list.
            const auto files = std::distance(fs::directory_iterator(out.path()), {});
            EXPECT_EQ(static_cast<size_t>(files), written.documents.size() + 1);

            // The lines as an array, and as one text.
            const auto lines = SampleLines(kSource / c.sample);
            std::u16string text;
            for (const auto& line : lines) text += line + u"\r\n";
            // Both in-memory forms must give as many documents as the file conversion wrote, each
            // with a non-empty CSV and XML that begins with '<'.
            for (const auto& inMemory : {client.convertData(MakeRequest(c.kind), lines),
                                         client.convertText(MakeRequest(c.kind), text)}) {
                EXPECT_EQ(inMemory.status, S_OK) << inMemory.detail;
                ASSERT_EQ(inMemory.documents.size(), written.documents.size());
                for (const auto& document : inMemory.documents) {
                    EXPECT_FALSE(document.csv.empty());
                    EXPECT_EQ(document.xml.substr(0, 1), u"<");
                }
            }
        }
    }
}

// A token cancelled before the call ends the run as cancelled, with no documents and no files
// written to the output folder.
TEST(Client, ATokenSetBeforehandCancelsAndLeavesNoDocuments) {
    vindrasollek::Client client(vindrasollek::Library::Linked());
    vindrasollek::CancelToken token;
    token.cancel();
    vindrasollek::RunOptions options;
    options.cancel = &token;
    const support::TempDir out("vs_client");
    const auto result = client.convert(MakeRequest(Kind::CertificateOfBalance),
                                       (kSource / "samples/TEG900_valid.csv").string(),
                                       out.path().string(), options);
    EXPECT_TRUE(result.cancelled);
    EXPECT_TRUE(result.documents.empty());
    EXPECT_TRUE(fs::is_empty(out.path()));
}

TEST(Client, ReportsWhatItCannotDo) {
    // Loading from a path that does not exist throws Error.
    EXPECT_THROW(vindrasollek::Library::Load("/nonexistent/libvindrasollek.so"),
                 vindrasollek::Error);

    vindrasollek::Client client(vindrasollek::Library::Load(VS_LIBRARY_FILE));
    auto request = MakeRequest(Kind::SpecificAccount);
    // With an unknown type code the check fails, and the first finding's row is kArgumentRow
    // rather than a row of the file.
    request.type = "999";
    const auto result = client.check(request, (kSource / "samples/TEG203_valid.csv").string());
    EXPECT_FALSE(result.succeeded());
    ASSERT_FALSE(result.findings.empty()) << result.detail;
    EXPECT_EQ(result.findings[0].row, vindrasollek::kArgumentRow);
}

TEST(Client, SplitsTheDetailText) {
    const auto library = vindrasollek::Library::Linked();
    // Items are separated by commas. A row-column-code item fills row and column, and "1-2-NOPE"
    // shows the numbers need no padding. A bare code leaves row 0. Message text comes from the
    // library's catalogue only when it knows the code.
    const auto findings = vindrasollek::ParseFindings(
        "00003-007-HCD6037E,00004-010-HCD6111W,HCD6000E,1-2-NOPE", &library);
    ASSERT_EQ(findings.size(), 4u);
    EXPECT_EQ(Item(findings[0]), "00003-007-HCD6037E");
    EXPECT_FALSE(findings[0].warning);
    EXPECT_FALSE(findings[0].message.empty());
    EXPECT_TRUE(findings[1].warning);
    // An item without a position keeps its code alone.
    EXPECT_EQ(findings[2].row, 0);
    EXPECT_EQ(findings[2].code, "HCD6000E");
    EXPECT_FALSE(findings[2].message.empty());
    // A code the catalogue does not hold has no text.
    EXPECT_EQ(Item(findings[3]), "00001-002-NOPE");
    EXPECT_TRUE(findings[3].message.empty());
    // Empty detail text gives no findings.
    EXPECT_TRUE(vindrasollek::ParseFindings("", &library).empty());
}

TEST(Client, ConvertsTextBetweenUtf8AndUtf16) {
    const struct {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"ascii", "abc", u"abc"},
        {"two and three bytes", "\xC3\xA9\xE6\x97\xA5", u"\u00E9\u65E5"},
        {"four bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
    };
    // Valid text must convert both ways, covering UTF-8 sequences of one to four bytes; the
    // four-byte case becomes a surrogate pair in UTF-16.
    for (const auto& c : cases) {
        EXPECT_EQ(vindrasollek::ToUtf16(c.utf8), c.utf16) << c.name;
        EXPECT_EQ(vindrasollek::ToUtf8(c.utf16), c.utf8) << c.name;
    }
    const struct {
        const char* name;
        std::string bytes;
        std::u16string utf16;
    } invalid[] = {
        {"lone continuation",
         "a\x80"
         "b",
         u"a\uFFFDb"},
        {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"cut short", "\xE6\x97", u"\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    // In these cases each byte of an ill-formed sequence becomes one U+FFFD: two for the overlong
    // and cut-short inputs, three for the encoded surrogate and four past U+10FFFF. The lone
    // continuation byte becomes a single U+FFFD with its neighbours kept.
    for (const auto& c : invalid) EXPECT_EQ(vindrasollek::ToUtf16(c.bytes), c.utf16) << c.name;
    // A lone high surrogate becomes EF BF BD, the UTF-8 form of U+FFFD, and the character after it
    // is kept.
    EXPECT_EQ(vindrasollek::ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
}

}  // namespace
