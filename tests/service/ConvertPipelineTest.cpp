// The conversion pipelines driven through the service object: documents per holder, the files
// and the result list written into the output folder, the size and well-formedness checks, the
// in-memory forms of the CSV data, and cancellation.

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "PipelineTestSupport.h"
#include "platform/OleText.h"

using namespace pipelinetest;

namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
constexpr char16_t kReportName[] = u"特定口座年間取引報告書";
constexpr char16_t kCertificateName[] = u"年末残高等証明書";

struct ConvertRun {
    HRESULT outcome = E_UNEXPECTED;
    std::u16string error;
    std::vector<std::pair<std::u16string, std::u16string>> documents;
};

struct Arguments {
    std::u16string type = u"385";
    std::u16string folder = DefinitionFolder();
    std::u16string softwareName = u"soft";
    std::u16string creatorName = u"creator";
};

// Runs one conversion (of a file when csvPath is given, else of the data) and waits for its end.
// `whileRunning` runs on a thread of its own during the operation.
ConvertRun RunConvert(bool certificate, const std::optional<std::u16string>& csvPath,
                      const VARIANT* data, const std::u16string& outputFolder,
                      const Arguments& arguments = {},
                      std::function<void(Service&)> whileRunning = {}) {
    OwnedBstr type(arguments.type), version(u"1.0"), folder(arguments.folder),
        soft(arguments.softwareName), creator(arguments.creatorName), out(outputFolder);
    Service service;
    RecordingCallback callback;
    HRESULT started = E_UNEXPECTED;
    if (csvPath) {
        OwnedBstr path(*csvPath);
        started = certificate ? service->CsvConvToCertificateOfBalance(
                                    path.get(), type.get(), version.get(), folder.get(), soft.get(),
                                    creator.get(), out.get(), &callback)
                              : service->CsvConvToSpecificAccount(
                                    path.get(), type.get(), version.get(), folder.get(), soft.get(),
                                    creator.get(), out.get(), &callback);
    } else {
        started = certificate
                      ? service->CsvConvToCertificateOfBalanceData(*data, type.get(), version.get(),
                                                                   folder.get(), soft.get(),
                                                                   creator.get(), &callback)
                      : service->CsvConvToSpecificAccountData(*data, type.get(), version.get(),
                                                              folder.get(), soft.get(),
                                                              creator.get(), &callback);
    }
    EXPECT_EQ(started, S_OK);
    std::thread helper;
    if (whileRunning) helper = std::thread([&] { whileRunning(service); });
    ConvertRun run;
    const bool stopped = started == S_OK && callback.WaitForStop();
    if (helper.joinable()) helper.join();
    if (!stopped) return run;
    run.outcome = callback.Outcome();
    run.error = service.Error();
    run.documents = service.Documents();
    return run;
}

// What runs beside a conversion to cancel it as soon as `folder` holds n entries (temporary files
// count); `seen` tells whether they appeared within two minutes.
std::function<void(Service&)> CancelOnceFolderHolds(const fs::path& folder, size_t n,
                                                    std::atomic<bool>& seen) {
    return [&seen, folder, n](Service& service) {
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (!seen && std::chrono::steady_clock::now() < deadline) {
            std::error_code error;
            size_t entries = 0;
            for (fs::directory_iterator it(folder, error), end; !error && it != end;
                 it.increment(error)) {
                ++entries;
            }
            if (!error && entries >= n) seen = true;
            std::this_thread::yield();
        }
        service->SetCancel();
    };
}

// A VARIANT holding the CSV lines as an array of strings with the given lower bound; a null
// entry becomes a null element.
VARIANT LineArray(const std::vector<const std::string*>& lines, LONG lowerBound) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_BSTR;
    value.parray = SafeArrayCreateVector(VT_BSTR, lowerBound, static_cast<ULONG>(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == nullptr) continue;
        LONG index = lowerBound + static_cast<LONG>(i);  // not const: Windows declares LONG*
        const std::u16string text = codepage::AnsiToWide(*lines[i]);
        BSTR element = SysAllocStringLen(AsOle(text.data()), static_cast<UINT>(text.size()));
        EXPECT_EQ(SafeArrayPutElement(value.parray, &index, element), S_OK);
        SysFreeString(element);
    }
    return value;
}

VARIANT Text(const std::string& cp932) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    const std::u16string text = codepage::AnsiToWide(cp932);
    value.bstrVal = SysAllocStringLen(AsOle(text.data()), static_cast<UINT>(text.size()));
    return value;
}

