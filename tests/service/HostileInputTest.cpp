// Hostile input run end to end through the service object: CSV files and definitions that other
// programs (or attackers) may hand over, and output folders that fail. Every case must end with
// OnStopBinding, a clear finding in the detail text (or a plain success where the input is
// acceptable), nothing half-written under a final file name, and no crash.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "PipelineTestSupport.h"

using namespace pipelinetest;

namespace {

enum class Operation { Check, ConvertFile, ConvertData };

// What a case prepares: the operation, its inputs and hooks around the run.
struct CaseSetup {
    explicit CaseSetup(const TempDir& temp) : dir(temp.path()) {}
    fs::path dir;
    Operation operation = Operation::Check;
    bool certificate = false;
    std::string csv;                                 // written to dir/input.csv
    fs::path definitions = fs::path(VS_SOURCE_DIR) / "definitions";
    std::optional<fs::path> output;                  // conversions; default dir/out
    std::function<void(ULONG done)> onProgress;      // on the worker, after each record
    std::function<void()> beforeRun;                 // on the test's thread
    std::function<void()> afterRun;
    // On a thread of its own while the operation runs, until `ended` is set.
    std::function<void(Service&, const std::atomic<bool>& ended)> whileRunning;
};

struct Outcome {
    HRESULT hr = E_UNEXPECTED;
    std::u16string error;
    std::vector<std::pair<std::u16string, std::u16string>> documents;
    std::vector<std::string> outputFiles;  // names left in the output folder
    fs::path output;
};

struct HostileCase {
    const char* name;
    std::function<void(CaseSetup&)> prepare;
    std::function<void(const CaseSetup&, const Outcome&)> expect;
};

// The case's name in test output, instead of its bytes.
void PrintTo(const HostileCase& hostile, std::ostream* out) { *out << hostile.name; }

Outcome RunCase(CaseSetup& setup) {
    const fs::path csvPath = setup.dir / "input.csv";
    WriteBytes(csvPath, setup.csv);
    const fs::path output = setup.output.value_or(setup.dir / "out");
    if (!setup.output) fs::create_directories(output);

    OwnedBstr path(Wide(csvPath)), type(setup.certificate ? u"001" : u"385"), version(u"1.0"),
        folder(Wide(setup.definitions)), soft(u"soft"), creator(u"creator"), out(Wide(output));
    Service service;
    RecordingCallback callback;
    if (setup.onProgress) {
        callback.onProgress = [&](ULONG done, ULONG) { setup.onProgress(done); };
    }
    VARIANT data;
    VariantInit(&data);
    data.vt = VT_BSTR;
    data.bstrVal = SysAllocString(codepage::AnsiToWide(setup.csv).c_str());

    if (setup.beforeRun) setup.beforeRun();
    HRESULT started = E_UNEXPECTED;
    switch (setup.operation) {
        case Operation::Check:
            started = setup.certificate
                          ? service->CsvCheckToCertificateOfBalance(path.get(), type.get(),
                                                                    version.get(), folder.get(),
                                                                    &callback)
                          : service->CsvCheckToSpecificAccount(path.get(), type.get(),
                                                               version.get(), folder.get(),
                                                               &callback);
            break;
        case Operation::ConvertFile:
            started = setup.certificate
                          ? service->CsvConvToCertificateOfBalance(
                                path.get(), type.get(), version.get(), folder.get(), soft.get(),
                                creator.get(), out.get(), &callback)
                          : service->CsvConvToSpecificAccount(path.get(), type.get(),
                                                              version.get(), folder.get(),
                                                              soft.get(), creator.get(),
                                                              out.get(), &callback);
            break;
        case Operation::ConvertData:
            started = setup.certificate
                          ? service->CsvConvToCertificateOfBalanceData(
                                data, type.get(), version.get(), folder.get(), soft.get(),
                                creator.get(), &callback)
                          : service->CsvConvToSpecificAccountData(data, type.get(), version.get(),
                                                                  folder.get(), soft.get(),
                                                                  creator.get(), &callback);
            break;
    }
    VariantClear(&data);
    Outcome outcome;
    outcome.output = output;
    EXPECT_EQ(started, S_OK);
    std::atomic<bool> ended{false};
    std::thread helper;
    if (setup.whileRunning) helper = std::thread([&] { setup.whileRunning(service, ended); });
    const bool stopped = started == S_OK && callback.WaitForStop();
    ended = true;
    if (helper.joinable()) helper.join();
    if (setup.afterRun) setup.afterRun();
    EXPECT_TRUE(stopped) << "the operation did not end";
    if (!stopped) return outcome;
    outcome.hr = callback.Outcome();
    outcome.error = service.Error();
    outcome.documents = service.Documents();
    std::error_code missing;
    if (fs::is_directory(output, missing)) outcome.outputFiles = FileNames(output);
    return outcome;
}

// --- Inputs --------------------------------------------------------------------------------

std::string SampleLine(const char* file, size_t index) { return SampleLines(file).at(index); }

// A valid balance-certificate record of the samples with its grouping code (column 2) replaced.
std::string CertificateRecord(const std::string& group) {
    std::string line = SampleLine("TEG900_valid.csv", 0);
    const size_t first = line.find(',');
    const size_t second = line.find(',', first + 1);
    return line.substr(0, first + 1) + group + line.substr(second);
}

// The file a document of CertificateRecord is written to, named by the grouping code as it
// stands in file names (UTF-8).
std::string CertificateFileName(const std::string& fileGroup) {
    const std::string line = SampleLine("TEG900_valid.csv", 0);
    size_t start = 0;
    for (int column = 1; column < 4; ++column) start = line.find(',', start) + 1;
    const std::string debtor = line.substr(start, line.find(',', start) - start);
    return "年末残高等証明書_" + fileGroup + "_" +
           codepage::WideToUtf8(codepage::AnsiToWide(debtor)) + ".xml";
}

// Replaces one column (1-based) of a CSV line without quotes.
std::string WithColumn(const std::string& line, int column, const std::string& value) {
    size_t start = 0;
    for (int i = 1; i < column; ++i) start = line.find(',', start) + 1;
    size_t end = line.find(',', start);
    if (end == std::string::npos) end = line.size();
    return line.substr(0, start) + value + line.substr(end);
}

std::string Garbage(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    // No zero byte, so that all of it is read.
    for (char& c : bytes) {
        if (c == '\0') c = '\x01';
    }
    return bytes;
}

constexpr size_t kMaxFileSize = 19u * 1048576u;
constexpr size_t kMaxDefinitionSize = 2u * 1048576u;

// The detail text's items.
std::vector<std::u16string> Items(const std::u16string& text) {
    std::vector<std::u16string> items;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(u',', start);
        if (end == std::u16string::npos) end = text.size();
        items.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

// A folder of definitions: the shipped definitions of TEG900 with the given file replaced.
fs::path DefinitionsWith(const fs::path& dir, const std::string& name, const std::string& text) {
    const fs::path folder = dir / "defs";
    fs::create_directories(folder);
    const fs::path source = fs::path(VS_SOURCE_DIR) / "definitions";
    for (const char* file : {"TEG900_1.0_vld.xml", "TEG900_1.0_tpl.xml"}) {
        fs::copy_file(source / file, folder / file, fs::copy_options::overwrite_existing);
    }
    WriteBytes(folder / name, text);
    return folder;
}

// A named pipe standing for a file that an external entity names. A parser that tried to read the
// entity would open the pipe for reading; the watch polls for such a reader while the operation
// runs (opening the write end without blocking succeeds only when a reader is there) and, if one
// comes, feeds it a byte and closes so that nothing hangs.
class EntityTrap {
public:
    explicit EntityTrap(fs::path path) : m_path(std::move(path)) {
        EXPECT_EQ(mkfifo(m_path.c_str(), 0600), 0);
    }
    ~EntityTrap() { Stop(); }
    const fs::path& path() const { return m_path; }
    void Start() {
        m_watch = std::thread([this] {
            while (!m_stop) {
                const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    m_opened = true;
                    (void)!::write(fd, "x", 1);
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    void Stop() {
        m_stop = true;
        if (m_watch.joinable()) m_watch.join();
    }
    bool Opened() const { return m_opened; }

private:
    fs::path m_path;
    std::thread m_watch;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_opened{false};
};

const std::string kReportHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Vindrasollek>\n"
    "  <report reportId=\"TEG900\" reportVR=\"1.0\" columnNum=\"52\" maxOccurs=\"10\">\n";
const std::string kReportTail = "  </report>\n</Vindrasollek>\n";

// What an output folder holds: every entry with its bytes ("<dir>" for a folder).
using FolderContents = std::map<std::string, std::string>;

FolderContents ContentsOf(const fs::path& folder) {
    FolderContents contents;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        contents[name] = entry.is_directory() ? "<dir>" : ReadBytes(entry.path());
    }
    return contents;
}

// Files an earlier run left in the output folder, each with bytes of its own, and what the
// folder then holds.
void WriteEarlierFiles(const fs::path& output, const std::vector<std::string>& names,
                       std::shared_ptr<FolderContents> before) {
    fs::create_directories(output);
    for (const std::string& name : names) WriteBytes(output / name, "earlier " + name);
    *before = ContentsOf(output);
}

// The local date and time of a result list's name, `later` seconds from now.
std::string ListStamp(int later) {
    const std::time_t when = std::time(nullptr) + later;
    std::tm local{};
    localtime_r(&when, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return text;
}

// --- Expectations ------------------------------------------------------------------------

void ExpectFailure(const Outcome& outcome, const std::u16string& detail) {
    EXPECT_EQ(outcome.hr, E_FAIL);
    EXPECT_EQ(outcome.error, detail);
    EXPECT_TRUE(outcome.documents.empty());
}

auto Fails(std::u16string detail) {
    return [detail](const CaseSetup&, const Outcome& outcome) { ExpectFailure(outcome, detail); };
}

// Nothing written by a failed conversion stays under a final name half-written: every file left
// is either complete or absent; temporary files never stay.
void ExpectNoTemporaryFiles(const Outcome& outcome) {
    for (const std::string& name : outcome.outputFiles) {
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
}

// --- The cases ---------------------------------------------------------------------------

std::vector<HostileCase> Cases() {
    std::vector<HostileCase> cases;

    cases.push_back({"BinaryGarbageReport",
                     [](CaseSetup& s) { s.csv = Garbage(65536, 1); },
                     Fails(u"99999-001-HCD6150E")});

    cases.push_back({"BinaryGarbageCertificateConversion",
                     [](CaseSetup& s) {
                         s.operation = Operation::ConvertFile;
                         s.certificate = true;
                         s.csv = Garbage(65536, 2);
                     },
                     [](const CaseSetup&, const Outcome& outcome) {
                         // One structural finding: the kind column of the first stored record.
                         EXPECT_EQ(outcome.hr, E_FAIL);
                         EXPECT_TRUE(std::regex_match(codepage::WideToUtf8(outcome.error),
                                                      std::regex("000[0-9][0-9]-001-HCD613[34]E")))
                             << codepage::WideToUtf8(outcome.error);
                         EXPECT_TRUE(outcome.outputFiles.empty());
                     }});

    cases.push_back({"ZeroByteEarlyInTheFirstRecord",
                     [](CaseSetup& s) {
                         std::string record = SampleLine("TEG203_valid.csv", 0);
                         record.insert(12, 1, '\0');
                         s.csv = record + "\r\n" + SampleLine("TEG203_valid.csv", 1) + "\r\n";
                     },
                     // The data ends at the zero byte: the first record is cut short.
                     Fails(u"99999-001-HCD6150E")});

    // The data ends at a zero byte: anything after it would be lost, so the file is refused at
    // the zero byte's record and column; zero bytes that only pad the end are harmless.
    cases.push_back({"ZeroByteInALaterRecord",
                     [](CaseSetup& s) {
                         s.csv = SampleLine("TEG203_valid.csv", 0) + "\r\n" +
                                 WithColumn(SampleLine("TEG203_valid.csv", 1), 15,
                                            std::string("A\0B", 3)) +
                                 "\r\n" + SampleLine("TEG203_valid.csv", 2) + "\r\n";
                     },
                     Fails(u"00002-015-HCD6023E")});

    cases.push_back({"ZeroByteBetweenRecordsOfAConversion",
                     [](CaseSetup& s) {
                         s.operation = Operation::ConvertFile;
                         s.certificate = true;
                         s.csv = CertificateRecord("G1") + "\r\n" + std::string(1, '\0') +
                                 CertificateRecord("G2") + "\r\n";
                     },
                     [](const CaseSetup&, const Outcome& outcome) {
                         ExpectFailure(outcome, u"00002-001-HCD6023E");
                         EXPECT_TRUE(outcome.outputFiles.empty());
                     }});

    cases.push_back({"ZeroBytesPaddingTheEndOfAConversion",
                     [](CaseSetup& s) {
                         s.operation = Operation::ConvertFile;
                         s.certificate = true;
                         s.csv = CertificateRecord("G1") + "\r\n" + CertificateRecord("G2") +
                                 "\r\n" + std::string(4096, '\0');
                     },
                     [](const CaseSetup&, const Outcome& outcome) {
                         EXPECT_EQ(outcome.hr, S_OK);
                         EXPECT_EQ(outcome.documents.size(), 2u);
                         EXPECT_EQ(outcome.outputFiles.size(), 3u);
                     }});

    cases.push_back({"OneFieldOf19MiB",
                     [](CaseSetup& s) {
                         // The holder name (column 15) fills the file up to the size cap.
                         const std::string record = SampleLine("TEG203_valid.csv", 0);
                         const std::string shell = WithColumn(record, 15, "") + "\r\n";
                         s.csv = WithColumn(record, 15, std::string(kMaxFileSize - shell.size(),
                                                                    'A')) + "\r\n";
                         EXPECT_EQ(s.csv.size(), kMaxFileSize);
                     },
                     Fails(u"00001-015-HCD6036E")});

    cases.push_back({"OneFieldOf19MiBInMemoryMakesADocumentTooLarge",
                     [](CaseSetup& s) {
                         // Data of the largest size, its holder name of double-byte characters
                         // (three bytes each in the UTF-8 document).
                         s.operation = Operation::ConvertData;
                         const std::string record = SampleLine("TEG203_valid.csv", 0);
                         const size_t room =
                             kMaxFileSize - (WithColumn(record, 15, "") + "\r\n").size();
                         std::string name;
                         for (size_t i = 0; i < room / 2; ++i) name += "\x82\xa0";
                         s.csv = WithColumn(record, 15, name + std::string(room % 2, 'A')) + "\r\n";
                         EXPECT_EQ(s.csv.size(), kMaxFileSize);
                     },
                     Fails(u"00000-000-HCD6062E")});

    cases.push_back({"InMemoryDataOneByteOverTheSizeLimit",
                     [](CaseSetup& s) {
                         s.operation = Operation::ConvertData;
                         s.csv = std::string(kMaxFileSize + 1, '\n');
                     },
                     Fails(u"00000-000-HCD6063E")});

    cases.push_back({"FirstLineLongerThanTheSizeLimit",
                     [](CaseSetup& s) { s.csv = "385," + std::string(kMaxFileSize, 'a'); },
                     // Not its column count: the first-row read stops at the size limit.
                     Fails(u"00000-000-HCD6063E")});

    cases.push_back({"NineteenMiBOfQuotesReport",
                     [](CaseSetup& s) { s.csv = std::string(kMaxFileSize, '"'); },
                     Fails(u"99999-001-HCD6150E")});

    cases.push_back({"NineteenMiBOfQuotesCertificate",
                     [](CaseSetup& s) {
                         s.certificate = true;
                         s.csv = std::string(kMaxFileSize, '"');
                     },
                     // One record of one column (all the quotes): not stored, but its kind is
                     // wrong.
                     Fails(u"00001-001-HCD6134E")});

    cases.push_back({"TenThousandRecordsOfOneColumn",
                     [](CaseSetup& s) {
                         s.certificate = true;
                         for (int i = 0; i < 10000; ++i) s.csv += "001\r\n";
                     },
                     Fails(u"00001-000-HCD6029E")});

    cases.push_back({"OneRecordMoreThanTheMaximum",
                     [](CaseSetup& s) {
                         s.certificate = true;
                         const std::string record = CertificateRecord("G") + "\r\n";
                         for (int i = 0; i <= 10000; ++i) s.csv += record;
                     },
                     Fails(u"00000-000-HCD6019E")});

    cases.push_back({"MaximumRecordsWithEveryCellInvalid",
                     [](CaseSetup& s) {
                         s.certificate = true;
                         // Sixteen NEC circled digits: no column accepts them.
                         std::string cell;
                         for (int i = 0; i < 16; ++i) cell += "\x87\x40";
                         std::string record = "001";
                         for (int column = 2; column <= 52; ++column) record += "," + cell;
                         record += "\r\n";
                         for (int i = 0; i < 10000; ++i) s.csv += record;
                         EXPECT_LE(s.csv.size(), kMaxFileSize);
                     },
                     [](const CaseSetup&, const Outcome& outcome) {
                         EXPECT_EQ(outcome.hr, E_FAIL);
                         const std::vector<std::u16string> items = Items(outcome.error);
                         ASSERT_EQ(items.size(), 100000u);
                         EXPECT_EQ(items.front(), u"00001-002-HCD6065E");
                         EXPECT_EQ(items.back(), u"00000-000-HCD6021E");
                         EXPECT_TRUE(outcome.documents.empty());
                     }});

    cases.push_back({"Utf16FileReport",
                     [](CaseSetup& s) {
                         const std::u16string text =
                             codepage::AnsiToWide(SampleLine("TEG203_valid.csv", 0));
                         s.csv = "\xFF\xFE";
                         for (char16_t c : text) {
                             s.csv += static_cast<char>(c & 0xFF);
                             s.csv += static_cast<char>(c >> 8);
                         }
                     },
                     Fails(u"99999-001-HCD6150E")});

    cases.push_back({"Utf16FileCertificate",
                     [](CaseSetup& s) {
                         s.certificate = true;
                         const std::u16string text =
                             codepage::AnsiToWide(SampleLine("TEG900_valid.csv", 0));
                         s.csv = "\xFF\xFE";
                         for (char16_t c : text) {
                             s.csv += static_cast<char>(c & 0xFF);
                             s.csv += static_cast<char>(c >> 8);
                         }
                     },
                     // The data ends at the zero byte after "\xFF\xFE0", and more follows.
                     Fails(u"00001-001-HCD6023E")});

    // External entities, general and parameter, name a pipe: reading them would open it.
    for (const bool inTemplate : {false, true}) {
        auto trap = std::make_shared<std::unique_ptr<EntityTrap>>();
        cases.push_back(
            {inTemplate ? "ExternalEntitiesInTheTemplate" : "ExternalEntitiesInTheValidation",
             [trap, inTemplate](CaseSetup& s) {
                 s.operation = inTemplate ? Operation::ConvertFile : Operation::Check;
                 s.certificate = true;
                 s.csv = CertificateRecord("G1") + "\r\n";
                 *trap = std::make_unique<EntityTrap>(s.dir / "entity.xml");
                 const std::string url = "file://" + (*trap)->path().string();
                 s.definitions = DefinitionsWith(
                     s.dir, inTemplate ? "TEG900_1.0_tpl.xml" : "TEG900_1.0_vld.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<!DOCTYPE Vindrasollek [<!ENTITY % pe SYSTEM \"" + url + "\"> %pe;"
                     "<!ENTITY items SYSTEM \"" + url + "\">]>\n" + kReportHead.substr(39) +
                         "    &items;\n" + kReportTail);
                 s.beforeRun = [trap] { (*trap)->Start(); };
                 s.afterRun = [trap] { (*trap)->Stop(); };
             },
             [trap](const CaseSetup&, const Outcome& outcome) {
                 ExpectFailure(outcome, u"00000-000-HCD6000E");
                 EXPECT_FALSE((*trap)->Opened()) << "an external entity was read";
                 EXPECT_TRUE(outcome.outputFiles.empty());
             }});
    }

    cases.push_back({"EntityExpansionBomb",
                     [](CaseSetup& s) {
                         s.certificate = true;
                         s.csv = CertificateRecord("G1") + "\r\n";
                         std::string dtd = "<!ENTITY a0 \"lollollollollollollollollollol\">";
                         for (int i = 1; i <= 12; ++i) {
                             const std::string previous = "&a" + std::to_string(i - 1) + ";";
                             std::string value;
                             for (int k = 0; k < 10; ++k) value += previous;
                             dtd += "<!ENTITY a" + std::to_string(i) + " \"" + value + "\">";
                         }
                         s.definitions = DefinitionsWith(
                             s.dir, "TEG900_1.0_vld.xml",
                             "<?xml version=\"1.0\"?>\n<!DOCTYPE r [" + dtd +
                                 "]>\n<r><report reportId=\"TEG900\" reportVR=\"1.0\" "
                                 "columnNum=\"52\" maxOccurs=\"&a12;\"/></r>\n");
                     },
                     Fails(u"00000-000-HCD6000E")});

    cases.push_back(
        {"ValidationDefinitionOneByteOverTheSizeLimit",
         [](CaseSetup& s) {
             s.certificate = true;
             s.csv = CertificateRecord("G1") + "\r\n";
             std::string text =
                 ReadBytes(fs::path(VS_SOURCE_DIR) / "definitions" / "TEG900_1.0_vld.xml");
             text += "<!--" + std::string(kMaxDefinitionSize + 1 - text.size() - 7, ' ') + "-->";
             s.definitions = DefinitionsWith(s.dir, "TEG900_1.0_vld.xml", text);
         },
         Fails(u"00000-000-HCD6000E")});

    cases.push_back({"TemplateSiblingsOverTheSizeLimit",
                     [](CaseSetup& s) {
                         s.operation = Operation::ConvertFile;
                         s.certificate = true;
                         s.csv = CertificateRecord("G1") + "\r\n";
                         std::string items;
                         for (int i = 0; items.size() + kReportHead.size() + kReportTail.size() <=
                                         kMaxDefinitionSize;
                              ++i) {
                             items += "    <item type=\"Normal\" id=\"S" + std::to_string(i) +
                                      "\" parent=\"TEG900\"/>\n";
                         }
                         s.definitions = DefinitionsWith(s.dir, "TEG900_1.0_tpl.xml",
                                                         kReportHead + items + kReportTail);
                     },
                     [](const CaseSetup&, const Outcome& outcome) {
                         ExpectFailure(outcome, u"00000-000-HCD6000E");
                         EXPECT_TRUE(outcome.outputFiles.empty());
                     }});

    cases.push_back({"TemplateNestedDeeperThanTheLimit",
                     [](CaseSetup& s) {
                         // Root, report and item, then 30 levels: one more than the parser takes.
                         s.operation = Operation::ConvertFile;
                         s.certificate = true;
                         s.csv = CertificateRecord("G1") + "\r\n";
                         std::string nested;
                         for (int i = 0; i < 30; ++i) nested = "<x>" + nested + "</x>";
                         std::string text = ReadBytes(fs::path(VS_SOURCE_DIR) / "definitions" /
                                                      "TEG900_1.0_tpl.xml");
                         const size_t item = text.find("/>", text.find("<item "));
                         text.replace(item, 2, ">" + nested + "</item>");
                         s.definitions = DefinitionsWith(s.dir, "TEG900_1.0_tpl.xml", text);
                     },
                     Fails(u"00000-000-HCD6000E")});

    cases.push_back(
        {"TemplateNestedTwentyThousandLevels",
         [](CaseSetup& s) {
             s.operation = Operation::ConvertFile;
             s.certificate = true;
             s.csv = CertificateRecord("G1") + "\r\n";
             std::string items =
                 "    <item type=\"Normal\" id=\"WIA00000\" parent=\"TEG900\"/>\n"
                 "    <item type=\"Normal\" id=\"N0\" parent=\"WIA00000\"/>\n";
             for (int level = 1; level < 20000; ++level) {
                 items += "    <item type=\"Normal\" id=\"N" + std::to_string(level) +
                          "\" parent=\"N" + std::to_string(level - 1) + "\"" +
                          (level == 19999 ? " column=\"4\"" : "") + "/>\n";
             }
             s.definitions = DefinitionsWith(s.dir, "TEG900_1.0_tpl.xml",
                                             kReportHead + items + kReportTail);
         },
         [](const CaseSetup&, const Outcome& outcome) {
             EXPECT_EQ(outcome.hr, S_OK);
             EXPECT_EQ(outcome.error, u"");
             ASSERT_EQ(outcome.documents.size(), 1u);
             const std::u16string& xml = outcome.documents[0].second;
             EXPECT_NE(xml.find(u"<N19998><N19999>高橋　健一</N19999></N19998>"),
                       std::u16string::npos);
             // The document and the result list.
             EXPECT_EQ(outcome.outputFiles.size(), 2u);
             ExpectNoTemporaryFiles(outcome);
         }});

    cases.push_back(
        {"KilobyteIdAndValueInTheTemplate",
         [](CaseSetup& s) {
             s.operation = Operation::ConvertFile;
             s.certificate = true;
             s.csv = CertificateRecord("G1") + "\r\n";
             s.definitions = DefinitionsWith(
                 s.dir, "TEG900_1.0_tpl.xml",
                 kReportHead + "    <item type=\"Normal\" id=\"WIA00000\" parent=\"TEG900\"/>\n" +
                     "    <item type=\"Normal\" id=\"W" + std::string(8192, 'x') +
                     "\" parent=\"WIA00000\" refcol=\"1\" refval=\"001\" value=\"" +
                     std::string(8192, 'v') + "\"/>\n" +
                     kReportTail);
         },
         [](const CaseSetup&, const Outcome& outcome) {
             EXPECT_EQ(outcome.hr, S_OK);
             ASSERT_EQ(outcome.documents.size(), 1u);
             // The element is written whole, however long its name.
             const std::u16string element = u"<W" + std::u16string(8192, u'x') + u">" +
                                            std::u16string(8192, u'v') + u"</W" +
                                            std::u16string(8192, u'x') + u">";
             EXPECT_NE(outcome.documents[0].second.find(element), std::u16string::npos);
             EXPECT_EQ(outcome.outputFiles.size(), 2u);
         }});

    cases.push_back(
        {"KilobyteIdsAndValuesInTheValidationRules",
         [](CaseSetup& s) {
             s.certificate = true;
             s.csv = CertificateRecord("G1") + "\r\n";
             const std::string digits(8192, '9');
             s.definitions = DefinitionsWith(
                 s.dir, "TEG900_1.0_vld.xml",
                 kReportHead + "    <item type=\"Normal\" id=\"W" + std::string(8192, 'x') +
                     "\" parent=\"TEG900\" column=\"2\">\n"
                     "      <valid id=\"contain\" value=\"" + std::string(8192, 'G') +
                     " G1\" messageId=\"HCD6084E\"/>\n"
                     "      <valid id=\"range\" min=\"-" + digits + "\" max=\"" + digits +
                     "\" messageId=\"HCD6043E\"/>\n"
                     "    </item>\n"
                     "    <item type=\"Normal\" id=\"W4\" parent=\"TEG900\" column=\"4\">\n"
                     "      <valid id=\"length\" max=\"" + digits + "\" messageId=\"" +
                     std::string(8192, 'H') + "\"/>\n"
                     "    </item>\n" + kReportTail);
         },
         // The range bounds of 8192 digits are no 64-bit numbers, nor is the maximum length a
         // 32-bit one: the load refuses the definition.
         Fails(u"00000-000-HCD6000E")});

    // A column that is no column of the form: the item would be emptied or its rules skipped.
    struct BadColumn {
        const char* column;
        const char* inValidation;
        const char* inTemplate;
    };
    static constexpr BadColumn kBadColumns[] = {
        {"0", "Column0InTheValidation", "Column0InTheTemplate"},
        {"-1", "ColumnMinus1InTheValidation", "ColumnMinus1InTheTemplate"},
        {"abc", "ColumnAbcInTheValidation", "ColumnAbcInTheTemplate"},
        {"2147483648", "Column2To31InTheValidation", "Column2To31InTheTemplate"},
    };
    for (const BadColumn& bad : kBadColumns) {
        for (const bool inTemplate : {false, true}) {
            const std::string column = bad.column;
            cases.push_back(
                {inTemplate ? bad.inTemplate : bad.inValidation,
                 [column, inTemplate](CaseSetup& s) {
                     s.operation = inTemplate ? Operation::ConvertFile : Operation::Check;
                     s.certificate = true;
                     s.csv = CertificateRecord("G1") + "\r\n";
                     const std::string item =
                         inTemplate
                             ? "    <item type=\"Normal\" id=\"WIA00000\" parent=\"TEG900\"/>\n"
                               "    <item type=\"Normal\" id=\"NAME\" parent=\"WIA00000\" "
                               "column=\"" +
                                   column + "\"/>\n"
                             : "    <item type=\"Normal\" id=\"NAME\" parent=\"TEG900\" column=\"" +
                                   column +
                                   "\">\n      <valid id=\"exist\" messageId=\"HCD6034E\"/>\n"
                                   "    </item>\n";
                     s.definitions = DefinitionsWith(
                         s.dir, inTemplate ? "TEG900_1.0_tpl.xml" : "TEG900_1.0_vld.xml",
                         kReportHead + item + kReportTail);
                 },
                 [](const CaseSetup&, const Outcome& outcome) {
                     ExpectFailure(outcome, u"00000-000-HCD6000E");
                     EXPECT_TRUE(outcome.outputFiles.empty());
                 }});
        }
    }

    // A debtor whose grouping code is another record's number is not merged into the certificate
    // of that record, which has no grouping code: each is a document of its own, and both show
    // the number as before.
    cases.push_back(
        {"GroupingCodeEqualToTheNumberOfARecordWithoutOne",
         [](CaseSetup& s) {
             s.operation = Operation::ConvertFile;
             s.certificate = true;
             s.csv = WithColumn(SampleLine("TEG900_valid.csv", 0), 2, "") + "\r\n" +
                     WithColumn(SampleLine("TEG900_valid.csv", 1), 2, "00001") + "\r\n";
         },
         [](const CaseSetup&, const Outcome& outcome) {
             EXPECT_EQ(outcome.hr, S_OK);
             ASSERT_EQ(outcome.documents.size(), 2u);
             EXPECT_EQ(outcome.documents[0].first,
                       u"\"00001\",\"-\",\"高橋　健一\",\"年末残高等証明書_00001_高橋　健一.xml\"");
             EXPECT_EQ(outcome.documents[1].first,
                       u"\"00001\",\"-\",\"中村　美咲\",\"年末残高等証明書_00001_中村　美咲.xml\"");
             EXPECT_EQ(outcome.documents[0].second.find(u"中村"), std::u16string::npos);
             EXPECT_EQ(outcome.documents[1].second.find(u"高橋"), std::u16string::npos);
             EXPECT_EQ(outcome.outputFiles.size(), 3u);
         }});

    cases.push_back({"OutputFolderUnderARegularFile",
                     [](CaseSetup& s) {
                         s.operation = Operation::ConvertFile;
                         s.certificate = true;
                         s.csv = CertificateRecord("G1") + "\r\n";
                         WriteBytes(s.dir / "file.txt", "x");
                         s.output = s.dir / "file.txt" / "out";
                     },
                     Fails(u"99999-007-HCD6016E")});

    cases.push_back({"OutputFolderRemovedMidway",
                     [](CaseSetup& s) {
                         s.operation = Operation::ConvertFile;
                         s.certificate = true;
                         s.csv = CertificateRecord("G1") + "\r\n" + CertificateRecord("G2") +
                                 "\r\n" + CertificateRecord("G3") + "\r\n";
                         const fs::path out = s.dir / "out";
                         s.onProgress = [out](ULONG done) {
                             if (done == 2) fs::remove_all(out);
                         };
                     },
                     [](const CaseSetup&, const Outcome& outcome) {
                         ExpectFailure(outcome, u"00000-000-HCD6028E");
                         EXPECT_FALSE(fs::exists(outcome.output));
                     }});

    cases.push_back(
        {"OutputBecomesUnwritableHalfway",
         [](CaseSetup& s) {
             // The first document (one loan) is small, the second (ten loans) large; the file
             // size limit lets the first through and stops the second while it is written.
             s.operation = Operation::ConvertFile;
             s.certificate = true;
             s.csv = CertificateRecord("A1") + "\r\n";
             for (int i = 0; i < 10; ++i) s.csv += CertificateRecord("B2") + "\r\n";
             s.beforeRun = [] {
                 signal(SIGXFSZ, SIG_IGN);
                 struct rlimit limit {};
                 getrlimit(RLIMIT_FSIZE, &limit);
                 limit.rlim_cur = 4096;
                 setrlimit(RLIMIT_FSIZE, &limit);
             };
             s.afterRun = [] {
                 struct rlimit limit {};
                 getrlimit(RLIMIT_FSIZE, &limit);
                 limit.rlim_cur = limit.rlim_max;
                 setrlimit(RLIMIT_FSIZE, &limit);
                 signal(SIGXFSZ, SIG_DFL);
             };
         },
         [](const CaseSetup&, const Outcome& outcome) {
             ExpectFailure(outcome, u"00000-000-HCD6028E");
             // The first document stays, whole; the second never appears under its name; no
             // result list, no temporary file.
             ASSERT_EQ(outcome.outputFiles.size(), 1u);
             const std::string& name = outcome.outputFiles[0];
             EXPECT_NE(name.find("_A1_"), std::string::npos) << name;
             const std::string bytes = ReadBytes(outcome.output / name);
             EXPECT_LT(bytes.size(), 4096u);
             EXPECT_EQ(bytes.rfind("<?xml", 0), 0u);
             EXPECT_EQ(bytes.substr(bytes.size() - 9), "</TEG900>");
         }});

    // Converting into the folder of an earlier run and cancelling once the first new file has
    // replaced its earlier one: every earlier file is back, the new file without an earlier one
    // is gone.
    {
        auto before = std::make_shared<FolderContents>();
        cases.push_back(
            {"CancelledReRunLeavesTheEarlierFiles",
             [before](CaseSetup& s) {
                 // Enough documents that their renames outlast the watch's reaction.
                 constexpr int kDocuments = 1000;
                 s.operation = Operation::ConvertFile;
                 s.certificate = true;
                 std::vector<std::string> earlier = {"保存結果_20200101000000.csv"};
                 for (int i = 0; i < kDocuments; ++i) {
                     const std::string group = std::to_string(i).insert(0, 1, 'G');
                     s.csv += CertificateRecord(group) + "\r\n";
                     if (i + 1 < kDocuments) earlier.push_back(CertificateFileName(group));
                 }
                 const fs::path output = s.dir / "out";
                 WriteEarlierFiles(output, earlier, before);
                 const fs::path first = output / CertificateFileName("G0");
                 s.whileRunning = [first](Service& service, const std::atomic<bool>& ended) {
                     struct stat earlierFile {};
                     ASSERT_EQ(::stat(first.c_str(), &earlierFile), 0);
                     while (!ended) {
                         struct stat now {};
                         if (::stat(first.c_str(), &now) == 0 && now.st_ino != earlierFile.st_ino) {
                             service->SetCancel();
                             return;
                         }
                         std::this_thread::sleep_for(std::chrono::microseconds(50));
                     }
                     ADD_FAILURE() << "the earlier file was never replaced";
                 };
             },
             [before](const CaseSetup&, const Outcome& outcome) {
                 EXPECT_EQ(outcome.hr, S_OK);
                 EXPECT_EQ(outcome.error, u"");
                 EXPECT_TRUE(outcome.documents.empty());
                 // Compared whole: a thousand files would not make a readable message.
                 EXPECT_TRUE(ContentsOf(outcome.output) == *before);
             }});
    }

    // A re-run that fails while its files replace the earlier ones (a folder stands where its
    // last file should go): the earlier files are back; the file that took a free name stays, as
    // a failed conversion's files do.
    {
        auto before = std::make_shared<FolderContents>();
        cases.push_back({"FailedReRunPutsBackWhatItReplaced",
                         [before](CaseSetup& s) {
                             s.operation = Operation::ConvertFile;
                             s.certificate = true;
                             std::vector<std::string> earlier = {"保存結果_20200101000000.csv"};
                             for (int i = 0; i < 10; ++i) {
                                 const std::string group = std::to_string(i).insert(0, 1, 'G');
                                 s.csv += CertificateRecord(group) + "\r\n";
                                 if (i < 8) earlier.push_back(CertificateFileName(group));
                             }
                             const fs::path output = s.dir / "out";
                             fs::create_directories(output / CertificateFileName("G9"));
                             WriteEarlierFiles(output, earlier, before);
                         },
                         [before](const CaseSetup&, const Outcome& outcome) {
                             ExpectFailure(outcome, u"00000-000-HCD6028E");
                             FolderContents after = ContentsOf(outcome.output);
                             const std::string fresh = CertificateFileName("G8");
                             ASSERT_EQ(after.count(fresh), 1u);
                             EXPECT_EQ(after[fresh].rfind("<?xml", 0), 0u);
                             after.erase(fresh);
                             EXPECT_EQ(after, *before);
                         }});
    }

    // Documents whose file names are one: grouping codes that the validation definition lets
    // through but that give one name as written (A/B, A_B, A:B), or that differ only in case
    // (which a file system that ignores case takes for one name), and, under one debtor's name,
    // a grouping code equal to the number of a record without one (that record's document is
    // named by its number). The run fails before any file is written or replaced.
    struct Clash {
        const char* name;
        std::vector<std::string> groups;
        std::string fileGroup;  // as the shared file name shows it
    };
    for (const Clash& clash : {
             Clash{"FileNamesThatCollide", {"G1", "A/B", "A_B", "A:B"}, "A_B"},
             Clash{"FileNamesDifferingOnlyInCase", {"G1", "AB", "ab"}, "AB"},
             Clash{"FileNameOfARecordWithoutAGroupingCode", {"", "00001"}, "00001"},
         }) {
        auto before = std::make_shared<FolderContents>();
        cases.push_back(
            {clash.name,
             [before, clash](CaseSetup& s) {
                 s.operation = Operation::ConvertFile;
                 s.certificate = true;
                 for (const std::string& group : clash.groups) {
                     s.csv += CertificateRecord(group) + "\r\n";
                 }
                 std::string validation =
                     ReadBytes(fs::path(VS_SOURCE_DIR) / "definitions" / "TEG900_1.0_vld.xml");
                 const std::string charSet =
                     "<valid id=\"charSet\" value=\"alphaNumeric\" messageId=\"HCD6065E\"/>";
                 const size_t column2 = validation.find("column=\"2\"");
                 validation.erase(validation.find(charSet, column2), charSet.size());
                 s.definitions = DefinitionsWith(s.dir, "TEG900_1.0_vld.xml", validation);
                 WriteEarlierFiles(s.dir / "out", {CertificateFileName(clash.fileGroup)}, before);
             },
             [before](const CaseSetup&, const Outcome& outcome) {
                 ExpectFailure(outcome, u"00000-000-HCD6015E");
                 EXPECT_EQ(ContentsOf(outcome.output), *before);
             }});
    }

    // Result lists of this second and the next ones exist (conversions into the folder just
    // before): the new list takes a later second and replaces none of them.
    {
        auto before = std::make_shared<FolderContents>();
        cases.push_back(
            {"ResultListsOfTheSameSecondExist",
             [before](CaseSetup& s) {
                 s.operation = Operation::ConvertFile;
                 s.certificate = true;
                 s.csv = CertificateRecord("G1") + "\r\n";
                 std::vector<std::string> lists;
                 for (int later = -1; later <= 10; ++later) {
                     lists.push_back("保存結果_" + ListStamp(later) + ".csv");
                 }
                 WriteEarlierFiles(s.dir / "out", lists, before);
             },
             [before](const CaseSetup&, const Outcome& outcome) {
                 EXPECT_EQ(outcome.hr, S_OK);
                 ASSERT_EQ(outcome.documents.size(), 1u);
                 FolderContents after = ContentsOf(outcome.output);
                 for (const auto& [name, bytes] : *before) {
                     EXPECT_EQ(after[name], bytes) << name;
                     after.erase(name);
                 }
                 // The document and one new list with the name's usual form.
                 EXPECT_EQ(after.erase(CertificateFileName("G1")), 1u);
                 ASSERT_EQ(after.size(), 1u);
                 const auto& [list, bytes] = *after.begin();
                 EXPECT_TRUE(std::regex_match(list, std::regex("保存結果_[0-9]{14}\\.csv")))
                     << list;
                 EXPECT_EQ(codepage::AnsiToWide(bytes), outcome.documents[0].first + u"\n");
             }});
    }

    cases.push_back({"DefinitionFolderIsADanglingSymlink",
                     [](CaseSetup& s) {
                         s.csv = SampleLine("TEG203_valid.csv", 0) + "\r\n";
                         s.definitions = s.dir / "defs";
                         fs::create_symlink(s.dir / "nowhere", s.definitions);
                     },
                     Fails(u"99999-004-HCD6020E")});

    return cases;
}

class HostileInput : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, EndsWithAFindingAndNoCrash) {
    const HostileCase& hostile = GetParam();
    TempDir temp;
    CaseSetup setup(temp);
    hostile.prepare(setup);
    const Outcome outcome = RunCase(setup);
    hostile.expect(setup, outcome);
    // Whatever the case: a failure always says why, a success has nothing to say, and no
    // temporary file is left in the output folder.
    if (outcome.hr == E_FAIL) {
        EXPECT_FALSE(outcome.error.empty());
    }
    if (outcome.hr == S_OK) {
        EXPECT_TRUE(outcome.error.empty());
    }
    ExpectNoTemporaryFiles(outcome);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileInput, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<HostileCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