bool XmllintAccepts(const fs::path& file) {
#if defined(_WIN32)
    // No xmllint where the Windows build is tested; the same writer's files are checked on Linux,
    // and the bytes are compared with the document on both.
    (void)file;
    return true;
#else
    std::string quoted = "'";
    for (char c : file.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    return std::system(("xmllint --noout " + quoted + " >/dev/null 2>&1").c_str()) == 0;
#endif
}

std::string LocalStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return text;
}

// The result-list line of a document: record number (reports) or key (certificates), "-",
// holder text, file name.
std::u16string Line(const std::u16string& first, const std::u16string& holder,
                    const std::u16string& fileName) {
    return u"\"" + first + u"\",\"-\",\"" + holder + u"\",\"" + fileName + u"\"";
}

// Checks the files of a conversion into `out`: one XML file per document, holding the
// declaration and the document's UTF-8 text and accepted by xmllint, and the result list with
// the documents' lines in code page 932, each ended by LF. Returns the result list's name.
std::string ExpectWrittenFiles(const fs::path& out, const ConvertRun& run,
                               const std::string& before, const std::string& after) {
    std::string resultList;
    std::string expectedList;
    for (const auto& [line, xml] : run.documents) {
        const size_t open = line.rfind(u",\"");
        const std::u16string name = line.substr(open + 2, line.size() - open - 3);
        const fs::path file = out / Utf8Path(codepage::WideToUtf8(name));
        SCOPED_TRACE(file.string());
        EXPECT_EQ(ReadBytes(file), kDeclaration + codepage::WideToUtf8(xml));
        EXPECT_TRUE(XmllintAccepts(file));
        expectedList += codepage::WideToAnsi(line) + "\n";
    }
    const std::regex listName("保存結果_([0-9]{14})\\.csv");
    size_t files = 0;
    for (const std::string& name : FileNames(out)) {
        ++files;
        std::smatch stamp;
        if (!std::regex_match(name, stamp, listName)) continue;
        EXPECT_TRUE(resultList.empty()) << "two result lists";
        resultList = name;
        EXPECT_GE(stamp[1].str(), before);
        EXPECT_LE(stamp[1].str(), after);
        EXPECT_EQ(ReadBytes(out / Utf8Path(name)), expectedList);
    }
    EXPECT_FALSE(resultList.empty());
    // Nothing else is left in the folder (no temporary files).
    EXPECT_EQ(files, run.documents.size() + 1);
    return resultList;
}

}  // namespace

TEST(ConvertPipeline, InterleavedHoldersMakeOneDocumentEachWithFilesAndResultList) {
    TempDir temp;
    const fs::path csv = temp.path() / "report.csv";
    WriteBytes(csv, Lines({Teg203Record(u"山田太郎", {{40, u"r1"}}),
                           Teg203Record(u"鈴木一郎", {{40, u"r2"}}),
                           Teg203Record(u"山田太郎", {{40, u"r3"}})}));
    const fs::path out = temp.Sub("out");

    const std::string before = LocalStamp();
    const ConvertRun run = RunConvert(false, Wide(csv), nullptr, Wide(out));
    const std::string after = LocalStamp();
    EXPECT_EQ(run.outcome, S_OK);
    EXPECT_EQ(run.error, u"");

    ASSERT_EQ(run.documents.size(), 2u);
    const std::u16string yamada = kReportName + std::u16string(u"_00001_山田太郎.xml");
    const std::u16string suzuki = kReportName + std::u16string(u"_00002_鈴木一郎.xml");
    EXPECT_EQ(run.documents[0].first, Line(u"00001", u"山田太郎", yamada));
    EXPECT_EQ(run.documents[1].first, Line(u"00002", u"鈴木一郎", suzuki));
    // The holder's later record adds its section after the first one.
    EXPECT_NE(run.documents[0].second.find(u"<ZGF00000><ZGF00010>r1</ZGF00010></ZGF00000>"
                                           u"<ZGF00000><ZGF00010>r3</ZGF00010></ZGF00000>"
                                           u"<ZGG00000>"),
              std::u16string::npos);
    EXPECT_EQ(run.documents[1].second.find(u"r1"), std::u16string::npos);
    // The document text starts with the stylesheet instruction; the file adds the declaration.
    EXPECT_EQ(run.documents[0].second.rfind(u"<?xml-stylesheet", 0), 0u);

    ExpectWrittenFiles(out, run, before, after);
}

TEST(ConvertPipeline, HolderBeyondMaxOccursIsLeftOutWithAWarning) {
    // The test definitions allow two records per holder.
    TempDir temp;
    const fs::path csv = temp.path() / "report.csv";
    WriteBytes(csv, Lines({Teg203Record(u"山田太郎", {{40, u"r1"}}),
                           Teg203Record(u"山田太郎", {{40, u"r2"}}),
                           Teg203Record(u"山田太郎", {{40, u"r3"}})}));
    const fs::path out = temp.Sub("out");

    const ConvertRun run = RunConvert(false, Wide(csv), nullptr, Wide(out));
    EXPECT_EQ(run.outcome, S_FALSE);
    EXPECT_EQ(run.error, u"00003-000-HCD6122W");
    ASSERT_EQ(run.documents.size(), 1u);
    EXPECT_NE(run.documents[0].second.find(u"r2"), std::u16string::npos);
    EXPECT_EQ(run.documents[0].second.find(u"r3"), std::u16string::npos);
    ExpectWrittenFiles(out, run, "0", "9");
}

TEST(ConvertPipeline, FileNamesHaveInvalidCharactersReplaced) {
    TempDir temp;
    const fs::path csv = temp.path() / "report.csv";
    WriteBytes(csv, Lines({Teg203Record(u"a/b:c*\"?<>|&")}));
    const fs::path out = temp.Sub("out");

    const ConvertRun run = RunConvert(false, Wide(csv), nullptr, Wide(out));
    EXPECT_EQ(run.outcome, S_OK);
    ASSERT_EQ(run.documents.size(), 1u);
    const std::u16string name = kReportName + std::u16string(u"_00001_a_b_c______&.xml");
    EXPECT_EQ(run.documents[0].first, Line(u"00001", u"a/b:c*\"\"?<>|&", name));
    EXPECT_TRUE(fs::exists(out / Utf8Path(codepage::WideToUtf8(name))));
    ExpectWrittenFiles(out, run, "0", "9");
}

TEST(ConvertPipeline, CertificatesMakeOneDocumentPerGroupingCode) {
    // A record without grouping code is a document of its own, keyed by its record number.
    TempDir temp;
    const fs::path csv = temp.path() / "certificate.csv";
    WriteBytes(csv, Lines({Teg900Record(u"G1", u"佐藤花子", {{18, u"100"}}),
                           Teg900Record(u"", u"田中次郎", {{18, u"200"}}),
                           Teg900Record(u"G1", u"佐藤花子", {{18, u"300"}})}));
    const fs::path out = temp.Sub("out");

    const ConvertRun run = RunConvert(true, Wide(csv), nullptr, Wide(out), {.type = u"001"});
    EXPECT_EQ(run.outcome, S_OK);
    EXPECT_EQ(run.error, u"");
    ASSERT_EQ(run.documents.size(), 2u);
    EXPECT_EQ(run.documents[0].first,
              Line(u"G1", u"佐藤花子", kCertificateName + std::u16string(u"_G1_佐藤花子.xml")));
    EXPECT_EQ(
        run.documents[1].first,
        Line(u"00002", u"田中次郎", kCertificateName + std::u16string(u"_00002_田中次郎.xml")));
    EXPECT_NE(run.documents[0].second.find(u"<WIE00080>100</WIE00080></WIA00040>"
                                           u"<WIA00040><WIE00080>300</WIE00080></WIA00040>"),
              std::u16string::npos);
    ExpectWrittenFiles(out, run, "0", "9");
}

TEST(ConvertPipeline, EmptyOutputFolderWritesNothingAndKeepsTheDocuments) {
    TempDir temp;
    const fs::path csv = temp.path() / "report.csv";
    WriteBytes(csv, Lines({Teg203Record(u"山田太郎"), Teg203Record(u"鈴木一郎")}));

    const ConvertRun run = RunConvert(false, Wide(csv), nullptr, u"");
    EXPECT_EQ(run.outcome, S_OK);
    EXPECT_EQ(run.documents.size(), 2u);
    EXPECT_EQ(FileNames(temp.path()), std::vector<std::string>{"report.csv"});
}

TEST(ConvertPipeline, DocumentOverTheSizeCapWritesNothing) {
    // 7,000,000 kanji are 14,000,000 bytes of CSV (under the reader's cap) and 21,000,000 bytes
    // of UTF-8 in the document.
    TempDir temp;
    const fs::path csv = temp.path() / "large.csv";
    WriteBytes(csv, Lines({Teg203Record(u"山田太郎", {{40, std::u16string(7000000, u'漢')}}),
                           Teg203Record(u"鈴木一郎")}));
    const fs::path out = temp.Sub("out");

    const ConvertRun run = RunConvert(false, Wide(csv), nullptr, Wide(out));
    EXPECT_EQ(run.outcome, E_FAIL);
    EXPECT_EQ(run.error, u"00000-000-HCD6062E");
    EXPECT_TRUE(run.documents.empty());
    EXPECT_TRUE(FileNames(out).empty());
}

TEST(ConvertPipeline, DocumentOfExactlyTheSizeCapPasses) {
    // In memory, so that no file size limits the data; the texts are ASCII, one UTF-8 byte per
    // character. A first run measures what the document adds around column 40.
    constexpr size_t kCap = 19922944;
    auto convert = [](size_t length) {
        const std::string record = Teg203Record(u"holder", {{40, std::u16string(length, u'x')}});
        VARIANT data = Text(record);
        ConvertRun run = RunConvert(false, std::nullopt, &data, u"");
        VariantClear(&data);
        return run;
    };
    const ConvertRun probe = convert(1);
    ASSERT_EQ(probe.documents.size(), 1u);
    const size_t overhead = probe.documents[0].second.size() - 1;

    const ConvertRun atCap = convert(kCap - overhead);
    EXPECT_EQ(atCap.outcome, S_OK);
    ASSERT_EQ(atCap.documents.size(), 1u);
    EXPECT_EQ(atCap.documents[0].second.size(), kCap);

    const ConvertRun overCap = convert(kCap - overhead + 1);
    EXPECT_EQ(overCap.outcome, E_FAIL);
    EXPECT_EQ(overCap.error, u"00000-000-HCD6062E");
    EXPECT_TRUE(overCap.documents.empty());
}

TEST(ConvertPipeline, CancelledConversionDeletesTheFilesItWrote) {
    // Cancelled as soon as the first file appears in the output folder (the documents are written
    // under temporary names first), while the others are being written.
    TempDir temp;
    const fs::path csv = temp.path() / "report.csv";
    std::vector<std::string> records;
    for (int i = 0; i < 1500; ++i) {
        records.push_back(Teg203Record(u"holder" + codepage::AnsiToWide(std::to_string(i))));
    }
    WriteBytes(csv, Lines(records));
    const fs::path out = temp.Sub("out");

    std::atomic<bool> sawFile{false};
    const ConvertRun run = RunConvert(false, Wide(csv), nullptr, Wide(out), {},
                                      CancelOnceFolderHolds(out, 1, sawFile));
    ASSERT_TRUE(sawFile);
    EXPECT_EQ(run.outcome, S_OK);
    EXPECT_EQ(run.error, u"");
    EXPECT_TRUE(run.documents.empty());
    EXPECT_TRUE(FileNames(out).empty());
}

TEST(ConvertPipeline, CancellingAtAnyPointOfTheFinalStepLeavesNoFile) {
    // The documents are checked and written on two threads, each under a temporary name, and
    // renamed at the end: a report's document as soon as its holder's last record is made, a
    // certificate's in the final step. Cancelled once the output folder holds n entries (the
    // early documents, the middle, most of them), the conversion succeeds without documents and
    // leaves no file, temporary or final.
    TempDir temp;
    struct Kind {
        bool certificate;
        std::u16string type;
        std::vector<std::string> records;
    } kinds[] = {{false, u"385", {}}, {true, u"001", {}}};
    for (int i = 0; i < 600; ++i) {
        const std::u16string number = codepage::AnsiToWide(std::to_string(i));
        kinds[0].records.push_back(Teg203Record(u"holder" + number));
        kinds[1].records.push_back(Teg900Record(u"G" + number, u"debtor" + number));
    }

    for (const Kind& kind : kinds) {
        const fs::path csv = temp.path() / (kind.certificate ? "certificate.csv" : "report.csv");
        WriteBytes(csv, Lines(kind.records));
        for (const size_t n : {size_t{1}, size_t{150}, size_t{400}}) {
            SCOPED_TRACE(csv.filename().string() + " " + std::to_string(n));
            const fs::path out =
                temp.Sub("out" + std::to_string(kind.certificate) + std::to_string(n));
            std::atomic<bool> sawFiles{false};
            const ConvertRun run =
                RunConvert(kind.certificate, Wide(csv), nullptr, Wide(out), {.type = kind.type},
                           CancelOnceFolderHolds(out, n, sawFiles));
            ASSERT_TRUE(sawFiles);
            EXPECT_EQ(run.outcome, S_OK);
            EXPECT_EQ(run.error, u"");
            EXPECT_TRUE(run.documents.empty());
            EXPECT_TRUE(FileNames(out).empty());
        }
    }
}

TEST(ConvertPipeline, EveryDocumentIsCheckedBeforeAnyFileIsWritten) {
    // The documents are checked on two threads. Whichever thread finds it and wherever the
    // document lies, a finding stops the conversion without any file (temporary ones included),
    // and every size is checked before well-formedness. A control character in column 40 (which
    // has no rule in the test definitions) makes a document that is not well-formed; 7,000,000
    // kanji make one over the size cap.
    constexpr int kRecords = 40;
    struct Case {
        const char* name;
        int malformed;
        int tooLarge;
        std::u16string expected;
    } cases[] = {
        {"first document not well-formed", 0, -1, u"00000-000-HCD6000E"},
        {"last document not well-formed", kRecords - 1, -1, u"00000-000-HCD6000E"},
        {"too large after one not well-formed", 1, kRecords - 2, u"00000-000-HCD6062E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const fs::path csv = temp.path() / "report.csv";
        std::vector<std::string> records;
        for (int i = 0; i < kRecords; ++i) {
            std::map<int, std::u16string> extra;
            if (i == c.malformed) extra[40] = u"a\u0001b";
            if (i == c.tooLarge) extra[40] = std::u16string(7000000, u'漢');
            const std::string number = std::to_string(100 + i);
            records.push_back(Teg203Record(u"holder" + codepage::AnsiToWide(number), extra));
        }
        WriteBytes(csv, Lines(records));
        const fs::path out = temp.Sub("out");

        const ConvertRun run = RunConvert(false, Wide(csv), nullptr, Wide(out));
        EXPECT_EQ(run.outcome, E_FAIL);
        EXPECT_EQ(run.error, c.expected);
        EXPECT_TRUE(run.documents.empty());
        EXPECT_TRUE(FileNames(out).empty());
    }
}

TEST(ConvertPipeline, AnErrorInALaterRecordLeavesNoFileOfTheDocumentsBeforeIt) {
    // Each holder's document is checked and written under a temporary name as soon as its last
    // record is made; an error in the last record still ends the conversion without any file.
    TempDir temp;
    const fs::path csv = temp.path() / "report.csv";
    std::vector<std::string> records;
    for (int i = 0; i < 2000; ++i) {
        records.push_back(Teg203Record(u"holder" + codepage::AnsiToWide(std::to_string(i))));
    }
    records.push_back(Teg203Record(u""));
    WriteBytes(csv, Lines(records));
    const fs::path out = temp.Sub("out");

    const ConvertRun run = RunConvert(false, Wide(csv), nullptr, Wide(out));
    EXPECT_EQ(run.outcome, E_FAIL);
    EXPECT_EQ(run.error, u"02001-015-HCD6034E");
    EXPECT_TRUE(run.documents.empty());
    EXPECT_TRUE(FileNames(out).empty());
}

TEST(ConvertPipeline, InMemoryDataFormsGiveTheSameDocuments) {
    const std::string r1 = Teg203Record(u"山田太郎", {{40, u"r1"}});
    const std::string r2 = Teg203Record(u"鈴木一郎", {{40, u"r2"}});
    const std::string r3 = Teg203Record(u"山田太郎", {{40, u"r3"}});
    const std::vector<std::u16string> expectedLines = {
        Line(u"00001", u"山田太郎", kReportName + std::u16string(u"_00001_山田太郎.xml")),
        Line(u"00002", u"鈴木一郎", kReportName + std::u16string(u"_00002_鈴木一郎.xml")),
    };

    struct Case {
        const char* name;
        VARIANT data;
    } cases[] = {
        {"array from 0", LineArray({&r1, &r2, &r3}, 0)},
        {"array from 1", LineArray({&r1, &r2, &r3}, 1)},
        {"array with a null line", LineArray({&r1, nullptr, &r2, &r3}, -2)},
        {"one text without final line end", Text(r1 + "\r\n" + r2 + "\r\n" + r3)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConvertRun run = RunConvert(false, std::nullopt, &c.data, u"");
        VariantClear(&c.data);
        EXPECT_EQ(run.outcome, S_OK);
        EXPECT_EQ(run.error, u"");
        ASSERT_EQ(run.documents.size(), 2u);
        EXPECT_EQ(run.documents[0].first, expectedLines[0]);
        EXPECT_EQ(run.documents[1].first, expectedLines[1]);
        EXPECT_NE(run.documents[0].second.find(u"r1</ZGF00010></ZGF00000><ZGF00000><ZGF00010>r3"),
                  std::u16string::npos);
    }
}

TEST(ConvertPipeline, InMemoryDataOfAnotherTypeIsRefused) {
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    number.lVal = 385;
    const ConvertRun run = RunConvert(false, std::nullopt, &number, u"");
    EXPECT_EQ(run.outcome, E_FAIL);
    EXPECT_EQ(run.error, u"00000-000-HCD6000E");
    EXPECT_TRUE(run.documents.empty());
}

TEST(ConvertPipeline, InMemoryDataWithANulCharacterIsRefusedWhole) {
    // The reader stops at a zero byte: the records after it must not be dropped silently.
    const std::string r1 = Teg203Record(u"山田太郎", {{40, u"r1"}});
    const std::string r2 = Teg203Record(u"鈴木一郎", {{40, u"r2"}});
    const std::string withNul = Teg203Record(u"佐藤花子", {{40, u"a"}}) + '\0' + "b";
    struct Case {
        const char* name;
        VARIANT data;
    } cases[] = {
        {"array element", LineArray({&r1, &withNul, &r2}, 0)},
        {"one text", Text(r1 + "\r\n" + withNul + "\r\n" + r2)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConvertRun run = RunConvert(false, std::nullopt, &c.data, u"");
        VariantClear(&c.data);
        EXPECT_EQ(run.outcome, E_FAIL);
        EXPECT_EQ(run.error, u"00000-000-HCD6000E");
        EXPECT_TRUE(run.documents.empty());
    }
}

TEST(ConvertPipeline, InMemoryCertificatesAndIteration) {
    const std::string a = Teg900Record(u"G1", u"佐藤花子", {{18, u"100"}});
    const std::string b = Teg900Record(u"G2", u"田中次郎", {{18, u"200"}});
    const std::string c = Teg900Record(u"G3", u"高橋三郎", {{18, u"300"}});
    VARIANT data = LineArray({&a, &b, &c}, 0);
    OwnedBstr type(u"001"), version(u"1.0"), folder(DefinitionFolder()), soft(u"soft"),
        creator(u"");
    Service service;
    RecordingCallback callback;
    ASSERT_EQ(
        service->CsvConvToCertificateOfBalanceData(data, type.get(), version.get(), folder.get(),
                                                   soft.get(), creator.get(), &callback),
        S_OK);
    VariantClear(&data);
    ASSERT_TRUE(callback.WaitForStop());
    EXPECT_EQ(callback.Outcome(), S_OK);
    EXPECT_EQ(callback.ProgressCalls().size(), 3u);

    // GetNext before GetFirst gives nothing; then the three documents in order, then nothing.
    const std::u16string names[] = {u"佐藤花子", u"田中次郎", u"高橋三郎"};
    OwnedBstr csv, xml;
    EXPECT_EQ(service->GetNext(csv.out(), xml.out()), S_OK);
    EXPECT_EQ(csv.str(), u"");
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(i == 0 ? service->GetFirst(csv.out(), xml.out())
                         : service->GetNext(csv.out(), xml.out()),
                  S_OK);
        if (i < 3) {
            EXPECT_NE(csv.str().find(names[i]), std::u16string::npos);
            EXPECT_NE(xml.str().find(u"<WIC00060>" + names[i] + u"</WIC00060>"),
                      std::u16string::npos);
            EXPECT_EQ(xml.str().rfind(u"<?xml-stylesheet", 0), 0u);
        } else {
            EXPECT_EQ(csv.str(), u"");
            EXPECT_EQ(xml.str(), u"");
        }
    }
}

TEST(ConvertPipeline, ConversionArgumentChecks) {
    TempDir temp;
    const fs::path csv = temp.path() / "report.csv";
    WriteBytes(csv, Lines({Teg203Record(u"山田太郎")}));
    const fs::path templateMissing = temp.Sub("no_template");
    fs::copy_file(fs::path(VS_TEST_DATA_DIR) / "pipeline_defs" / "TEG203_1.0_vld.xml",
                  templateMissing / "TEG203_1.0_vld.xml");

    struct Case {
        const char* name;
        Arguments arguments;
        std::u16string output;
        std::u16string expected;
    } cases[] = {
        {"template missing", {.folder = Wide(templateMissing)}, u"", u"99999-003-HCD6020E"},
        {"software name empty", {.softwareName = u" "}, u"", u"99999-005-HCD6031E"},
        {"software name too long",
         {.softwareName = std::u16string(31, u'a')},
         u"",
         u"99999-005-HCD6032E"},
        {"creator name too long",
         {.creatorName = std::u16string(101, u'a')},
         u"",
         u"99999-006-HCD6066E"},
        {"output folder missing", {}, Wide(temp.path() / "none"), u"99999-007-HCD6016E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConvertRun run = RunConvert(false, Wide(csv), nullptr, c.output, c.arguments);
        EXPECT_EQ(run.outcome, E_FAIL);
        EXPECT_EQ(run.error, c.expected);
    }
}

TEST(ConvertPipeline, AnExistingFileOfTheSameNameIsReplacedWhole) {
    TempDir temp;
    const fs::path csv = temp.path() / "report.csv";
    WriteBytes(csv, Lines({Teg203Record(u"山田太郎")}));
    const fs::path out = temp.Sub("out");
    const fs::path earlier =
        out / Utf8Path(codepage::WideToUtf8(kReportName + std::u16string(u"_00001_山田太郎.xml")));
    WriteBytes(earlier, std::string(100000, 'z'));

    const ConvertRun run = RunConvert(false, Wide(csv), nullptr, Wide(out));
    EXPECT_EQ(run.outcome, S_OK);
    ASSERT_EQ(run.documents.size(), 1u);
    EXPECT_EQ(ReadBytes(earlier), kDeclaration + codepage::WideToUtf8(run.documents[0].second));
}

TEST(ConvertPipeline, ShippedDefinitionsConvertTheValidSamples) {
    const std::string source = VS_SOURCE_DIR;
    struct Case {
        const char* form;
        bool certificate;
        size_t documents;
    } cases[] = {{"TEG203", false, 3}, {"TEG204", false, 2}, {"TEG900", true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        TempDir temp;
        const fs::path out = temp.Sub("out");
        Arguments arguments;
        arguments.type = c.certificate ? u"001" : u"385";
        arguments.folder = codepage::Utf8ToWide(source + "/definitions");
        const ConvertRun run = RunConvert(
            c.certificate, codepage::Utf8ToWide(source + "/samples/" + c.form + "_valid.csv"),
            nullptr, Wide(out), arguments);
        EXPECT_EQ(run.outcome, S_OK);
        EXPECT_EQ(run.error, u"");
        EXPECT_EQ(run.documents.size(), c.documents);
        ExpectWrittenFiles(out, run, "0", "9");
    }
}

TEST(ConvertPipeline, AFileThatCannotBeWrittenStopsTheConversionWithoutLeftovers) {
    // A folder holds the second document's name: its file cannot be written. The first file
    // stays, no result list is written and no temporary file is left behind.
    TempDir temp;
    const fs::path csv = temp.path() / "report.csv";
    WriteBytes(csv, Lines({Teg203Record(u"山田太郎"), Teg203Record(u"鈴木一郎")}));
    const fs::path out = temp.Sub("out");
    const std::string first =
        codepage::WideToUtf8(kReportName + std::u16string(u"_00001_山田太郎.xml"));
    const std::string second =
        codepage::WideToUtf8(kReportName + std::u16string(u"_00002_鈴木一郎.xml"));
    fs::create_directory(out / Utf8Path(second));

    const ConvertRun run = RunConvert(false, Wide(csv), nullptr, Wide(out));
    EXPECT_EQ(run.outcome, E_FAIL);
    EXPECT_EQ(run.error, u"00000-000-HCD6028E");
    EXPECT_TRUE(run.documents.empty());
    std::vector<std::string> expected = {first, second};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FileNames(out), expected);
    EXPECT_TRUE(fs::is_directory(out / Utf8Path(second)));
    EXPECT_EQ(ReadBytes(out / Utf8Path(first)).rfind(kDeclaration, 0), 0u);
}
